#pragma once
// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in a terminal, the end of a session) end the
// program as closing its window does, unless the program was started with them ignored. The
// handler only writes the signal's number to a pipe; the event loop reads it between events, so
// a refresh under way, with its status file half written, always finishes first. Should the
// event loop not have ended the program 5 s after the first signal (stuck in a call to a display
// server that stopped answering, say), the program says so in one line and ends at once with
// exit status 1; it keeps SIGALRM for that. Only where InstallTerminationHandlers was called.

#include <QObject>

class QSocketNotifier;

// Installs the handlers, which stay for the rest of the process: a signal that comes while the
// program is already ending is then ignored rather than ending it mid-way. Called first thing,
// before the slow start-up: until a TerminationSignals exists, a signal ends the process at once
// with exit status 0 (nothing is written before the event loop runs), rather than by the signal.
// Also sets up the 5 s limit described above, with SIGALRM. Throws when the pipe cannot
// be made.
void InstallTerminationHandlers();

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers if that has not been done (without the 5 s limit then); from now on
    // what they catch goes to `received`, from the event loop.
    explicit TerminationSignals(QObject* parent = nullptr);

    // Once the window and the application object are gone, what is left of the ending (exit
    // handlers, a sanitizer's leak check) is not cut short, and later signals stay ignored.
    static void WindowGone();

signals:
    void received(int signalNumber);

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};
