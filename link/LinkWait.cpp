/*
 * Polls a descriptor beside the cancel descriptor, rechecking the flag and the time left on each
 * pass.
 */
#include "LinkWait.h"
#include "LinkCancel.h"
#include "Sleeper.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

short WaitFor(int fd, short events, std::int64_t deadlineMs, const CLinkCancel* cancel)
{
    for (;;) {
        if (IsLinkCancelled(cancel))
            return 0;
        // A deadline already past gives 0, so the descriptor is still polled once.
        const std::int64_t left = std::max<std::int64_t>(0, deadlineMs - NowMs());
        const bool gui = OnGuiWaitThread();
        const std::int64_t wait = gui ? std::min<std::int64_t>(left, CRealSleeper::kGuiWaitSliceMs) : left;
        // poll() ignores a negative descriptor, so a missing cancel needs no separate call.
        pollfd p[2] = {{fd, events, 0}, {cancel ? cancel->Fd() : -1, POLLIN, 0}};
        const int r = poll(p, 2, static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
        if (r > 0 && p[0].revents)
            return p[0].revents;
        if (r > 0)
            continue; // the cancel: seen at the top
        if (r < 0 && errno != EINTR)
            return 0;
        // Only the full remainder running out is a time-out; a GUI slice shorter than it runs the
        // hook and loops.
        if (r == 0 && wait >= left)
            return 0;
        if (gui)
            RunGuiWaitHook();
    }
}
