#include "installer/setup/AnswerFile.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Translation.h"
#include "installer/setup/WindowsKeyboard.h"
#include "installer/setup/WindowsLocale.h"
#include "installer/setup/WindowsTimeZone.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <sstream>
#include <vector>

namespace {

class Writer {
public:
    explicit Writer(std::string architecture) : arch(std::move(architecture)) {}

    void pass(const std::string& name, const std::vector<std::string>& components)
    {
        if (components.empty())
            return;
        out << "  <settings pass=\"" << name << "\">\n";
        for (const auto& component : components)
            out << component;
        out << "  </settings>\n";
    }

    /// One component with its body (already indented and escaped).
    std::string component(const std::string& name, const std::string& body) const
    {
        return "    <component name=\"" + name + "\" processorArchitecture=\"" + AnswerFile::escape(arch) +
               "\" publicKeyToken=\"31bf3856ad364e35\" language=\"neutral\" versionScope=\"nonSxS\""
               " xmlns:wcm=\"http://schemas.microsoft.com/WMIConfig/2002/State\""
               " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
               body + "    </component>\n";
    }

    std::string text() const
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<!-- Written by quillon for the set-up options chosen. -->\n"
               "<unattend xmlns=\"urn:schemas-microsoft-com:unattend\">\n" +
               out.str() + "</unattend>\n";
    }

private:
    std::string arch;
    std::ostringstream out;
};

std::string element(int indent, const std::string& name, const std::string& value)
{
    return std::string(std::size_t(indent), ' ') + "<" + name + ">" + AnswerFile::escape(value) + "</" + name + ">\n";
}

/// A registry value set by `reg.exe add` while the specialize pass runs.
std::string regAdd(const std::string& key, const std::string& value)
{
    return "reg.exe add \"" + key + "\" /v " + value + " /t REG_DWORD /d 1 /f";
}

std::string runSynchronous(const std::vector<std::string>& commands)
{
    std::string body = "      <RunSynchronous>\n";
    int order = 1;
    for (const auto& command : commands) {
        body += "        <RunSynchronousCommand wcm:action=\"add\">\n";
        body += element(10, "Order", std::to_string(order++));
        body += element(10, "Path", command);
        body += "        </RunSynchronousCommand>\n";
    }
    return body + "      </RunSynchronous>\n";
}

std::u16string utf16(const std::string& text)
{
    std::vector<UChar> units(text.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), int32_t(units.size()), &length, text.data(), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        fail(ExitCode::Usage, tr("the password is not valid UTF-8 text."));
    return std::u16string(units.begin(), units.begin() + length);
}

std::string base64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            group |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

std::vector<std::string> specializeComponents(const Writer& file, const SetupOptions& options)
{
    std::vector<std::string> commands;
    if (options.noOnlineAccount)
        commands.push_back(regAdd("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OOBE", "BypassNRO"));
    if (options.skipPrivacyQuestions)
        commands.push_back(regAdd("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\OOBE", "DisablePrivacyExperience"));
    if (options.noDeviceEncryption)
        commands.push_back(regAdd("HKLM\\SYSTEM\\CurrentControlSet\\Control\\BitLocker", "PreventDeviceEncryption"));
    // Local accounts' passwords expire after 42 days unless the policy says
    // otherwise; the account is made only in oobeSystem, so the policy is set here.
    if (!options.localAccount.empty())
        commands.emplace_back("net.exe accounts /maxpwage:UNLIMITED");
    std::vector<std::string> components;
    if (!commands.empty())
        components.push_back(file.component("Microsoft-Windows-Deployment", runSynchronous(commands)));
    if (options.noDeviceEncryption)
        components.push_back(file.component("Microsoft-Windows-SecureStartup-FilterDriver",
                                            element(6, "PreventDeviceEncryption", "true")));
    return components;
}

