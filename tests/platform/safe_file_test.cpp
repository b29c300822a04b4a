// The safe replacement of an output, whatever its path names, and the staging
// of inputs that are not plain files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/file_io.h"
#include "platform/safe_file.h"
#include "platform_test_util.h"
#include "test_support.h"

namespace {

using platformtest::FileNamesIn;
using platformtest::ModeOf;
using platformtest::RunningAsRoot;
using platformtest::ScopedEnv;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Kind = OutputTarget::Kind;
using Names = std::vector<std::string>;

// More than a pipe holds, with every byte value, CR and LF among them.
std::string Payload(size_t size = 200000) {
    std::string bytes(size, '\0');
    // As 7 is odd, i * 7 alone runs through all 256 byte values before it repeats. The i / 251
    // shifts the pattern, so that blocks of 256 bytes differ: byte 0 is 0, while byte 256 is 1792
    // + 1, which is 1 in a byte. A lost or swapped block is therefore noticed.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

// The mask can be read only by setting another one, so it is 0 for a moment and then put back. The
// mask belongs to the whole process, so no other thread should create files meanwhile.
unsigned CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Uses lstat, so a symbolic link is described itself and not what it leads to. A failure is
// recorded in the test and gives back a zeroed struct, which matches no file type.
struct stat LStat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::string ReadAll(int fd) {
    std::string bytes;
    char buf[8192];
    // Zero means end of file, which on a pipe or FIFO comes only when the last writing end is
    // closed. A caller that keeps its own copy of that end open waits here for good. An
    // interrupted read is repeated; another error ends the loop with what was read so far.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    return bytes;
}

// A unix socket node at path; it stays after the descriptor is closed.
void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The fatal assertions return from this helper alone, so a test that calls it goes on after a
    // failure.
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The length must be strictly less than its size, because
    // strcpy also writes the terminating zero.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
}

// Runs body in a child process while parentSide runs here; the child's exit
// code, or minus the signal that ended it.
int InChild(const std::function<int()>& body, const std::function<void()>& parentSide = {}) {
    std::fflush(nullptr);   // nothing buffered here is written twice
    const pid_t pid = ::fork();
    if (pid == 0) {
        // An exception must not leave the child, where it would unwind into the test runner and
        // carry on with a second copy of the tests. It ends as code 91 instead, and _exit skips
        // the destructors and exit handlers inherited from the parent.
        int code = 90;
        try {
            code = body();
        } catch (...) {
            code = 91;
        }
        ::_exit(code);
    }
    // Runs before the wait. A child that moves more than a pipe holds would otherwise block on the
    // pipe while the parent blocks on the child.
    if (parentSide) parentSide();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Assertions that fail in the child are not counted in the parent, so bodies report through
    // their exit code. A child ended by SIGPIPE, signal 13, gives -13 and so cannot pass for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The reading end of a FIFO on a thread of its own. Finish() lets it go even
// when nothing ever opened the FIFO for writing.
class FifoReader {
public:
    // The thread starts in the initializer list and uses the other members at once. Its open waits
    // until someone opens the FIFO for writing, then it collects bytes until the last writer has
    // closed.
    explicit FifoReader(std::string path)
        : path_(std::move(path)), thread_([this] {
              CFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
              got_ = ReadAll(fd.Get());
              done_ = true;
          }) {}
    ~FifoReader() { Finish(); }
    // May be called again: the destructor does so after a test has already called it, and then
    // both the loop and the join are passed over.
    const std::string& Finish() {
        while (!done_) {
            // Opening the writing end releases a reader still waiting in its open, and closing it
            // again gives that reader an end of file. O_NONBLOCK makes the open fail at once when
            // there is no reader, where it would otherwise hang; the loop then tries again until
            // the thread is done.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::yield();
        }
        if (thread_.joinable()) thread_.join();
        return got_;
    }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::string got_;
    // Declared last: members are built in this order, so the path, the flag and the buffer exist
    // before the thread touches them.
    std::thread thread_;
};

// The writing end of a FIFO (by path) or pipe (by descriptor, which it closes).
class FifoWriter {
public:
    // With a descriptor of 0 or more the thread writes to that and the path may be empty; with -1
    // it opens the path, which waits until a reader comes. The data is kept in the object, as the
    // thread may outlast the caller's string.
    FifoWriter(std::string path, int fd, std::string data)
        : path_(std::move(path)), data_(std::move(data)), thread_([this, fd] {
              // The signal mask belongs to the thread, so the blocking of SIGPIPE does not spread
              // to the test itself.
              sigset_t pipe;
              sigemptyset(&pipe);
              sigaddset(&pipe, SIGPIPE);
              pthread_sigmask(SIG_BLOCK, &pipe, nullptr);   // a reader that went away: EPIPE, no signal
              CFd out(fd >= 0 ? fd : ::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
              WriteAll(out.Get(), data_.data(), data_.size());
              // Closed before done_ is set, so the reader gets its end of file no later than
              // Finish takes the thread for done.
              out.Close();
              done_ = true;
          }) {}
    ~FifoWriter() { Finish(); }
    void Finish() {
        // Mirrors FifoReader: a short open for reading frees a writer that waits in its open. A
        // pipe has no path and its writer has no open to wait in, so there the loop is skipped and
        // the join alone waits.
        while (!done_ && !path_.empty()) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::yield();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string path_;
    std::string data_;
    std::atomic<bool> done_{false};
    // Last for the same reason as in FifoReader: the thread reads the members above as soon as it
    // starts.
    std::thread thread_;
};

// A finished run's file in a folder of its own, as the temporary folder is.
class Replace : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(dir.file("tmp")); }
    // These settings outlive the test that makes them. They are reset here and not at the end of a
    // test because a failed fatal assertion skips the rest of its body.
    void TearDown() override {
        ForceCrossDeviceRenameForTesting(false);
        SetNoReplaceRoadForTesting(0);
        FailWritesAfterForTesting(-1);
    }
    // Writes the finished file under the same name each time. A successful replacement uses it up,
    // so the loops below call this anew for each attempt.
    std::string RunFile(const std::string& bytes) {
        const std::string path = dir.file("tmp/ZEB1.TMP");
        WriteFile(path, bytes);
        return path;
    }
    // False shows that the replacement consumed the finished file; true, after a refusal, that the
    // caller still has its result.
    bool RunFileLeft() const { return std::filesystem::exists(dir.file("tmp/ZEB1.TMP")); }
    TempDir dir;
};

TEST_F(Replace, ResolvesWhatEveryKindOfPathNames) {
    std::filesystem::create_directory(dir.file("real"));
    WriteFile(dir.file("out.iif"), "old");
    WriteFile(dir.file("real/out.iif"), "old");
    std::filesystem::create_symlink("real/out.iif", dir.file("relative"));
    std::filesystem::create_symlink(dir.file("real/out.iif"), dir.file("absolute"));
    // Two links in a row: chain leads to relative, and relative to real/out.iif.
    std::filesystem::create_symlink("relative", dir.file("chain"));
    std::filesystem::create_symlink("real/new.iif", dir.file("dangling"));
    // A link to itself, which can never be followed to an end.
    std::filesystem::create_symlink("loop", dir.file("loop"));
    std::filesystem::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    MakeSocket(dir.file("socket"));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    CFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    // The entry in /proc looks like a link, but its text is not a path to a file. The pipe can be
    // reached only through the name given, so that name has to stay the target path.
    const std::string procPipe = "/proc/self/fd/" + std::to_string(pipeFds[1]);

    struct Case {
        std::string given;
        Kind kind;
        std::string path;
        int error;
    };
    // A link that can be followed yields the path of its final file, even when that file is
    // missing, as for dangling. Where the path cannot be followed, the given one is kept with the
    // error: ELOOP for the loop, ENOTDIR for a file used as a folder.
    const Case cases[] = {
        {dir.file("out.iif"), Kind::Regular, dir.file("out.iif"), 0},
        {dir.file("missing.iif"), Kind::Missing, dir.file("missing.iif"), 0},
        {dir.file("relative"), Kind::Regular, dir.file("real/out.iif"), 0},
        {dir.file("absolute"), Kind::Regular, dir.file("real/out.iif"), 0},
        {dir.file("chain"), Kind::Regular, dir.file("real/out.iif"), 0},
        {dir.file("dangling"), Kind::Missing, dir.file("real/new.iif"), 0},
        {dir.file("folder"), Kind::Directory, dir.file("folder"), 0},
        {dir.file("fifo"), Kind::Stream, dir.file("fifo"), 0},
        {"/dev/null", Kind::Stream, "/dev/null", 0},
        {procPipe, Kind::Stream, procPipe, 0},
        {dir.file("socket"), Kind::Other, dir.file("socket"), 0},
        {dir.file("loop"), Kind::Other, dir.file("loop"), ELOOP},
        {dir.file("out.iif/x"), Kind::Other, dir.file("out.iif/x"), ENOTDIR},
    };
    for (const Case& c : cases) {
        const OutputTarget target = ResolveOutputTarget(c.given);
        EXPECT_EQ(target.kind, c.kind) << c.given;
        EXPECT_EQ(target.path, c.path) << c.given;
        // Messages show what the user typed, while the work is done on the resolved path, so the
        // two are kept apart.
        EXPECT_EQ(target.shownPath, c.given);
        EXPECT_EQ(target.fd, -1) << c.given;
        EXPECT_EQ(target.error, c.error) << c.given;
    }
    const OutputTarget out = ResolveOutputTarget("-");
    EXPECT_EQ(out.kind, Kind::Stream);
    // The dash alone gives an open descriptor, 1, which is standard output; the paths above give
    // -1.
    EXPECT_EQ(out.fd, 1);
    EXPECT_EQ(out.shownPath, "standard output");
}

TEST_F(Replace, RegularFileKeepsItsModeAndTakesTheContent) {
    const std::string payload = Payload();
    WriteFile(dir.file("out.iif"), "old output");
    ::chmod(dir.file("out.iif").c_str(), 0640);
    ReplaceWithFile(RunFile(payload), ResolveOutputTarget(dir.file("out.iif")));
    // Compared inside EXPECT_TRUE so that a failure does not print 200000 bytes of binary data.
    EXPECT_TRUE(ReadFile(dir.file("out.iif")) == payload);
    // The finished file is a different file with its own mode, so 0640 is here only if the mode
    // was carried over from the old output.
    EXPECT_EQ(ModeOf(dir.file("out.iif")), 0640u);
    EXPECT_EQ(FileNamesIn(dir.path()), (Names{"out.iif", "tmp"}));
    EXPECT_FALSE(RunFileLeft());
}

TEST_F(Replace, NewFileTakesItsModeFromTheUmask) {
    // The mode is 0666 without the bits of the mask: 022 leaves 0644, 027 leaves 0640, and 0
    // leaves 0666.
    for (const auto& [mask, mode] : {std::pair{022u, 0644u}, std::pair{027u, 0640u}, std::pair{0u, 0666u}}) {
        const mode_t old = ::umask(mask);
        ReplaceWithFile(RunFile("new"), ResolveOutputTarget(dir.file("out.iif")), {true});
        ::umask(old);
        EXPECT_EQ(ReadFile(dir.file("out.iif")), "new");
        EXPECT_EQ(ModeOf(dir.file("out.iif")), mode) << "umask " << mask;
        // The next round needs the output missing again, or it would test how an old mode is kept.
        std::filesystem::remove(dir.file("out.iif"));
    }
}

// The link stays a link; the file it leads to is replaced in its own folder.
TEST_F(Replace, LinkedOutputReplacesTheTargetAndKeepsTheLink) {
    std::filesystem::create_directory(dir.file("real"));
    struct Case {
        std::vector<std::pair<std::string, std::string>> links;   // name, what it points at
        std::string finalFile;
        bool exists;
    };
    // A relative link, an absolute one, a chain of two, and a link whose target does not exist
    // yet. The last has no old mode to keep, so it takes 0666 without the umask.
    const Case cases[] = {
        {{{"out", "real/out.iif"}}, "real/out.iif", true},
        {{{"out", dir.file("real/out.iif")}}, "real/out.iif", true},
        {{{"out", "second"}, {"second", "real/out.iif"}}, "real/out.iif", true},
        {{{"out", "real/out.iif"}}, "real/out.iif", false},
    };
    for (const Case& c : cases) {
        const std::string finalFile = dir.file(c.finalFile);
        if (c.exists) {
            WriteFile(finalFile, "old");
            ::chmod(finalFile.c_str(), 0604);
        }
        // The links may be made in this order although out points at second before second exists:
        // a link does not need its target.
        for (const auto& [name, to] : c.links) std::filesystem::create_symlink(to, dir.file(name));
        const OutputTarget target = ResolveOutputTarget(dir.file("out"));
        EXPECT_EQ(target.path, finalFile);
        // The option is set just for the case where the target was missing when it was resolved.
        ReplaceWithFile(RunFile("new"), target, {!c.exists});
        EXPECT_EQ(ReadFile(finalFile), "new");
        EXPECT_EQ(ModeOf(finalFile), c.exists ? 0604u : 0666u & ~CurrentUmask());
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(S_ISLNK(LStat(dir.file(name)).st_mode)) << name;
            // The text of the link must also be unchanged: a link rewritten to the absolute path
            // would still lead to the right file.
            EXPECT_EQ(std::filesystem::read_symlink(dir.file(name)).string(), to);
            std::filesystem::remove(dir.file(name));
        }
        EXPECT_EQ(FileNamesIn(dir.file("real")), Names{"out.iif"}) << "nothing beside the target";
        EXPECT_EQ(FileNamesIn(dir.path()), (Names{"real", "tmp"}));
        // Clears the final file so that the next case starts with an empty folder, which the case
        // without an old file depends on.
        std::filesystem::remove(finalFile);
    }
}

TEST_F(Replace, DevicesAndFifosAreWrittenIntoAndStayWhatTheyAre) {
    ReplaceWithFile(RunFile("into the void"), ResolveOutputTarget("/dev/null"));
    // Writing into the device leaves the node alone, whereas renaming over it would put a regular
    // file in its place.
    EXPECT_TRUE(S_ISCHR(LStat("/dev/null").st_mode));
    EXPECT_FALSE(RunFileLeft());

    const std::string payload = Payload();
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // Started first, as a FIFO needs a reader at the other end before it can be written. The
    // payload is larger than the FIFO holds, so the reader must also run at the same time as the
    // replacement.
    FifoReader reader(dir.file("fifo"));
    ReplaceWithFile(RunFile(payload), ResolveOutputTarget(dir.file("fifo")));
    EXPECT_TRUE(reader.Finish() == payload);
    EXPECT_TRUE(S_ISFIFO(LStat(dir.file("fifo")).st_mode));
    EXPECT_FALSE(RunFileLeft());
}

TEST_F(Replace, DeviceThatFailsNamesItselfAndTheReason) {
    // On Linux each write to /dev/full fails with ENOSPC, which gives a device error without
    // filling a disk.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    try {
        ReplaceWithFile(RunFile("x"), ResolveOutputTarget("/dev/full"));
        FAIL() << "a full device must fail";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.FileName(), "/dev/full");
        EXPECT_EQ(e.OsError(), ENOSPC);
        EXPECT_EQ(e.Cause(), std::strerror(ENOSPC));
    }
    EXPECT_TRUE(S_ISCHR(LStat("/dev/full").st_mode));
    EXPECT_TRUE(RunFileLeft()) << "left for the caller";
}

