#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "monitor/folder_claim.h"
#include "tests/support/temp_dir.h"

using namespace vesparo;
using vesparo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs the test with `folder` as the working directory, and the old one back afterwards.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

std::string ClaimFolderOf(uid_t uid) { return "/tmp/vesparo-" + std::to_string(uid); }

}  // namespace

// A claim holds the folder until it is let go, and nothing of it is left then; its lock is the
// system's, so a second claim in the same process is refused as one from another program is.
TEST(FolderClaim, HeldUntilLetGoThenLeavesNothing)
{
    if (::access(("/run/user/" + std::to_string(::geteuid())).c_str(), F_OK) == 0)
        GTEST_SKIP() << "this user's claims are kept in its runtime folder, which other programs of the user share";
    TempDir dir;
    const InFolder in(dir.path());
    FolderClaim first = ClaimWorkingFolder();
    ASSERT_EQ(first.end, FolderClaimEnd::Claimed);
    const fs::path claims = ClaimFolderOf(::geteuid());
    EXPECT_EQ(fs::status(claims).permissions(), fs::perms::owner_all);
    struct stat folder = {};
    ASSERT_EQ(::stat(".", &folder), 0);
    char name[64];
    std::snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(folder.st_dev),
                  static_cast<unsigned long long>(folder.st_ino));
    EXPECT_TRUE(fs::exists(claims / name));

    const FolderClaim second = ClaimWorkingFolder();
    EXPECT_EQ(second.end, FolderClaimEnd::HeldByAnother);
    EXPECT_EQ(second.message, "Vesparo already runs in this folder and writes \"Status.lx\" there (folder \"" +
                                  fs::canonical(dir.path()).string() + "\")");
    EXPECT_EQ(second.hold, nullptr);
    {
        TempDir elsewhere;
        const InFolder there(elsewhere.path());
        EXPECT_EQ(ClaimWorkingFolder().end, FolderClaimEnd::Claimed);
    }

    first.hold.reset();
    EXPECT_FALSE(fs::exists(claims / name));
    EXPECT_EQ(ClaimWorkingFolder().end, FolderClaimEnd::Claimed);
}

// No one but the user can hold or take a claim in the user's name: a claim folder that another
// user made, or that is open to others, or a link, is not used, and the program runs unclaimed
// rather than being kept out.
TEST(FolderClaim, FolderAnotherUserMadeOrCanWriteIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another user's folder needs root";
    constexpr uid_t kUser = 64999;   // a user no one runs as, so no program of theirs shares the folder
    constexpr uid_t kStranger = 64998;
    const fs::path claims = ClaimFolderOf(kUser);
    TempDir target;
    const struct {
        const char* what;
        uid_t owner;
        fs::perms mode;
        bool link;
        FolderClaimEnd expected;
    } cases[] = {
        {"the user's own private folder", kUser, fs::perms::owner_all, false, FolderClaimEnd::Claimed},
        {"another user's folder", kStranger, fs::perms::owner_all, false, FolderClaimEnd::Unavailable},
        {"the user's folder open to all", kUser, fs::perms::all, false, FolderClaimEnd::Unavailable},
        {"a link to the user's private folder", kUser, fs::perms::owner_all, true, FolderClaimEnd::Unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(claims);
        const fs::path made = c.link ? target.path() / "claims" : claims;
        fs::create_directory(made);
        ASSERT_EQ(::chown(made.c_str(), c.owner, c.owner), 0);
        fs::permissions(made, c.mode);
        if (c.link)
            fs::create_directory_symlink(made, claims);
        TempDir work;
        fs::permissions(work.path(), fs::perms::all);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kUser) != 0 || ::setuid(kUser) != 0 || ::chdir(work.path().c_str()) != 0)
                ::_exit(9);
            const FolderClaim claim = ClaimWorkingFolder();
            ::_exit(static_cast<int>(claim.end));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 9) << status;
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.expected));
        fs::remove_all(claims);
        fs::remove_all(made);
    }
}
