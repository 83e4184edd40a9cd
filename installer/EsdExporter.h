#ifndef QUILLON_INSTALLER_ESDEXPORTER_H
#define QUILLON_INSTALLER_ESDEXPORTER_H

#include <cstdint>
#include <functional>
#include <string>

/// Converts a solid install.esd (what Microsoft's download tool makes, which
/// cannot be split) into a plain WIM holding the same images, which can.
/// LZX at wimlib's fast level on every core: on two cores it runs at
/// several times the speed of the default level, for files a few per cent
/// larger. Errors throw InstallerError.
class EsdExporter {
public:
    /// wimlib's LZX level used (its default is 50; 20 is its fast mode).
    static constexpr unsigned compressionLevel = 20;

    /// Writes every image of the ESD at `esdPath` into a new WIM at
    /// `wimPath`; `progress(done, total)` gets uncompressed bytes written.
    static void exportToWim(const std::string& esdPath, const std::string& wimPath,
                            const std::function<void(std::uint64_t done, std::uint64_t total)>& progress);

    /// Temporary space the WIM takes at most, for an ESD of `esdBytes`
    /// holding `totalBytes` of data (TOTALBYTES of its XML, 0 when unknown).
    static std::uint64_t wimBytesEstimate(std::uint64_t esdBytes, std::uint64_t totalBytes);
};

#endif
