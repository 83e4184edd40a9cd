#ifndef QUILLON_INSTALLER_SETUP_PASSWORDFILE_H
#define QUILLON_INSTALLER_SETUP_PASSWORDFILE_H

#include <string>

struct InvokingUser;

/// The local account's password, read from a file (`--password-file`):
/// never taken from the command line or the environment, where other users
/// and logs can see it.
namespace passwordfile {

/// Reads `path` ("-": standard input) with `user`'s rights: a regular file or
/// a pipe holding the password, with or without one line end after it.
/// Throws InstallerError(Usage) for a file the user cannot read and for a
/// password Windows would not take (SetupOptions::passwordProblem); the
/// messages never show the password.
std::string read(const std::string& path, const InvokingUser& user);

} // namespace passwordfile

#endif
