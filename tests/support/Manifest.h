#ifndef QUILLON_TESTS_MANIFEST_H
#define QUILLON_TESTS_MANIFEST_H

#include <cstdint>
#include <string>
#include <vector>

/// One line of the manifest make-windows-iso writes beside an image
/// (`<image>.files`: type, size, SHA-256, path, tab-separated).
struct ManifestEntry {
    bool isDirectory;
    std::uint64_t size;
    std::string sha256; ///< "-" for folders
    std::string path;
};

/// Reads a manifest file; throws std::runtime_error when it is missing or a
/// line is malformed.
std::vector<ManifestEntry> readManifest(const std::string& manifestPath);

#endif
