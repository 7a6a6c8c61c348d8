#include "qt/termination_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};

// Until the event loop can take them, a signal ends the program at once: nothing is being
// written yet, and start-up may be waiting for what never comes (a display that does not answer).
volatile sig_atomic_t toEventLoop = 0;

// Closing takes milliseconds. An event loop that has not ended the program this long after the
// first signal is stuck (in a call to a display server that stopped answering, say), and the
// program ends without it.
constexpr unsigned kGraceSeconds = 5;
// Whether the next signal starts that time: only in the program, whose main asks for it.
volatile sig_atomic_t graceToStart = 0;

void Overdue(int)
{
    static const char kLine[] = "vesparo: not ended 5 s after a termination signal: ending at once\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    ::_exit(1);
}

void Handler(int signalNumber)
{
    if (toEventLoop == 0)
        ::_exit(0);
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a signal that will end the program: this one can go.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    if (graceToStart != 0) {
        graceToStart = 0;
        ::alarm(kGraceSeconds);
    }
    errno = saved;
}

void Install()
{
    if (pipeEnds[0] >= 0)
        return;
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make the pipe for termination signals: ") + std::strerror(errno));
    struct sigaction action = {};
    action.sa_handler = Handler;
    // Restarted, so that no system call of a refresh fails half way with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        // One ignored when the program started stays ignored: whoever started it so (nohup, a
        // shell running it in the background) asked for it to survive that signal.
        struct sigaction inherited = {};
        if (::sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

void InstallTerminationHandlers()
{
    if (pipeEnds[0] >= 0)
        return;
    struct sigaction overdue = {};
    overdue.sa_handler = Overdue;
    sigemptyset(&overdue.sa_mask);
    ::sigaction(SIGALRM, &overdue, nullptr);
    graceToStart = 1;
    Install();
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Install();
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
    toEventLoop = 1;
}

void TerminationSignals::WindowGone()
{
    graceToStart = 0;
    ::alarm(0);
}

void TerminationSignals::Drain()
{
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}
