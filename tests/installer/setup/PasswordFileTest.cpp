// The local account's password read from a file with the invoking user's
// rights (or from standard input), and refused without ever being shown.
#include "InstallerErrors.h"
#include "TempDir.h"

#include "installer/base/InvokingUser.h"
#include "installer/setup/PasswordFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const InvokingUser nobody = InvokingUser::forUid(65534, 65534);

/// A folder every user may enter, with `content` in `name`, owned by nobody.
std::string nobodysFile(const TempDir& dir, const std::string& name, const std::string& content)
{
    chmod(dir.path().c_str(), 0755);
    std::string path = dir.write(name, content);
    EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
    chmod(path.c_str(), 0600);
    return path;
}

} // namespace

TEST(PasswordFile, TheFileHoldsThePasswordAndAtMostOneLineEnd)
{
    struct Case {
        std::string content;
        std::string want; ///< "" when refused
        const char* why;
    } cases[] = {
        {"s3cret Zoë", "s3cret Zoë", ""},
        {"s3cret\n", "s3cret", ""},
        {"s3cret\r\n", "s3cret", ""},
        {" spaces kept ", " spaces kept ", ""},
        {"", "", "empty"},
        {"\n", "", "empty"},
        {"first\nsecond", "", "second line"},
        {"first\n\n", "", "second line"},
        {std::string(5000, 'p'), "", "too long"},
        {std::string(128, 'p'), "", "128 characters"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string path = nobodysFile(dir, "password", c.content);
        std::string got, message;
        ExitCode code = codeOf([&] { got = passwordfile::read(path, nobody); }, &message);
        if (!c.want.empty()) {
            EXPECT_EQ(got, c.want) << message;
            continue;
        }
        EXPECT_EQ(code, ExitCode::Usage) << c.content;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        if (c.content.size() > 2) {
            EXPECT_EQ(message.find(c.content.substr(0, 5)), std::string::npos) << "the password shown: " << message;
        }
    }
}

TEST(PasswordFile, ReadWithTheInvokingUsersRights)
{
    TempDir dir;
    std::string mine = nobodysFile(dir, "mine", "hers");
    std::string roots = dir.write("roots", "not hers");
    chmod(roots.c_str(), 0600);
    std::string folder = dir.makeDir("folder");
    EXPECT_EQ(passwordfile::read(mine, nobody), "hers");
    EXPECT_EQ(passwordfile::read(roots, InvokingUser::forUid(0, 0)), "not hers"); // root ran quillon itself
    struct Case {
        std::string path;
        const char* why;
    } refused[] = {
        {roots, "Permission denied"},
        {dir.path() + "/missing", "No such file"},
        {folder, "neither a file nor a pipe"},
    };
    for (const auto& c : refused) {
        std::string message = messageOf([&] { passwordfile::read(c.path, nobody); }, ExitCode::Usage);
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_EQ(message.find("not hers"), std::string::npos) << message;
    }
}

TEST(PasswordFile, FromANamedPipeAndFromStandardInput)
{
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(chown(fifo.c_str(), 65534, 65534), 0);
    // A reader that opens the pipe before the writer reads it empty, and a
    // writer whose reader has gone fails with EPIPE: both try again.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            bool written = write(fd, "piped\n", 6) == 6;
            close(fd);
            if (written)
                return;
        }
    });
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.empty() && std::chrono::steady_clock::now() < deadline)
        codeOf([&] { got = passwordfile::read(fifo, nobody); });
    done = true;
    int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a writer still waiting in open
    writer.join();
    close(release);
    EXPECT_EQ(got, "piped");

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "from stdin\n", 11), 11);
    close(pipeFds[1]);
    int savedStdin = dup(0);
    dup2(pipeFds[0], 0);
    close(pipeFds[0]);
    std::string message;
    codeOf([&] { got = passwordfile::read("-", nobody); }, &message);
    dup2(savedStdin, 0);
    close(savedStdin);
    EXPECT_EQ(got, "from stdin") << message;
}
