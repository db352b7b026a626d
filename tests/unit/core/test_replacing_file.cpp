// The file an export writes: nothing of it in its folder until it is complete (or, without
// O_TMPFILE, one registered name that the termination handlers remove), then the target's name in
// one step; a target that is a link, a folder or read-only refused; a failure or a discard leaves
// the folder as it was.
#include "FileWays.h"
#include "JpegFixtures.h"
#include "TempDir.h"

#include "platform/SignalCleanup.h"
#include "platform/UnnamedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skarnel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes Earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
const Bytes Written{'w', 'r', 'i', 't', 't', 'e', 'n', '\n'};

using test::Way;
using test::WayGuard;
using test::Ways;

bool WriteAll(int fd, const Bytes& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

mode_t Umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Before Commit the folder holds what it held, and one registered temporary when the file system
// has no O_TMPFILE; after it the target holds the new bytes (with an earlier file's permissions),
// and nothing else is left. Also with a target that appears, or turns into a link, meanwhile.
TEST(ReplacingFile, CommitGivesTheTargetItsNameInOneStep) {
    const struct {
        const char* desc;
        std::function<void(const test::TempDir&)> before;  // the folder when the file is made
        std::function<void(const test::TempDir&)> between; // what changes before Commit
        mode_t mode;                                       // the target's afterwards
    } cases[] = {
        {"no earlier file", [](const auto&) {}, [](const auto&) {}, 0666 & ~Umask()},
        {"an earlier file",
         [](const auto& dir) {
             test::WriteFileBytes(dir.File("map.png"), Earlier);
             ::chmod(dir.File("map.png").c_str(), 0640);
         },
         [](const auto&) {}, 0640},
        {"a file made meanwhile", [](const auto&) {},
         [](const auto& dir) { test::WriteFileBytes(dir.File("map.png"), Earlier); }, 0666 & ~Umask()},
        {"a link made meanwhile", [](const auto&) {},
         [](const auto& dir) {
             test::WriteFileBytes(dir.File("target"), Earlier);
             fs::create_symlink("target", dir.File("map.png"));
         },
         0666 & ~Umask()},
    };
    for (const Way& way : Ways)
        for (const auto& c : cases) {
            const WayGuard guard(way);
            SCOPED_TRACE(c.desc);
            test::TempDir dir;
            c.before(dir);
            const auto entries = test::DirectoryEntries(dir.Path());
            {
                TReplacingFile file(dir.File("map.png"));
                ASSERT_GE(file.Descriptor(), 0) << std::strerror(file.Error());
                ASSERT_TRUE(WriteAll(file.Descriptor(), Written));
                auto during = entries;
                if (!way.tmpfile) {
                    const std::string name = fs::path(file.TemporaryName()).filename().string();
                    EXPECT_EQ(name.size(), std::strlen("map.png.skarnel-XXXXXX")) << name;
                    EXPECT_EQ(name.rfind("map.png.skarnel-", 0), 0u) << name;
                    during.push_back(name);
                    std::sort(during.begin(), during.end());
                }
                EXPECT_EQ(test::DirectoryEntries(dir.Path()), during);
                EXPECT_EQ(RegisteredTemporaryFiles(), way.tmpfile ? 0 : 1);
                c.between(dir);
                EXPECT_EQ(file.Commit(), 0);
                EXPECT_EQ(RegisteredTemporaryFiles(), 0);
            }
            EXPECT_EQ(test::ReadFileBytes(dir.File("map.png")), Written);
            EXPECT_EQ(Mode(dir.File("map.png")), c.mode);
            auto after = test::DirectoryEntries(dir.Path());
            after.erase(std::remove(after.begin(), after.end(), "target"), after.end());
            EXPECT_EQ(after, std::vector<std::string>{"map.png"});
            if (fs::exists(dir.File("target"))) {
                EXPECT_EQ(test::ReadFileBytes(dir.File("target")), Earlier);
            }
        }
}

// A file given up (a failed write, an exception) leaves the folder exactly as it was, and so does
// a termination handler while the named temporary exists: Commit then fails and the earlier file
// stays (an unnamed file has nothing to remove and commits). A file that has taken the temporary's name
// meanwhile is someone else's and stays.
TEST(ReplacingFile, AFileNotCommittedLeavesNothing) {
    for (const Way& way : Ways) {
        const WayGuard guard(way);
        test::TempDir dir;
        test::WriteFileBytes(dir.File("map.png"), Earlier);
        {
            TReplacingFile file(dir.File("map.png"));
            ASSERT_TRUE(WriteAll(file.Descriptor(), Written));
        }
        EXPECT_EQ(test::DirectoryEntries(dir.Path()), std::vector<std::string>{"map.png"});
        EXPECT_EQ(test::ReadFileBytes(dir.File("map.png")), Earlier);
        EXPECT_EQ(RegisteredTemporaryFiles(), 0);

        {
            TReplacingFile file(dir.File("map.png"));
            ASSERT_TRUE(WriteAll(file.Descriptor(), Written));
            RemoveRegisteredFiles(); // what a signal does
            EXPECT_EQ(test::DirectoryEntries(dir.Path()), std::vector<std::string>{"map.png"});
            // An unnamed file is beyond a handler's reach, and still complete.
            EXPECT_EQ(file.Commit(), way.tmpfile ? 0 : ENOENT);
        }
        EXPECT_EQ(test::ReadFileBytes(dir.File("map.png")), way.tmpfile ? Written : Earlier);
        EXPECT_EQ(test::DirectoryEntries(dir.Path()), std::vector<std::string>{"map.png"});

        if (!way.tmpfile) {
            std::string name;
            {
                TReplacingFile file(dir.File("map.png"));
                name = file.TemporaryName();
                test::WriteFileBytes(dir.File("other"), Bytes{'o', 't', 'h', 'e', 'r'});
                fs::rename(dir.File("other"), name);
                RemoveRegisteredFiles();
            }
            EXPECT_EQ(test::ReadFileBytes(name), (Bytes{'o', 't', 'h', 'e', 'r'}));
            EXPECT_EQ(RegisteredTemporaryFiles(), 0);
        }
    }
}

// An export in a process of its own, without O_TMPFILE, that writes `target` and waits to be
// killed; `name` gets its named temporary.
pid_t ExportInAChild(const std::string& target, std::string& name) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        AllowTmpfile(false);
        TReplacingFile file(target);
        WriteAll(file.Descriptor(), Written);
        const std::string made = file.TemporaryName();
        if (::write(ends[1], made.data(), made.size()) < 0) ::_exit(1);
        ::close(ends[1]);
        ::pause(); // until killed, which no handler sees
        ::_exit(0);
    }
    ::close(ends[1]);
    char text[4096] = {};
    const ssize_t got = ::read(ends[0], text, sizeof text - 1);
    ::close(ends[0]);
    name = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
    return child;
}

