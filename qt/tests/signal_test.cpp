// Ending the real program with a signal while it writes its status file: a kill, Ctrl+C in a
// terminal, the end of a session. Each signal is sent the moment the temporary file appears.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/program.h"
#include "tests/support/xvfb.h"

using namespace std::chrono_literals;
using vesparo::testing::Program;
namespace fs = std::filesystem;

namespace {

// A whole status file: one or more pairs of an In and an Out line, each ending in CR LF.
bool IsWholeStatusFile(const std::optional<std::string>& content)
{
    if (!content || content->empty())
        return false;
    std::istringstream lines(*content);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const char* label = count % 2 == 0 ? "In (Byte): " : "Out (Byte): ";
        if (line.rfind(label, 0) != 0 || line.size() < 3 || line.substr(line.size() - 2) != "B\r")
            return false;
    }
    return count % 2 == 0 && content->back() == '\n';
}

// What went wrong in one run; empty texts for what went right.
struct Faults {
    std::string exit;       // not ended with exit status 0
    std::string leftover;   // files other than Status.lx in the working directory
    std::string status;     // Status.lx missing or not whole
    std::string said;       // the program's own lines on standard error
};

// Starts a program and sends it `signalNumber` as soon as a temporary status file is created in
// its working directory.
Faults SignalAtTheTemporary(int signalNumber)
{
    Faults faults;
    Program program;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, program.workingDirectory().c_str(), IN_CREATE) < 0) {
        faults.exit = std::string("inotify: ") + std::strerror(errno);
        return faults;
    }
    program.Start();

    bool seen = false;
    alignas(inotify_event) char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n && !seen;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::strncmp(event->name, ".Status.lx.", 11) == 0) {
                seen = true;
                if (!program.Signal(signalNumber))
                    faults.exit = "ended before the signal: " + program.Stderr();
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    if (!seen)
        faults.exit = "no temporary status file appeared: " + program.Stderr();
    if (!faults.exit.empty())
        return faults;

    const auto status = program.WaitForExit(10s);
    if (!status)
        faults.exit = "still running 10 s after the signal";
    else if (!WIFEXITED(*status))
        faults.exit = std::string("ended by ") + strsignal(WTERMSIG(*status));
    else if (WEXITSTATUS(*status) != 0)
        faults.exit = "exit status " + std::to_string(WEXITSTATUS(*status));
    for (const auto& entry : fs::directory_iterator(program.workingDirectory()))
        if (entry.path().filename() != "Status.lx")
            faults.leftover += entry.path().filename().string() + " ";
    if (!IsWholeStatusFile(program.ReadStatus()))
        faults.status = program.ReadStatus().value_or("(none)");
    faults.said = program.OwnStderr();
    return faults;
}

// An X display that takes connections and never answers them: a program connecting to it waits
// in its start-up for good. Its socket is an abstract one, as X servers make beside the file,
// so it needs no file and is gone with the test.
class SilentDisplay {
public:
    SilentDisplay()
    {
        for (int number = 4000 + ::getpid() % 1000; number < 6000 && listening_ < 0; ++number) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0) {
                listening_ = fd;
                display_ = ":" + std::to_string(number);
            } else {
                ::close(fd);
            }
        }
    }
    ~SilentDisplay()
    {
        if (client_ >= 0)
            ::close(client_);
        if (listening_ >= 0)
            ::close(listening_);
    }

    // "" when no display number was free.
    const std::string& display() const { return display_; }

    // Waits until a client has connected and sent its first bytes (the start of its set-up
    // request), which it then waits for a reply to; false when none comes within `timeout`.
    bool AwaitClient(std::chrono::milliseconds timeout)
    {
        pollfd ready{listening_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1)
            return false;
        client_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd request{client_, POLLIN, 0};
        char byte = 0;
        return client_ >= 0 && ::poll(&request, 1, static_cast<int>(timeout.count())) == 1 &&
               ::recv(client_, &byte, 1, MSG_PEEK) == 1;
    }

private:
    int listening_ = -1;
    int client_ = -1;
    std::string display_;
};

}  // namespace