TEST_F(Replace, StandardOutputIsWrittenIntoNeverReplaced) {
    const std::string payload = Payload();
    const std::string from = RunFile(payload);
    // Made before the fork, so both processes hold both ends, and each has to close the ones it
    // does not use.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    const int code = InChild(
        [&] {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            // In the child, descriptor 1 is now the pipe. The exit code tells whether the finished
            // file was removed after it was written out.
            ReplaceWithFile(from, ResolveOutputTarget("-"));
            return std::filesystem::exists(from) ? 1 : 0;
        },
        [&] {
            ::close(fds[1]);
            // The parent closed its own writing end just before; without that, this read would
            // never see the end of the data.
            got = ReadAll(fds[0]);
            ::close(fds[0]);
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(got == payload) << got.size() << " bytes";
}

// A reader that went away is a file error like any other, not the end of the
// program by SIGPIPE.
TEST_F(Replace, StandardOutputWithoutReaderFailsWithBrokenPipe) {
    const std::string from = RunFile(Payload());
    const int code = InChild([&] {
        // Made in the child, so no other process holds the reading end, and closing it here leaves
        // the pipe without a reader.
        int fds[2];
        if (::pipe(fds) != 0) return 2;
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        try {
            ReplaceWithFile(from, ResolveOutputTarget("-"));
        } catch (const CFileException& e) {
            // The codes tell the failures apart: 2 for no pipe, 3 for a wrong error, 4 for no
            // error at all. A death by SIGPIPE would come back as -13.
            return e.OsError() == EPIPE && e.FileName() == "standard output" ? 0 : 3;
        }
        return 4;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(RunFileLeft());
}

// A file that appeared while the run worked is someone else's: kept, and the
// result goes beside it. Each road a file system may need.
TEST_F(Replace, FileThatAppearedIsNotOverwritten) {
    struct Road {
        const char* name;
        int noReplaceRoad;
        bool crossDevice;
    };
    // Three ways to take a name without overwriting on one file system, then the copy across file
    // systems. The outcome must be the same on each.
    for (const Road road : {Road{"renameat2", 0, false}, Road{"hard link", 1, false}, Road{"claimed name", 2, false},
                            Road{"across file systems", 0, true}}) {
        SCOPED_TRACE(road.name);
        SetNoReplaceRoadForTesting(road.noReplaceRoad);
        ForceCrossDeviceRenameForTesting(road.crossDevice);
        // Resolved once, while the name is free, and used for all the attempts of this round. It
        // goes on saying Missing after the other file has appeared.
        const OutputTarget target = ResolveOutputTarget(dir.file("out.iif"));
        ASSERT_EQ(target.kind, Kind::Missing);
        WriteFile(dir.file("out.iif"), "theirs");
        // Two attempts in a row: the first result lands in out.iif.new, the second finds that name
        // taken and lands in out.iif.new.1. The texts differ, so a result that overwrote the
        // earlier one would be noticed at the end of the second attempt.
        for (const char* aside : {"out.iif.new", "out.iif.new.1"}) {
            try {
                ReplaceWithFile(RunFile(std::string("ours in ") + aside), target, {true});
                FAIL() << "the file that appeared must not be overwritten";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.FileName(), dir.file("out.iif"));
                EXPECT_EQ(e.NewName(), dir.file(aside));
                EXPECT_EQ(e.Cause(), "the file appeared while converting; the result is in " + dir.file(aside));
            }
            EXPECT_EQ(ReadFile(dir.file("out.iif")), "theirs");
            EXPECT_EQ(ReadFile(dir.file(aside)), std::string("ours in ") + aside);
            // The finished file is gone even though the call threw, because it now lies under the
            // new name. This differs from the other failures, which leave it to the caller.
            EXPECT_FALSE(RunFileLeft());
        }
        EXPECT_EQ(FileNamesIn(dir.path()), (Names{"out.iif", "out.iif.new", "out.iif.new.1", "tmp"}));

        // Still missing at the end: the result takes the name.
        for (const char* name : {"out.iif", "out.iif.new", "out.iif.new.1"}) std::filesystem::remove(dir.file(name));
        // The same target as before, now true again: with the name free the call must succeed
        // without an exception.
        ReplaceWithFile(RunFile("ours"), target, {true});
        EXPECT_EQ(ReadFile(dir.file("out.iif")), "ours");
        EXPECT_EQ(FileNamesIn(dir.path()), (Names{"out.iif", "tmp"}));
        std::filesystem::remove(dir.file("out.iif"));
    }
}

TEST_F(Replace, ReadOnlyOutputIsRefusedAndKept) {
    WriteFile(dir.file("out.iif"), "old");
    ::chmod(dir.file("out.iif").c_str(), 0444);
    try {
        // A rename asks for write permission on the folder and not on the file, so it would go
        // through here. The refusal has to come from a check made beforehand.
        ReplaceWithFile(RunFile("new"), ResolveOutputTarget(dir.file("out.iif")));
        FAIL() << "a read-only output must be refused";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.Operation(), FileOperation::Write);
        EXPECT_EQ(e.FileName(), dir.file("out.iif"));
        EXPECT_EQ(e.Cause(), "the file is read-only");
        // The error number is that of a denied write, although the text is a sentence of its own
        // and not the system's.
        EXPECT_EQ(e.OsError(), EACCES);
    }
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "old");
    EXPECT_EQ(ModeOf(dir.file("out.iif")), 0444u);
    EXPECT_TRUE(RunFileLeft());
}

