#include "installer/setup/WindowsKeyboard.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"

namespace windowskeyboard {

const std::vector<std::pair<std::string, std::string>>& table()
{
    // XKB layout[:variant] -> LCID of the input language : Windows keyboard
    // layout identifier (KLID). A variant Windows has no layout for is
    // listed only where it moves no key (German without dead keys is
    // Windows' German).
    static const std::vector<std::pair<std::string, std::string>> layouts = {
        {"us", "0409:00000409"},         {"us:intl", "0409:00020409"},  {"us:dvorak", "0409:00010409"},
        {"gb", "0809:00000809"},         {"gb:extd", "0809:00000452"},  {"ie", "1809:00001809"},
        {"de", "0407:00000407"},         {"de:nodeadkeys", "0407:00000407"}, {"at", "0c07:00000407"},
        {"ch", "0807:00000807"},         {"ch:fr", "100c:0000100c"},    {"fr", "040c:0000040c"},
        {"fr:oss", "040c:0000040c"},     {"fr:afnor", "040c:0001040c"}, {"be", "080c:0000080c"},
        {"ca", "0c0c:00001009"},         {"nl", "0413:00000413"},       {"es", "0c0a:0000040a"},
        {"latam", "080a:0000080a"},      {"pt", "0816:00000816"},       {"br", "0416:00000416"},
        {"it", "0410:00000410"},         {"dk", "0406:00000406"},       {"no", "0414:00000414"},
        {"se", "041d:0000041d"},         {"fi", "040b:0000040b"},       {"is", "040f:0000040f"},
        {"ee", "0425:00000425"},         {"lt", "0427:00010427"},       {"pl", "0415:00000415"},
        {"cz", "0405:00000405"},         {"cz:qwerty", "0405:00010405"}, {"sk", "041b:0000041b"},
        {"hu", "040e:0000040e"},         {"si", "0424:00000424"},       {"hr", "041a:0000041a"},
        {"rs", "281a:00000c1a"},         {"rs:latin", "241a:0000081a"}, {"ro", "0418:00010418"},
        {"gr", "0408:00000408"},         {"tr", "041f:0000041f"},       {"tr:f", "041f:0001041f"},
        {"ru", "0419:00000419"},         {"ua", "0422:00020422"},       {"by", "0423:00000423"},
        {"jp", "0411:00000411"},         {"kr", "0412:00000412"},
    };
    return layouts;
}

std::string fromXkb(const std::string& layout)
{
    for (const auto& [name, id] : table())
        if (name == layout)
            return id;
    std::string known;
    for (const auto& entry : table())
        known += (known.empty() ? "" : ", ") + entry.first;
    fail(ExitCode::Usage, fill(tr("--keyboard: quillon knows no Windows keyboard for the XKB layout '{layout}' "
                                  "(LAYOUT or LAYOUT:VARIANT, one of {known})."),
                               {{"layout", text::printable(layout)}, {"known", known}}));
}

} // namespace windowskeyboard