TEST(Signals, EndTheProgramAsClosingItsWindowDoesWithNothingLeftBehind)
{
    const struct {
        int signalNumber;
        int runs;
    } plan[] = {{SIGTERM, 200}, {SIGINT, 50}, {SIGHUP, 30}};
    std::vector<int> signals;
    for (const auto& p : plan)
        signals.insert(signals.end(), p.runs, p.signalNumber);

    // Per signal and kind of fault: how often, and the first example.
    struct Tally {
        int exit = 0, leftover = 0, status = 0, said = 0;
        Faults example;
    };
    std::map<int, Tally> tallies;
    std::mutex talliesLock;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < 8; ++w)   // fresh programs, a few at a time
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < signals.size();) {
                const Faults f = SignalAtTheTemporary(signals[i]);
                const std::lock_guard<std::mutex> lock(talliesLock);
                Tally& t = tallies[signals[i]];
                for (auto [count, text, example] : {std::tuple{&t.exit, &f.exit, &t.example.exit},
                                                    std::tuple{&t.leftover, &f.leftover, &t.example.leftover},
                                                    std::tuple{&t.status, &f.status, &t.example.status},
                                                    std::tuple{&t.said, &f.said, &t.example.said}})
                    if (!text->empty()) {
                        ++*count;
                        if (example->empty())
                            *example = *text;
                    }
            }
        });
    for (std::thread& worker : workers)
        worker.join();

    for (const auto& p : plan) {
        const Tally& t = tallies[p.signalNumber];
        SCOPED_TRACE(std::string("SIG") + sigabbrev_np(p.signalNumber) + ", " + std::to_string(p.runs) + " runs");
        EXPECT_EQ(t.exit, 0) << "not ended with exit status 0, e.g. " << t.example.exit;
        EXPECT_EQ(t.leftover, 0) << "left files behind, e.g. " << t.example.leftover;
        EXPECT_EQ(t.status, 0) << "Status.lx missing or not whole, e.g. " << t.example.status;
        EXPECT_EQ(t.said, 0) << "said, e.g. " << t.example.said;
    }
}

// nohup, or a shell starting the program in the background, starts it with SIGHUP or SIGINT
// ignored: the program must leave it so and go on refreshing when that signal comes.
TEST(Signals, IgnoredAtStartStayIgnored)
{
    for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(std::string("SIG") + sigabbrev_np(signalNumber));
        Program program;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(signalNumber, &ignore, &before), 0);
        program.Start();   // the child inherits the ignored signal through exec
        ::sigaction(signalNumber, &before, nullptr);
        ASSERT_TRUE(program.WaitForStatus([](const auto& content) { return content.has_value(); })) << program.Stderr();

        ASSERT_TRUE(program.Signal(signalNumber));
        // Still refreshing after the signal: a status file replaced after it was sent.
        const auto sent = fs::last_write_time(program.statusFile());
        ASSERT_TRUE(program.WaitForStatus([&](const auto&) {
            std::error_code error;
            return fs::last_write_time(program.statusFile(), error) > sent;
        })) << program.Stderr();
        EXPECT_TRUE(program.Running());
        // A signal it was not started with ignored still ends it as usual.
        ASSERT_TRUE(program.Signal(signalNumber == SIGTERM ? SIGINT : SIGTERM));
        const auto status = program.WaitForExit(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        EXPECT_EQ(program.OwnStderr(), "");
    }
}

// A signal that comes while the program is still starting, here waiting for a display that never
// answers, ends it with exit status 0 at once, as one that comes later does once the refresh
// under way has finished: not by the signal, and not only once start-up is over.
TEST(Signals, DuringStartUpEndTheProgramAtOnce)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(std::string("SIG") + sigabbrev_np(signalNumber));
        SilentDisplay display;
        if (display.display().empty())
            GTEST_SKIP() << "no free X display number for a display of the test's own";
        Program program;
        program.Start({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.display()}, {"WAYLAND_DISPLAY", std::nullopt}});
        ASSERT_TRUE(display.AwaitClient(20s)) << "the program never connected: " << program.Stderr();
        ASSERT_TRUE(program.Signal(signalNumber));
        const auto status = program.WaitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by " << strsignal(WTERMSIG(*status));
        EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
        EXPECT_EQ(program.OwnStderr(), "");
        EXPECT_FALSE(fs::exists(program.statusFile()));
    }
}

// A display server that stops answering while the window is open (frozen here with SIGSTOP)
// holds the event loop in a call to it, where no signal reaches the window: the program then
// ends on its own a few seconds after the signal, saying so in one line, with exit status 1.
TEST(Signals, EndTheProgramWhenItsDisplayStopsAnswering)
{
    std::string whyNot;
    const vesparo::testing::VirtualDisplay x(whyNot);
    if (!x.running())
        GTEST_SKIP() << whyNot;
    Program program;
    program.Start({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.name()}, {"WAYLAND_DISPLAY", std::nullopt}});
    ASSERT_TRUE(program.WaitForStatus([](const auto& content) { return content.has_value(); })) << program.Stderr();
    ASSERT_TRUE(x.Signal(SIGSTOP));
    ASSERT_TRUE(program.Signal(SIGTERM));
    const auto status = program.WaitForExit(30s);
    x.Signal(SIGCONT);
    ASSERT_TRUE(status.has_value()) << "still running 30 s after the signal";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by " << strsignal(WTERMSIG(*status));
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 1);
    EXPECT_EQ(program.OwnStderr(), "vesparo: not ended 5 s after a termination signal: ending at once\n");
}