TEST_F(Replace, FoldersSocketsAndUnreachablePathsAreRefused) {
    std::filesystem::create_directory(dir.file("folder"));
    MakeSocket(dir.file("socket"));
    WriteFile(dir.file("file"), "a file");
    struct Case {
        std::string path;
        int error;
        std::string cause;
    };
    // The socket is the one case with its own sentence, since the system's text for ENXIO would
    // not tell the user what is wrong. The others give the system's text for their error.
    const Case cases[] = {
        {dir.file("folder"), EISDIR, std::strerror(EISDIR)},
        {dir.file("socket"), ENXIO, "it is neither a file nor a device"},
        {dir.file("file/out.iif"), ENOTDIR, std::strerror(ENOTDIR)},
        {dir.file("no-folder/out.iif"), ENOENT, std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        try {
            ReplaceWithFile(RunFile("new"), ResolveOutputTarget(c.path));
            ADD_FAILURE() << c.path << " must be refused";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.FileName(), c.path);
            EXPECT_EQ(e.OsError(), c.error) << c.path;
            EXPECT_EQ(e.Cause(), c.cause);
        }
        EXPECT_TRUE(RunFileLeft()) << c.path;
    }
    // A folder as output must not be taken as a place to put the file in.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
    EXPECT_TRUE(S_ISSOCK(LStat(dir.file("socket")).st_mode));
    EXPECT_EQ(ReadFile(dir.file("file")), "a file");
}

