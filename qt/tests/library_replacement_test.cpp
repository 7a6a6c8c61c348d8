// The running program and its interface-table library changing on disk: every cycle uses the
// file as it is then, whether it was copied over in place, replaced by a rename or removed.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/fake_table.h"
#include "tests/support/file_content.h"
#include "tests/support/program.h"

using namespace std::chrono_literals;
using vesparo::testing::FileContent;
using vesparo::testing::FixtureLibrary;
using vesparo::testing::Program;
namespace fs = std::filesystem;

namespace {

// The fixture libraries yield different In lines, so the status text tells which file a cycle
// read. The CR LF is part of the match.
constexpr const char* kSmallReads = "In (Byte): 1.50 KB\r\n";   // fixtures/fixed-small
constexpr const char* kLargeReads = "In (Byte): 2.50 KB\r\n";   // fixtures/fixed-large

// As `cp` does it: the same file, truncated and written again.
void CopyInPlace(const fs::path& from, const fs::path& to, std::size_t bytes = SIZE_MAX)
{
    std::string content = FileContent(from).value_or("");
    // The limit can only shorten the content: SIZE_MAX keeps the whole file, 4096 keeps at most
    // its first 4096 bytes.
    content.resize(std::min(bytes, content.size()));
    // Without O_CREAT the target must already exist, and its inode stays the same. That is what
    // sets this apart from a replacement by rename.
    const int fd = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << to;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// As `dd conv=notrunc bs=8k` does it, slowed down: the file is never truncated, and each chunk
// lands a while after the last, so that cycles find it part written over, then still again.
void WriteOverInChunks(const fs::path& from, const fs::path& to)
{
    const std::string content = FileContent(from).value_or("");
    const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << to;
    constexpr std::size_t kChunk = 8192;
    for (std::size_t at = 0; at < content.size(); at += kChunk) {
        const std::size_t bytes = std::min(kChunk, content.size() - at);
        ASSERT_EQ(::pwrite(fd, content.data() + at, bytes, static_cast<off_t>(at)), static_cast<ssize_t>(bytes));
        std::this_thread::sleep_for(30ms);
    }
    ::close(fd);
}

// Each time the program replaces its status file, which it does at the end of a cycle.
class StatusWrites {
public:
    // Non-blocking, so that Drain can read until the queue is empty and then return instead of
    // waiting for the next event.
    explicit StatusWrites(const fs::path& directory) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        // IN_MOVED_TO reports a file renamed into the directory, so a temporary file still being
        // filled under another name is not counted.
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, directory.c_str(), IN_MOVED_TO);
    }
    ~StatusWrites() { ::close(fd_); }

    // Status files written since the last call (events already queued).
    int Drain()
    {
        int writes = 0;
        alignas(inotify_event) char buffer[4096];
        // A read from the empty queue returns -1, which ends the loop. One read may deliver
        // several events, which the inner loop walks through.
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof(buffer))) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The name is padded with zero bytes, so it is compared as a C string and not by
                // its length field.
                if (event->len != 0 && std::string(event->name) == "Status.lx")
                    ++writes;
                // Events vary in size. "Status.lx" with its terminator takes 10 bytes, padded to
                // 16, so the next event begins 16 + 16 = 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return writes;
    }

    // Returns as soon as a new status file is in place: the program is between two cycles.
    bool WaitForNext(std::chrono::milliseconds timeout)
    {
        // Events already queued belong to earlier cycles and would end the wait at once.
        Drain();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            // Another file renamed into the directory also wakes poll, so only a positive count
            // from Drain ends the wait. The 50 ms slices let the deadline be checked when nothing
            // happens.
            if (::poll(&ready, 1, 50) > 0 && Drain() > 0)
                return true;
        }
        return false;
    }

private:
    int fd_;
};

bool Contains(const std::optional<std::string>& status, const char* line)
{
    return status && status->find(line) != std::string::npos;
}

fs::path LibraryOf(const Program& program) { return program.folder() / "libvesparo-iftable.so"; }

// Polls for up to 250 * 20 ms = 5 s, then looks once more, so that output arriving during the last
// sleep still counts.
bool WaitForStderr(const Program& program)
{
    for (int i = 0; i < 250 && program.OwnStderr().empty(); ++i)
        std::this_thread::sleep_for(20ms);
    return !program.OwnStderr().empty();
}

}  // namespace

