#ifndef QUILLON_INSTALLER_STAGES_COPYFANOUT_H
#define QUILLON_INSTALLER_STAGES_COPYFANOUT_H

#include "installer/base/HashWorker.h"
#include "installer/base/InstallerError.h"
#include "installer/blockdev/BlockPool.h"
#include "installer/medium/UdfSource.h"
#include "installer/stages/Copier.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Copies once into several targets: every byte read from the source goes
/// to each target's Copier, and is hashed once for all of them. The medium's
/// one-piece files are not copied in memory: the source's block is lent to
/// every target's writer (one copy for all where its alignment differs from
/// the file's on the stick), so memory stays that of the buffers, and the
/// slowest target holds the reading back. A target whose copy fails is
/// dropped (told to `onFailure` with its index) while the others go on;
/// with a single target its failure ends the copy as it is. A stop request
/// ends it for all.
class CopyFanOut {
public:
    using Failure = std::function<void(std::size_t target, const InstallerError& error)>;

    CopyFanOut(std::vector<Copier*> copiers, Failure onFailure);

    /// Targets still copied to.
    std::size_t left() const;

    /// The medium's folders, then its files: those stored in one piece read
    /// in the order they lie on the medium, with direct I/O and several reads
    /// in flight; the others through the UDF reader.
    void copyMedium(const UdfSource& source, int sourceFd, const std::vector<const UdfSource::Entry*>& entries,
                    const std::function<std::string(const std::string&)>& replacementFor);
    /// A local file (a changed boot.wim, an extracted loader).
    void copyFile(const std::string& localPath, const std::string& targetPath);
    void addFile(const std::string& targetPath, const std::string& content);
    /// A file of `size` bytes that `fill` streams once into the sink it gets.
    void writeFile(const std::string& targetPath, std::uint64_t size,
                   const std::function<void(const Copier::Sink&)>& fill);

private:
    /// Runs `step` on every target still copied to, dropping those it fails.
    void each(const std::function<void(Copier&)>& step);
    void copyInOrder(const UdfSource& source, int sourceFd, std::vector<const UdfSource::Entry*> files);
    void beginFile(const std::string& targetPath, std::uint64_t size);
    /// Hands lent bytes to the hasher and every target.
    void pass(const LentBytes& bytes, std::size_t length);
    void endFile();

    std::vector<Copier*> copiers; ///< null once dropped
    Failure onFailure;
    HashWorker hasher;
};

#endif
