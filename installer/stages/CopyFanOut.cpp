#include "installer/stages/CopyFanOut.h"

#include "installer/base/Text.h"
#include "installer/blockdev/BlockLender.h"
#include "installer/blockdev/DirectReader.h"
#include "installer/blockdev/DiskIo.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

/// Blocks read ahead of the source, shared by every target: enough that the
/// writers of all have the next ones while the slowest still writes some.
constexpr std::size_t sourceBlocks = 8;

/// Lends a file's bytes realigned: its first byte at the start of a block,
/// as it lies at the start of a cluster on the stick, so that direct I/O
/// takes it. One copy, whatever the number of targets.
class Realigner {
public:
    Realigner(BlockLender& blocks, const std::function<void(const LentBytes&, std::size_t)>& pass)
        : lender(blocks), passOn(pass)
    {
    }

    void add(const unsigned char* data, std::size_t length)
    {
        while (length > 0) {
            if (!block) {
                block = lender.take();
                filled = 0;
            }
            std::size_t n = std::min(length, DirectReader::blockBytes - filled);
            std::memcpy(block.get() + filled, data, n);
            filled += n;
            data += n;
            length -= n;
            if (filled == DirectReader::blockBytes)
                flush();
        }
    }

    void flush()
    {
        if (block)
            passOn(std::move(block), filled);
        block.reset();
    }

private:
    BlockLender& lender;
    const std::function<void(const LentBytes&, std::size_t)>& passOn;
    std::shared_ptr<unsigned char> block;
    std::size_t filled = 0;
};

} // namespace

CopyFanOut::CopyFanOut(std::vector<Copier*> targets, Failure failure)
    : copiers(std::move(targets)), onFailure(std::move(failure))
{
}

std::size_t CopyFanOut::left() const
{
    return std::size_t(std::count_if(copiers.begin(), copiers.end(), [](const Copier* c) { return c != nullptr; }));
}

void CopyFanOut::each(const std::function<void(Copier&)>& step)
{
    for (std::size_t i = 0; i < copiers.size(); ++i) {
        if (!copiers[i])
            continue;
        if (copiers.size() == 1) {
            step(*copiers[i]);
            continue;
        }
        try {
            step(*copiers[i]);
        } catch (const InstallerError& error) {
            if (error.code() == ExitCode::Cancelled || (error.code() != ExitCode::WriteError &&
                                                         error.code() != ExitCode::TargetTooSmall &&
                                                         error.code() != ExitCode::TargetRefused))
                throw; // the source's fault, or a stop: every target's
            copiers[i] = nullptr;
            onFailure(i, error);
        }
    }
}

void CopyFanOut::copyMedium(const UdfSource& source, int sourceFd, const std::vector<const UdfSource::Entry*>& entries,
                            const std::function<std::string(const std::string&)>& replacementFor)
{
    std::vector<const UdfSource::Entry*> whole, pieces;
    for (const UdfSource::Entry* entry : entries) {
        if (entry->isDirectory) {
            each([&](Copier& copier) { copier.directory(entry->path); });
        } else if (std::string replacement = replacementFor(entry->path); !replacement.empty()) {
            copyFile(replacement, entry->path);
        } else if (entry->size == 0 || source.contiguousOffset(*entry) < 0) {
            pieces.push_back(entry);
        } else {
            whole.push_back(entry);
        }
    }
    copyInOrder(source, sourceFd, std::move(whole));
    for (const UdfSource::Entry* entry : pieces)
        writeFile(entry->path, entry->size, [&](const Copier::Sink& sink) { source.read(*entry, sink); });
}

void CopyFanOut::copyInOrder(const UdfSource& source, int sourceFd, std::vector<const UdfSource::Entry*> files)
{
    std::sort(files.begin(), files.end(), [&](const UdfSource::Entry* a, const UdfSource::Entry* b) {
        return source.contiguousOffset(*a) < source.contiguousOffset(*b);
    });
    // Each file read as the aligned blocks around it, so direct I/O takes it.
    struct stat info {};
    fstat(sourceFd, &info);
    const std::uint64_t end = S_ISREG(info.st_mode) ? std::uint64_t(info.st_size) : ~std::uint64_t(0);
    const std::uint64_t unit = diskio::directAlignment;
    std::vector<DirectReader::Range> ranges;
    for (const UdfSource::Entry* file : files) {
        std::uint64_t from = std::uint64_t(source.contiguousOffset(*file));
        std::uint64_t start = from / unit * unit;
        std::uint64_t stop = std::min(end, (from + file->size + unit - 1) / unit * unit);
        ranges.push_back({start, stop - start});
    }
    // Each waits, as it goes, until the writers have given its blocks back.
    BlockLender staging(sourceBlocks, DirectReader::blockBytes);
    DirectReader reader(sourceFd, ranges, DirectIo::Try, ExitCode::BadSource, sourceBlocks);
    const std::function<void(const LentBytes&, std::size_t)> lend = [this](const LentBytes& bytes,
                                                                           std::size_t length) { pass(bytes, length); };
    for (const UdfSource::Entry* file : files) {
        const std::uint64_t from = std::uint64_t(source.contiguousOffset(*file));
        beginFile(file->path, file->size);
        // A file starts on a cluster, aligned on the stick: its bytes go on
        // from the source's block where they are aligned there too.
        if (from % unit == 0) {
            reader.readLent(from, file->size, file->path, lend);
        } else {
            Realigner realigned(staging, lend);
            reader.readLent(from, file->size, file->path,
                            [&](const LentBytes& bytes, std::size_t length) { realigned.add(bytes.get(), length); });
            realigned.flush();
        }
        endFile();
    }
}

void CopyFanOut::copyFile(const std::string& localPath, const std::string& targetPath)
{
    each([&](Copier& copier) { copier.copyFile(localPath, targetPath); });
}

void CopyFanOut::addFile(const std::string& targetPath, const std::string& content)
{
    each([&](Copier& copier) { copier.addFile(targetPath, content); });
}

void CopyFanOut::writeFile(const std::string& targetPath, std::uint64_t size,
                           const std::function<void(const Copier::Sink&)>& fill)
{
    beginFile(targetPath, size);
    fill([&](const void* data, std::size_t length) {
        hasher.addNow(data, length);
        each([&](Copier& copier) { copier.write(data, length); });
    });
    endFile();
}

void CopyFanOut::beginFile(const std::string& targetPath, std::uint64_t size)
{
    // Hashed once here for every target: they are all given the same bytes.
    each([&](Copier& copier) { copier.beginFile(targetPath, size, Copier::Hashing::Given); });
}

void CopyFanOut::pass(const LentBytes& bytes, std::size_t length)
{
    hasher.add(bytes, bytes.get(), length);
    each([&](Copier& copier) { copier.lend(bytes, length); });
}

void CopyFanOut::endFile()
{
    std::vector<std::uint64_t> digests = hasher.finish();
    each([&](Copier& copier) { copier.endFile(digests); });
}
