#ifndef QUILLON_INSTALLER_SETUP_BOOTWIMPATCHER_H
#define QUILLON_INSTALLER_SETUP_BOOTWIMPATCHER_H

#include <cstdint>
#include <map>
#include <string>

class Progress;

/// Writes a copy of sources/boot.wim whose boot image (the one its header
/// marks bootable, Windows Setup's: index 2 on Microsoft's media) has the
/// LabConfig values BypassTPMCheck, BypassSecureBootCheck, BypassRAMCheck,
/// BypassCPUCheck and BypassStorageCheck (DWORD 1) in
/// HKLM\SYSTEM\Setup\LabConfig: its offline SYSTEM hive is taken out with
/// wimlib, edited with hivex and put back, and the new WIM is written and
/// checked with wimlib. Errors throw InstallerError.
namespace bootwimpatcher {

/// Where the SYSTEM hive lies in an image.
constexpr const char* hivePath = "Windows/System32/config/SYSTEM";

/// Writes the changed copy of the WIM at `wimPath` to `outPath`, using
/// `tempDir` for the hive; `progress` gets signs of life and may stop it.
/// Returns the index of the image changed.
int patch(const std::string& wimPath, const std::string& outPath, const std::string& tempDir, Progress& progress);

/// The DWORD values under Setup\LabConfig of the hive file at `hivePath`.
std::map<std::string, std::uint32_t> labConfigOf(const std::string& hiveFile);
/// ... and of image `image` of the WIM at `wimPath`.
std::map<std::string, std::uint32_t> labConfigOfWim(const std::string& wimPath, const std::string& tempDir, int image);
/// The WIM's boot index; throws InstallerError(BadSource) when it marks no image.
int bootIndexOf(const std::string& wimPath);
/// Sets the values in the hive file (made by Windows, or a minimal one).
void addLabConfig(const std::string& hiveFile);

} // namespace bootwimpatcher

#endif
