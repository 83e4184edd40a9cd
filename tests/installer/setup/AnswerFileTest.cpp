// The answer file for every combination of options, parsed back: well
// formed, the media's architecture on every component, exactly the
// settings chosen.
#include "TempDir.h"
#include "TestCommands.h"

#include "installer/base/InstallerError.h"
#include "installer/setup/AnswerFile.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {


// Builds answer files in memory with AnswerFile::make, parses them with libxml2 and compares them
// with expectations worked out separately. parse walks the passes and components and lets leaves
// flatten each setting into one string; expectedSettings makes the same kind of strings from the
// options, so comparing the two multisets finds missing, extra and doubled settings alike.
// base64Utf16le gets its password encodings from outside programs. As multisets ignore order, the
// order inside an account has a test of its own.
std::string attribute(xmlNode* node, const char* name, const char* ns = nullptr)
{
    // Both libxml2 calls return a copy that the caller must release with xmlFree. They give null
    // for a missing attribute, which ends up as "", the same as an empty one.
    std::unique_ptr<xmlChar, void (*)(void*)> value(ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns)
                                                       : xmlGetProp(node, BAD_CAST name),
                                                    xmlFree);
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

std::string name(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Looks at node types because the white space between tags is a child node too: an indented
// element would otherwise never count as a leaf.
bool hasElementChildren(xmlNode* node)
{
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

/// Every leaf setting as "pass/component/path=value"; checks each component's attributes.
struct Parsed {
    // A multiset, so that a setting written twice differs from one written once.
    std::multiset<std::string> settings;
    // Equal values fall together: a file with one architecture throughout leaves exactly one
    // entry, and a component without the attribute adds "".
    std::set<std::string> architectures;
    bool wellFormed = false;
    std::string rootNamespace;
};

// Goes down recursively and extends the key at each level.
// "oobeSystem/Microsoft-Windows-Shell-Setup" grows by "/OOBE" and "/ProtectYourPC" and is stored
// with "=3" at the end. An element with child elements adds no entry itself.
void leaves(xmlNode* node, const std::string& prefix, std::multiset<std::string>& out)
{
    for (xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        std::string key = prefix + "/" + name(c);
        // These list entries carry an action attribute in the State namespace. Putting it in the
        // key gives "LocalAccount[add]"; a missing action gives "[]" and so fails the comparison.
        if (name(c) == "LocalAccount" || name(c) == "RunSynchronousCommand")
            key += "[" + attribute(c, "action", "http://schemas.microsoft.com/WMIConfig/2002/State") + "]";
        if (hasElementChildren(c)) {
            leaves(c, key, out);
        } else {
            // The parser has already resolved entities, so values compare as plain text: &amp; in
            // the file is & here. An empty element gives a key ending in "=", as expected for the
            // value of an empty password.
            std::unique_ptr<xmlChar, void (*)(void*)> text(xmlNodeGetContent(c), xmlFree);
            out.insert(key + "=" + reinterpret_cast<const char*>(text.get()));
        }
    }
}

Parsed parse(const std::string& xml)
{
    Parsed parsed;
    // NONET keeps libxml2 from loading anything over the network and NOERROR silences its
    // messages. The nodes belong to this document, so parse copies what it needs into strings
    // before the document is freed on return.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR),
        xmlFreeDoc);
    if (!doc)
        return parsed;
    parsed.wellFormed = true;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    parsed.rootNamespace = root->ns ? reinterpret_cast<const char*>(root->ns->href) : "";
    for (xmlNode* pass = root->children; pass; pass = pass->next) {
        if (pass->type != XML_ELEMENT_NODE)
            continue;
        for (xmlNode* comp = pass->children; comp; comp = comp->next) {
            if (comp->type != XML_ELEMENT_NODE)
                continue;
            parsed.architectures.insert(attribute(comp, "processorArchitecture"));
            // These checks report a failure but let the walk go on, so the settings are still
            // collected for the caller's comparison.
            EXPECT_EQ(attribute(comp, "publicKeyToken"), "31bf3856ad364e35");
            EXPECT_EQ(attribute(comp, "language"), "neutral");
            leaves(comp, attribute(pass, "pass") + "/" + attribute(comp, "name"), parsed.settings);
        }
    }
    return parsed;
}

/// `text` as UTF-16LE in Base64, made by iconv and base64 (not by the code under test).
std::string base64Utf16le(const std::string& text)
{
    // Kept between calls because each miss starts external programs. The combination test asks for
    // the same password 128 times, 64 for each architecture, and pays for it once.
    static std::map<std::string, std::string> made;
    auto it = made.find(text);
    if (it != made.end())
        return it->second;
    TempDir dir;
    // The text goes through a file, so no shell has to carry its quotes, dollar signs or non-ASCII
    // characters.
    std::string in = dir.write("in", text);
    return made[text] = runCommand("iconv -f UTF-8 -t UTF-16LE " + shellQuote(in) + " | base64 -w0");
}

/// The settings a file for `options` must hold, and nothing else.
std::multiset<std::string> expectedSettings(const SetupOptions& options)
{
    std::multiset<std::string> want = {"windowsPE/Microsoft-Windows-International-Core-WinPE/UILanguage=en-US"};
    const std::string run = "specialize/Microsoft-Windows-Deployment/RunSynchronous/RunSynchronousCommand[add]/";
    // Numbers just the commands that are present, without gaps. With all of them the net.exe
    // command is number 4; with device encryption and an account alone it is number 2.
    int order = 0;
    auto command = [&](const std::string& key, const std::string& value) {
        want.insert(run + "Order=" + std::to_string(++order));
        want.insert(run + "Path=reg.exe add \"" + key + "\" /v " + value + " /t REG_DWORD /d 1 /f");
    };
    if (options.noOnlineAccount)
        command("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OOBE", "BypassNRO");
    if (options.skipPrivacyQuestions)
        command("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\OOBE", "DisablePrivacyExperience");
    if (options.noDeviceEncryption)
        command("HKLM\\SYSTEM\\CurrentControlSet\\Control\\BitLocker", "PreventDeviceEncryption");
    if (!options.localAccount.empty()) {
        // This command stops passwords from expiring. It is written for an account without a
        // password too and comes after the registry commands.
        want.insert(run + "Order=" + std::to_string(++order));
        want.insert(run + "Path=net.exe accounts /maxpwage:UNLIMITED");
    }
    // Device encryption is turned off twice, by the registry command above and by this component's
    // setting, and both must be there.
    if (options.noDeviceEncryption)
        want.insert("specialize/Microsoft-Windows-SecureStartup-FilterDriver/PreventDeviceEncryption=true");
    const std::string shell = "oobeSystem/Microsoft-Windows-Shell-Setup/";
    // Either option hides the online account screens, and the multiset makes sure that both
    // together still write the setting once.
    if (options.noOnlineAccount || !options.localAccount.empty())
        want.insert(shell + "OOBE/HideOnlineAccountScreens=true");
    if (options.skipPrivacyQuestions)
        want.insert(shell + "OOBE/ProtectYourPC=3");
    if (!options.localAccount.empty()) {
        const std::string account = shell + "UserAccounts/LocalAccounts/LocalAccount[add]/";
        want.insert(account + "Name=" + options.localAccount);
        want.insert(account + "DisplayName=" + options.localAccount);
        want.insert(account + "Group=Administrators");
        if (options.password.empty()) {
            want.insert(account + "Password/Value=");
            want.insert(account + "Password/PlainText=true");
        } else {
            want.insert(account + "Password/Value=" + base64Utf16le(options.password + "Password"));
            want.insert(account + "Password/PlainText=false");
        }
    }
    if (!options.regionalSettings.empty() || !options.keyboard.empty()) {
        // The formats chosen, else the medium's language; the keyboard chosen, else the formats'.
        const std::string intl = "oobeSystem/Microsoft-Windows-International-Core/";
        // With a keyboard alone the formats are en-US and InputLocale is 0407:00000407; with a
        // region alone all three locales are sr-Latn-RS.
        std::string formats = options.regionalSettings.empty() ? "en-US" : "sr-Latn-RS";
        want.insert(intl + "InputLocale=" + (options.keyboard.empty() ? formats : "0407:00000407"));
        want.insert(intl + "SystemLocale=" + formats);
        want.insert(intl + "UserLocale=" + formats);
        want.insert(intl + "UILanguage=en-US"); // the medium's language, not the user's
    }
    if (!options.timeZone.empty())
        want.insert(shell + "TimeZone=Eastern Standard Time");
    return want;
}

} // namespace

