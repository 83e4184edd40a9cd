/*
 * Finds the user on whose behalf the program runs and opens files with that user's rights. The ids
 * come from the process or from the variables pkexec and sudo set, and the user database supplies
 * the groups. To open something for a user other than root, a forked child takes on the ids, calls
 * the opener and passes the descriptor back over a socket pair; the parent's own rights never
 * change.
 */
#include "installer/base/InvokingUser.h"

#include "installer/base/InstallerError.h"
#include "installer/base/OwnedFd.h"
#include "installer/base/Translation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

/// A decimal id, or -1 when absent; throws on anything else.
long long idFromVariable(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return -1;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like an error.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // Signs are tested separately because strtoll accepts "+5" and reads "-0" as 0, which the
    // range test would let through.
    if (errno != 0 || *end != '\0' || value < 0 || value > 0xfffffffell || text[0] == '+' || text[0] == '-') {
        // TRANSLATORS: {variable} is PKEXEC_UID, SUDO_UID or SUDO_GID; {value} what it holds.
        fail(ExitCode::Internal, fill(tr("Cannot tell who runs quillon: {variable} is \"{value}\", not a user number."),
                                      {{"variable", name}, {"value", text}}));
    }
    return value;
}

void sendResult(int socket, int fd, int error)
{
    msghdr message {};
    // The errno value is the message's ordinary data, which also gives the descriptor something to
    // travel with. The control part is attached only when there is a descriptor.
    iovec data{&error, sizeof error};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    while (sendmsg(socket, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

/// The descriptor the child sent, or -1 with the child's errno in `error`.
int receiveResult(int socket, int& error)
{
    msghdr message {};
    // This value stands if the child dies before it sends: recvmsg then returns 0 and leaves the
    // variable untouched.
    error = EIO;
    iovec data{&error, sizeof error};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got != ssize_t(sizeof error))
        return -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            return fd;
        }
    return -1;
}

} // namespace

// The caller owns the returned descriptor. In the forked case the opener runs in the child, so
// changes it makes to variables are lost; only the descriptor and errno come back.
int InvokingUser::open(const std::function<int()>& opener, int& error) const
{
    if (isRoot()) {
        int fd = opener();
        error = fd < 0 ? errno : 0;
        return fd;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so the errno value and its descriptor arrive
    // together in one receive.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        fail(ExitCode::Internal, fill(tr("Cannot make a socket pair: {reason}."), {{"reason", errnoText(errno)}}));
    OwnedFd ours(pair[0]), theirs(pair[1]);
    pid_t child = fork();
    if (child < 0)
        fail(ExitCode::Internal, fill(tr("Cannot start a process: {reason}."), {{"reason", errnoText(errno)}}));
    if (child == 0) {
        ours.reset();
        int fd = -1;
        int failure = EPERM;
        // The order matters: groups and group id go first, because a process that has given up
        // root's user id may no longer change them. Setting real, effective and saved ids leaves
        // none to switch back to. If a step fails, the opener is not called and EPERM is reported.
        if (setgroups(groups.size(), groups.data()) == 0 && setresgid(gid, gid, gid) == 0 &&
            setresuid(uid, uid, uid) == 0) {
            fd = opener();
            failure = fd < 0 ? errno : 0;
        }
        sendResult(theirs.get(), fd, failure);
        _exit(0);
    }
    // With this copy closed, the child's end is the last one, so its death ends the wait in
    // receiveResult().
    theirs.reset();
    int fd = receiveResult(ours.get(), error);
    ours.reset();
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fd;
}

InvokingUser InvokingUser::forUid(uid_t uid, gid_t gid)
{
    InvokingUser user;
    user.uid = uid;
    user.gid = gid;
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        // A gid of -1 asks for the user's primary group; any other value is kept even if the
        // database names a different one.
        if (gid == gid_t(-1))
            user.gid = found->pw_gid;
        int count = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        // When the list is too short, getgrouplist returns -1 and puts the needed number into
        // count. For a user in 100 groups the first call turns 64 into 100, and the second fills
        // the enlarged list.
        if (getgrouplist(found->pw_name, user.gid, groups.data(), &count) < 0) {
            groups.resize(std::size_t(count));
            getgrouplist(found->pw_name, user.gid, groups.data(), &count);
        }
        groups.resize(std::size_t(count));
        user.groups = groups;
    }
    if (user.gid == gid_t(-1))
        user.gid = gid_t(uid); // no entry in the user database: its own number, no groups
    if (user.groups.empty())
        user.groups.push_back(user.gid);
    return user;
}

InvokingUser InvokingUser::fromEnvironment()
{
    // Unless the real user is root, the process's own ids count and the variables are not read.
    if (getuid() != 0)
        return forUid(getuid(), getgid());
    // Both variables are parsed before either is used, so a malformed SUDO_UID fails the call even
    // when PKEXEC_UID is good. PKEXEC_UID wins when both are set.
    long long pkexec = idFromVariable("PKEXEC_UID");
    long long sudo = idFromVariable("SUDO_UID");
    if (pkexec >= 0)
        return forUid(uid_t(pkexec), gid_t(-1));
    if (sudo >= 0) {
        long long sudoGid = idFromVariable("SUDO_GID");
        // SUDO_UID=1000 without SUDO_GID gives user 1000 with the primary group from the database.
        return forUid(uid_t(sudo), sudoGid >= 0 ? gid_t(sudoGid) : gid_t(-1));
    }
    return forUid(0, 0);
}
