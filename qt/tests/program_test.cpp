// The real program as a process, in a network namespace of the test's own, seen where a user or
// another program sees it: its status file, its standard error, its exit.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/fake_table.h"
#include "tests/support/file_content.h"
#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_dir.h"
#include "tests/support/veth_pair.h"
#include "tests/support/xvfb.h"

using namespace std::chrono_literals;
using vesparo::testing::FileContent;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::PairStatus;
using vesparo::testing::Program;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

std::vector<std::string> Entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The folder `at` seen through an overlay with xino=on: what it holds now on the lower layer, a
// tmpfs, and what is written after on an upper one. With layers on two file systems, overlay
// puts the layer's number in the top bits of the lower layer's inode numbers, beyond 2^32, as
// container roots do. Unmounted when it goes.
class XinoOverlay {
public:
    // `whyNot` says why not, where it cannot be mounted here.
    XinoOverlay(const fs::path& at, std::string& whyNot)
    {
        const fs::path lower = layers_.path() / "lower";
        const fs::path upper = layers_.path() / "upper";
        fs::create_directory(lower);
        fs::create_directory(upper);
        if (!Mount("tmpfs", lower, "tmpfs", "", whyNot))
            return;
        fs::copy(at, lower, fs::copy_options::recursive);
        if (!Mount("tmpfs", upper, "tmpfs", "", whyNot))
            return;
        fs::create_directory(upper / "data");
        fs::create_directory(upper / "work");
        Mount("overlay", at, "overlay",
              "lowerdir=" + lower.string() + ",upperdir=" + (upper / "data").string() +
                  ",workdir=" + (upper / "work").string() + ",xino=on",
              whyNot);
    }
    ~XinoOverlay()
    {
        for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
    }
    XinoOverlay(const XinoOverlay&) = delete;
    XinoOverlay& operator=(const XinoOverlay&) = delete;

private:
    bool Mount(const char* source, const fs::path& at, const char* type, const std::string& options,
               std::string& whyNot)
    {
        if (::mount(source, at.c_str(), type, 0, options.c_str()) != 0) {
            whyNot = std::string("cannot mount ") + type + " (" + options + "): " + std::strerror(errno);
            return false;
        }
        mounted_.push_back(at);
        return true;
    }

    vesparo::testing::TempDir layers_;
    std::vector<fs::path> mounted_;
};

}  // namespace

TEST(Program, StatusFileFollowsTheCounters)
{
    VESPARO_ENTER_NAMESPACE(ns);
    vesparo::testing::MakeVethPair(*ns);
    Program program;
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "0.00 B", "0.00 B", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)") << program.Stderr();

    NetworkNamespace::SendBytes("va", 1536);
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)");

    // Past 4 GiB while it runs: the 64-bit counters never wrap.
    NetworkNamespace::SendBytes("va", 5 * GiB - 1536);
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "5.00 GB", "5.00 GB", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)");
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
    program.Stop();
    // Closing writes nothing on the way out.
    EXPECT_EQ(Entries(program.workingDirectory()), std::vector<std::string>{"Status.lx"});
}

TEST(Program, LibraryFaults)
{
    VESPARO_ENTER_NAMESPACE(ns);
    {
        SCOPED_TRACE("no library beside the program, one of the same name in the working directory");
        Program program("none");
        fs::copy_file(vesparo::testing::FixtureLibrary("fake"), program.workingDirectory() / "libvesparo-iftable.so");
        program.Start({{"LD_LIBRARY_PATH", program.workingDirectory().string()}});
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(program.Running());            // the window stays open
        EXPECT_FALSE(fs::exists(program.statusFile()));
        const std::string said = program.OwnStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("refreshing stopped: cannot load the interface table library " +
                            (program.folder() / "libvesparo-iftable.so").string() + ": "),
                  std::string::npos)
            << said;
    }
    {
        SCOPED_TRACE("a library without GetIfTable");
        Program program("no-function");
        program.Start();
        const auto status = program.WaitForExit(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        EXPECT_NE(program.OwnStderr().find("closing: the interface table library has no GetIfTable: "), std::string::npos)
            << program.Stderr();
        EXPECT_FALSE(fs::exists(program.statusFile()));
    }
    {
        SCOPED_TRACE("GetIfTable fails");
        Program program("failing");
        program.Start();
        EXPECT_TRUE(program.WaitForStatus([](auto& s) { return s == ""; }));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(program.Running());
        EXPECT_EQ(program.OwnStderr(), "");
    }
    {
        SCOPED_TRACE("a library planted in the working directory is never loaded");
        Program program;
        fs::copy_file(vesparo::testing::FixtureLibrary("no-function"), program.workingDirectory() / "libvesparo-iftable.so");
        program.Start({{"LD_LIBRARY_PATH", "."}});
        EXPECT_TRUE(program.WaitForStatus([](auto& s) { return s == "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\n"; }));
        EXPECT_TRUE(program.Running());
    }
}

