#pragma once
// The GUI thread waits for the printer in plain pauses; between their slices the windows
// are painted, so that progress bars and status lines move. Only paints are done: no
// input and no timers run, so nothing re-enters the printer exchange.

// Delivers the pending paint requests of the calling thread's windows, and no other
// event.
void FlushPendingPaints();
// Makes FlushPendingPaints the link's wait hook for the calling thread (the GUI thread).
void InstallPaintWhileWaiting();
