// Vesparo: a live view of the machine's network interfaces.

#include "app/main_window.h"
#include "app/vesparo_application.h"
#include "app/wayland_setup.h"

int main(int argc, char** argv)
{
    ExitCleanlyIfNoDisplay();
    PrepareForWayland();
    VesparoApplication application(argc, argv);
    RestoreDefaultMessages();

    TForm1 Form1;
    Form1.show();
    return application.exec();
}
