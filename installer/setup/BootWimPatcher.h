#ifndef QUILLON_INSTALLER_SETUP_BOOTWIMPATCHER_H
#define QUILLON_INSTALLER_SETUP_BOOTWIMPATCHER_H

#include <cstdint>
#include <map>
#include <string>

class Progress;

/// Writes a copy of sources/boot.wim whose set-up image (index 2) has the
/// LabConfig values BypassTPMCheck, BypassSecureBootCheck and BypassRAMCheck
/// (DWORD 1) in HKLM\SYSTEM\Setup\LabConfig: its offline SYSTEM hive is
/// taken out with wimlib, edited with hivex and put back, and the new WIM is
/// written and checked with wimlib. Errors throw InstallerError.
namespace bootwimpatcher {

constexpr int setupImage = 2;
/// Where the SYSTEM hive lies in an image.
constexpr const char* hivePath = "Windows/System32/config/SYSTEM";

/// Writes the changed copy of the WIM at `wimPath` to `outPath`, using
/// `tempDir` for the hive; `progress` gets signs of life and may stop it.
void patch(const std::string& wimPath, const std::string& outPath, const std::string& tempDir, Progress& progress);

/// The DWORD values under Setup\LabConfig of the hive file at `hivePath`.
std::map<std::string, std::uint32_t> labConfigOf(const std::string& hiveFile);
/// ... and of the set-up image of the WIM at `wimPath`.
std::map<std::string, std::uint32_t> labConfigOfWim(const std::string& wimPath, const std::string& tempDir);
/// Sets the three values in the hive file (made by Windows, or a minimal one).
void addLabConfig(const std::string& hiveFile);

} // namespace bootwimpatcher

#endif
