#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "netquery/linux/library_trust.h"
#include "tests/support/temp_dir.h"

using vesparo::WhyLibraryIsUntrusted;
using vesparo::testing::TempDir;
namespace fs = std::filesystem;

// Each case lays out a folder `dir/lib` holding `libx.so`, changes one thing, and expects the
// first file or folder from the root down that another user could change to be named.
TEST(LibraryTrust, NamesTheFirstFileOrFolderAnotherUserCouldChange)
{
    const struct {
        const char* what;
        mode_t folder;
        mode_t file;
        bool strangersFile;   // the file belongs to another user (needs root to make)
        const char* named;    // relative to dir; nullptr: trusted
        const char* why;
    } cases[] = {
        {"the installed layout", 0755, 0755, false, nullptr, ""},
        {"a private folder", 0700, 0600, false, nullptr, ""},
        {"a sticky folder open to all", 01777, 0644, false, nullptr, ""},
        {"a file its group may write", 0755, 0775, false, "lib/libx.so", " can be written by its group (mode 0775)"},
        {"a file every user may write", 0755, 0757, false, "lib/libx.so", " can be written by every user (mode 0757)"},
        {"a folder every user may write", 0777, 0755, false, "lib", " can be written by every user (mode 0777)"},
        {"a folder its group may write, a file too", 0770, 0777, false, "lib", " can be written by its group (mode 0770)"},
        {"another user's file", 0755, 0755, true, "lib/libx.so",
         " belongs to user 65534, neither root nor the user the program runs as"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.strangersFile && ::geteuid() != 0) {
            skipped = std::string(c.what) + ": a file of another user needs root to make";
            continue;
        }
        TempDir dir;
        const fs::path folder = dir.path() / "lib";
        const fs::path file = folder / "libx.so";
        fs::create_directory(folder);
        std::ofstream(file) << "library";
        ASSERT_EQ(::chmod(file.c_str(), c.file), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        if (c.strangersFile) {
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        const std::string expected =
            c.named == nullptr ? "" : "not loaded, since " + (fs::canonical(dir.path()) / c.named).string() + c.why;
        EXPECT_EQ(WhyLibraryIsUntrusted(file.string()), expected);
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// Links are followed to where the file is: a trusted link into a folder anyone may write is not
// trusted, and a missing file is left for the loader to report.
TEST(LibraryTrust, JudgesWhereALinkLeadsAndLeavesAMissingFileToTheLoader)
{
    TempDir dir;
    const fs::path open = dir.path() / "open";
    fs::create_directory(open);
    std::ofstream(open / "libx.so") << "library";
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    fs::create_directory(dir.path() / "safe");
    fs::create_symlink(open / "libx.so", dir.path() / "safe" / "libx.so");

    EXPECT_EQ(WhyLibraryIsUntrusted((dir.path() / "safe" / "libx.so").string()),
              "not loaded, since " + fs::canonical(open).string() + " can be written by every user (mode 0777)");
    EXPECT_EQ(WhyLibraryIsUntrusted((dir.path() / "safe" / "missing.so").string()), "");
}
