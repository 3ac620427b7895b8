#pragma once
// A stop request for the waits of the link: a transfer running on a worker thread ends
// early when another thread cancels it. The descriptor turns readable while the request
// stands, so a port's poll() can watch it next to its device.
#include <atomic>

class CLinkCancel {
public:
    CLinkCancel();
    ~CLinkCancel();
    CLinkCancel(const CLinkCancel&) = delete;
    CLinkCancel& operator=(const CLinkCancel&) = delete;

    // Any thread: ends the waits under way and every later one until Reset.
    void Cancel();
    void Reset();
    bool IsCancelled() const { return m_bCancelled.load(); }
    // Readable while cancelled; -1 when the system gave no descriptor (the flag still
    // ends the waits that look at it between their polls).
    int Fd() const { return m_nFd; }

private:
    int m_nFd = -1;
    std::atomic<bool> m_bCancelled{false};
};

// True when c is set and cancelled (a port used without a manager has none).
inline bool IsLinkCancelled(const CLinkCancel* c) { return c && c->IsCancelled(); }