void Kill(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// Without O_TMPFILE, a kill leaves the named temporary beside FILE. The next file made in that
// folder, either way, removes it, and never one that another export still writes, nor a file that
// only looks alike.
TEST(ReplacingFile, TheNextExportRemovesWhatAKillLeft) {
    for (const Way& way : Ways) {
        SCOPED_TRACE(way.desc);
        test::TempDir dir;
        test::WriteFileBytes(dir.File("map.png"), Earlier);
        const std::vector<std::string> lookAlikes{"map.png.skarnel-ABC", "map.png.backup",
                                                  "map.png.skarnel-ABCDEFG", ".skarnel-ABCDEF",
                                                  "map.png.skarnel-ABC.EF"};
        for (const std::string& name : lookAlikes)
            test::WriteFileBytes(dir.File(name), Earlier);
        // One export still writing, then one killed beside it.
        std::string alive, killed;
        const pid_t writing = ExportInAChild(dir.File("other.png"), alive);
        ASSERT_GT(writing, 0);
        const pid_t first = ExportInAChild(dir.File("map.png"), killed);
        ASSERT_GT(first, 0);
        Kill(first);
        ASSERT_TRUE(fs::exists(alive)) << alive;
        ASSERT_TRUE(fs::exists(killed)) << killed;
        {
            const bool previous = AllowTmpfile(way.tmpfile);
            TReplacingFile next(dir.File("map.png"));
            AllowTmpfile(previous);
            EXPECT_GE(next.Descriptor(), 0);
        }
        EXPECT_FALSE(fs::exists(killed)) << killed;
        EXPECT_TRUE(fs::exists(alive)) << alive;
        Kill(writing);
        ::unlink(alive.c_str());
        for (const std::string& name : lookAlikes)
            EXPECT_EQ(test::ReadFileBytes(dir.File(name)), Earlier) << name;
        EXPECT_EQ(test::ReadFileBytes(dir.File("map.png")), Earlier);
        auto expected = lookAlikes;
        expected.emplace_back("map.png");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::DirectoryEntries(dir.Path()), expected);
    }
}

