#include "installer/setup/AnswerFile.h"

#include "installer/base/InstallerError.h"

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

std::string AnswerFile::make(const SetupOptions& options, const std::string& architecture,
                             const std::string& mediaLanguage)
{
    if (!options.localAccount.empty()) {
        std::string problem = SetupOptions::accountNameProblem(options.localAccount);
        if (!problem.empty())
            throw InstallerError(ExitCode::Usage, "--local-account: " + problem);
    }
    RegionalSettings regional;
    if (!options.regionalSettings.empty())
        regional = RegionalSettings::fromPosixLocale(options.regionalSettings);

    Writer file(architecture);
    // Setup runs the specialize pass of a file found after windowsPE only when
    // the file has a windowsPE pass too. Nothing reads this one: windowsPE
    // is over when the file reaches Windows\Panther.
    std::string language = mediaLanguage.empty() ? "en-US" : mediaLanguage;
    file.pass("windowsPE", {file.component("Microsoft-Windows-International-Core-WinPE",
                                           element(6, "UILanguage", language))});

    std::vector<std::string> commands;
    if (options.noOnlineAccount)
        commands.push_back(regAdd("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OOBE", "BypassNRO"));
    if (options.skipPrivacyQuestions)
        commands.push_back(regAdd("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\OOBE", "DisablePrivacyExperience"));
    if (options.noDeviceEncryption)
        commands.push_back(regAdd("HKLM\\SYSTEM\\CurrentControlSet\\Control\\BitLocker", "PreventDeviceEncryption"));
    std::vector<std::string> specialize;
    if (!commands.empty())
        specialize.push_back(file.component("Microsoft-Windows-Deployment", runSynchronous(commands)));
    if (options.noDeviceEncryption)
        specialize.push_back(file.component("Microsoft-Windows-SecureStartup-FilterDriver",
                                            element(6, "PreventDeviceEncryption", "true")));
    file.pass("specialize", specialize);

    std::vector<std::string> oobe;
    if (!regional.languageTag.empty()) {
        std::string body = element(6, "InputLocale", regional.languageTag) +
                           element(6, "SystemLocale", regional.languageTag);
        if (!mediaLanguage.empty()) // only a language the image holds
            body += element(6, "UILanguage", mediaLanguage);
        body += element(6, "UserLocale", regional.languageTag);
        oobe.push_back(file.component("Microsoft-Windows-International-Core", body));
    }
    // Elements in the order Windows' own tools write them (alphabetical).
    std::string shell;
    if (options.noOnlineAccount || options.skipPrivacyQuestions || !options.localAccount.empty()) {
        shell += "      <OOBE>\n";
        if (options.noOnlineAccount || !options.localAccount.empty())
            shell += element(8, "HideOnlineAccountScreens", "true");
        if (options.skipPrivacyQuestions)
            shell += element(8, "ProtectYourPC", "3");
        shell += "      </OOBE>\n";
    }
    if (!regional.timeZone.empty())
        shell += element(6, "TimeZone", regional.timeZone);
    if (!options.localAccount.empty()) {
        // No password: Windows asks for none at sign-in; the user sets one later.
        shell += "      <UserAccounts>\n"
                 "        <LocalAccounts>\n"
                 "          <LocalAccount wcm:action=\"add\">\n" +
                 element(12, "DisplayName", options.localAccount) + element(12, "Group", "Administrators") +
                 element(12, "Name", options.localAccount) +
                 "            <Password>\n" + element(14, "Value", "") + element(14, "PlainText", "true") +
                 "            </Password>\n"
                 "          </LocalAccount>\n"
                 "        </LocalAccounts>\n"
                 "      </UserAccounts>\n";
    }
    if (!shell.empty())
        oobe.push_back(file.component("Microsoft-Windows-Shell-Setup", shell));
    file.pass("oobeSystem", oobe);
    return file.text();
}
