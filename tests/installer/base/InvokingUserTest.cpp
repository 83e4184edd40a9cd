// InvokingUser: who asked for the run, and opening files with their rights.
#include "installer/base/InstallerError.h"
#include "installer/base/InvokingUser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

// Sets PKEXEC_UID and SUDO_UID to pairs of values and checks whom fromEnvironment() picks:
// PKEXEC_UID wins when both are set, neither set means uid 0, and a malformed number throws. For
// uid 65534 it also tries a file only root may read. The environment is shared by the whole
// process, so both variables are unset at the end.
TEST(InvokingUser, ThePkexecOrSudoUserElseRoot)
{
    ASSERT_EQ(getuid(), 0u) << "the installer's tests run as root";
    struct Case {
        const char* pkexec;
        const char* sudo;
        long long uid; ///< -1: refused
    } cases[] = {
        {nullptr, nullptr, 0}, {"65534", nullptr, 65534}, {nullptr, "65534", 65534}, {"1000", "65534", 1000},
        {"", nullptr, 0},      {"12x", nullptr, -1},      {nullptr, "-1", -1},       {nullptr, "+5", -1},
    };
    for (const auto& c : cases) {
        auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
        set("PKEXEC_UID", c.pkexec);
        set("SUDO_UID", c.sudo);
        // A SUDO_GID left over from the caller's shell could stand in for the group that is
        // expected from the user database below.
        unsetenv("SUDO_GID");
        std::string name = std::string(c.pkexec ? c.pkexec : "-") + "/" + (c.sudo ? c.sudo : "-");
        if (c.uid < 0) {
            EXPECT_THROW(InvokingUser::fromEnvironment(), InstallerError) << name;
            continue;
        }
        InvokingUser user = InvokingUser::fromEnvironment();
        EXPECT_EQ(user.uid, uid_t(c.uid)) << name;
        if (c.uid == 65534) {
            EXPECT_EQ(user.gid, 65534u) << name << ": nobody's group, from the user database";
            // A file only root may read: the user's open must be refused.
            char secret[] = "/tmp/quillon-secret.XXXXXX";
            // mkstemp creates the file with mode 0600, owned by root, so uid 65534 has no right to
            // read it.
            int made = mkstemp(secret);
            ASSERT_GE(made, 0);
            close(made);
            int error = 0;
            int fd = user.open([&] { return open(secret, O_RDONLY | O_CLOEXEC); }, error);
            unlink(secret);
            EXPECT_EQ(fd, -1) << name << ": opened with root's rights";
            EXPECT_EQ(error, EACCES) << name;
        }
    }
    unsetenv("PKEXEC_UID");
    unsetenv("SUDO_UID");
}
