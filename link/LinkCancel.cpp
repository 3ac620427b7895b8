/*
 * Keeps a cancel request both as a flag for quick checks and as an eventfd count for poll().
 */
#include "LinkCancel.h"
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

CLinkCancel::CLinkCancel()
{
    m_nFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CLinkCancel::~CLinkCancel()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

void CLinkCancel::Cancel()
{
    // Flag first: a poll woken by the write must find it set.
    m_bCancelled = true;
    if (m_nFd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(m_nFd, &one, sizeof one);
    }
}

void CLinkCancel::Reset()
{
    if (m_nFd >= 0) {
        // One read zeroes the count, however many cancels raised it.
        std::uint64_t value = 0;
        (void)!::read(m_nFd, &value, sizeof value);
    }
    m_bCancelled = false;
}