TEST(AnswerFile, EveryCombinationHoldsExactlyTheSettingsChosen)
{
    TempDir dir;
    int files = 0;
    for (const char* arch : {"amd64", "arm64"}) {
        // Each bit switches one option. Mask 0 is left out because it chooses nothing and needs no
        // answer file, which the last line of the test checks.
        for (int mask = 1; mask < 256; ++mask) {
            SetupOptions options;
            options.noOnlineAccount = mask & 1;
            options.skipPrivacyQuestions = mask & 2;
            options.noDeviceEncryption = mask & 4;
            if (mask & 8)
                options.localAccount = "Zoë";
            if (mask & 16)
                options.regionalSettings = "sr_RS@latin";
            if (mask & 32)
                options.keyboard = "de";
            if (mask & 64)
                options.timeZone = "America/New_York";
            if (mask & 128) {
                // Skips the 64 masks that have a password but no account. That leaves 191 files
                // for each architecture, 382 in all.
                if (options.localAccount.empty())
                    continue; // a password goes with an account
                // The emoji lies outside the Basic Multilingual Plane and becomes a surrogate pair
                // in UTF-16, which a conversion that handles one unit per character would get
                // wrong.
                options.password = "pa$$ wörd 😀";
            }
            ASSERT_TRUE(options.needsAnswerFile());
            std::string xml = AnswerFile::make(options, arch, "en-US");
            std::string what = std::string(arch) + " mask " + std::to_string(mask);

            Parsed parsed = parse(xml);
            ASSERT_TRUE(parsed.wellFormed) << what << "\n" << xml;
            EXPECT_EQ(parsed.rootNamespace, "urn:schemas-microsoft-com:unattend");
            EXPECT_EQ(parsed.architectures, std::set<std::string>{arch}) << what;
            EXPECT_EQ(parsed.settings, expectedSettings(options)) << what << "\n" << xml;
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before xmllint reads it. The running number keeps the second architecture from
            // overwriting the files of the first.
            std::ofstream(dir.path() + "/" + std::to_string(++files) + ".xml") << xml;
        }
    }
    // xmllint, the reference parser, agrees that every file is well formed.
    std::string command = "xmllint --noout " + dir.path() + "/*.xml";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(SetupOptions{}.needsAnswerFile());
}