TEST(Program, StatusFileFaultsShowOneErrorAndKeepThePreviousFile)
{
    VESPARO_ENTER_NAMESPACE(ns);
    struct Case {
        const char* what;
        std::function<void(const fs::path& work)> prepare;
        const char* reason;
        std::function<void(const fs::path& work)> check;
        bool asUser;   // as an ordinary user, whom file modes stop as they do not stop root
    };
    const Case cases[] = {
        {"a directory named Status.lx",
         [](const fs::path& work) { fs::create_directory(work / "Status.lx"); },
         "replace: Is a directory",
         [](const fs::path& work) { EXPECT_TRUE(fs::is_directory(work / "Status.lx")); },
         false},
        {"a Status.lx made read-only in a writable working directory",
         [](const fs::path& work) {
             std::ofstream(work / "Status.lx") << "previous";
             fs::permissions(work / "Status.lx", fs::perms(0444));
         },
         "open: Permission denied",
         [](const fs::path& work) {
             EXPECT_EQ(FileContent(work / "Status.lx"), "previous");
             EXPECT_EQ(fs::status(work / "Status.lx").permissions(), fs::perms(0444));
         },
         true},
        {"a read-only working directory",
         [](const fs::path& work) {
             std::ofstream(work / "Status.lx") << "previous";
             ASSERT_EQ(::mount(work.c_str(), work.c_str(), nullptr, MS_BIND, nullptr), 0);
             ASSERT_EQ(::mount(nullptr, work.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
         },
         "create: Read-only file system",
         [](const fs::path& work) {
             EXPECT_EQ(FileContent(work / "Status.lx"), "previous");
             ::umount2(work.c_str(), MNT_DETACH);
         },
         false},
        {"a full file system",
         [](const fs::path& work) {
             ASSERT_EQ(::mount("tmpfs", work.c_str(), "tmpfs", 0, "size=4k"), 0);
             std::ofstream(work / "Status.lx") << "previous";
             std::ofstream filler(work / "filler");
             filler << std::string(64 * 1024, 'x');
         },
         "No space left on device",
         [](const fs::path& work) {
             EXPECT_EQ(FileContent(work / "Status.lx"), "previous");
             fs::remove(work / "filler");
             EXPECT_EQ(Entries(work), std::vector<std::string>{"Status.lx"});
             ::umount2(work.c_str(), MNT_DETACH);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        if (c.asUser && ::geteuid() == 0) {
            const auto [uid, gid] = vesparo::testing::NobodyUser();
            ASSERT_TRUE(program.RunAs(uid, gid));
        }
        c.prepare(program.workingDirectory());
        program.Start({{"XDG_RUNTIME_DIR", std::nullopt}});
        std::this_thread::sleep_for(1500ms);   // fifteen intervals: refreshing must have stopped
        EXPECT_TRUE(program.Running());
        const std::string said = program.OwnStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind(std::string("vesparo: Cannot write \"Status.lx\": "), 0), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        program.Stop();
        c.check(program.workingDirectory());
        for (const std::string& name : Entries(program.workingDirectory()))
            EXPECT_EQ(name.rfind(".Status.lx.", 0), std::string::npos) << "left behind: " << name;
    }
}

// A working directory the user may not write, with a Status.lx the user may: the file is
// written over in place every refresh, and nothing is left beside it.
TEST(Program, ReadOnlyWorkingDirectoryWithAWritableStatusFileFollowsTheCounters)
{
    VESPARO_ENTER_NAMESPACE(ns);
    vesparo::testing::MakeVethPair(*ns);
    Program program;
    if (::geteuid() == 0) {
        const auto [uid, gid] = vesparo::testing::NobodyUser();
        ASSERT_TRUE(program.RunAs(uid, gid));
    }
    std::ofstream(program.statusFile()) << std::string(500, 'x');
    fs::permissions(program.statusFile(), fs::perms(0666));
    fs::permissions(program.workingDirectory(), fs::perms(0555));
    program.Start({{"XDG_RUNTIME_DIR", std::nullopt}});
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "0.00 B", "0.00 B", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)") << program.Stderr();
    NetworkNamespace::SendBytes("va", 1536);
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)") << program.Stderr();
    EXPECT_EQ(program.OwnStderr(), "");
    program.Stop();
    EXPECT_EQ(Entries(program.workingDirectory()), std::vector<std::string>{"Status.lx"});
    EXPECT_EQ(fs::status(program.statusFile()).permissions(), fs::perms(0666));
    fs::permissions(program.workingDirectory(), fs::perms(0755));
}

// The program, its library and the previous Status.lx on an overlay's lower layer, where every
// inode number passes 2^32: a 32-bit build without 64-bit file offsets failed stat there with
// EOVERFLOW, so it could not load its library.
TEST(Program, RefreshesFromAnOverlayWhoseInodeNumbersPass32Bits)
{
    VESPARO_ENTER_NAMESPACE(ns);
    vesparo::testing::MakeVethPair(*ns);
    Program program;
    std::ofstream(program.statusFile()) << "previous";
    std::string whyNot;
    const XinoOverlay programFolder(program.folder(), whyNot);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    const XinoOverlay workingDirectory(program.workingDirectory(), whyNot);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    for (const fs::path& file : {program.folder() / "vesparo", program.folder() / "libvesparo-iftable.so",
                                 program.statusFile()}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file << ": " << std::strerror(errno);
        if (info.st_ino <= UINT32_MAX)
            GTEST_SKIP() << "the overlay numbers " << file << " " << info.st_ino << ", within 32 bits";
    }
    NetworkNamespace::SendBytes("va", 1536);
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)") << program.Stderr();
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
    program.Stop();
}

TEST(Program, LinkAtTheStatusFileNameIsReplacedNotFollowed)
{
    VESPARO_ENTER_NAMESPACE(ns);
    Program program;
    const fs::path target = program.workingDirectory() / "target";
    std::ofstream(target) << "untouched";
    fs::create_symlink(target, program.statusFile());
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([&](auto&) { return !fs::is_symlink(program.statusFile()); }));
    EXPECT_TRUE(program.WaitForStatus([](auto& s) { return s == "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\n"; }));
    EXPECT_EQ(FileContent(target), "untouched");
}

