#pragma once
// The application object, with the error handling every event handler relies on: an error
// that escapes a handler is shown in one error box and on standard error, and the event loop
// goes on.

#include <QApplication>
#include <QString>
#include <exception>
#include <string>

class VesparoApplication final : public QApplication {
    Q_OBJECT

public:
    VesparoApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `message` in an error box titled "Vesparo" once the current handler has returned,
    // and writes it to standard error. While a box is open, later errors go to standard error only.
    // The message is bytes in the locale's character set, as the system's own texts are
    // (strerror in the user's language, say): standard error gets them as they are, the box
    // decodes them.
    void ReportError(const std::string& message);

    bool errorBoxOpen() const { return errorBoxOpen_; }

private:
    bool errorBoxOpen_ = false;
};

// Runs an event handler, turning an escaping error into ReportError.
template <typename Handler>
void RunGuarded(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        static_cast<VesparoApplication*>(QCoreApplication::instance())
            ->ReportError(error.what());
    } catch (...) {
        static_cast<VesparoApplication*>(QCoreApplication::instance())
            ->ReportError("Unknown error");
    }
}

// Before a display is open Qt reports failures as fatal messages, which would abort with a
// crash dump; this turns them into one line on standard error and a plain exit status of 1.
void ExitCleanlyIfNoDisplay();
// Hands Qt's messages back to its default handler once the application object exists.
void RestoreDefaultMessages();
// A message of a library below Qt's during start-up (libwayland's, say): kept as the reason the
// one line gives should no display open, instead of printed before it. False once start-up is
// over, when the caller prints it as it would have been.
bool KeepAsStartupReason(const std::string& message);
