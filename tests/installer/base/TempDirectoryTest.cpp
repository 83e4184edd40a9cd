// TempDirectory: a private folder, locked while its run lives, and what
// killed runs left removed by the next one, nothing else.
#include "TempDir.h"
#include "installer/base/TempDirectory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat looks at a link itself, so one whose target is gone still counts as existing.
bool exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

/// $TMPDIR for the test's lifetime, a folder root alone may write.
struct TemporaryBase {
    // Declared before base, which is made inside it; members are initialised in this order.
    TempDir dir;
    std::string base = dir.makeDir("base");
    TemporaryBase()
    {
        chmod(base.c_str(), 0755);
        setenv("TMPDIR", base.c_str(), 1);
    }
    ~TemporaryBase() { unsetenv("TMPDIR"); }
    std::string folder(const std::string& name, mode_t mode) const
    {
        std::string path = base + "/" + name;
        mkdir(path.c_str(), mode);
        // The umask may take bits away from mkdir's mode, and the exact mode decides whether a
        // folder counts as private.
        chmod(path.c_str(), mode);
        return path;
    }
};

} // namespace

TEST(TempDirectory, RemovesOnlyWhatKilledRunsLeft)
{
    ASSERT_EQ(getuid(), 0u) << "the installer's tests run as root";
    TemporaryBase tmp;
    std::string abandoned = tmp.folder("quillon.abcdefghij", 0700);
    // A folder with a file in it, so removing the abandoned run has to go down the tree.
    std::string inside = tmp.folder("quillon.abcdefghij/sub", 0700);
    close(open((inside + "/part.swm").c_str(), O_CREAT | O_WRONLY, 0600));
    std::string live = tmp.folder("quillon.LiveRun123", 0700);
    // flock belongs to this open descriptor, so it shuts out another open of the folder even
    // within this process, and lasts until the close at the end.
    int liveLock = open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(liveLock, LOCK_EX), 0);
    struct {
        const char* why;
        std::string path;
    } kept[] = {
        {"held by a live run", live},
        {"not private", tmp.folder("quillon.0123456789", 0755)},
        {"not a run's name", tmp.folder("quillon.short", 0700)},
        {"another program's", tmp.folder("other.abcdefghij", 0700)},
    };
    // The name has a run's form, but it is a link, and its target goes away with the abandoned
    // folder.
    std::string link = tmp.base + "/quillon.linklinkli";
    ASSERT_EQ(symlink(inside.c_str(), link.c_str()), 0);

    std::string ours;
    {
        TempDirectory first;
        EXPECT_FALSE(exists(abandoned)) << "a killed run's folder stays";
        for (const auto& k : kept)
            EXPECT_TRUE(exists(k.path)) << k.why << ": removed";
        EXPECT_TRUE(exists(link)) << "a link: removed";
        char resolved[PATH_MAX];
        ASSERT_NE(realpath(first.path().c_str(), resolved), nullptr);
        // Kept outside the block, to look for the folder after first is destroyed.
        ours = resolved;
        // A second run started meanwhile leaves the first one's folder alone.
        TempDirectory second;
        EXPECT_TRUE(exists(ours));
        EXPECT_EQ(ours.find(tmp.base + "/quillon."), 0u) << ours;
    }
    EXPECT_FALSE(exists(ours)) << "its own folder is left behind";
    close(liveLock);
}
