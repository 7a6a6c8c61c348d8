// The real program as a process, in a network namespace of the test's own, seen where a user or
// another program sees it: its status file, its standard error, its exit.

#include <gtest/gtest.h>

#include <atomic>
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

#include "tests/support/command_output.h"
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

// Links added faster than a refresh reads them: each try of the table read finds more than the
// last one asked room for. A refresh that gives up writes an empty status file.
TEST(Program, TableGrowingWhileItIsReadNeverGivesAnEmptyStatusFile)
{
    VESPARO_ENTER_NAMESPACE(ns);
    ns->IpBatch(vesparo::testing::IfbLinks("g", 1500));
    Program program;
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s && !s->empty(); }, 20s)) << program.Stderr();

    std::atomic<bool> adding = true;
    std::thread more([&] {
        ns->IpBatch(vesparo::testing::IfbLinks("h", 3000));
        adding = false;
    });
    int reads = 0;
    int empty = 0;
    auto until = std::chrono::steady_clock::time_point::max();
    while (std::chrono::steady_clock::now() < until) {
        if (!adding && until == std::chrono::steady_clock::time_point::max())
            until = std::chrono::steady_clock::now() + 1s;   // the refreshes after the last link
        const std::optional<std::string> status = program.ReadStatus();
        ++reads;
        empty += status && status->empty() ? 1 : 0;
        std::this_thread::sleep_for(2ms);
    }
    more.join();
    EXPECT_EQ(empty, 0) << "of " << reads << " reads";
    // Then every link, each with its In and Out line, however long a refresh of them takes on a
    // busy machine (a sanitizer build's takes several hundred milliseconds).
    const auto lines = [](const std::optional<std::string>& status) {
        return status ? std::count(status->begin(), status->end(), '\n') : 0;
    };
    EXPECT_TRUE(program.WaitForStatus([&](auto& s) { return lines(s) == 2 * 4501; }))
        << lines(program.ReadStatus()) << " lines; " << program.Stderr();
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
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