/// Keyboard, system locale, display language and formats: what the user
/// gave, the rest from the medium's language (which the image holds).
std::string internationalBody(const SetupOptions& options, const std::string& mediaLanguage)
{
    if (options.regionalSettings.empty() && options.keyboard.empty())
        return "";
    std::string formats = options.regionalSettings.empty() ? mediaLanguage
                                                           : windowslocale::fromPosix(options.regionalSettings);
    std::string input = options.keyboard.empty() ? formats : windowskeyboard::fromXkb(options.keyboard);
    std::string body;
    if (!input.empty())
        body += element(6, "InputLocale", input);
    if (!formats.empty())
        body += element(6, "SystemLocale", formats);
    if (!mediaLanguage.empty())
        body += element(6, "UILanguage", mediaLanguage);
    if (!formats.empty())
        body += element(6, "UserLocale", formats);
    return body;
}

std::string localAccount(const SetupOptions& options)
{
    // Password first, as Microsoft's example and Windows System Image Manager write it.
    std::string password = options.password.empty()
                               ? element(14, "Value", "") + element(14, "PlainText", "true")
                               : element(14, "Value", AnswerFile::encodedPassword(options.password)) +
                                     element(14, "PlainText", "false");
    return "      <UserAccounts>\n"
           "        <LocalAccounts>\n"
           "          <LocalAccount wcm:action=\"add\">\n"
           "            <Password>\n" +
           password + "            </Password>\n" + element(12, "DisplayName", options.localAccount) +
           element(12, "Group", "Administrators") + element(12, "Name", options.localAccount) +
           "          </LocalAccount>\n"
           "        </LocalAccounts>\n"
           "      </UserAccounts>\n";
}

std::string shellSetupBody(const SetupOptions& options)
{
    // Shell-Setup's settings in the order Windows System Image Manager writes them.
    std::string shell;
    if (options.noOnlineAccount || options.skipPrivacyQuestions || !options.localAccount.empty()) {
        shell += "      <OOBE>\n";
        if (options.noOnlineAccount || !options.localAccount.empty())
            shell += element(8, "HideOnlineAccountScreens", "true");
        // 3: every privacy question answered "off".
        if (options.skipPrivacyQuestions)
            shell += element(8, "ProtectYourPC", "3");
        shell += "      </OOBE>\n";
    }
    if (!options.timeZone.empty())
        shell += element(6, "TimeZone", windowstimezone::fromIana(options.timeZone));
    if (!options.localAccount.empty())
        shell += localAccount(options);
    return shell;
}

} // namespace

const char* const AnswerFile::stickPath = "sources/$OEM$/$$/Panther/unattend.xml";

std::string AnswerFile::escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string AnswerFile::encodedPassword(const std::string& password)
{
    // As Windows System Image Manager hides a password: the UTF-16LE text of
    // the password followed by the element's name, in Base64. It only keeps
    // the password from being read at a glance.
    std::u16string units = utf16(password + "Password");
    std::string bytes;
    for (char16_t unit : units) {
        bytes += char(unit & 0xff);
        bytes += char(unit >> 8);
    }
    return base64(bytes);
}

std::string AnswerFile::make(const SetupOptions& options, const std::string& architecture,
                             const std::string& mediaLanguage)
{
    if (!options.localAccount.empty()) {
        std::string problem = SetupOptions::accountNameProblem(options.localAccount);
        if (!problem.empty())
            fail(ExitCode::Usage, "--local-account: " + problem);
    }
    Writer file(architecture);
    // Setup runs the specialize pass of a file found after windowsPE only when
    // the file has a windowsPE pass too. Nothing reads this one: windowsPE
    // is over when the file reaches Windows\Panther.
    file.pass("windowsPE", {file.component("Microsoft-Windows-International-Core-WinPE",
                                           element(6, "UILanguage", mediaLanguage.empty() ? "en-US" : mediaLanguage))});
    file.pass("specialize", specializeComponents(file, options));
    std::vector<std::string> oobe;
    std::string international = internationalBody(options, mediaLanguage);
    if (!international.empty())
        oobe.push_back(file.component("Microsoft-Windows-International-Core", international));
    std::string shell = shellSetupBody(options);
    if (!shell.empty())
        oobe.push_back(file.component("Microsoft-Windows-Shell-Setup", shell));
    file.pass("oobeSystem", oobe);
    return file.text();
}
