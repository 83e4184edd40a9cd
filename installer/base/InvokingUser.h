#ifndef QUILLON_INSTALLER_BASE_INVOKINGUSER_H
#define QUILLON_INSTALLER_BASE_INVOKINGUSER_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

/// The person on whose behalf quillon runs: the user pkexec or sudo ran it
/// for (PKEXEC_UID, SUDO_UID), else the real user. Only a process that is
/// already root can set those variables for us, so they are believed only
/// when the real uid is 0; a value that is not a plain number is refused.
struct InvokingUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; ///< supplementary groups, from the user database

    /// Root ran quillon itself (no pkexec, no sudo): it may name any file.
    bool isRoot() const { return uid == 0; }

    /// Runs `opener` (an open or similar returning a descriptor, or -1 with
    /// errno) with this user's rights: in a child process that has become
    /// the user, which hands the descriptor back; directly for root.
    /// Returns the descriptor, or -1 with the errno in `error`.
    int open(const std::function<int()>& opener, int& error) const;

    /// From the process's real ids and the two variables.
    /// Throws InstallerError(Internal) on a malformed value.
    static InvokingUser fromEnvironment();
    /// For `uid` (gid and groups from the user database, or `gid` alone).
    static InvokingUser forUid(uid_t uid, gid_t gid);
};

#endif