TEST_F(Replace, MissingRunFileLeavesTheOldOutput) {
    WriteFile(dir.file("out.iif"), "old");
    // The second round takes the copying road, where the missing source must not leave an empty or
    // partial copy beside the output.
    for (bool crossDevice : {false, true}) {
        ForceCrossDeviceRenameForTesting(crossDevice);
        EXPECT_THROW(ReplaceWithFile(dir.file("tmp/gone.TMP"), ResolveOutputTarget(dir.file("out.iif"))),
                     CFileException);
        EXPECT_EQ(ReadFile(dir.file("out.iif")), "old");
        EXPECT_EQ(FileNamesIn(dir.path()), (Names{"out.iif", "tmp"}));
    }
}

TEST_F(Replace, AcrossFileSystemsCopiesBesideTheTarget) {
    // Makes the rename behave as if the finished file lay on another file system, although the
    // folders of this test share one. The content then has to be copied.
    ForceCrossDeviceRenameForTesting(true);
    std::filesystem::create_directory(dir.file("real"));
    WriteFile(dir.file("real/out.iif"), "old");
    ::chmod(dir.file("real/out.iif").c_str(), 0640);
    std::filesystem::create_symlink("real/out.iif", dir.file("out"));
    const std::string payload = Payload();
    ReplaceWithFile(RunFile(payload), ResolveOutputTarget(dir.file("out")));
    EXPECT_TRUE(ReadFile(dir.file("real/out.iif")) == payload);
    EXPECT_EQ(ModeOf(dir.file("real/out.iif")), 0640u);
    EXPECT_TRUE(S_ISLNK(LStat(dir.file("out")).st_mode));
    // The copy is made in the folder of the final file, not in that of the link, and nothing of it
    // may remain there.
    EXPECT_EQ(FileNamesIn(dir.file("real")), Names{"out.iif"});
    EXPECT_FALSE(RunFileLeft());

    // A disk that fills up while copying: the old output is whole, no copy stays.
    FailWritesAfterForTesting(100000);
    // The finished file now has 200004 bytes, so a budget of 100000 stops the copy about halfway.
    EXPECT_THROW(ReplaceWithFile(RunFile("new " + payload), ResolveOutputTarget(dir.file("out"))), CFileException);
    FailWritesAfterForTesting(-1);
    // The old output is the payload without the prefix, so this check tells the old content from
    // the new.
    EXPECT_TRUE(ReadFile(dir.file("real/out.iif")) == payload);
    EXPECT_EQ(FileNamesIn(dir.file("real")), Names{"out.iif"});
    EXPECT_TRUE(RunFileLeft());
}