TEST(LibraryReplacement, CopiedOverInPlaceFiveTimesTheNextCyclesUseTheNewFile)
{
    Program program("fixed-small");
    StatusWrites writes(program.workingDirectory());
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Contains(s, kSmallReads); }));
    // The inode number is kept for the comparison after the last copy.
    const struct stat before = [&] { struct stat info{}; ::stat(LibraryOf(program).c_str(), &info); return info; }();

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("copy " + std::to_string(round + 1));
        // Rounds 0, 2 and 4 copy the large fixture, 1 and 3 the small one. Each copy therefore
        // changes the expected line, and a stale library cannot pass.
        const bool large = round % 2 == 0;
        // Truncating a file that a process has mapped can kill that process with SIGBUS, so the
        // copy starts just after a cycle has ended.
        ASSERT_TRUE(writes.WaitForNext(5s));
        CopyInPlace(FixtureLibrary(large ? "fixed-large" : "fixed-small"), LibraryOf(program));
        ASSERT_TRUE(program.WaitForStatus([&](auto& s) { return Contains(s, large ? kLargeReads : kSmallReads); }))
            << program.ReadStatus().value_or("(none)") << program.Stderr();
        ASSERT_TRUE(program.Running());
    }
    struct stat after{};
    ASSERT_EQ(::stat(LibraryOf(program).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the copies were not made in place";
    EXPECT_TRUE(writes.WaitForNext(5s)) << "refreshing stopped";
    EXPECT_EQ(program.OwnStderr(), "");
}

TEST(LibraryReplacement, WrittenOverInPlaceInChunksRefreshingGoesOnAndTheNewFileIsTakenWhole)
{
    Program program("fixed-small");
    StatusWrites writes(program.workingDirectory());
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Contains(s, kSmallReads); }));
    // Larger over smaller, then smaller over larger, which leaves the larger one's tail.
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "fixed-large over fixed-small" : "fixed-small over fixed-large");
        WriteOverInChunks(FixtureLibrary(large ? "fixed-large" : "fixed-small"), LibraryOf(program));
        ASSERT_TRUE(program.Running()) << program.Stderr();
        EXPECT_TRUE(writes.WaitForNext(5s)) << "refreshing stopped";
        ASSERT_TRUE(program.WaitForStatus([&](auto& s) { return Contains(s, large ? kLargeReads : kSmallReads); }))
            << program.ReadStatus().value_or("(none)") << program.Stderr();
    }
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
}

TEST(LibraryReplacement, RenamedOverTheNextCyclesUseTheNewFile)
{
    Program program("fixed-small");
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Contains(s, kSmallReads); }));
    // The new file lies in the same folder, hence on the same file system, where rename swaps the
    // name in one step: no cycle can find half a library.
    const fs::path fresh = program.folder() / ".libvesparo-iftable.so.new";
    fs::copy_file(FixtureLibrary("fixed-large"), fresh);
    fs::rename(fresh, LibraryOf(program));
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Contains(s, kLargeReads); }))
        << program.ReadStatus().value_or("(none)") << program.Stderr();
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
}

TEST(LibraryReplacement, RemovedRefreshingStopsAtTheNextCycleWithOneLine)
{
    Program program("fixed-small");
    StatusWrites writes(program.workingDirectory());
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Contains(s, kSmallReads); }));
    // Starting just after a cycle leaves nearly a whole interval for the removal.
    ASSERT_TRUE(writes.WaitForNext(5s));
    fs::remove(LibraryOf(program));
    ASSERT_TRUE(WaitForStderr(program)) << "refreshing goes on without its library";
    // The cycle under way when the file went may still finish; none after it.
    EXPECT_LE(writes.Drain(), 1);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(writes.Drain(), 0) << "refreshing goes on";

    const std::string said = program.OwnStderr();
    // The path appears twice: once in the program's own words and once at the head of the dynamic
    // loader's message.
    EXPECT_EQ(said, "vesparo: refreshing stopped: cannot load the interface table library " +
                        LibraryOf(program).string() + ": " + LibraryOf(program).string() +
                        ": cannot open shared object file: No such file or directory\n");
    EXPECT_TRUE(program.Running()) << "the window stays open";
    EXPECT_TRUE(Contains(program.ReadStatus(), kSmallReads)) << "the last status file stays whole";
}

TEST(LibraryReplacement, ALibraryCutShortIsReportedNotLoaded)
{
    // What a cycle finds when it comes while the library is being copied over.
    Program program("none");
    // CopyInPlace does not create its target, so an empty file has to be there first.
    std::ofstream(LibraryOf(program)).close();
    CopyInPlace(vesparo::testing::BinDirectory() + "/libvesparo-iftable.so", LibraryOf(program), 4096);
    program.Start();
    ASSERT_TRUE(WaitForStderr(program));
    // Time for further cycles, which would add a second line if refreshing had not stopped.
    std::this_thread::sleep_for(300ms);
    const std::string said = program.OwnStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Only the beginning is compared; the loader's reason after it is left open.
    EXPECT_EQ(said.rfind("vesparo: refreshing stopped: cannot load the interface table library ", 0), 0u) << said;
    EXPECT_TRUE(program.Running()) << program.Stderr();
    EXPECT_FALSE(fs::exists(program.statusFile()));
}
