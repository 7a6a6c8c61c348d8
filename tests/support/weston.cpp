#include "tests/support/weston.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vesparo::testing {

namespace {

constexpr const char* kWeston = "/usr/bin/weston";

std::string LastLine(const fs::path& log)
{
    std::ifstream in(log);
    std::string line;
    std::string last;
    while (std::getline(in, line))
        last = line;
    return last;
}

}  // namespace

HeadlessWeston::HeadlessWeston(std::string& whyNot)
{
    if (::access(kWeston, X_OK) != 0) {
        whyNot = "weston is not installed";
        return;
    }
    // Clients refuse a runtime folder that others may read.
    ::chmod(runtime_.path().c_str(), 0700);
    socket_ = "vesparo-wayland-" + std::to_string(::getpid());
    const fs::path log = runtime_.path() / "weston.log";
    const std::string runtime = "XDG_RUNTIME_DIR=" + runtime_.path().string();
    const std::string socketOption = "--socket=" + socket_;
    const std::string logOption = "--log=" + log.string();
    const pid_t forked = ::fork();
    if (forked == 0) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        char* envp[] = {const_cast<char*>(runtime.c_str()), nullptr};
        // No idle time: the desktop shell would otherwise blank and lock the output mid-test.
        ::execle(kWeston, "weston", "--backend=headless-backend.so", socketOption.c_str(), logOption.c_str(),
                 "--no-config", "--idle-time=0", static_cast<char*>(nullptr), envp);
        ::_exit(127);
    }
    compositor_ = ChildProcess(forked);
    if (!compositor_.held()) {
        whyNot = "fork failed";
        return;
    }
    const fs::path listening = runtime_.path() / socket_;
    for (int i = 0; i < 400 && !fs::exists(listening); ++i) {
        if (!compositor_.Running()) {
            whyNot = "weston did not start: " + LastLine(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!fs::exists(listening)) {
        whyNot = "weston did not open its socket within 10 s: " + LastLine(log);
        compositor_.End();
    }
}

}  // namespace vesparo::testing