// The real thing, when this machine has a second file system at hand.
TEST_F(Replace, FromAnotherFileSystem) {
    if (!platformtest::OnAnotherWritableFileSystem("/dev/shm", dir.path()))
        GTEST_SKIP() << "no second writable file system";
    // The process id in the name keeps test runs that go on at the same time from using one file.
    const std::string from = "/dev/shm/veltrane-replace-" + std::to_string(::getpid());
    WriteFile(from, "moved");
    WriteFile(dir.file("out.iif"), "old");
    ::chmod(dir.file("out.iif").c_str(), 0604);
    ReplaceWithFile(from, ResolveOutputTarget(dir.file("out.iif")));
    EXPECT_EQ(ReadFile(dir.file("out.iif")), "moved");
    // Mode 0604 is not what a usual umask produces, so it must come from the old output.
    EXPECT_EQ(ModeOf(dir.file("out.iif")), 0604u);
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(FileNamesIn(dir.path()), (Names{"out.iif", "tmp"}));
}

TEST_F(Replace, OwnerAndGroupSurviveTheReplacement) {
    if (!RunningAsRoot()) GTEST_SKIP() << "only root may give a file to another user";
    // Either way the output becomes a new file that belongs to the user who runs the program, so
    // the owner and group have to be set from the old file on both roads.
    for (bool crossDevice : {false, true}) {
        SCOPED_TRACE(crossDevice ? "across file systems" : "one file system");
        ForceCrossDeviceRenameForTesting(crossDevice);
        WriteFile(dir.file("out.iif"), "old");
        // Numeric ids need no matching accounts, and two different numbers would reveal an owner
        // and group that were swapped.
        ASSERT_EQ(::chown(dir.file("out.iif").c_str(), 12345, 23456), 0);
        ::chmod(dir.file("out.iif").c_str(), 0640);
        ReplaceWithFile(RunFile("new"), ResolveOutputTarget(dir.file("out.iif")));
        const struct stat st = LStat(dir.file("out.iif"));
        EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(st.st_gid, 23456u);
        // st_mode also holds the file type; the mask 07777 leaves the permission bits and the
        // three special ones.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(ReadFile(dir.file("out.iif")), "new");
    }
}

