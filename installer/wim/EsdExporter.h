#ifndef QUILLON_INSTALLER_WIM_ESDEXPORTER_H
#define QUILLON_INSTALLER_WIM_ESDEXPORTER_H

#include <cstdint>
#include <string>

class Progress;

/// Converts a solid install.esd (what Microsoft's download tool makes, which
/// cannot be split) into a plain WIM holding the same images, which can.
/// LZX at wimlib's fast level on every core: on two cores it runs at
/// several times the speed of the default level, for files a few per cent
/// larger. Errors throw InstallerError.
namespace esdexporter {

/// wimlib's LZX level used (its default is 50; 20 is its fast mode).
constexpr unsigned compressionLevel = 20;

/// Writes every image of the ESD at `esdPath` into a new WIM at `wimPath`;
/// `progress` advances by `units` in all, as the uncompressed bytes are written.
/// Messages call the ESD `name` ("sources/install.esd"), or `esdPath` without one.
void exportToWim(const std::string& esdPath, const std::string& wimPath, Progress& progress, std::uint64_t units,
                 const std::string& name = std::string());

/// Temporary space the WIM takes at most, for an ESD of `esdBytes`
/// holding `totalBytes` of data (TOTALBYTES of its XML, 0 when unknown).
std::uint64_t wimBytesEstimate(std::uint64_t esdBytes, std::uint64_t totalBytes);

} // namespace esdexporter

#endif