// Runs `attempt` as the user nobody when we are root, whom file modes do not stop; its result comes
// back as the exit status. -1: cannot drop root here.
int AsNobody(const std::function<int()>& attempt) {
    if (::geteuid() != 0) return attempt();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setegid(65534) != 0 || ::seteuid(65534) != 0) ::_exit(255);
        ::_exit(attempt());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// Targets that are refused before anything is made, with the reason an export then names, and
// nothing changed in the folder.
TEST(ReplacingFile, RefusesWhatItMustNotReplace) {
    const struct {
        const char* desc;
        std::function<std::string(const test::TempDir&)> plant; // returns the target
        int error;
        bool unprivileged;
    } cases[] = {
        {"a link to a file",
         [](const auto& dir) {
             test::WriteFileBytes(dir.File("target"), Earlier);
             fs::create_symlink("target", dir.File("map.png"));
             return dir.File("map.png");
         },
         ELOOP, false},
        {"a dangling link",
         [](const auto& dir) {
             fs::create_symlink("absent", dir.File("map.png"));
             return dir.File("map.png");
         },
         ELOOP, false},
        {"a folder",
         [](const auto& dir) {
             fs::create_directory(dir.File("map.png"));
             return dir.File("map.png");
         },
         EISDIR, false},
        {"a missing folder", [](const auto& dir) { return dir.File("absent/map.png"); }, ENOENT, false},
        {"a read-only file",
         [](const auto& dir) {
             test::WriteFileBytes(dir.File("map.png"), Earlier);
             ::chmod(dir.File("map.png").c_str(), 0444);
             return dir.File("map.png");
         },
         EACCES, true},
        {"a read-only folder",
         [](const auto& dir) {
             ::chmod(dir.Path().c_str(), 0555);
             return dir.File("map.png");
         },
         EACCES, true},
    };
    for (const Way& way : Ways)
        for (const auto& c : cases) {
            const WayGuard guard(way);
            SCOPED_TRACE(c.desc);
            test::TempDir dir;
            ::chmod(dir.Path().c_str(), 0777);
            const std::string target = c.plant(dir);
            const auto entries = test::DirectoryEntries(dir.Path());
            const auto attempt = [&] {
                TReplacingFile file(target);
                return file.Descriptor() < 0 ? file.Error() : 0;
            };
            const int error = c.unprivileged ? AsNobody(attempt) : attempt();
            ::chmod(dir.Path().c_str(), 0700);
            if (error == -1) GTEST_SKIP() << "cannot drop root privileges here";
            EXPECT_EQ(error, c.error) << std::strerror(error);
            EXPECT_EQ(test::DirectoryEntries(dir.Path()), entries);
            if (fs::exists(dir.File("target"))) {
                EXPECT_EQ(test::ReadFileBytes(dir.File("target")), Earlier);
            }
        }
}

} // namespace
} // namespace skarnel
