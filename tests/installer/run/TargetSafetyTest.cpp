// `quillon` run as an attacker would: names that point elsewhere or change
// under the run, the source given as the target, a second run, the caller's
// temporary folder and limits. Whatever is refused leaves the source and
// every file involved byte-identical.
#include "RunSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::uint64_t mib = 1024 * 1024;
// Kept as text because it goes into chown commands and environment variables. Being numeric, it
// needs no entry in the user database.
const char* const nobody = "65534";

/// One attack: the files it makes, and how quillon is started on them.
struct Scene {
    // Members are destroyed after the destructor's body has run, so the loop devices are detached
    // before this folder goes away.
    TempDir dir;
    std::string source;
    // Source and target may be relative names; they are then resolved against workDir.
    std::string target;
    std::vector<std::string> env;         ///< "NAME=value" for quillon
    std::vector<std::string> unchanged;   ///< files that must stay byte-identical
    std::vector<std::string> loopDevices; ///< ours, detached at the end
    // A second program that keeps a lock or an open descriptor on the target while quillon runs.
    std::unique_ptr<RunningProgram> holder;
    // When empty, quillon starts in the test's own working directory.
    std::string workDir;

    // Other users must be able to pass through the top folder, so that a refusal comes from the
    // folders and files inside it.
    Scene() { EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0); }
    ~Scene()
    {
        // The holder goes first because its program may have one of the loop devices open.
        holder.reset();
        for (const auto& loop : loopDevices)
            shell("losetup -d " + loop);
    }

    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    /// A folder of `owner` with `mode`.
    std::string folder(const std::string& name, mode_t mode, const char* owner = "0")
    {
        std::string made = dir.makeDir(name);
        EXPECT_EQ(shell("chown " + std::string(owner) + " " + shellQuote(made)).exitCode, 0);
        // An explicit chmod gives exactly the mode asked for, where creating a folder with that
        // mode would be subject to the umask. The 0777 case depends on this.
        EXPECT_EQ(chmod(made.c_str(), mode), 0);
        return made;
    }
    /// An image with old contents at both ends, where a wipe or a table would land.
    std::string image(const std::string& name, std::uint64_t bytes = 64 * mib, const char* owner = "0")
    {
        std::string made = path(name);
        // conv=notrunc keeps both dd calls from cutting the file to the length of their text. With
        // bs=1 the seek counts bytes, so for 64 MiB the second text starts at 67108864 - 100 =
        // 67108764. The commands are chained with &&, so a failure in one of them shows in the
        // exit code.
        EXPECT_EQ(shell("truncate -s " + std::to_string(bytes) + " " + shellQuote(made) +
                        " && printf 'old stick contents' | dd of=" + shellQuote(made) +
                        " conv=notrunc status=none && printf 'old end' | dd of=" + shellQuote(made) + " bs=1 seek=" +
                        std::to_string(bytes - 100) + " conv=notrunc status=none && chown " + owner + " " +
                        shellQuote(made))
                      .exitCode,
                  0);
        return made;
    }
    // The copy is readable by everyone, so a scene that wants an unreadable source has to put it
    // in a closed folder.
    std::string copyOf(const std::string& fixtureName, const std::string& name)
    {
        std::string made = path(name);
        EXPECT_EQ(shell("cp " + shellQuote(fixture(fixtureName)) + " " + shellQuote(made) + " && chmod 644 " +
                        shellQuote(made))
                      .exitCode,
                  0);
        return made;
    }
    std::string attachLoop(const std::string& file)
    {
        // losetup picks a free device and prints its name, which is the first line of the output.
        // It is remembered so that the destructor can detach it.
        RunResult attach = shell("losetup -f --show " + shellQuote(file));
        EXPECT_EQ(attach.exitCode, 0) << attach.output;
        std::string loop = attach.lines().empty() ? "" : attach.lines().at(0);
        loopDevices.push_back(loop);
        return loop;
    }
    // Sets the variables by which sudo names the calling user; the process itself keeps the test's
    // rights. This replaces the whole of env, so other variables have to be added after the call.
    void asUser(const char* uid) { env = {std::string("SUDO_UID=") + uid, std::string("SUDO_GID=") + uid}; }

    // Builds an env command line, whose order is fixed: the -C option, then the NAME=value pairs,
    // then the program and its arguments. For example: env -C /dir SUDO_UID=65534 quillon
    // --noColor.
    std::vector<std::string> command(const std::vector<std::string>& quillonArguments) const
    {
        std::vector<std::string> argv{"env"};
        if (!workDir.empty())
            argv.insert(argv.end(), {"-C", workDir});
        argv.insert(argv.end(), env.begin(), env.end());
        argv.push_back(quillonBinary());
        argv.insert(argv.end(), quillonArguments.begin(), quillonArguments.end());
        return argv;
    }
    std::vector<std::string> install() const
    {
        // The "--" ends the options, so a source or target that begins with a dash is still taken
        // as a name.
        return command({"--noColor", "--forGui", "--format", "--", source, target});
    }
};