TEST_F(Replace, ContentInMemoryTakesThePlaceOfTheFile) {
    // A new file gets the given mode whatever the umask says.
    const mode_t old = ::umask(077);
    // Without a mode the new file gets 0600. The mask 077 would cut the 0640 of the next call down
    // to 0600 as well, so finding 0640 proves that the mask was not applied.
    ReplaceWithContent(dir.file("new.INI"), "[Pelorin]\r\n");
    ReplaceWithContent(dir.file("shared.INI"), "x", 0640);
    ::umask(old);
    EXPECT_EQ(ReadFile(dir.file("new.INI")), "[Pelorin]\r\n");
    EXPECT_EQ(ModeOf(dir.file("new.INI")), 0600u);
    EXPECT_EQ(ModeOf(dir.file("shared.INI")), 0640u);

    // An old file keeps its mode; a linked one stays linked.
    std::filesystem::create_directory(dir.file("dotfiles"));
    WriteFile(dir.file("dotfiles/veltrane.INI"), "old");
    ::chmod(dir.file("dotfiles/veltrane.INI").c_str(), 0604);
    std::filesystem::create_symlink("dotfiles/veltrane.INI", dir.file("veltrane.INI"));
    // The replacement goes through the link: the content, the mode and the listing are checked in
    // dotfiles, where the final file lies.
    ReplaceWithContent(dir.file("veltrane.INI"), "new");
    EXPECT_EQ(ReadFile(dir.file("dotfiles/veltrane.INI")), "new");
    EXPECT_EQ(ModeOf(dir.file("dotfiles/veltrane.INI")), 0604u);
    EXPECT_TRUE(S_ISLNK(LStat(dir.file("veltrane.INI")).st_mode));
    EXPECT_EQ(FileNamesIn(dir.file("dotfiles")), Names{"veltrane.INI"});

    // A device is written into here too, as with a finished file, and not replaced.
    ReplaceWithContent("/dev/null", "into the void");
    EXPECT_TRUE(S_ISCHR(LStat("/dev/null").st_mode));
}

