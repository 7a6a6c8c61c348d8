#pragma once
// Qt's raster engine splits a large fill or image conversion among the threads of the global
// thread pool and waits until every part is done. A pool thread that cannot be started (a limit
// on processes or on address space) takes its part with it, and the wait never ends: the window
// hangs, deaf to signals. So the pool (on Qt 6.8, the GUI library's own pool as well)
// gets a single thread, started here and seen running, that never expires: no drawing later
// depends on starting a thread.
//
// Throws, saying why, when no thread can be started.
void StartDrawingThread();
