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

VirtualDisplay::VirtualDisplay(std::string& whyNot)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb")) {
        whyNot = "Xvfb is not installed";
        return;
    }
    // The server picks a free display and says which, so no two tests can race for one.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        whyNot = std::string("pipe2: ") + std::strerror(errno);
        return;
    }
    const std::string writeEnd = std::to_string(pipe[1]);
    const pid_t forked = ::fork();
    if (forked == 0) {
        // Only the write end crosses exec.
        ::fcntl(pipe[1], F_SETFD, 0);
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", writeEnd.c_str(), "-screen", "0", "640x640x24", "-nolisten",
                "tcp", static_cast<char*>(nullptr));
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
        whyNot = "Xvfb did not start";
        server_.End();
        return;
    }
    name_.reserve(1 + number.size());
    name_.push_back(':');
    name_.append(number);
}

}  // namespace vesparo::testing
