// Vesparo: a live view of the machine's network interfaces.

#include "app/locale_text.h"
#include "app/main_window.h"
#include "app/termination_signals.h"
#include "app/vesparo_application.h"
#include "app/wayland_setup.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    ExitCleanlyIfNoDisplay();
    // The program takes no options, so Qt sees its name only: options of Qt's own such as
    // -stylesheet, -reverse or -platform would change its look and place. The environment
    // (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, the locale) still applies.
    char fallbackName[] = "vesparo";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    KeepLocaleCharacterSet();
    PrepareForWayland();
    VesparoApplication application(qtArgc, qtArgv);
    RestoreDefaultMessages();

    // What fails while the window is being made (the system out of descriptors or memory) is
    // said in one line, as a missing display is; once the loop runs, the application object
    // reports errors of its own.
    try {
        TerminationSignals terminations;
        TForm1 Form1;
        // As closing the window, and an error box open over it as well.
        QObject::connect(&terminations, &TerminationSignals::received, &application, &QApplication::closeAllWindows);
        Form1.show();
        return application.exec();
    } catch (const std::exception& error) {
        std::cerr << "vesparo: " << error.what() << std::endl;
        return 1;
    }
}