/// Runs to the end within a deadline; -1 when it hung (it is then killed).
RunResult runWithin(const std::vector<std::string>& argv, int seconds)
{
    RunningProgram run(argv);
    RunResult result;
    // The wait has to come before output() is read, since that returns only what has been
    // collected so far. The deadline is converted to milliseconds, 60 seconds being 60000.
    result.exitCode = run.wait(seconds * 1000);
    result.output = run.output();
    return result;
}

// Holds each file completely in memory. A name listed twice takes one entry, and a file that
// cannot be read is recorded as "".
std::map<std::string, std::string> contentsOf(const std::vector<std::string>& files)
{
    std::map<std::string, std::string> contents;
    for (const auto& file : files)
        contents[file] = readFileBytes(file);
    return contents;
}

/// A sequence number the kernel gave a block device.
std::string diskSequenceOf(const std::string& device)
{
    // Only the last part of the device name is used, so /dev/loop3 leads to
    // /sys/class/block/loop3/diskseq. The text still has its newline; callers trim it before they
    // compare it or build a name from it.
    return readFileBytes("/sys/class/block/" + device.substr(device.rfind('/') + 1) + "/diskseq");
}

// Only the end is trimmed, so "42\n" becomes "42" and spaces inside a path are kept.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

/// PATH with `folder` first, for stand-ins of the helper programs.
std::string pathWith(const std::string& folder)
{
    const char* path = getenv("PATH");
    return "PATH=" + folder + ":" + (path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
}

/// A medium quillon finished: one FAT32-LBA partition and the files in it.
void expectWritten(const std::string& image, const std::string& name)
{
    // Type c in an MBR table is FAT32 with LBA addressing. Finding bootmgr as well shows that the
    // run went past partitioning and formatting to copying files.
    EXPECT_NE(shell("sfdisk --dump " + shellQuote(image)).output.find("type=c"), std::string::npos) << name;
    RunResult list = shell("mdir -b -i " + shellQuote(image) + "@@1048576 ::/");
    EXPECT_NE(list.output.find("bootmgr"), std::string::npos) << name << list.output;
}

} // namespace