// A program started from a folder another user controls (through a hard link to the installed
// program, say, which the kernel allows where fs.protected_hardlinks is 0) loads no library from
// there: root would run that user's code. Refreshing stops with one line naming what is unsafe,
// and the window stays open.
TEST(Program, LibraryAnotherUserCouldChangeIsNotLoaded)
{
    VESPARO_ENTER_NAMESPACE(ns);
    const auto [nobody, nobodyGroup] = vesparo::testing::NobodyUser();
    const struct {
        const char* what;
        bool strangersFolder;   // the folder and the library belong to another user (needs root)
        fs::perms folder;
        std::string why;        // after the unsafe file's or folder's name
    } cases[] = {
        {"a hard link to the program in another user's folder, beside their library", true, fs::perms(0755),
         " belongs to user " + std::to_string(nobody) + ", neither root nor the user the program runs as"},
        {"a folder every user may write", false, fs::perms(0777), " can be written by every user (mode 0777)"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.strangersFolder && ::geteuid() != 0) {
            skipped = std::string(c.what) + ": a folder of another user needs root to make";
            continue;
        }
        Program program;
        const fs::path library = program.folder() / "libvesparo-iftable.so";
        const fs::path unsafe = fs::canonical(program.folder());   // the folder is checked first
        if (c.strangersFolder) {
            ASSERT_EQ(::chown(program.folder().c_str(), nobody, nobodyGroup), 0);
            ASSERT_EQ(::chown(library.c_str(), nobody, nobodyGroup), 0);
            // The installed program itself, root's, under a second name in that folder.
            const fs::path installed = vesparo::testing::BinDirectory() + "/vesparo";
            fs::remove(program.folder() / "vesparo");
            std::error_code crossesFileSystems;
            fs::create_hard_link(installed, program.folder() / "vesparo", crossesFileSystems);
            if (crossesFileSystems)
                fs::copy_file(installed, program.folder() / "vesparo");
        }
        fs::permissions(program.folder(), c.folder);
        program.Start();
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(program.Running());
        EXPECT_FALSE(fs::exists(program.statusFile()));
        EXPECT_EQ(program.OwnStderr(), "vesparo: refreshing stopped: cannot load the interface table library " +
                                           library.string() + ": not loaded, since " + unsafe.string() + c.why + "\n")
            << program.Stderr();
        fs::permissions(program.folder(), fs::perms(0700));
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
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
    // The reason is the X plug-in's, which names the display, whatever Qt warned of before it
    // (in the C locale the tests run in, Qt 6.8 first warns that the locale is not UTF-8).
    EXPECT_NE(said.find("display :\n"), std::string::npos) << said;
}

// --help and --version answer on standard output and exit 0 without a display: the one named
// never answers and the platform is X's, so opening it would end the program with status 1.
TEST(Program, HelpAndVersionAnswerWithoutADisplay)
{
    const std::string run = "env -u WAYLAND_DISPLAY DISPLAY=: QT_QPA_PLATFORM=xcb " VESPARO_BIN_DIR "/vesparo ";
    const std::string version = "vesparo " VESPARO_EXPECTED_VERSION "\n";
    const std::string usage = "Usage: vesparo [--help | --version]\n";
    const struct {
        const char* arguments;
        const std::string& answer;
    } cases[] = {
        {"--version", version},
        {"--help", usage},
        {"-platform offscreen --version", version},   // the first of the two decides
        {"--version --help", version},
        {"--help --version", usage},
        {"- -- --verbose --help", usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        int status = -1;
        const std::string said = vesparo::testing::CommandOutput(run + c.arguments + " 2>&1", &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        if (&c.answer == &version)
            EXPECT_EQ(said, version);
        else
            EXPECT_EQ(said.substr(0, usage.size()), usage) << said;
    }
    const std::string help = vesparo::testing::CommandOutput(run + "--help");
    EXPECT_NE(help.find("Status.lx"), std::string::npos) << help;
    EXPECT_NE(help.find("vesparo(1)"), std::string::npos) << help;

    // An answer that cannot be written is no answer.
    int status = -1;
    const std::string said = vesparo::testing::CommandOutput(run + "--version 2>&1 >/dev/full", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status << "; " << said;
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

// A file size limit below the library's size, whichever way SIGXFSZ was left by whoever started
// the program: one line naming both sizes and exit status 1, not death by the signal (which
// the limit's default is, with a core dump) nor a window that never refreshes.
TEST(Program, FileSizeLimitBelowTheLibrarysSizeIsSaidNotACrash)
{
    if (!fs::exists("/usr/bin/prlimit") || !fs::exists("/usr/bin/env"))
        GTEST_SKIP() << "no /usr/bin/prlimit or /usr/bin/env to start the program with a lower limit";
    VESPARO_ENTER_NAMESPACE(ns);
    for (const char* disposition : {"--default-signal=XFSZ", "--ignore-signal=XFSZ"}) {
        SCOPED_TRACE(disposition);
        Program program;
        const fs::path library = program.folder() / "libvesparo-iftable.so";
        const auto limit = fs::file_size(library) / 2;
        program.Start({}, {}, {"/usr/bin/env", disposition, "/usr/bin/prlimit", "--fsize=" + std::to_string(limit)});
        std::string said;
        ASSERT_NO_FATAL_FAILURE(vesparo::testing::ExpectOneLineAndStatus1(program, "vesparo: ", said));
        EXPECT_EQ(said, "vesparo: file size limit too low to refresh: loading the interface table library " +
                            library.string() + " copies its " + std::to_string(fs::file_size(library)) +
                            " bytes, and at most " + std::to_string(limit) + " may be written\n");
        EXPECT_FALSE(fs::exists(program.statusFile()));
    }
}

// One program writes the status file of a folder. A second start there, by whatever path, says so
// in one line and an error box, which a termination signal closes, and ends with status 1; the
// first goes on refreshing alone. A start in another folder runs as before, and one after the
// first was killed finds nothing left in its way.
TEST(Program, SecondStartInTheSameFolderSaysSoAndEnds)
{
    VESPARO_ENTER_NAMESPACE(ns);
    vesparo::testing::MakeVethPair(*ns);
    const std::string zero = PairStatus("0.00 B", "0.00 B", "0.00 B", "0.00 B");
    Program first;
    first.Start();
    ASSERT_TRUE(first.WaitForStatus([&](auto& s) { return s == zero; })) << first.Stderr();
    const fs::path folder = fs::canonical(first.workingDirectory());
    const vesparo::testing::TempDir links;
    fs::create_directory_symlink(folder, links.path() / "same");

    for (const fs::path& path : {folder, links.path() / "same"}) {
        SCOPED_TRACE(path);
        Program second;
        second.WorkIn(path);
        second.Start();
        const std::string line =
            "vesparo: Vesparo already runs in this folder and writes \"Status.lx\" there (folder \"" + folder.string() +
            "\")\n";
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (second.OwnStderr().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(second.OwnStderr(), line) << second.Stderr();
        EXPECT_TRUE(second.Running());   // the box is open
        ASSERT_TRUE(second.Signal(SIGTERM));
        const auto status = second.WaitForExit(10s);
        ASSERT_TRUE(status.has_value()) << second.Stderr();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
        EXPECT_EQ(second.OwnStderr(), line);
    }

    NetworkNamespace::SendBytes("va", 1536);
    EXPECT_TRUE(first.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B"); }))
        << first.ReadStatus().value_or("(none)");
    EXPECT_EQ(first.OwnStderr(), "");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"Status.lx"});

    {
        SCOPED_TRACE("another folder");
        Program other;
        other.Start();
        EXPECT_TRUE(other.WaitForStatus([](auto& s) { return s.has_value() && !s->empty(); })) << other.Stderr();
        EXPECT_EQ(other.OwnStderr(), "");
    }
    {
        SCOPED_TRACE("after the first was killed");
        ASSERT_TRUE(first.Signal(SIGKILL));
        ASSERT_TRUE(first.WaitForExit(10s).has_value());
        fs::remove(first.statusFile());
        Program next;
        next.WorkIn(folder);
        next.Start();
        EXPECT_TRUE(next.WaitForStatus([](auto& s) { return s.has_value() && !s->empty(); })) << next.Stderr();
        EXPECT_EQ(next.OwnStderr(), "");
    }
}

// A limit the library fits under at start, and a larger library put in its place while the
// program runs: the copy of it fails, and the program, whichever way SIGXFSZ was left, is not
// killed for it but goes on and ends on SIGTERM as ever.
TEST(Program, LibraryOutgrowingTheFileSizeLimitWhileItRunsDoesNotKillIt)
{
    if (!fs::exists("/usr/bin/prlimit") || !fs::exists("/usr/bin/env"))
        GTEST_SKIP() << "no /usr/bin/prlimit or /usr/bin/env to start the program with a lower limit";
    VESPARO_ENTER_NAMESPACE(ns);
    const fs::path larger = vesparo::testing::BinDirectory() + "/libvesparo-iftable.so";
    for (const char* disposition : {"--default-signal=XFSZ", "--ignore-signal=XFSZ"}) {
        SCOPED_TRACE(disposition);
        Program program("fixed-small");
        const fs::path library = program.folder() / "libvesparo-iftable.so";
        const auto limit = 2 * fs::file_size(library);
        if (fs::file_size(larger) <= limit)
            GTEST_SKIP() << "the program's library is not more than twice the small fixture's size";
        program.Start({}, {}, {"/usr/bin/env", disposition, "/usr/bin/prlimit", "--fsize=" + std::to_string(limit)});
        ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s.has_value() && !s->empty(); })) << program.Stderr();

        fs::copy_file(larger, program.folder() / "next.so");
        fs::rename(program.folder() / "next.so", library);
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(program.Running()) << program.Stderr();
        ASSERT_TRUE(program.Signal(SIGTERM));
        const auto status = program.WaitForExit(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << ": " << program.Stderr();
    }
}