TEST(Program, ReaderNeverSeesAPartialStatusFile)
{
    VESPARO_ENTER_NAMESPACE(ns);
    constexpr int kLinks = 200;
    ns->IpBatch(vesparo::testing::IfbLinks("r", kLinks));
    Program program;
    program.Start();
    const std::size_t lines = 2 * (kLinks + 1);
    ASSERT_TRUE(program.WaitForStatus([&](auto& s) { return s && std::count(s->begin(), s->end(), '\n') == static_cast<long>(lines); }));

    // The reader is a process of its own, reading as fast as it can while the program rewrites.
    const std::string path = program.statusFile();
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        int bad = 0;
        int reads = 0;
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < end) {
            const std::string content = FileContent(path).value_or("");
            ++reads;
            if (static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) != lines ||
                content.size() < 2 || content.substr(content.size() - 2) != "\r\n")
                ++bad;
        }
        ::_exit(bad == 0 && reads > 100 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw a partial file";
    EXPECT_TRUE(program.Running());
}

TEST(Program, WithoutADisplaySaysSoAndExits)
{
    Program program;
    program.Start({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":"}});
    std::string said;
    ASSERT_NO_FATAL_FAILURE(vesparo::testing::ExpectOneLineAndStatus1(program, "vesparo: cannot open a display", said));
}

// With too few file descriptors to set up (a limit a user or a service manager may set), the
// program says what it could not do and exits, rather than aborting with an uncaught exception.
TEST(Program, TooFewDescriptorsToStartIsSaidNotACrash)
{
    if (!fs::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "no /usr/bin/prlimit to start the program with a lower limit";
    if (vesparo::testing::kSanitized)
        GTEST_SKIP() << "the sanitizers' own checks need descriptors and report falsely without them";
    bool toldWhy = false;
    for (int limit = 4; limit <= 64; ++limit) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
        Program program;
        program.Start({}, {}, {"/usr/bin/prlimit", "--nofile=" + std::to_string(limit)});
        // Still running: past start-up (a limit this low may still stop its refreshing).
        const auto status = program.WaitForExit(3s);
        if (!status)
            break;
        const std::string said = program.Stderr();
        EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
        // The loader and the libraries below the program end it their own way when they run
        // out first.
        if (!program.OwnStderr().empty()) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << " " << said;
            toldWhy = true;
        }
    }
    if (!toldWhy)
        GTEST_SKIP() << "no limit here left the program short of descriptors only after its libraries set up";
}

