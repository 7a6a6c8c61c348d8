#include "qt/vesparo_application.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qt/locale_text.h"

VesparoApplication::VesparoApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vesparo"));
    setApplicationDisplayName(QStringLiteral("Vesparo"));
}

bool VesparoApplication::notify(QObject* receiver, QEvent* event)
{
    // Backstop for handlers that are not guarded themselves.
    bool handled = true;
    // If the handler throws, the assignment never happens and the event counts as handled.
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void VesparoApplication::ReportError(const std::string& message)
{
    std::fprintf(stderr, "vesparo: %s\n", message.c_str());
    std::fflush(stderr);
    if (errorBoxOpen_)
        return;
    // Set before the box is queued, so a second error arriving in between queues no second box. It
    // is cleared when critical() returns, after the box closes.
    errorBoxOpen_ = true;
    const QString text = LocaleDecoder(LocaleCharacterSet()).Decode(message);
    // Shown from the event loop, not from inside the failing handler, so the handler unwinds first.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            QPointer<QWidget> parent = activeWindow();
            QMessageBox::critical(parent, QStringLiteral("Vesparo"), text);
            errorBoxOpen_ = false;
        },
        Qt::QueuedConnection);
}

namespace {

std::string firstStartupWarning;
bool startingUp = false;

// Qt's word for a platform plug-in that is not installed names neither the package that has it
// nor a way round it: a system installed without its recommended packages meets this on Wayland.
std::string WithRemedy(const std::string& reason)
{
    if (reason.rfind("Could not find the Qt platform plugin \"wayland\"", 0) == 0)
        return "Qt's Wayland platform plug-in is not installed: install the qt6-wayland package, or run the "
               "program on X11 with QT_QPA_PLATFORM=xcb";
    return reason;
}

bool Unset(const char* variable)
{
    const char* value = std::getenv(variable);
    return value == nullptr || *value == '\0';
}

std::string FirstLine(const QString& message)
{
    const std::string text = message.toLocal8Bit().toStdString();
    return text.substr(0, text.find('\n'));
}

// Why no display could be opened is what the platform plug-ins say (their categories are
// "qt.qpa.*"); Qt's other start-up warnings, such as that of Qt 6.8 about a locale that is not
// UTF-8, which comes first, say nothing about the display.
bool FromAPlatformPlugin(const QMessageLogContext& context)
{
    return context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0;
}

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (firstStartupWarning.empty() && FromAPlatformPlugin(context))
            firstStartupWarning = FirstLine(message);
        return;
    }
    std::string reason = firstStartupWarning.empty() ? FirstLine(message) : firstStartupWarning;
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    reason = WithRemedy(reason);
    if (Unset("DISPLAY") && Unset("WAYLAND_DISPLAY"))
        reason += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    std::fprintf(stderr, "vesparo: cannot open a display: %s\n", reason.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void ExitCleanlyIfNoDisplay()
{
    startingUp = true;
    qInstallMessageHandler(StartupMessages);
}

void RestoreDefaultMessages()
{
    startingUp = false;
    qInstallMessageHandler(nullptr);
}

bool KeepAsStartupReason(const std::string& message)
{
    if (!startingUp)
        return false;
    if (firstStartupWarning.empty())
        firstStartupWarning = message.substr(0, message.find('\n'));
    return true;
}
