/*
 * Tests AtomicFile, which writes bytes to a temporary file and puts it in the target's place only
 * on Commit. Every test runs twice: the parameter selects the unnamed temporary (O_TMPFILE) or the
 * named one. WriteNew drives Open, Write, an optional hook and then Commit, and turns the first
 * failure into its Error() text, or an empty string on success. The checks cover the target's
 * contents, the folder listing for leftover temporaries, and permissions, owners, symbolic links
 * and non-regular targets. SetWriteFunction and FailingWrites inject failures, and TearDown puts
 * back both process-wide settings so each test starts from the defaults.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FailingWrites.h"
#include "TempDir.h"
#include "Unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Lists only this folder's own entries, skipping "." and ".." but including hidden ones. This lets
// a test prove that no temporary file is left beside the target.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// More than the writer's buffer, so that some bytes reach the file before
// the end.
const std::string kNew(300000, 'n');
const std::string kOld = "the earlier file\n";

// Every case runs with the unnamed temporary file (O_TMPFILE, which the
// test's tmpfs has) and with the named one that other filesystems get.
class AtomicFileTest : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir;
    void SetUp() override { AtomicFile::SetUnnamedTemporaries(GetParam()); }
    // The write function and the temporary mode are static settings shared by every test, so they
    // are reset here even after a failed assertion.
    void TearDown() override {
        AtomicFile::SetWriteFunction(nullptr);
        AtomicFile::SetUnnamedTemporaries(true);
    }

    // Writes kNew to `target` and reports the first failure, if any.
    static std::string WriteNew(const std::string& target,
                                const std::function<void()>& beforeCommit = nullptr) {
        AtomicFile file(target);
        // The `||` stops at a failed Open, so Write is never called on a file that did not open.
        if (!file.Open() || !file.Write(kNew))
            return file.Error();
        // The hook runs after every byte is written and before the rename, so a test can change
        // the folder in between.
        if (beforeCommit)
            beforeCommit();
        return file.Commit() ? std::string() : file.Error();
    }
};

TEST_P(AtomicFileTest, ReplacesTheTargetWholeAndLeavesNothingElse) {
    const std::string target = dir.file("out.png");
    ASSERT_EQ(WriteNew(target), "");
    EXPECT_EQ(FileContents(target), kNew);
    // The second round replaces a 3-byte file with the 300000-byte one, so the target must end up
    // exactly kNew.
    dir.write("out.png", {'o', 'l', 'd'});
    ASSERT_EQ(WriteNew(target), "");
    EXPECT_EQ(FileContents(target), kNew);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.png"});
}

TEST_P(AtomicFileTest, NothingReachesTheTargetBeforeCommitNorWithoutIt) {
    const std::string target = dir.file("out.csv");
    {
        // The temporary stream is flushed and closed at the end of this statement, before
        // AtomicFile opens the target.
        std::ofstream(target) << kOld;
        AtomicFile file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(kNew));
        EXPECT_EQ(FileContents(target), kOld) << "written, not committed";
        // With the unnamed temporary only the target is listed; with the named one the temporary
        // lies beside it, so there are 2 entries.
        EXPECT_EQ(Names(dir.path()).size(), GetParam() ? 1u : 2u)
            << "a named temporary file lies beside the target, an unnamed one nowhere";
    }
    // Leaving the scope destroys the file without a Commit. The old contents must survive and a
    // named temporary must be gone.
    EXPECT_EQ(FileContents(target), kOld);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.csv"});
}

// Each way a write can fail: the earlier file stays as it was and no
// temporary file is left. (A read-only folder does not stop root, whom the
// tests run as; the full disk is injected below the writer, and on a small
// tmpfs where mounting one is allowed.)
TEST_P(AtomicFileTest, FailuresLeaveTheEarlierFileAndNoPartialOne) {
    const std::string target = dir.file("out.png");
    struct Case {
        const char* name;
        std::function<std::string()> run;
        const char* reason;
        bool targetIsFile;
    };
    const Case cases[] = {
        {"disk full midway",
         [&] {
             FailingWrites failing(/*bytes=*/100000, ENOSPC);
             return WriteNew(target);
         },
         "No space left on device", true},
        {"write that takes nothing",
         [&] {
             // A write that reports 0 bytes taken and no error must fail with the full-disk reason
             // instead of retrying.
             AtomicFile::SetWriteFunction([](int, const void*, size_t) -> ssize_t { return 0; });
             return WriteNew(target);
         },
         "No space left on device", true},
        {"a directory in the target's place",
         [&] {
             // The target becomes a directory holding one file. The write must fail with "Is a
             // directory" and leave both the directory and its file untouched.
             fs::remove(target);
             fs::create_directory(target);
             std::ofstream(target + "/inside") << kOld;
             return WriteNew(target);
         },
         "Is a directory", false},
        {"folder vanished before the write", [&] { return WriteNew(dir.file("gone/out.png")); },
         "No such file or directory", true},
        {"folder vanished before the rename",
         [&] {
             // "sub" exists while the file is opened and written; the hook removes it, so only the
             // final rename finds the folder gone.
             fs::create_directory(dir.file("sub"));
             return WriteNew(dir.file("sub/out.png"), [&] { fs::remove_all(dir.file("sub")); });
         },
         "No such file or directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all, because the directory case leaves a directory in the target's place for the
        // cases after it.
        fs::remove_all(target);
        std::ofstream(target) << kOld;
        EXPECT_EQ(c.run(), c.reason);
        // Reset after each case, because a write function set by one case would otherwise make the
        // next case fail as well.
        AtomicFile::SetWriteFunction(nullptr);
        if (c.targetIsFile) {
            EXPECT_EQ(FileContents(target), kOld);
        } else {
            ASSERT_TRUE(fs::is_directory(target));
            EXPECT_EQ(Names(target), std::set<std::string>{"inside"});
            EXPECT_EQ(FileContents(target + "/inside"), kOld);
        }
        // Whatever failed, the folder holds only the target: no temporary, and "sub" is gone with
        // its hook.
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.png"});
    }
}

