// Vesparo: a live view of the machine's network interfaces.

#include "monitor/folder_claim.h"
#include "qt/command_line.h"
#include "qt/descriptor_check.h"
#include "qt/drawing_thread.h"
#include "qt/file_size_check.h"
#include "qt/glib_errors.h"
#include "qt/locale_text.h"
#include "qt/main_window.h"
#include "qt/termination_signals.h"
#include "qt/title_bar.h"
#include "qt/vesparo_application.h"
#include "qt/wayland_setup.h"

#include <QMessageBox>

#include <exception>
#include <iostream>

namespace {

int RunWindow(int argc, char** argv)
{
    SayGLibErrorsInOneLine();
    ExitCleanlyIfNoDisplay();
    // Beyond --help and --version the program takes no options, so Qt sees its name only: options of Qt's own such as
    // -stylesheet, -reverse or -platform would change its look and place. The environment
    // (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, the locale) still applies.
    char fallbackName[] = "vesparo";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    KeepLocaleCharacterSet();
    const bool ownTitleBar = PrepareForWayland();
    VesparoApplication application(qtArgc, qtArgv);
    RestoreDefaultMessages();

    // A second program in this folder would fight the first over its status file: it says so
    // and ends. Until the box is closed, a termination signal closes it.
    const vesparo::FolderClaim claim = vesparo::ClaimWorkingFolder();
    if (claim.end == vesparo::FolderClaimEnd::HeldByAnother) {
        // The signals first: one that comes after the line is said closes the box, and the start
        // still ends with status 1, however soon it comes.
        TerminationSignals terminations;
        QObject::connect(&terminations, &TerminationSignals::received, &application, &QApplication::closeAllWindows);
        std::cerr << "vesparo: " << claim.message << std::endl;
        QMessageBox::critical(nullptr, QStringLiteral("Vesparo"),
                              LocaleDecoder(LocaleCharacterSet()).Decode(claim.message));
        return 1;
    }

    // What fails while the window is being made (the system out of descriptors, memory or
    // threads) is said in one line, as a missing display is; once the loop runs, the application
    // object reports errors of its own.
    try {
        StartDrawingThread();
        TForm1 Form1;
        if (ownTitleBar && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            AddTitleBar(Form1);
        CheckDescriptorsForRefreshing();
        CheckFileSizeForRefreshing();
        Form1.show();
        // Made last: until here a signal ends the program at once, as start-up may be waiting for
        // the display. From here it closes the window, and an error box open over it as well.
        TerminationSignals terminations;
        QObject::connect(&terminations, &TerminationSignals::received, &application, &QApplication::closeAllWindows);
        return application.exec();
    } catch (const std::exception& error) {
        std::cerr << "vesparo: " << error.what() << std::endl;
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Answered without a display, a signal handler or a library of the window's: a script
    // asking for the version gets it on any machine. A write that fails (to a full disk, say)
    // is a failure.
    if (const auto answer = CommandLineAnswer(argc, argv)) {
        std::cout << *answer << std::flush;
        return std::cout ? 0 : 1;
    }
    // A write past a file size limit fails, to be reported, instead of killing the program.
    IgnoreFileSizeSignal();
    // First, before the libraries load their plug-ins: a signal that comes during start-up then
    // ends the program with exit status 0, as one does later, instead of killing it.
    try {
        InstallTerminationHandlers();
    } catch (const std::exception& error) {
        std::cerr << "vesparo: " << error.what() << std::endl;
        return 1;
    }
    const int status = RunWindow(argc, argv);
    // The window and the application object are gone: the rest of the ending is not cut short.
    TerminationSignals::WindowGone();
    return status;
}
