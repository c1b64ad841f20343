#pragma once
// SIGINT and SIGTERM end the program in an orderly way, whether it serves the
// page or shows the window.
//
// Our own threads block both signals (they inherit main's mask), but the
// libraries we link start threads of their own before main runs, with every
// signal open. The kernel may hand a signal sent to the process to one of
// those, so a block alone would let it end the program on the spot; a handler
// catches it in whichever thread it lands.

namespace kestrova::shell {

// Installs the handler and blocks both signals in the calling thread. main
// calls it first, before it starts any thread.
void catch_shutdown_signals();

// Waits in the calling thread until one of the signals arrives; answers at
// once for one that arrived before.
void wait_for_shutdown_signal();

// Whether one of the signals has arrived.
bool shutdown_requested();

}  // namespace kestrova::shell
