#pragma once
// GLib, below Qt's event loop, ends the process with a trap and a core dump when it cannot go
// on (no descriptor left for its wake-up pipe, say). This makes such an error one line on
// standard error, "vesparo: <GLib's message>", and exit status 1, as the program's other
// start-up failures are. Warnings and criticals keep GLib's own handling.
void SayGLibErrorsInOneLine();
