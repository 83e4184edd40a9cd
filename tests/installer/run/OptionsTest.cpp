// Options: the command line, parsed from one table of options.
#include "installer/Options.h"
#include "installer/base/InstallerError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds whole argument lists to Options::parse and checks either the fields of the Options it
// returns or the InstallerError it throws. The tests are tables walked row by row: parse runs
// inside a try block, so a returned value and a refusal take separate paths, and a refusal must
// carry ExitCode::Usage and a known part of its message. Nothing is opened or written, so names
// such as a.iso need not exist. The table here covers the general options, the later tests the
// set-up options and --inspect.
TEST(Options, ParsesTheCommandLine)
{
    // The first plain argument is the source and the rest are targets: a, b, c gives source a and
    // targets b and c. Verification is on unless --no-verify is given. In a row with ok false only
    // message counts, because parse throws before the other columns are compared.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool noColor, forGui, verify;
        std::string source;
        std::vector<std::string> targets;
        std::string message;
    } cases[] = {
        {{"--noColor", "--forGui", "--format", "a.iso", "/dev/sdb"}, true, true, true, true, "a.iso", {"/dev/sdb"}, ""},
        {{"--format", "--no-verify", "a.iso", "t.img"}, true, false, false, false, "a.iso", {"t.img"}, ""},
        {{"--format", "--", "-odd.iso", "t.img"}, true, false, false, true, "-odd.iso", {"t.img"}, ""},
        {{"--format", "a", "b", "c"}, true, false, false, true, "a", {"b", "c"}, ""},
        {{"--format", "a.iso"}, false, false, false, true, "", {}, "SOURCE and at least one TARGET, got 1"},
        {{"--format", "a", "b", "c", "b"}, false, false, false, true, "", {}, "b is given twice"},
        {{"a.iso", "t.img"}, false, false, false, true, "", {}, "--format"},
        {{"--colour", "--format", "a", "b"}, false, false, false, true, "", {}, "Unknown option '--colour'"},
        // Control characters are shown escaped: the message stays one line.
        {{"--a\nb\x1b[31m\t", "--format", "a", "b"}, false, false, false, true, "", {},
         "Unknown option '--a\\nb\\x1b[31m\\t'"},
        {{"--regional-settings=fr\nFR", "--format", "a", "b"}, false, false, false, true, "", {}, "not 'fr\\nFR'"},
        {{}, false, false, false, true, "", {}, "Try 'quillon --help'"},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.args)
            name += a + " ";
        try {
            Options o = Options::parse(c.args);
            // Reached only when parse returned, so a row that should have been refused fails here.
            EXPECT_TRUE(c.ok) << name;
            EXPECT_EQ(o.noColor, c.noColor) << name;
            EXPECT_EQ(o.forGui, c.forGui) << name;
            EXPECT_EQ(o.verify, c.verify) << name;
            EXPECT_EQ(o.source, c.source) << name;
            EXPECT_EQ(o.targets, c.targets) << name;
        } catch (const InstallerError& error) {
            EXPECT_FALSE(c.ok) << name << error.what();
            EXPECT_EQ(error.code(), ExitCode::Usage) << name;
            // Only a part of the message is compared, so the words around it may change. An empty
            // message is found in any text, which leaves a wrongly refused row to the ok check
            // above.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << name << error.what();
        }
    }
    // These two are accepted alone, although a command line without --format is otherwise refused.
    EXPECT_TRUE(Options::parse({"--help"}).help);
    EXPECT_TRUE(Options::parse({"--version"}).version);
}

// A value may follow its option as the next argument or after an equals sign; both spellings are
// mixed here and must fill the same fields.
TEST(Options, SetUpOptionsOnTheCommandLine)
{
    Options options = Options::parse({"--bypass-requirements", "--no-online-account", "--local-account", "Zoë",
                                      "--password-file", "-", "--regional-settings=fr_FR.UTF-8", "--keyboard",
                                      "de:nodeadkeys", "--time-zone=Europe/Berlin", "--skip-privacy-questions",
                                      "--no-device-encryption", "--format", "w.iso", "/dev/sdz"});
    EXPECT_TRUE(options.setup.bypassRequirements);
    EXPECT_TRUE(options.setup.noOnlineAccount);
    EXPECT_TRUE(options.setup.skipPrivacyQuestions);
    EXPECT_TRUE(options.setup.noDeviceEncryption);
    EXPECT_EQ(options.setup.localAccount, "Zoë");
    EXPECT_EQ(options.setup.regionalSettings, "fr_FR.UTF-8");
    EXPECT_EQ(options.setup.keyboard, "de:nodeadkeys");
    EXPECT_EQ(options.setup.timeZone, "Europe/Berlin");
    // A lone dash is stored as it is, not taken for an option.
    EXPECT_EQ(options.passwordFile, "-");
    EXPECT_EQ(options.setup.password, ""); // read by the run, with the user's rights
    EXPECT_EQ(options.source, "w.iso");
    EXPECT_EQ(options.targets, std::vector<std::string>{"/dev/sdz"});

    // A value that looks like an option is still the value.
    EXPECT_EQ(Options::parse({"--local-account", "--anna", "--format", "a", "b"}).setup.localAccount, "--anna");

    // --inspect needs neither --format nor a target, and setup.any() stays false as no set-up
    // option was given.
    Options inspect = Options::parse({"--forGui", "--inspect", "w.iso"});
    EXPECT_TRUE(inspect.inspect);
    EXPECT_EQ(inspect.source, "w.iso");
    EXPECT_FALSE(inspect.setup.any());
}

// Each row breaks one rule, some about a single value (a locale, a keyboard, a time zone) and some
// about options together, such as a password file without an account or set-up options beside
// --inspect.
TEST(Options, SetUpOptionsRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* why;
    } cases[] = {
        {{"--local-account", "Administrator", "--format", "a", "b"}, "built-in"},
        {{"--local-account", "a<b", "--format", "a", "b"}, "refuses"},
        {{"--local-account"}, "needs a value"},
        {{"--regional-settings", "C", "--format", "a", "b"}, "needs a locale such as"},
        {{"--regional-settings", "be_BY@latin", "--format", "a", "b"}, "Windows has no locale for be_BY@latin"},
        {{"--keyboard", "xx", "--format", "a", "b"}, "no Windows keyboard for the XKB layout 'xx'"},
        {{"--time-zone", "Mars/Olympus_Mons", "--format", "a", "b"}, "not 'Mars/Olympus_Mons'"},
        {{"--password-file", "p", "--format", "a", "b"}, "--local-account NAME, which is missing"},
        {{"--local-account", "anna", "--password-file=", "--format", "a", "b"}, "needs a file name"},
        {{"--inspect"}, "exactly SOURCE"},
        {{"--inspect", "a", "b"}, "exactly SOURCE"},
        {{"--inspect", "--format", "a", "b"}, "either --inspect or --format"},
        {{"--inspect", "--no-online-account", "a"}, "go with --format"},
        {{"--inspect", "--keyboard", "de", "a"}, "go with --format"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        try {
            Options::parse(c.arguments);
            // Runs only if parse returned. The failure is not fatal, so the remaining rows are
            // still tried.
            ADD_FAILURE() << "accepted " << joined;
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage) << joined;
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << joined << ": " << error.what();
        }
    }
}