TEST_P(AtomicFileTest, FullTmpfsLeavesTheEarlierFile) {
    const std::string mountPoint = dir.file("small");
    fs::create_directory(mountPoint);
    // Mounting needs the privilege to do so, so the test is skipped where it fails. The 64k size
    // is smaller than kNew's 300000 bytes, so the write runs out of space.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    const std::string target = mountPoint + "/out.png";
    std::ofstream(target) << kOld;
    const std::string reason = WriteNew(target);
    // The results are read before umount, because the contents live on the mounted tmpfs and the
    // folder underneath it is empty.
    const std::string after = FileContents(target);
    const std::set<std::string> names = Names(mountPoint);
    umount(mountPoint.c_str());
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_EQ(after, kOld);
    EXPECT_EQ(names, std::set<std::string>{"out.png"});
}

TEST_P(AtomicFileTest, ReadOnlyFolderRefusesTheWrite) {
    // Root writes into folders whatever their mode.
    if (!unprivileged::OrRunAgain())
        return;
    const std::string folder = dir.file("ro");
    fs::create_directory(folder);
    std::ofstream(folder + "/out.png") << kOld;
    // Read and search only, so nothing can be created or renamed in the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(WriteNew(folder + "/out.png"), "Permission denied");
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(FileContents(folder + "/out.png"), kOld);
}

