#ifndef QUILLON_INSTALLER_BASE_TREEENTRY_H
#define QUILLON_INSTALLER_BASE_TREEENTRY_H

#include <cstdint>
#include <string>

/// A file or folder of a tree: the medium's, or what goes onto the stick.
struct TreeEntry {
    std::string path; ///< "/"-separated relative path, case kept ("sources/install.wim")
    bool isDirectory;
    std::uint64_t size;
};

#endif
