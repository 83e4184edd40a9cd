/*
 * Gathers what a Windows medium holds in one pass over its file tree, then answers questions from
 * the stored result. `inspect()` fills the fields from the `UdfSource`; the version, language and
 * architecture are worked out from them at each call, and nothing goes back to the medium. Both
 * outputs, the translated rows for a person and the `key=value` text for a program, draw on the
 * same fields and helpers. A medium whose install image cannot be parsed still gives a result,
 * with `wimRead` false and the reason kept.
 */
#include "installer/medium/MediumFacts.h"

#include "installer/base/InstallerError.h"
#include "installer/base/Text.h"
#include "installer/base/Translation.h"
#include "installer/medium/UdfSource.h"

#include <sstream>

namespace {

/// Outside text (names from the medium) on one line.
std::string oneLine(std::string text)
{
    // A line break in a name would otherwise start a new `key=value` line in `machineText()`:
    // "a\nb" comes out as "a b". The cast matters where `char` is signed: UTF-8 bytes from 0x80 up
    // would be negative there and be blanked as well.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }


// Images without a version (major 0) are passed over. The pointer leads into `info.wim`, so it
// lasts no longer than `info`; null means that no image has a version or that the image data was
// not read.
const WimInfo::Image* firstWindowsImage(const MediumFacts& info)
{
    if (!info.wimRead)
        return nullptr;
    for (const auto& image : info.wim.images)
        if (image.major > 0)
            return &image;
    return nullptr;
}

} // namespace

const std::vector<std::string>& MediumFacts::answerFilePaths()
{
    // Setup's implicit search looks at the medium's root and sources folder;
    // sources\$OEM$\$$ is copied into the new Windows folder, where Setup
    // looks in Panther, Panther\Unattend and System32\Sysprep, and $1 to
    // the root of its drive, where it looks too.
    static const std::vector<std::string> paths = {
        "autounattend.xml",
        "unattend.xml",
        "sources/autounattend.xml",
        "sources/unattend.xml",
        "sources/$OEM$/$$/Panther/unattend.xml",
        "sources/$OEM$/$$/Panther/autounattend.xml",
        "sources/$OEM$/$$/Panther/Unattend/unattend.xml",
        "sources/$OEM$/$$/Panther/Unattend/autounattend.xml",
        "sources/$OEM$/$$/System32/Sysprep/unattend.xml",
        "sources/$OEM$/$1/unattend.xml",
        "sources/$OEM$/$1/autounattend.xml",
    };
    return paths;
}

// Only file sizes count towards `totalBytes`. Cancellation while the install image is read leaves
// as an exception; other InstallerErrors from that step are recorded instead.
MediumFacts MediumFacts::inspect(const UdfSource& source, std::uint64_t splitAbove)
{
    MediumFacts info;
    info.source = source.path();
    for (const auto& entry : source.entries())
        if (!entry.isDirectory)
            info.totalBytes += entry.size;

    const UdfSource::Entry* image = nullptr;
    for (const char* name : {"sources/install.wim", "sources/install.esd", "sources/install.swm"})
        if ((image = source.find(name)) && !image->isDirectory)
            break;
    // The loop can also end with `image` on a folder named install.swm, so the kind is tested once
    // more.
    if (image && !image->isDirectory) {
        info.installImage = image->path;
        info.installImageBytes = image->size;
        try {
            info.wim = WimInfo::read(image->path, [&](std::uint64_t offset, std::size_t length) {
                return source.readRange(*image, offset, length);
            });
            info.wimRead = true;
        } catch (const InstallerError& error) {
            // A cancelled run must stop here and not pass for an unreadable image.
            if (error.code() == ExitCode::Cancelled)
                throw;
            info.wimProblem = error.what();
        }
        bool isSwm = info.installImage.size() > 4 && info.installImage.substr(info.installImage.size() - 4) == ".swm";
        // The limit itself still fits: an image of exactly `splitAbove` bytes stays whole, one
        // byte more has to be split.
        info.mustSplit = !isSwm && image->size > splitAbove;
        // Solidity is known only once the header was read, so an oversized image that could not be
        // parsed is marked for splitting alone.
        info.mustConvert = info.mustSplit && info.wimRead && info.wim.solid();
    }

    auto isFile = [&](const char* path) {
        const UdfSource::Entry* e = source.find(path);
        return e && !e->isDirectory;
    };
    if (isFile("bootmgr"))
        info.biosLoader = "bootmgr";
    // Set before the loader is chosen, because the last fallback below depends on it.
    info.hasBootWim = isFile("sources/boot.wim");
    if (isFile("efi/boot/bootx64.efi"))
        info.uefiLoader = "efi/boot/bootx64.efi";
    else if (isFile("efi/boot/bootaa64.efi"))
        info.uefiLoader = "efi/boot/bootaa64.efi";
    else if (info.hasBootWim)
        info.uefiLoader = "sources/boot.wim"; // taken out of the boot image while writing
    // Keeps the order of `answerFilePaths()`, so the front entry, the one `machineText()` prints,
    // is the earliest match in that list. The path stored is the medium's own spelling.
    for (const auto& path : answerFilePaths())
        if (const UdfSource::Entry* e = source.find(path); e && !e->isDirectory)
            info.answerFiles.push_back(e->path);
    return info;
}

// Images that name no architecture are ignored; two that disagree, say amd64 and arm64, give
// "mixed". The loader is asked only when no image told, and only the ARM64 one settles it.
std::string MediumFacts::architecture() const
{
    std::string found;
    if (wimRead)
        for (const auto& image : wim.images)
            if (!image.architecture.empty()) {
                if (!found.empty() && found != image.architecture)
                    return "mixed";
                found = image.architecture;
            }
    if (found.empty() && uefiLoader == "efi/boot/bootaa64.efi")
        found = "arm64";
    return found;
}

// Judged by the first image that has a version, so one medium gets one answer even if its editions
// differ.
std::string MediumFacts::windowsVersion() const
{
    const WimInfo::Image* image = firstWindowsImage(*this);
    if (!image)
        return "";
    // Has to come before the numbers, which server releases share with client ones: a server image
    // 10.0.20348 would otherwise be reported as "10".
    if (image->installationType.find("Server") != std::string::npos)
        return "Server";
    // Windows 11 still carries major version 10, so the build decides: 22631 gives "11", 19045
    // gives "10".
    if (image->major == 10)
        return image->build >= 22000 ? "11" : "10";
    if (image->major == 6)
        switch (image->minor) {
        case 0: return "Vista";
        case 1: return "7";
        case 2: return "8";
        case 3: return "8.1";
        default: break;
        }
    return "";
}

std::string MediumFacts::versionNumber() const
{
    const WimInfo::Image* image = firstWindowsImage(*this);
    if (!image)
        return "";
    return std::to_string(image->major) + "." + std::to_string(image->minor) + "." + std::to_string(image->build) +
           "." + std::to_string(image->spBuild);
}

std::string MediumFacts::language() const
{
    const WimInfo::Image* image = firstWindowsImage(*this);
    return image ? image->defaultLanguage : "";
}

// An unknown version counts as not Windows 11, so an unreadable install image also turns the
// options off.
bool MediumFacts::setupOptionsApply() const { return windowsVersion() == "11" && answerFiles.empty(); }

std::vector<text::Row> MediumFacts::humanRows() const
{
    std::vector<text::Row> rows;
    const std::string version = windowsVersion(), arch = architecture();
    rows.push_back({tr("Medium:"), {oneLine(source)}});
    std::string windows = version.empty() ? std::string(tr("unknown")) : "Windows " + version;
    // The number can be known where the name is not: 6.4 matches no case in `windowsVersion()` and
    // shows as "unknown" followed by its version.
    if (!versionNumber().empty())
        windows += " " + fill(tr("(version {number})"), {{"number", versionNumber()}});
    rows.push_back({tr("Windows:"), {windows}});
    rows.push_back({tr("Architecture:"), {arch.empty() ? std::string(tr("unknown")) : arch}});
    if (!language().empty())
        rows.push_back({tr("Language:"), {oneLine(language())}});
    if (wimRead) {
        text::Row editions{tr("Editions:"), {}};
        for (const auto& image : wim.images) {
            std::string line = std::to_string(image.index) + ". " + oneLine(image.displayName);
            // Named only where it differs from the medium's. On a "mixed" medium that is so for
            // each edition with a known architecture.
            if (!image.architecture.empty() && image.architecture != arch)
                line += " (" + image.architecture + ")";
            editions.values.push_back(line);
        }
        if (!editions.values.empty())
            rows.push_back(editions);
    }
    rows.push_back({tr("Install image:"), installImageLines()});
    rows.push_back({tr("Total size:"), {text::mebibytes(totalBytes, text::Rounding::Up)}});
    rows.push_back({tr("BIOS boot:"), {biosLoader.empty() ? std::string(tr("no (no bootmgr)"))
                                                          : fill(tr("yes ({loader})"), {{"loader", biosLoader}})}});
    rows.push_back({tr("UEFI boot:"), uefiLines()});
    text::Row answers{tr("Answer file:"), {}};
    for (const auto& file : answerFiles)
        answers.values.push_back(oneLine(file));
    if (answers.values.empty())
        answers.values.push_back(tr("none"));
    rows.push_back(answers);
    // The answer file is tested before the version is blamed, so a Windows 10 medium that has one
    // gets the answer-file reason.
    rows.push_back({tr("Set-up options:"),
                    {setupOptionsApply()    ? tr("available (see quillon --help)")
                     : !answerFiles.empty() ? tr("not available: the medium has its own answer file")
                                            : tr("not available: they are for Windows 11 media")}});
    return rows;
}

std::vector<std::string> MediumFacts::installImageLines() const
{
    if (installImage.empty())
        return {tr("none")};
    std::string line = oneLine(installImage) + ", " + text::mebibytes(installImageBytes, text::Rounding::Up);
    // Tested first because `mustConvert` is set only together with `mustSplit`; the other way
    // round this text would never show.
    if (mustConvert)
        line += tr(": a solid archive over FAT32's 4 GiB limit; it will be converted to a WIM and split");
    else if (mustSplit)
        line += tr(": over FAT32's 4 GiB limit; it will be split into .swm parts");
    std::vector<std::string> lines{line};
    if (!wimRead)
        lines.push_back("(" + oneLine(wimProblem) + ")");
    return lines;
}

std::vector<std::string> MediumFacts::uefiLines() const
{
    std::vector<std::string> lines;
    if (uefiLoader.empty())
        lines.push_back(tr("no (no EFI loader)"));
    else if (uefiLoader == "sources/boot.wim")
        lines.push_back(tr("yes (the loader is taken out of sources/boot.wim)"));
    else
        lines.push_back(fill(tr("yes ({loader})"), {{"loader", uefiLoader}}));
    // An extra line under the UEFI answer, left out when neither loader exists, since the stick
    // would then not boot on UEFI either.
    if (biosLoader.empty() && !uefiLoader.empty())
        lines.push_back(tr("The stick will boot on UEFI PCs only."));
    return lines;
}

std::string MediumFacts::humanText() const { return text::rows(humanRows()); }

// Keys and yes/no stay untranslated, so a program can rely on them. An unknown fact keeps its line
// with an empty value; only `edition` varies, with one line per image and none when the image was
// not read.
std::string MediumFacts::machineText() const
{
    std::ostringstream out;
    out << "source=" << oneLine(source) << "\n";
    out << "windows=" << windowsVersion() << "\n";
    out << "version=" << versionNumber() << "\n";
    out << "architecture=" << architecture() << "\n";
    out << "language=" << oneLine(language()) << "\n";
    if (wimRead)
        for (const auto& image : wim.images)
            out << "edition=" << image.index << " " << oneLine(image.displayName) << "\n";
    out << "installImage=" << oneLine(installImage) << "\n";
    out << "installImageBytes=" << installImageBytes << "\n";
    out << "totalBytes=" << totalBytes << "\n";
    out << "split=" << yesNo(mustSplit) << "\n";
    out << "convert=" << yesNo(mustConvert) << "\n";
    out << "bios=" << yesNo(!biosLoader.empty()) << "\n";
    out << "uefi=" << yesNo(!uefiLoader.empty()) << "\n";
    out << "answerFile=" << (answerFiles.empty() ? "" : oneLine(answerFiles.front())) << "\n";
    out << "setupOptions=" << yesNo(setupOptionsApply()) << "\n";
    return out.str();
}
