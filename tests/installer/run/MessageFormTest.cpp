// The messages of every layer in one form (a sentence with a capital and a
// full stop, paths of the medium relative) and, in French, with no English
// phrase put inside them.
#include "InstallerErrors.h"
#include "TempDir.h"
#include "installer/Plan.h"
#include "installer/base/Command.h"
#include "installer/base/InvokingUser.h"
#include "installer/base/Text.h"
#include "installer/blockdev/TargetDisk.h"
#include "installer/fat/Fat32Reader.h"
#include "installer/medium/UdfSource.h"
#include "installer/stages/Partitioner.h"
#include "installer/wim/WimFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The installer's catalogs in French for as long as it lives, as a run
/// with LANGUAGE=fr on a system without that locale gets them.
class InFrench {
public:
    InFrench()
    {
        setenv("LANGUAGE", "fr", 1);
        std::setlocale(LC_ALL, "C.UTF-8");
        bindtextdomain("quillon", QUILLON_LOCALE_DIR);
        bind_textdomain_codeset("quillon", "UTF-8");
        textdomain(textdomain(nullptr)); // forget what was looked up before
    }
    ~InFrench()
    {
        unsetenv("LANGUAGE");
        std::setlocale(LC_ALL, "C");
        textdomain(textdomain(nullptr));
    }
};

struct Case {
    const char* layer;
    ExitCode code;
    std::function<void()> fails;
    std::string name;   ///< a name the message starts with (it keeps its own case), or ""
    std::string english; ///< a part of the English message
    std::string french;  ///< the same part in French
};

void expectTheForm(const Case& c, const std::string& message)
{
    ASSERT_FALSE(message.empty());
    const bool startsWithName = !c.name.empty() && message.rfind(c.name, 0) == 0;
    EXPECT_TRUE(startsWithName || std::isupper(static_cast<unsigned char>(message[0]))) << message;
    EXPECT_EQ(message.back(), '.') << message;
    EXPECT_TRUE(message.size() < 2 || message[message.size() - 2] != '.') << "two full stops: " << message;
    EXPECT_EQ(message.find("/sources"), std::string::npos) << "a medium's path with a leading /: " << message;
}

} // namespace

TEST(Messages, EachLayerSpeaksInOneFormAndInTheUsersLanguage)
{
    TempDir dir;
    const std::string zeros = dir.write("zeros.img", std::string(1 << 20, '\0'));
    const std::string notWim = dir.write("not.wim", std::string(4096, 'x')); // longer than a WIM header
    const std::string missing = dir.path() + "/no-such.img";
    struct stat source {};
    ASSERT_EQ(stat(notWim.c_str(), &source), 0);
    const int readOnly = open(zeros.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);

    const Case cases[] = {
        {"base", ExitCode::Internal, [] { command::run({"quillon-no-such-program"}); }, "",
         "Cannot run quillon-no-such-program: it is missing", "Impossible d'exécuter quillon-no-such-program : il est absent"},
        {"blockdev", ExitCode::TargetRefused, [&] { TargetDisk(missing, InvokingUser{}, source); }, missing,
         " does not exist (give a whole disk", " n'existe pas (indiquez un disque entier"},
        {"fat", ExitCode::VerifyFailed, [&] { Fat32Reader(readOnly, 0); }, "",
         "Not a usable FAT32 file system: no boot sector signature.",
         "système de fichiers FAT32 utilisable : pas de signature de secteur d'amorçage."},
        {"wim", ExitCode::BadSource, [&] { WimFile(notWim, "sources/install.wim"); }, "",
         "Cannot open the WIM sources/install.wim: it is not a WIM file.",
         "Impossible d'ouvrir le WIM sources/install.wim : ce n'est pas un fichier WIM."},
        {"medium", ExitCode::BadSource, [&] { UdfSource{zeros}; }, zeros, " holds no UDF file system: ",
         " ne contient pas de système de fichiers UDF : "},
        {"stages", ExitCode::WriteError, [&] { partitioner::partition(readOnly, 1 << 20); }, "",
         "Writing the start of the target failed: ", "Impossible d'écrire le début de la cible : "},
        {"plan", ExitCode::BadSource, [] { Plan::checkTree({{"sources", true, 0}, {"sources/what?.txt", false, 1}}); },
         "", "FAT32 cannot hold the name of sources/what?.txt: it holds the character ?, which FAT does not allow.",
         "FAT32 ne peut pas contenir le nom de sources/what?.txt : il contient le caractère ?, que FAT n'autorise pas."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const std::string english = messageOf(c.fails, c.code);
        expectTheForm(c, english);
        EXPECT_NE(english.find(c.english), std::string::npos) << english;
        std::string french;
        {
            InFrench language;
            french = messageOf(c.fails, c.code);
        }
        expectTheForm(c, french);
        EXPECT_NE(french.find(c.french), std::string::npos) << french;
    }
    {
        InFrench language;
        EXPECT_EQ(text::formatBytes(512), "512 octets");
    }
    EXPECT_EQ(text::formatBytes(512), "512 bytes");
    close(readOnly);
}