TEST(AnswerFile, HostileAccountNamesAreEscapedOrRefused)
{
    for (const std::string name : {"O'Neil & Co", "Zoë 日本", "&amp;", "a'b'c", "]]>x"}) {
        // ']' is refused by Windows; the others must come back as they were.
        SetupOptions options;
        options.localAccount = name;
        // accountNameProblem decides which outcome is due, so this also holds make to the same
        // rule: a name with a problem must throw, and one without must come back unchanged.
        // "&amp;" has to return as those five characters, not as a single &.
        if (!SetupOptions::accountNameProblem(name).empty()) {
            EXPECT_THROW(AnswerFile::make(options, "amd64", "en-US"), InstallerError) << name;
            continue;
        }
        Parsed parsed = parse(AnswerFile::make(options, "amd64", "en-US"));
        ASSERT_TRUE(parsed.wellFormed) << name;
        EXPECT_EQ(parsed.settings.count("oobeSystem/Microsoft-Windows-Shell-Setup/UserAccounts/LocalAccounts/"
                                        "LocalAccount[add]/Name=" +
                                        name),
                  1u)
            << name;
    }
    // Markup, a quote, the name of a built-in account and 21 characters, one more than Windows
    // allows for a local user name.
    for (const std::string& name : {std::string("<script>"), std::string("a\"b"), std::string("Administrator"), std::string(21, 'x')}) {
        SetupOptions options;
        options.localAccount = name;
        // Written out instead of using EXPECT_THROW because the error's code matters too: a bad
        // name has to count as a usage error.
        try {
            AnswerFile::make(options, "amd64", "en-US");
            ADD_FAILURE() << "accepted " << name;
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage) << name;
        }
    }
}

