#ifndef QUILLON_GUI_PRIVATEPASSWORDFILE_H
#define QUILLON_GUI_PRIVATEPASSWORDFILE_H

#include <string>

/// Hands the local account's password to the installer without a command
/// line or an environment (which other users and logs can see): a file only
/// this user can read, made with O_EXCL in a folder of its own (mode 0700,
/// in XDG_RUNTIME_DIR when that is this user's private folder, else in
/// /tmp), given to the installer by its path with --password-file. Both go
/// when the object does, or when the program ends while it lives.
class PrivatePasswordFile {
public:
    /// Raises the program error when the file cannot be made and written.
    explicit PrivatePasswordFile(const std::string& password);
    ~PrivatePasswordFile();
    PrivatePasswordFile(const PrivatePasswordFile&) = delete;
    PrivatePasswordFile& operator=(const PrivatePasswordFile&) = delete;

    const std::string& path() const { return file; }

    /// The folder the private folders are made in.
    static std::string parentFolder();

private:
    std::string folder;
    std::string file;
};

#endif