// No failure leaves the temporary file or touches the old one.
TEST_F(Replace, ContentThatCannotBePutInPlaceLeavesNoTemporaryFile) {
    WriteFile(dir.file("full.INI"), "old");
    WriteFile(dir.file("locked.INI"), "old");
    ::chmod(dir.file("locked.INI").c_str(), 0444);
    std::filesystem::create_directory(dir.file("folder.INI"));
    struct Case {
        std::string path;
        long long writeBudget;
        int error;
    };
    // A budget of 2 lets 2 of the 11 bytes through, so the temporary file exists when the disk
    // fills. The other cases have no budget and fail because of what the path names.
    const Case cases[] = {
        {dir.file("full.INI"), 2, ENOSPC},
        {dir.file("locked.INI"), -1, EACCES},
        {dir.file("folder.INI"), -1, EISDIR},
        {dir.file("no-folder/veltrane.INI"), -1, ENOENT},
    };
    for (const Case& c : cases) {
        FailWritesAfterForTesting(c.writeBudget);
        try {
            ReplaceWithContent(c.path, "new content");
            // Goes on to the next case after lifting the budget, where a fatal failure would leave
            // the test.
            ADD_FAILURE() << c.path << " must fail";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.FileName(), c.path);
            EXPECT_EQ(e.OsError(), c.error) << c.path;
        }
        FailWritesAfterForTesting(-1);
    }
    EXPECT_EQ(ReadFile(dir.file("full.INI")), "old");
    EXPECT_EQ(ReadFile(dir.file("locked.INI")), "old");
    // The listing covers the leftovers of all four cases at once, including the name no-folder,
    // which must not have been created.
    EXPECT_EQ(FileNamesIn(dir.path()), (Names{"folder.INI", "full.INI", "locked.INI", "tmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder.INI")));
}

// ---- input --------------------------------------------------------------

// The copies go to a temporary folder that the test watches.
class Staging : public ::testing::Test {
protected:
    // TMPDIR already names this folder when it is made: the variable needs just the path, and the
    // folder has to exist before an input is opened.
    void SetUp() override { std::filesystem::create_directory(dir.file("tmp")); }
    // The names of the copies there now; an empty list means that none was made or that each was
    // removed.
    Names Copies() const { return FileNamesIn(dir.file("tmp")); }
    TempDir dir;
    // Declared after dir, whose path it needs.
    ScopedEnv tmpdir{"TMPDIR", dir.file("tmp")};
};

TEST_F(Staging, RegularAndMissingFilesAreUsedAsTheyAre) {
    WriteFile(dir.file("card.qif"), "!Type:CCard\n");
    std::filesystem::create_symlink("card.qif", dir.file("link.qif"));
    // A missing file is accepted as well: Open does not report it, so the error is left to whoever
    // reads the path.
    for (const std::string& path : {dir.file("card.qif"), dir.file("link.qif"), dir.file("missing.qif")}) {
        CStagedInput input;
        // Filled beforehand to prove that a successful Open clears the text and does not just
        // leave it alone.
        CString problem = "stale";
        EXPECT_TRUE(input.Open(path, problem)) << path;
        EXPECT_EQ(problem, "");
        // A link is not resolved here, so the rest of the program goes on with the path as given.
        EXPECT_EQ(input.Path(), path);
        EXPECT_FALSE(input.IsCopy());
    }
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(ReadFile(dir.file("card.qif")), "!Type:CCard\n");
}

