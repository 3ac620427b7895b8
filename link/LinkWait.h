#pragma once
// The one wait of the ports on their descriptors: bounded, cancellable, and on the GUI
// thread sliced so that the windows are painted between the slices.
#include <cstdint>

class CLinkCancel;

// Milliseconds on the monotonic clock the ports' deadlines are set on.
std::int64_t NowMs();

// poll() for events on fd until deadlineMs; the revents, or 0 on time-out, an error or
// once cancel fires.
short WaitFor(int fd, short events, std::int64_t deadlineMs, const CLinkCancel* cancel);