TEST(QuillonTargetSafety, AttacksAreRefusedAndLeaveEveryFileByteIdentical)
{
    // Exit code 4 goes with a refused target and 3 with a refused source. The message is checked
    // too, because several different refusals share a code.
    struct Attack {
        const char* name;
        std::function<void(Scene&)> setup;
        int exitCode;
        std::string message;
    } attacks[] = {
        {"a link into a folder the user cannot list",
         [](Scene& s) {
             // Mode 0700 and root as owner mean that uid 65534 cannot get past this folder, though
             // root could.
             s.folder("secret", 0700);
             // The file behind the link is listed by hand, since the loop below leaves out names
             // that are symbolic links.
             s.unchanged.push_back(s.image("secret/root.img"));
             s.folder("home", 0755, nobody);
             s.source = s.copyOf("normal.iso", "home/win.iso");
             s.target = s.path("home/stick.img");
             ASSERT_EQ(symlink("../secret/root.img", s.target.c_str()), 0);
             s.asUser(nobody);
         },
         4, "Permission denied"},
        {"a link to a file of root's the user can see",
         [](Scene& s) {
             // This folder is open to everyone, so the path can be followed and only the ownership
             // of the file is left as a reason to refuse.
             s.folder("public", 0755);
             s.unchanged.push_back(s.image("public/root.img"));
             s.folder("home", 0755, nobody);
             s.source = s.copyOf("normal.iso", "home/win.iso");
             s.target = s.path("home/stick.img");
             ASSERT_EQ(symlink("../public/root.img", s.target.c_str()), 0);
             s.asUser(nobody);
         },
         4, "belongs to another user"},
        {"the source as the target",
         [](Scene& s) { s.target = s.source = s.copyOf("normal.iso", "win.iso"); }, 4, "is the source itself"},
        {"a link to the source",
         [](Scene& s) {
             s.source = s.copyOf("normal.iso", "win.iso");
             s.target = s.path("stick.img");
             ASSERT_EQ(symlink("win.iso", s.target.c_str()), 0);
         },
         4, "is the source itself"},
        {"a hard link to the source",
         [](Scene& s) {
             // Both names lead to the same inode and there is no link to resolve, so comparing
             // paths would not reveal that they are one file.
             s.source = s.copyOf("normal.iso", "win.iso");
             s.target = s.path("stick.img");
             ASSERT_EQ(link(s.source.c_str(), s.target.c_str()), 0);
         },
         4, "is the source itself"},
        {"a loop device over the source",
         [](Scene& s) {
             // The target is a block device with a number of its own; its tie to the source shows
             // only in the file that backs it.
             s.source = s.copyOf("normal.iso", "win.iso");
             s.target = s.attachLoop(s.source);
         },
         4, "holds the source"},
        {"the source a loop device over the target",
         [](Scene& s) {
             // The same tie the other way round: here the source is the device and the target is
             // the file behind it.
             s.target = s.copyOf("normal.iso", "stick.img");
             s.source = s.attachLoop(s.target);
         },
         4, "holds the source"},
        {"an image another program has locked",
         [](Scene& s) {
             s.source = s.copyOf("normal.iso", "win.iso");
             s.target = s.image("stick.img");
             // flock takes the lock before it starts the shell, so the word "locked" proves that
             // it is held. The exec turns the shell into sleep, which inherits the descriptor and
             // with it the lock.
             s.holder = std::make_unique<RunningProgram>(
                 std::vector<std::string>{"flock", "--exclusive", s.target, "sh", "-c", "echo locked; exec sleep 60"});
             ASSERT_TRUE(s.holder->waitForLine("locked", 10000));
         },
         4, "being written by another program"},
        {"a relative name held open",
         [](Scene& s) {
             s.source = s.copyOf("normal.iso", "win.iso");
             s.image("t.img");
             // quillon gets the bare name and finds it through workDir, while the holder opens the
             // file by its full path. The two have to be recognised as one file.
             s.target = "t.img";
             s.workDir = s.dir.path();
             s.holder = std::make_unique<RunningProgram>(std::vector<std::string>{
                 "/bin/sh", "-c", "exec 3<>" + shellQuote(s.path("t.img")) + "; echo ready; exec sleep 60"});
             ASSERT_TRUE(s.holder->waitForLine("ready", 10000));
         },
         4, "t.img is held open by"},
        {"a disk another program holds open",
         [](Scene& s) {
             s.source = s.copyOf("normal.iso", "win.iso");
             s.target = s.attachLoop(s.image("stick.img"));
             // Descriptor 3 is opened for reading and writing without a lock, so the refusal has
             // to come from noticing the open device.
             s.holder = std::make_unique<RunningProgram>(std::vector<std::string>{
                 "/bin/sh", "-c", "exec 3<>" + s.target + "; echo ready; exec sleep 60"});
             ASSERT_TRUE(s.holder->waitForLine("ready", 10000));
         },
         4, "is held open by"},
        {"a FIFO as the source",
         [](Scene& s) {
             s.source = s.path("win.iso");
             // Opening a FIFO for reading normally blocks until a writer comes, and none does
             // here. A run that tried it would hang until the deadline.
             ASSERT_EQ(mkfifo(s.source.c_str(), 0644), 0);
             s.target = s.image("stick.img");
         },
         3, "is neither an image file nor a disc drive"},
        {"a source the user cannot read",
         [](Scene& s) {
             s.folder("secret", 0700);
             s.source = s.copyOf("normal.iso", "secret/win.iso");
             // The target belongs to the same user, so it gives no reason of its own to refuse and
             // the source decides the result.
             s.target = s.image("stick.img", 64 * mib, nobody);
             s.asUser(nobody);
         },
         3, "Permission denied"},
    };
    for (const auto& attack : attacks) {
        Scene scene;
        attack.setup(scene);
        // An ASSERT that fails inside the lambda leaves only the lambda, so the test has to ask
        // for the failure and stop by itself.
        if (::testing::Test::HasFatalFailure())
            return;
        std::vector<std::string> files = scene.unchanged;
        for (const auto& name : {scene.source, scene.target}) {
            // A relative name is completed with the scene's folder, because the test does not run
            // in workDir.
            std::string file = name.front() == '/' ? name : scene.path(name);
            struct stat info {};
            if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) // not a FIFO: reading it would wait
                files.push_back(file);
        }
        for (const auto& loop : scene.loopDevices)
            files.push_back(trimmed(readFileBytes("/sys/class/block/" + loop.substr(5) + "/loop/backing_file")));
        auto before = contentsOf(files);

        RunResult run = runWithin(scene.install(), 60);
        EXPECT_EQ(run.exitCode, attack.exitCode) << attack.name << "\n" << run.output;
        EXPECT_NE(run.output.find(attack.message), std::string::npos) << attack.name << "\n" << run.output;
        // The comparison sits inside EXPECT_TRUE so that a mismatch prints the file's name and not
        // megabytes of contents.
        for (const auto& file : files)
            EXPECT_TRUE(readFileBytes(file) == before[file]) << attack.name << ": " << file << " changed";
    }
}