TEST(AnswerFile, UnknownMediaLanguageLeavesTheInterfaceLanguageAlone)
{
    SetupOptions options;
    options.regionalSettings = "de_DE.UTF-8";
    Parsed parsed = parse(AnswerFile::make(options, "amd64", ""));
    ASSERT_TRUE(parsed.wellFormed);
    EXPECT_EQ(parsed.settings.count("oobeSystem/Microsoft-Windows-International-Core/UserLocale=de-DE"), 1u);
    // Looks through the oobeSystem pass alone. The windowsPE pass has a UILanguage under another
    // prefix, which this test leaves open.
    for (const auto& setting : parsed.settings)
        EXPECT_EQ(setting.find("oobeSystem/Microsoft-Windows-International-Core/UILanguage"), std::string::npos);
}

TEST(AnswerFile, PasswordsAsWindowsSystemImageManagerHidesThem)
{
    // What Windows System Image Manager writes for an empty password.
    EXPECT_EQ(AnswerFile::encodedPassword(""), "UAUyWLBTemW1KC0QgcTbOW==");
    // With "Password" appended, "a", "ab" and "abc" make 18, 20 and 22 bytes, so Base64 ends with
    // no, one and two padding signs. The others add characters of two, three and four UTF-8 bytes
    // and XML markup, which must be encoded unescaped.
    for (const std::string password : {"a", "ab", "abc", "Zoë", "日本語", "😀 outside the BMP", "&<>\"'"})
        EXPECT_EQ(AnswerFile::encodedPassword(password), base64Utf16le(password + "Password")) << password;
}

TEST(AnswerFile, LocalAccountHasItsPasswordFirst)
{
    SetupOptions options;
    options.localAccount = "anna";
    options.password = "s3cret";
    std::string xml = AnswerFile::make(options, "amd64", "en-US");
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr,
                                                                 XML_PARSE_NONET | XML_PARSE_NOERROR),
                                                   xmlFreeDoc);
    ASSERT_TRUE(doc);
    xmlXPathContextPtr context = xmlXPathNewContext(doc.get());
    // XPath 1.0 takes a name without a prefix as having no namespace, so the file's default
    // namespace needs a prefix here or nothing would be found.
    xmlXPathRegisterNs(context, BAD_CAST "u", BAD_CAST "urn:schemas-microsoft-com:unattend");
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST "//u:LocalAccount/*", context);
    std::vector<std::string> order;
    // nodesetval can be null when nothing matches; the order then stays empty and the comparison
    // below fails cleanly. The names are copied before the result is freed.
    for (int i = 0; found->nodesetval && i < found->nodesetval->nodeNr; ++i)
        order.push_back(name(found->nodesetval->nodeTab[i]));
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    // The whole sequence is fixed here, so moving an element within the account fails this test
    // although the combination test would still pass.
    EXPECT_EQ(order, (std::vector<std::string>{"Password", "DisplayName", "Group", "Name"}));
    EXPECT_EQ(xml.find("s3cret"), std::string::npos) << "the password in the clear";
}
