#pragma once
// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in a terminal, the end of a session) end the
// program as closing its window does, unless the program was started with them ignored. The
// handler only writes the signal's number to a pipe; the event loop reads it between events, so
// a refresh under way, with its status file half written, always finishes first.

#include <QObject>

class QSocketNotifier;

// Installs the handlers, which stay for the rest of the process: a signal that comes while the
// program is already ending is then ignored rather than ending it mid-way. Called first thing,
// before the slow start-up: until a TerminationSignals exists, a signal ends the process at once
// with exit status 0 (nothing is written before the event loop runs), rather than by the signal.
// Throws when the pipe cannot be made.
void InstallTerminationHandlers();

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers if that has not been done; from now on what they catch goes to
    // `received`, from the event loop.
    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    void received(int signalNumber);

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};