TEST(QuillonTargetSafety, AnUnreadableSourceTellsNeitherItsSizeNorThatItExists)
{
    Scene scene;
    scene.folder("secret", 0700);
    std::string real = scene.copyOf("not-windows.iso", "secret/a.iso"); // root could read it, and would complain
    scene.target = scene.image("stick.img", 64 * mib, nobody);
    scene.asUser(nobody);
    std::vector<std::string> messages;
    // One name exists and the other does not, both in the folder the user cannot enter.
    for (const std::string& name : {real, scene.path("secret/b.iso")}) {
        scene.source = name;
        RunResult run = runWithin(scene.install(), 60);
        EXPECT_EQ(run.exitCode, 3) << run.output;
        std::string text = run.output;
        // The two names differ, so each is replaced by the same word before the messages are
        // compared. The message has to contain the name: replace throws when find returned npos.
        text.replace(text.find(name), name.size(), "SOURCE");
        messages.push_back(text);
    }
    EXPECT_EQ(messages[0], messages[1]) << "an existing file and a missing one must read alike";
    // A complaint about the contents would show that the file had been opened and read with root's
    // rights.
    EXPECT_EQ(messages[0].find("Windows installation media"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Permission denied"), std::string::npos) << messages[0];
}

TEST(QuillonTargetSafety, HelpersGetOnlyLoopDevicesSoANameSwappedMidRunIsNeverWritten)
{
    // A stand-in for each helper logs its arguments; the one named re-points
    // the target's link at another image the moment it is started.
    struct Case {
        const char* swapOn;
    } cases[] = {{"mkfs.fat"}, {"syslinux"}, {"fsck.fat"}};
    for (const auto& c : cases) {
        Scene scene;
        std::string standIns = scene.dir.makeDir("stand-ins");
        // The same program stands behind each of these names, and the folder is put at the front
        // of PATH below so that quillon finds it first.
        for (const char* helper : {"mkfs.fat", "syslinux", "fsck.fat", "losetup", "umount"})
            ASSERT_EQ(symlink(STAND_IN_HELPER, (standIns + "/" + helper).c_str()), 0);
        std::string log = scene.path("helpers.log");
        scene.source = scene.copyOf("normal.iso", "win.iso");
        std::string checked = scene.image("checked.img");
        std::string other = scene.image("other.img");
        scene.target = scene.path("stick.img");
        ASSERT_EQ(symlink("checked.img", scene.target.c_str()), 0);
        std::string otherBefore = readFileBytes(other);
        // The new link is made under a temporary name and then renamed over the old one. The
        // rename is atomic, so the target's name leads to either checked.img or other.img and is
        // never missing.
        scene.env = {pathWith(standIns), "HELPER_LOG=" + log,
                     std::string("SWAP_ON=") + c.swapOn,
                     "SWAP_COMMAND=ln -sfn other.img " + shellQuote(scene.target) + ".new && mv -T " +
                         shellQuote(scene.target) + ".new " + shellQuote(scene.target)};

        RunResult run = runWithin(scene.install(), 120);
        // The run is expected to finish and not to stop: it carries on with the image it opened at
        // the start, so the changed name makes no difference.
        EXPECT_EQ(run.exitCode, 0) << c.swapOn << "\n" << run.output;
        EXPECT_TRUE(readFileBytes(other) == otherBefore) << c.swapOn << ": the image the link came to name was written";
        expectWritten(checked, c.swapOn);
        std::string calls = readFileBytes(log);
        // Had this helper not been called, the link would not have been changed and the checks
        // above would prove nothing.
        EXPECT_NE(calls.find(c.swapOn), std::string::npos) << calls;
        for (const auto& line : RunResult{0, calls}.lines()) {
            // The log puts each argument in brackets, so searching for "[name]" matches a whole
            // argument and not part of a longer path.
            for (const std::string& name : {scene.source, scene.target, checked, other, std::string("stick.img")})
                EXPECT_EQ(line.find("[" + name + "]"), std::string::npos) << c.swapOn << ": " << line;
            // The device comes last, after "--".
            EXPECT_NE(line.find(" [--] [/dev/loop"), std::string::npos) << c.swapOn << ": " << line;
        }
        EXPECT_EQ(loopDevicesLeftOver(checked), "") << c.swapOn;
        EXPECT_EQ(loopDevicesLeftOver(scene.source), "") << c.swapOn;
    }
}

TEST(QuillonTargetSafety, FileNamesThatLookLikeOptionsStayFileNames)
{
    Scene scene;
    std::string standIns = scene.dir.makeDir("stand-ins");
    for (const char* helper : {"mkfs.fat", "syslinux", "fsck.fat", "losetup", "umount"})
        ASSERT_EQ(symlink(STAND_IN_HELPER, (standIns + "/" + helper).c_str()), 0);
    std::string log = scene.path("helpers.log");
    // legacy-efi takes its loader out of boot.wim through a loop device over the source.
    scene.copyOf("legacy-efi.iso", "--version");
    // Both files are created through their full paths, which begin with a slash, so cp and dd do
    // not see an option. Only quillon gets the bare names.
    scene.image("-D");
    scene.source = "--version";
    scene.target = "-D";
    scene.workDir = scene.dir.path();
    scene.env = {pathWith(standIns), "HELPER_LOG=" + log};
    RunResult run = runWithin(scene.install(), 120);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    expectWritten(scene.path("-D"), "-D");
    std::string calls = readFileBytes(log);
    // The bracketed form finds a bare name passed on as an argument of its own, which a helper
    // could take for an option.
    EXPECT_EQ(calls.find("[-D]"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("[--version]"), std::string::npos) << calls;
}

TEST(QuillonTargetSafety, TwoRunsStartedTogetherOnOneImageOneProceeds)
{
    // Which run gets ahead depends on timing, so several rounds give different interleavings a
    // chance to occur.
    for (int round = 0; round < 5; ++round) {
        Scene scene;
        scene.source = scene.copyOf("normal.iso", "win.iso");
        scene.target = scene.image("stick.img");
        RunningProgram first(scene.install());
        RunningProgram second(scene.install());
        // Both programs are already running when the first wait begins, and each wait has a limit
        // of 120 seconds.
        int codes[] = {first.wait(120000), second.wait(120000)};
        std::string outputs = first.output() + "\n----\n" + second.output();
        // Each comparison counts as 0 or 1. Codes 0 and 4 in either order give one done and one
        // refused; two successes give done = 2 and fail, as does a code other than these.
        int done = (codes[0] == 0) + (codes[1] == 0);
        int refused = (codes[0] == 4) + (codes[1] == 4);
        EXPECT_EQ(done, 1) << "round " << round << "\n" << outputs;
        EXPECT_EQ(refused, 1) << "round " << round << "\n" << outputs;
        const std::string& loser = codes[0] == 4 ? first.output() : second.output();
        // The loser may meet either the other run's lock or its open descriptor, depending on how
        // far that run has got, so both messages are accepted.
        EXPECT_TRUE(loser.find("being written by another program") != std::string::npos ||
                    loser.find("is held open by quillon") != std::string::npos)
            << loser;
        expectWritten(scene.target, "round " + std::to_string(round));
        // The partition is attached read-only from 1 MiB on, and fsck.fat -n only reports. Its
        // status is kept in s because the losetup -d that follows would replace it. A result of 0
        // means that two runs at once left no damage in the file system.
        RunResult check = shell("l=$(losetup -r -f --show -o 1048576 " + shellQuote(scene.target) +
                                ") && { fsck.fat -n \"$l\"; s=$?; losetup -d \"$l\"; exit $s; }");
        EXPECT_EQ(check.exitCode, 0) << "round " << round << "\n" << check.output;
    }
}

TEST(QuillonTargetSafety, ADiskIsWrittenOnlyWhileItIsTheOneListed)
{
    Scene scene;
    scene.source = scene.copyOf("normal.iso", "win.iso");
    std::string listed = scene.image("listed.img");
    std::string other = scene.image("other.img");
    // The listed disk is detached and another file attached under the same name.
    std::string loop, listedSequence;
    // Another process may take the device name while it is free, so the whole exchange is tried up
    // to five times.
    for (int attempt = 0; attempt < 5 && loop.empty(); ++attempt) {
        RunResult attach = shell("losetup -f --show " + shellQuote(listed));
        ASSERT_EQ(attach.exitCode, 0) << attach.output;
        std::string device = attach.lines().at(0);
        // The number has to be read before the device is detached, because attaching a file again
        // gives the same name a new one.
        listedSequence = trimmed(diskSequenceOf(device));
        shell("losetup -d " + device);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Detaching may still be under way when losetup -d returns, so attaching is repeated every
        // 50 ms for at most ten seconds.
        while (std::chrono::steady_clock::now() < deadline && shell("losetup " + device + " " + shellQuote(other)).exitCode != 0)
            usleep(50000);
        // The name is accepted only when the kernel confirms that the second file is behind it.
        if (trimmed(readFileBytes("/sys/class/block/" + device.substr(5) + "/loop/backing_file")) == other)
            loop = device;
    }
    ASSERT_FALSE(loop.empty()) << "could not attach another file under the same loop device";
    // This device was not attached through attachLoop, so it has to be registered by hand to be
    // detached at the end.
    scene.loopDevices.push_back(loop);
    std::string nowSequence = trimmed(diskSequenceOf(loop));
    ASSERT_NE(nowSequence, listedSequence);
    std::string byDiskseq = scene.dir.makeDir("by-diskseq");
    // Both names lead to the same device node. Only the number in the name tells the disk that was
    // listed from the one that is there now.
    for (const auto& sequence : {listedSequence, nowSequence})
        ASSERT_EQ(symlink(loop.c_str(), (byDiskseq + "/" + sequence).c_str()), 0);

    std::string otherBefore = readFileBytes(other);
    scene.target = byDiskseq + "/" + listedSequence;
    RunResult stale = runWithin(scene.install(), 60);
    EXPECT_EQ(stale.exitCode, 4) << stale.output;
    EXPECT_NE(stale.output.find("is no longer the disk that was listed"), std::string::npos) << stale.output;
    EXPECT_TRUE(readFileBytes(other) == otherBefore) << "the disk that took the name was written";

    // The same device is accepted under its present number, so the refusal above was due to the
    // old number alone.
    scene.target = byDiskseq + "/" + nowSequence;
    RunResult current = runWithin(scene.install(), 120);
    EXPECT_EQ(current.exitCode, 0) << current.output;
    expectWritten(other, "the disk listed now");
}

TEST(QuillonTargetSafety, TheCallersTemporaryFolderIsUsedOnlyWhenItIsRootsOwn)
{
    struct Case {
        const char* name;
        const char* owner;
        mode_t mode;
        bool used;
    } cases[] = {
        {"another user's", nobody, 0755, false},
        {"writable by everyone", "0", 0777, false},
        {"root's own", "0", 0700, true},
    };
    for (const auto& c : cases) {
        Scene scene;
        std::string temp = scene.folder("tmp", c.mode, c.owner);
        scene.source = scene.copyOf("legacy-efi.iso", "win.iso"); // its EFI loader goes through the temporary folder
        scene.target = scene.image("stick.img");
        scene.env = {"TMPDIR=" + temp};
        // The watch must be in place before the run starts, since files that are created and
        // removed again leave no trace in the folder. IN_NONBLOCK makes the read below fail at
        // once when nothing happened, where it would otherwise wait forever.
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, temp.c_str(), IN_CREATE), 0);
        RunResult run = runWithin(scene.install(), 120);
        char events[4096];
        // One event is enough. With none waiting, read returns -1 and created is false.
        bool created = read(watch, events, sizeof events) > 0;
        close(watch);
        // A folder that is not accepted is no error: the run still has to succeed without it.
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(created, c.used) << c.name;
        EXPECT_EQ(shell("ls -A " + shellQuote(temp)).output, "") << c.name << ": left behind";
    }
}

TEST(QuillonTargetSafety, AFileSizeLimitNeitherKillsTheRunNorLeavesFilesBehind)
{
    // A soft limit is lifted; a hard one root may not lift makes a plain write error.
    // (Only a root with CAP_SYS_RESOURCE may lift the hard one.)
    struct Case {
        // With -S only the soft limit changes; without it the hard limit is set too. POSIX counts
        // -f in blocks of 512 bytes, so 1024 blocks are 524288 bytes, far less than the 64 MiB
        // image.
        const char* limit;
        std::set<int> exitCodes;
    } cases[] = {{"-S -f 1024", {0}}, {"-f 1024", {0, 6}}};
    for (const auto& c : cases) {
        Scene scene;
        std::string temp = scene.folder("tmp", 0700);
        scene.source = scene.copyOf("legacy-efi.iso", "win.iso");
        scene.target = scene.image("stick.img");
        // ulimit is built into the shell, and the limit passes through exec to env and quillon.
        // Because of the exec, the process waited for is quillon itself and its exit code arrives
        // directly.
        std::string command = std::string("ulimit ") + c.limit + " && exec env TMPDIR=" + shellQuote(temp) + " " +
                              shellQuote(quillonBinary()) + " --noColor --forGui --format " + shellQuote(scene.source) +
                              " " + shellQuote(scene.target);
        RunResult run = runWithin({"/bin/sh", "-c", command}, 120);
        // Writing past the limit raises SIGXFSZ, which by default kills the process. Neither set
        // contains a code for a killed program or the -1 of one that hung, so both of those fail
        // here.
        EXPECT_EQ(c.exitCodes.count(run.exitCode), 1u) << c.limit << ": exit code " << run.exitCode << "\n" << run.output;
        // This holds for the failed write as well: the temporary folder has to be empty whichever
        // exit code came back.
        EXPECT_EQ(shell("ls -A " + shellQuote(temp)).output, "") << c.limit << ": left behind";
    }
}
