// A medium without efi/boot/bootx64.efi keeps its loader in sources/boot.wim:
// read from the medium, extracted with wimlib.
#include "PseudoRandom.h"
#include "SourceTestSupport.h"
#include "TempDir.h"
#include "installer/base/InstallerError.h"
#include "installer/medium/UdfSource.h"
#include "installer/wim/WimFile.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

// Builds an ISO whose EFI loader is not at the usual path and follows the loader out of it by two
// routes. UdfSource copies boot.wim and efisys.bin to disk; WimFile then extracts the loader from
// the first, and mtype reads it from the second. Both results must equal the bytes the ISO was
// made from. Failed extractions must name the path and leave the output folder empty.
TEST(LegacyEfiMedium, ItsBootWimHoldsTheEfiLoaderThatIsExtracted)
{
    TempDir dir;
    std::string efi = dir.write("test.efi", "MZ test EFI loader " + pseudoRandomBytes(5000, 7));
    std::string bootmgr = dir.write("test-bootmgr", "test bootmgr " + pseudoRandomBytes(3000, 8));
    std::string iso = dir.path() + "/legacy.iso";
    makeWindowsIso(iso, "--variant legacy-efi --efi " + shellQuote(efi) + " --bootmgr " + shellQuote(bootmgr));

    UdfSource source(iso);
    // Establishes the premise: a null result means the medium has no loader at the usual path.
    EXPECT_EQ(source.find("efi/boot/bootx64.efi"), nullptr);
    std::string bootmgrRead;
    source.read(*source.find("bootmgr"),
                [&](const void* p, std::size_t n) { bootmgrRead.append(static_cast<const char*>(p), n); });
    EXPECT_TRUE(bootmgrRead == readFile(bootmgr));

    std::string bootWim = dir.path() + "/boot.wim";
    std::string wimBytes;
    source.read(*source.find("sources/boot.wim"),
                [&](const void* p, std::size_t n) { wimBytes.append(static_cast<const char*>(p), n); });
    writeFile(bootWim, wimBytes);

    // The legacy El Torito image holds the same loader.
    std::string efisys = dir.path() + "/efisys.bin";
    std::string efisysBytes;
    source.read(*source.find("efi/microsoft/boot/efisys.bin"),
                [&](const void* p, std::size_t n) { efisysBytes.append(static_cast<const char*>(p), n); });
    writeFile(efisys, efisysBytes);
    int status = 0;
    // mtype prints a file from inside a FAT image, and `::` stands for the image given with -i.
    std::string fromFat = runCommand("mtype -i " + shellQuote(efisys) + " ::/EFI/BOOT/BOOTX64.EFI", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fromFat == readFile(efi));

    WimFile splitter(bootWim);
    // Both spellings mean the same file: a leading slash and differing case must not matter.
    struct {
        const char* path;
    } cases[] = {{"Windows/Boot/EFI/bootmgfw.efi"}, {"/windows/boot/efi/BOOTMGFW.EFI"}};
    std::string outDir = dir.makeDir("out");
    for (const auto& c : cases) {
        std::string out = outDir + "/bootx64.efi";
        splitter.extractFile(1, c.path, out);
        EXPECT_TRUE(readFile(out) == readFile(efi)) << c.path;
        // The listing must hold the result alone, so a leftover temporary file would fail the
        // test.
        EXPECT_EQ(listDir(outDir), std::vector<std::string>{"bootx64.efi"}) << c.path;
        // Clears the folder for the next round and for the failure cases below, which expect it
        // empty.
        unlink(out.c_str());
    }

    // Three kinds of failure: a file that is not there, a folder in place of a file, and an image
    // number the WIM does not have.
    struct {
        int image;
        const char* path;
    } bad[] = {{1, "Windows/Boot/EFI/absent.efi"}, {1, "Windows/Boot/EFI"}, {7, "Windows/Boot/EFI/bootmgfw.efi"}};
    for (const auto& c : bad) {
        std::string message =
            messageOf([&] { splitter.extractFile(c.image, c.path, outDir + "/bootx64.efi"); }, ExitCode::BadSource);
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_TRUE(listDir(outDir).empty()) << c.path << ": left files behind";
    }
}