// Limits a user or a service manager may set, tight enough that threads or descriptors run
// short while the program starts: it either goes on refreshing or says why in one line and
// exits with status 1, and SIGTERM ends it in either case. A process limit counts the user's
// processes, so those run as an ordinary user, which root is not.
TEST(Program, UnderTightLimitsRefreshesOrSaysWhyAndExits)
{
    if (!fs::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "no /usr/bin/prlimit to start the program with a lower limit";
    VESPARO_ENTER_NAMESPACE(ns);
    const struct {
        const char* limit;
        bool asUser;
        bool onX;   // on an X server, where GLib is the first to run short of descriptors
    } cases[] = {
        {"--as=100663296", false, false},   // 96 MiB of address space
        {"--as=88080384", false, false},    // 84 MiB
        {"--nproc=1", true, false},
        {"--nproc=2", true, false},
        {"--nproc=4", true, false},
        {"--nofile=8", false, false},
        {"--nofile=10", false, false},
        {"--nofile=8", false, true},
        {"--nofile=11", false, true},
    };
    std::string xWhyNot;
    const vesparo::testing::VirtualDisplay x(xWhyNot);
    std::string skipped;
    bool paired = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + (c.onX ? " on X" : ""));
        if (vesparo::testing::kSanitized && std::string(c.limit).rfind("--as", 0) == 0) {
            skipped += std::string(c.limit) + ": the sanitizers reserve more address space than the limit; ";
            continue;
        }
        if (vesparo::testing::kSanitized && std::string(c.limit).rfind("--nofile", 0) == 0) {
            skipped += std::string(c.limit) + ": the sanitizers' own checks need descriptors; ";
            continue;
        }
        if (c.onX && !x.running()) {
            skipped += std::string(c.limit) + " on X: " + xWhyNot + "; ";
            continue;
        }
        if (paired)
            ns->Ip("link del va");   // a pair of its own, counting from zero
        vesparo::testing::MakeVethPair(*ns);
        paired = true;
        Program program;
        if (c.asUser) {
            const auto [uid, gid] = vesparo::testing::NobodyUser();
            if (!program.RunAs(uid, gid)) {
                skipped += std::string(c.limit) + ": running the program as an ordinary user needs root; ";
                continue;
            }
        }
        std::map<std::string, std::optional<std::string>> environment = {{"XDG_RUNTIME_DIR", std::nullopt}};
        // The leak check at exit needs a thread of its own, which the user's limit may refuse
        // once other programs of the same user run (the other tests' among them): it then ends
        // the program with status 1 however well it ended.
        if (vesparo::testing::kSanitized && c.asUser)
            environment["ASAN_OPTIONS"] = "fast_unwind_on_malloc=0:detect_leaks=0";
        if (c.onX)
            environment.insert({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.name()}, {"WAYLAND_DISPLAY", std::nullopt}});
        program.Start(environment, {}, {"/usr/bin/prlimit", c.limit});

        std::optional<int> exited;
        const bool refreshing = program.WaitForStatus(
            [&](auto& s) {
                return s == PairStatus("0.00 B", "0.00 B", "0.00 B", "0.00 B") ||
                       (exited = program.WaitForExit(0ms)).has_value();
            },
            20s);
        if (exited) {
            EXPECT_TRUE(WIFEXITED(*exited) && WEXITSTATUS(*exited) == 1) << "wait status " << *exited << ": " << program.Stderr();
            const std::string said = program.OwnStderr();
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << program.Stderr();
            continue;
        }
        EXPECT_TRUE(refreshing) << "neither refreshing nor ended: " << program.ReadStatus().value_or("(none)") << program.Stderr();
        if (refreshing) {
            NetworkNamespace::SendBytes("va", 1536);
            EXPECT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B"); }))
                << program.ReadStatus().value_or("(none)") << program.Stderr();
            EXPECT_EQ(program.OwnStderr(), "");
        }
        ASSERT_TRUE(program.Signal(SIGTERM));
        const auto status = program.WaitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "still running 10 s after SIGTERM: " << program.Stderr();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << ": " << program.Stderr();
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}