TEST_P(AtomicFileTest, NewFileTakesTheUsualPermissions) {
    // With the mask 022 a new file gets 0666 & ~022 = 0644. The old mask is put back at once so
    // later tests keep it.
    const mode_t old = umask(022);
    ASSERT_EQ(WriteNew(dir.file("p.csv")), "");
    umask(old);
    EXPECT_EQ(fs::status(dir.file("p.csv")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// The temporary name holds the target's name, which may already be as long
// as a folder entry can be.
TEST_P(AtomicFileTest, TargetWithTheLongestNames) {
    // 125 two-byte characters give 250 bytes. The three names are 250, 250 and 255 bytes long.
    std::string umlauts;
    for (int i = 0; i < 125; ++i)
        umlauts += "\xC3\xA4";
    for (const std::string& name :
         {std::string(246, 'a') + ".png", umlauts, std::string(255, 'b')}) {
        SCOPED_TRACE(name.size());
        // A fresh folder for each name, so the listing holds that name alone.
        TempDir folder;
        ASSERT_EQ(WriteNew(folder.file(name)), "");
        EXPECT_EQ(FileContents(folder.file(name)), kNew);
        EXPECT_EQ(Names(folder.path()), std::set<std::string>{name});
    }
}

TEST_P(AtomicFileTest, ReplacedFileKeepsItsPermissions) {
    const std::string target = dir.file("private.raw");
    std::ofstream(target) << kOld;
    // 0600 differs from what the umask would give a new file, so the check shows that the old mode
    // was kept.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(WriteNew(target), "");
    EXPECT_EQ(FileContents(target), kNew);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A link stays a link, and the file it leads to gets the bytes, also one that
// does not exist yet; relative link text counts from the link's folder.
TEST_P(AtomicFileTest, WritesThroughASymbolicLink) {
    fs::create_directory(dir.file("sub"));
    std::ofstream(dir.file("real.png")) << kOld;
    const struct {
        const char* link;
        std::string text;
        const char* file;
    } cases[] = {
        {"same-folder.png", "real.png", "real.png"},
        {"sub/up.png", "../real.png", "real.png"},
        {"absolute.png", dir.file("sub/abs.png"), "sub/abs.png"},
        {"dangling.png", "sub/fresh.png", "sub/fresh.png"},
        {"chain.png", "same-folder.png", "real.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Rewritten on every round, because earlier cases have already put kNew into real.png.
        std::ofstream(dir.file("real.png")) << kOld;
        // "dangling.png" leads to a file that does not exist yet, and "chain.png" leads to
        // real.png through another link.
        fs::create_symlink(c.text, dir.file(c.link));
        ASSERT_EQ(WriteNew(dir.file(c.link)), "");
        EXPECT_TRUE(fs::is_symlink(dir.file(c.link)));
        EXPECT_EQ(fs::read_symlink(dir.file(c.link)), c.text);
        EXPECT_EQ(FileContents(dir.file(c.file)), kNew);
    }
    // The links are still links and no temporary remains in either folder.
    EXPECT_EQ(Names(dir.path()),
              (std::set<std::string>{"sub", "real.png", "same-folder.png", "absolute.png",
                                     "dangling.png", "chain.png"}));
    EXPECT_EQ(Names(dir.file("sub")), (std::set<std::string>{"up.png", "abs.png", "fresh.png"}));
}

// Each kind of node a target can be, made in the test's own folder: a
// rename would have put a regular file in its place.
TEST_P(AtomicFileTest, RefusesATargetThatIsNotARegularFile) {
    const struct {
        const char* name;
        std::function<int(const std::string&)> make;
        const char* reason;
    } cases[] = {
        {"fifo.png", [](const std::string& p) { return mkfifo(p.c_str(), 0644); },
         "not a regular file (a FIFO)"},
        {"socket.png",
         [](const std::string& p) {
             // The path must fit sun_path together with its terminating NUL, otherwise no socket
             // is made and -1 is returned.
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             if (p.size() >= sizeof address.sun_path)
                 return -1;
             std::strcpy(address.sun_path, p.c_str());
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             // bind leaves the socket's node in the folder after the descriptor is closed.
             const int made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
             close(fd);
             return made;
         },
         "not a regular file (a socket)"},
        {"null.png",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); },
         "not a regular file (a character device)"},
        {"dir.png", [](const std::string& p) { return mkdir(p.c_str(), 0755); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.file(c.name);
        // Making some kinds of node needs root; EPERM skips that case and any other error fails
        // the test.
        if (c.make(target) != 0) {
            if (errno == EPERM) {
                std::printf("skipping %s: making one needs root\n", c.name);
                continue;
            }
            FAIL() << "cannot make " << c.name << ": " << std::strerror(errno);
        }
        struct stat before;
        // lstat describes the node itself. An equal mode, inode and device number show that it was
        // not replaced by a rename.
        ASSERT_EQ(lstat(target.c_str(), &before), 0);
        EXPECT_EQ(WriteNew(target), c.reason);
        struct stat after;
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(Names(dir.path()).count(c.name), 1u);
        // Any name containing ".tmp" counts as a leftover temporary.
        for (const std::string& name : Names(dir.path()))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// Root replacing a user's private file gives it back to the user: owner,
// group and mode as they were.
TEST_P(AtomicFileTest, ReplacedFileKeepsItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another owner";
    const std::string target = dir.file("theirs.png");
    std::ofstream(target) << kOld;
    // An owner and group that differ from root's, so the file must be handed back to them.
    ASSERT_EQ(chown(target.c_str(), 12345, 23456), 0);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(WriteNew(target), "");
    EXPECT_EQ(FileContents(target), kNew);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    // 07777 keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The parameter true runs as "Unnamed" and false as "Named" in the test names.
INSTANTIATE_TEST_SUITE_P(Temporary, AtomicFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unnamed" : "Named";
                         });

} // namespace
