// What the first designer window of a process would otherwise pay for on the window's thread,
// done while the main window is idle after the start.
#pragma once

namespace tessmark::warm_up {

// Starts it once per process; later calls do nothing. Returns at once: the work runs on a
// worker thread.
void start();
// True once it is done (the designer bench waits for it, as a user's first click would).
bool done();

} // namespace tessmark::warm_up
