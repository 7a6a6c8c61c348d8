#pragma once
// The real program as a process: installed into a folder of the test's own, started in a
// working directory of its own, with its standard error kept in a file.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vesparo::testing {

class Program {
public:
    // `library` is the fixture folder whose libvesparo-iftable.so goes beside the program
    // ("" for the real one, "none" for no library at all).
    explicit Program(const std::string& library = "");
    ~Program();

    const std::filesystem::path& folder() const { return install_.path(); }
    const std::filesystem::path& workingDirectory() const { return elsewhere_.empty() ? work_.path() : elsewhere_; }
    std::filesystem::path statusFile() const { return workingDirectory() / "Status.lx"; }
    // Later starts run in `folder` (another program's working directory, say), which outlives
    // this program, instead of in a directory of its own.
    void WorkIn(const std::filesystem::path& folder) { elsewhere_ = folder; }

    // Runs it as this user, one that permission checks and per-user limits apply to as root's
    // do not: the program's folder is opened to it and the working directory handed to it.
    // Needs root; false, with nothing changed, without.
    bool RunAs(uid_t uid, gid_t gid);

    // Starts it in the calling thread's network namespace; `environment` adds to, replaces or
    // (nullopt) leaves out variables (the platform is offscreen and the locale C unless set);
    // `arguments` follow the program's name on its command line; `launcher` (an absolute path
    // and its arguments, prlimit say) runs the program instead of its being run directly.
    void Start(const std::map<std::string, std::optional<std::string>>& environment = {},
               const std::vector<std::string>& arguments = {}, const std::vector<std::string>& launcher = {});
    // Whether it ended within `timeout`, and its wait status then.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) { return child_.Wait(timeout); }
    bool Running() { return child_.Running(); }
    // Ends it with SIGTERM (SIGKILL when that is not enough).
    void Stop();
    // 0 when it is not running.
    pid_t pid() const { return child_.pid(); }
    // Sends it `signal`; false when it is not running.
    bool Signal(int signal) const { return child_.Signal(signal); }

    // What it wrote to standard error, and only its own lines ("vesparo: ...").
    std::string Stderr() const;
    std::string OwnStderr() const;

    // Waits until `done` holds for the status file's content (absent reads as nullopt). The
    // default bound only stops a test that will never see it: on a machine busy with other work
    // (every core loaded, other programs making and removing links and network namespaces) the
    // status file has been seen to stay unchanged for over 10 s.
    bool WaitForStatus(const std::function<bool(const std::optional<std::string>&)>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    std::optional<std::string> ReadStatus() const;

private:
    TempDir install_;
    TempDir work_;
    std::filesystem::path elsewhere_;
    TempDir logs_;
    ChildProcess child_;
    std::optional<std::pair<uid_t, gid_t>> user_;
};

// The ordinary user a root test runs a program as: nobody.
std::pair<uid_t, gid_t> NobodyUser();

// Expects `program` to exit within 10 s with status 1, having said one line on standard error
// that starts with `start`; `said` gets all it wrote there. A fatal failure when it goes on
// running: call it in ASSERT_NO_FATAL_FAILURE.
void ExpectOneLineAndStatus1(Program& program, const std::string& start, std::string& said);

}  // namespace vesparo::testing
