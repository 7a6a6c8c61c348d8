#include "tests/support/xvfb.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace vesparo::testing {

namespace {

// The display number Xvfb writes to its -displayfd once it accepts connections; empty when
// it ends or stays silent first.
std::string ReadDisplayNumber(int fd)
{
    constexpr int kWaitMs = 10'000;
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kWaitMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        if (c == '\n')
            return number;
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return {};
        number.push_back(c);
    }
}

}  // namespace

VirtualDisplay::VirtualDisplay(std::string& whyNot, const std::string& size)
{
    const std::string screen = size + "x24";
    if (!std::filesystem::exists("/usr/bin/Xvfb")) {
        whyNot = "Xvfb is not installed";
        return;
    }
    // Each test asks for a display number of its own, starting from one its process id gives and
    // moving on while the server says it is taken. A server left to pick its number picks the
    // lowest free one (":0" again and again as tests come and go), and under parallel tests such a
    // server now and then accepted a client's connection and never answered it: the program then
    // hung in XOpenDisplay. The server says on -displayfd when it accepts connections. It does not
    // reset when its last client leaves (a helper such as xdotool, or the accessibility bus's
    // launcher): a client that connects while it resets is turned away, as the program was on a
    // busy machine, saying it could not connect to the display.
    const int first = 100 + static_cast<int>(::getpid() % 400);
    for (int display = first; display < first + 20 && name_.empty(); ++display) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            whyNot = std::string("pipe2: ") + std::strerror(errno);
            return;
        }
        std::string wanted(1, ':');
        wanted.append(std::to_string(display));
        const std::string writeEnd = std::to_string(pipe[1]);
        const pid_t forked = ::fork();
        if (forked == 0) {
            // Only the write end crosses exec.
            ::fcntl(pipe[1], F_SETFD, 0);
            ::execl("/usr/bin/Xvfb", "Xvfb", wanted.c_str(), "-displayfd", writeEnd.c_str(), "-screen", "0",
                    screen.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const int forkError = errno;
        ::close(pipe[1]);
        server_ = ChildProcess(forked);
        if (!server_.held()) {
            ::close(pipe[0]);
            whyNot = std::string("fork: ") + std::strerror(forkError);
            return;
        }
        const std::string number = ReadDisplayNumber(pipe[0]);
        ::close(pipe[0]);
        if (number.empty()) {
            server_.End();   // taken, most likely: the next number
            continue;
        }
        name_.reserve(1 + number.size());   // not ":" + number: GCC 12 at -O3 warns of an overlap there
        name_.push_back(':');
        name_.append(number);
    }
    if (name_.empty())
        whyNot = "Xvfb did not start";
}

}  // namespace vesparo::testing
