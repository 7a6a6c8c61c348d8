#include "tests/support/xvfb.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vesparo::testing {

VirtualDisplay::VirtualDisplay(std::string& whyNot)
{
    if (!fs::exists("/usr/bin/Xvfb")) {
        whyNot = "Xvfb is not installed";
        return;
    }
    int display = 90 + ::getpid() % 100;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) || fs::exists("/tmp/.X" + std::to_string(display) + "-lock"))
        ++display;
    // Formatted, not ":" + a number's text: on that GCC 12 at -O3 warns of an overlap that
    // cannot happen.
    char name[16];
    std::snprintf(name, sizeof(name), ":%d", display);
    name_ = std::string(name);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execl("/usr/bin/Xvfb", "Xvfb", name_.c_str(), "-screen", "0", "640x640x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (int i = 0; i < 200 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!fs::exists(socket)) {
        whyNot = "Xvfb did not start";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace vesparo::testing
