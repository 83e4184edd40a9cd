/*
 * Turns what the installer found on a medium into the line shown to the user. The kind of the
 * facts decides first: a Windows medium gets a line put together from its version, build,
 * architecture, editions and size, and the other kinds get a fixed sentence or the exit code. The
 * facts arrive as text, so numbers are parsed here, and a value that is missing shortens the line
 * instead of failing. Nothing is kept between calls; the two release tables are constant.
 */
#include "gui/MediumSummary.h"

#include "app/stringConversions.h"
#include "gui/SizeText.h"
#include "process/MediaFacts.h"

#include <cstdlib>
#include <wx/intl.h>

namespace {

// One row of a release table; a row matches only by its exact build number.
struct Release {
    unsigned long build;
    const char* name;
};

// Each release's first build number; later updates keep it.
const Release windows11[] = {
    {22000, "21H2"}, {22621, "22H2"}, {22631, "23H2"}, {26100, "24H2"}, {26200, "25H2"},
};
// "21H2" and "22H2" stand in both tables with different builds, so the Windows version has to
// choose the table before the build is looked up.
const Release windows10[] = {
    {10240, "1507"}, {10586, "1511"}, {14393, "1607"}, {15063, "1703"}, {16299, "1709"},
    {17134, "1803"}, {17763, "1809"}, {18362, "1903"}, {18363, "1909"}, {19041, "2004"},
    {19042, "20H2"}, {19043, "21H1"}, {19044, "21H2"}, {19045, "22H2"},
};

/// The build, the third part of "10.0.26100.1742"; 0 when there is none.
unsigned long buildOf(const std::string& version)
{
    // In "10.0.26100.1742" the dots sought are at 2 and 4, so parsing starts at 5. With fewer than
    // two dots, as in "10.0", the result is 0.
    const std::size_t first = version.find('.');
    const std::size_t second = first == std::string::npos ? first : version.find('.', first + 1);
    if (second == std::string::npos)
        return 0;
    // strtoul stops at the next dot, and gives 0 when no digit follows, which callers already take
    // as "no build".
    return std::strtoul(version.c_str() + second + 1, nullptr, 10);
}

// Version "11" with build 26100 gives "Windows 11 24H2 (26100)". A build the table lacks keeps its
// number, "Windows 11 (27000)", and a build of 0 leaves only "Windows 11".
wxString windowsName(const MediaFacts& facts)
{
    const std::string windows = facts.value("windows");
    if (windows.empty())
        // TRANSLATORS: a Windows medium whose version the installer could not tell.
        return _("Windows, version unknown");
    wxString name = "Windows " + fromUtf8(windows);
    const unsigned long build = buildOf(facts.value("version"));
    const std::string release = MediumSummary::releaseName(windows, build);
    if (!release.empty())
        name += " " + release;
    if (build > 0)
        name += wxString::Format(" (%lu)", build);
    return name;
}

// A word not listed here is shown untranslated as it came; an empty one stays empty, which makes
// windowsLine leave the part out.
wxString bitness(const std::string& architecture)
{
    if (architecture == "amd64")
        return _("64-bit");
    if (architecture == "x86")
        return _("32-bit");
    if (architecture == "arm64")
        return _("ARM 64-bit");
    if (architecture == "mixed")
        // TRANSLATORS: a medium holding Windows for several processor kinds.
        return _("several architectures");
    return fromUtf8(architecture);
}

// The name is never empty, so each later part can bring its own separator in front.
wxString windowsLine(const MediaFacts& facts)
{
    const wxString separator = wxString::FromUTF8(" \xC2\xB7 "); // a middle dot
    wxString line = windowsName(facts);
    const wxString architecture = bitness(facts.value("architecture"));
    if (!architecture.empty())
        line += separator + architecture;
    const std::size_t editions = facts.count("edition");
    // The count picks the plural form, and the cast makes the argument match %d.
    if (editions > 0)
        line += separator + wxString::Format(wxPLURAL("%d edition", "%d editions", editions), int(editions));
    const std::string total = facts.value("totalBytes");
    if (!total.empty())
        line += separator + SizeText::of(std::strtoull(total.c_str(), nullptr, 10));
    return line;
}

} // namespace

// Kind::Unknown leaves the switch and ends in the exit code message, as would any kind without a
// case.
wxString MediumSummary::of(const MediaFacts& facts)
{
    switch (facts.kind()) {
    case MediaFacts::Kind::Windows:
        return windowsLine(facts);
    case MediaFacts::Kind::NotWindows:
        return _("This is not a Windows installation medium.");
    case MediaFacts::Kind::Unreadable:
        return _("This medium cannot be read.");
    case MediaFacts::Kind::Unknown:
        break;
    }
    // TRANSLATORS: %d is the exit code of the installer's inspection.
    return wxString::Format(_("The installer could not look at this medium (exit code %d)."), facts.exitCode());
}

wxString MediumSummary::reason(const MediaFacts& facts)
{
    return facts.kind() == MediaFacts::Kind::Windows ? wxString() : fromUtf8(facts.value("message"));
}

// For a version other than "11" or "10" the count stays 0, so the loop never touches the null
// pointer and the result is "".
std::string MediumSummary::releaseName(const std::string& windows, unsigned long build)
{
    const Release* first = nullptr;
    std::size_t count = 0;
    if (windows == "11") {
        first = windows11;
        count = sizeof windows11 / sizeof windows11[0];
    } else if (windows == "10") {
        first = windows10;
        count = sizeof windows10 / sizeof windows10[0];
    }
    for (std::size_t i = 0; i < count; ++i)
        if (first[i].build == build)
            return first[i].name;
    return std::string();
}
