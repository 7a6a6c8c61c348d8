#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "monitor/status_file.h"
#include "tests/support/temp_dir.h"

using namespace vesparo;
using vesparo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// A list of n blocks whose In and Out lines name their block.
LineList Blocks(std::size_t n, const std::string& out = "")
{
    LineList list;
    for (std::size_t i = 0; i < n; ++i) {
        list.Add("Description: if" + std::to_string(i));
        list.Add("MAC-adress: 00-00-00-00-00-00");
        list.Add("In (Byte): " + std::to_string(i) + ".00 B");
        list.Add("Out (Byte): " + (out.empty() ? std::to_string(i) + ".00 KB" : out));
        list.Add("-------------------------------------------------");
    }
    list.Add("IP = 192.0.2.5, \n\r");
    return list;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Everything in `dir` but the names given.
std::vector<std::string> Others(const fs::path& dir, std::initializer_list<std::string> known)
{
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

void Write(const TempDir& dir, const DisplayList& list, std::size_t n)
{
    const int fd = ::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        WriteStatusFileAt(fd, list, n);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace

TEST(StatusFile, HoldsInAndOutLinesOfEveryBlockWithCrLf)
{
    const struct {
        std::size_t blocks;
        std::string out;
        std::string content;
    } cases[] = {
        {0, "", ""},
        {1, "", "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\n"},
        {2, "", "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\nIn (Byte): 1.00 B\r\nOut (Byte): 1.00 KB\r\n"},
        {2, "0,00 B", "In (Byte): 0.00 B\r\nOut (Byte): 0,00 B\r\nIn (Byte): 1.00 B\r\nOut (Byte): 0,00 B\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Write(dir, Blocks(c.blocks, c.out), c.blocks);
        EXPECT_EQ(Read(dir.path() / "Status.lx"), c.content) << c.blocks;
        EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
    }
}

TEST(StatusFile, ReplacesTheOldFileAndALinkWithoutFollowingIt)
{
    TempDir dir;
    const fs::path target = dir.path() / "precious";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, dir.path() / "Status.lx");

    Write(dir, Blocks(1), 1);
    EXPECT_EQ(Read(target), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir.path() / "Status.lx"));
    EXPECT_EQ(Read(dir.path() / "Status.lx"), "In (Byte): 0.00 B\r\nOut (Byte): 0.00 KB\r\n");

    Write(dir, Blocks(0), 0);
    EXPECT_EQ(Read(dir.path() / "Status.lx"), "");
    EXPECT_EQ(Others(dir.path(), {"Status.lx", "precious"}), std::vector<std::string>{});
}

TEST(StatusFile, DirectoryInItsPlaceFailsNamingTheFile)
{
    TempDir dir;
    fs::create_directory(dir.path() / "Status.lx");
    try {
        Write(dir, Blocks(1), 1);
        FAIL() << "no error";
    } catch (const StatusFileError& error) {
        EXPECT_STREQ(error.what(), "Cannot write \"Status.lx\": replace: Is a directory");
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "Status.lx"));
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
}

TEST(StatusFile, FullFileSystemKeepsThePreviousFileWhole)
{
    TempDir dir;
    Write(dir, Blocks(1), 1);
    const std::string before = Read(dir.path() / "Status.lx");

    // A file-size limit fails the write as a full disk would (EFBIG instead of ENOSPC).
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    std::string message;
    try {
        Write(dir, Blocks(3), 3);
    } catch (const StatusFileError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(message, "Cannot write \"Status.lx\": write: File too large");
    EXPECT_EQ(Read(dir.path() / "Status.lx"), before);
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
}

TEST(StatusFile, SmallTmpfsThatFillsUp)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    Write(dir, Blocks(1), 1);
    const std::string before = Read(dir.path() / "Status.lx");
    std::string message;
    try {
        Write(dir, Blocks(400), 400);   // about 17 KB
    } catch (const StatusFileError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "Cannot write \"Status.lx\": write: No space left on device");
    EXPECT_EQ(Read(dir.path() / "Status.lx"), before);
    EXPECT_EQ(Others(dir.path(), {"Status.lx"}), std::vector<std::string>{});
    ::umount2(dir.path().c_str(), MNT_DETACH);
}

TEST(StatusFile, UnwritableDirectoryFailsAtCreate)
{
    TempDir dir;
    fs::create_directory(dir.path() / "ro");
    // Root ignores file modes, so a read-only mount of its own is the only sure way.
    bool readOnly = false;
    if (::geteuid() == 0) {
        readOnly = ::mount((dir.path() / "ro").c_str(), (dir.path() / "ro").c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, (dir.path() / "ro").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    } else {
        fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        readOnly = true;
    }
    if (!readOnly)
        GTEST_SKIP() << "cannot make a read-only directory: " << std::strerror(errno);
    const int fd = ::open((dir.path() / "ro").c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    std::string message;
    try {
        WriteStatusFileAt(fd, Blocks(1), 1);
    } catch (const StatusFileError& error) {
        message = error.what();
    }
    ::close(fd);
    EXPECT_NE(message.find("Cannot write \"Status.lx\": create: "), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(dir.path() / "ro"));
    if (::geteuid() == 0)
        ::umount2((dir.path() / "ro").c_str(), MNT_DETACH);
    fs::permissions(dir.path() / "ro", fs::perms::owner_all);
}