TEST_F(Staging, FifosAndPipesAreCopiedOnce) {
    const std::string payload = Payload();
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "FIFO");
        // For the FIFO both stay at -1, which tells FifoWriter to open the path and gives CFd
        // nothing to hold.
        int fds[2] = {-1, -1};
        if (pipe) {
            ASSERT_EQ(::pipe(fds), 0);
        }
        const std::string path = pipe ? "/proc/self/fd/" + std::to_string(fds[0]) : dir.file("fifo");
        FifoWriter writer(pipe ? "" : path, fds[1], payload);
        CFd readEnd(fds[0]);   // goes first: a writer still waiting then gets EPIPE rather than hanging
        // Lives outside the inner block so that the path can still be checked after the input
        // object is gone.
        std::string copy;
        {
            CStagedInput input;
            CString problem;
            // The writer runs on its own thread because the payload is larger than a pipe holds:
            // Open has to drain it while it is being written.
            ASSERT_TRUE(input.Open(path, problem)) << problem;
            // Closed before the wait, so that no reading end is left if the copy stopped early;
            // the writer then gets an error and Finish can return.
            readEnd.Close();
            writer.Finish();
            EXPECT_TRUE(input.IsCopy());
            copy = input.Path();
            EXPECT_EQ(std::filesystem::path(std::string(copy)).parent_path(), dir.file("tmp"));
            EXPECT_TRUE(ReadFile(copy) == payload);
            // The copy may hold private data, so no one but its owner gets access to it, whatever
            // the umask.
            EXPECT_EQ(ModeOf(copy), 0600u);
        }
        EXPECT_FALSE(std::filesystem::exists(std::string(copy))) << "the copy goes with the object";
        EXPECT_TRUE(Copies().empty());
    }
    // The FIFO itself stays in place; what is removed is the copy.
    EXPECT_TRUE(S_ISFIFO(LStat(dir.file("fifo")).st_mode));
}

TEST_F(Staging, StandardInputIsCopied) {
    const std::string payload = Payload();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int code = InChild(
        [&] {
            ::dup2(fds[0], STDIN_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            // Declared outside the block, so that code 3 can report a copy that outlived its
            // CStagedInput. Code 1 means that the input was refused or not copied, and 2 that the
            // content differs.
            CString copy;
            {
                CStagedInput input;
                CString problem;
                if (!input.Open("-", problem) || !input.IsCopy()) return 1;
                copy = input.Path();
                if (ReadFile(copy) != payload) return 2;
            }
            return std::filesystem::exists(std::string(copy)) ? 3 : 0;
        },
        [&] {
            ::close(fds[0]);
            // Written while the child reads, as the pipe cannot hold it all. The close that
            // follows gives the child its end of file; without it Open would go on waiting.
            WriteAll(fds[1], payload.data(), payload.size());
            ::close(fds[1]);
        });
    EXPECT_EQ(code, 0);
    // The child inherited TMPDIR, so its copies would show up in the folder that the parent looks
    // at.
    EXPECT_TRUE(Copies().empty());
}

TEST_F(Staging, DevicesFoldersAndSocketsAreRefused) {
    std::filesystem::create_directory(dir.file("folder"));
    MakeSocket(dir.file("socket"));
    // /dev/zero has no end, so an attempt to copy it would never finish. It must be refused by its
    // type, also behind a link.
    std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "the input file /dev/zero is a device, not a file."},
        {dir.file("zero"), "the input file " + dir.file("zero") + " is a device, not a file."},
        {dir.file("folder"), "the input file " + dir.file("folder") + " is a folder, not a file."},
        {dir.file("socket"), "the input file " + dir.file("socket") + " is a socket, not a file."},
    };
    // The message names the path as given: the link is reported as zero and not as the device it
    // leads to.
    for (const auto& [path, sentence] : cases) {
        CStagedInput input;
        CString problem;
        EXPECT_FALSE(input.Open(path, problem)) << path;
        EXPECT_EQ(problem, sentence);
        EXPECT_FALSE(input.IsCopy());
    }
    // Standard input that is a device is refused the same way.
    const int code = InChild([&] {
        // The device takes the place of standard input in the child, so the test program keeps its
        // own.
        CFd null(::open("/dev/null", O_RDONLY));
        ::dup2(null.Get(), STDIN_FILENO);
        CStagedInput input;
        CString problem;
        // The sentence speaks of standard input and not of the dash that was passed in.
        return !input.Open("-", problem) && problem == "standard input is a device, not a file." ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Copies().empty());
}

TEST_F(Staging, ReadErrorThrowsAndLeavesNoCopy) {
    const int code = InChild([&] {
        // Unlike the devices and folders above, a pipe is accepted by its type, so the failure
        // comes later, from the read itself.
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        ::dup2(fds[1], STDIN_FILENO);   // a pipe's writing end cannot be read
        CStagedInput input;
        CString problem;
        try {
            input.Open("-", problem);
        } catch (const CFileException& e) {
            // Reading from a descriptor open for writing alone gives EBADF. The error must name
            // the operation and the input, and the half-made copy must be given up, so IsCopy is
            // false even though the object still exists.
            const bool named = e.Operation() == FileOperation::Read && e.FileName() == "standard input";
            return named && e.OsError() == EBADF && !input.IsCopy() ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Copies().empty());
}

}  // namespace
