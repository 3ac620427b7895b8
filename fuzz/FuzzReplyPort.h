#pragma once
// A printer port inside the fuzz target whose replies are the fuzzer's bytes: installed
// into g_PortMng, it takes every write and hands out the bytes in order, as blocks or
// one read at a time; pauses do not wait.
#include "link/PortMng.h"
#include "link/Sleeper.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tsyfuzz {

class NoWaitSleeper : public ISleeper {
public:
    void Sleep(DWORD ms) override { m_now += ms; }
    std::uint64_t TickCount() override { return m_now; }

private:
    std::uint64_t m_now = 0;
};

class ReplyPort : public IPort {
public:
    ReplyPort(std::shared_ptr<std::vector<BYTE>> replies, ReplyArrival arrival)
        : m_replies(std::move(replies)), m_arrival(arrival)
    {
    }
    BOOL SetSettings(const _PORT_SETTINGS&) override { return TRUE; }
    BOOL Open() override { return m_open = TRUE; }
    void Close() override { m_open = FALSE; }
    BOOL IsOpen() const override { return m_open; }
    DWORD Write(const void* pData, DWORD nLength) override { return m_open && pData ? nLength : 0; }
    DWORD Read(void* pBuffer, DWORD nLength) override
    {
        if (!m_open || !pBuffer)
            return 0;
        std::vector<BYTE>& r = *m_replies;
        const DWORD n = DWORD(std::min<std::size_t>(nLength, r.size()));
        if (n == 0)
            return 0; // nothing left (an empty vector may hold no storage at all)
        std::memcpy(pBuffer, r.data(), n);
        r.erase(r.begin(), r.begin() + n);
        return n;
    }
    ReplyArrival Replies() const override { return m_arrival; }

private:
    std::shared_ptr<std::vector<BYTE>> m_replies;
    ReplyArrival m_arrival;
    BOOL m_open = FALSE;
};

// For one input: g_PortMng's ports read from the given bytes; the real ports and the
// real sleeper come back when it ends.
class ReplyScope {
public:
    // nInterface is the connection kind the tools see (g_PortMng.m_nInterface).
    ReplyScope(const std::uint8_t* data, std::size_t size, ReplyArrival arrival, int nInterface = INTERFACE_SERIAL)
        : m_replies(std::make_shared<std::vector<BYTE>>(data, data + size))
    {
        m_oldSleeper = SetSleeper(&m_sleeper);
        auto replies = m_replies;
        m_oldFactory = g_PortMng.SetPortFactory(
            [replies, arrival](int) { return std::unique_ptr<IPort>(new ReplyPort(replies, arrival)); });
        // The manager takes the connection kind from the port name.
        _PORT_SETTINGS s;
        s.strPortName = nInterface == INTERFACE_SERIAL ? QStringLiteral("COM1")
            : nInterface == INTERFACE_PARALLEL         ? QStringLiteral("LPT1")
            : nInterface == INTERFACE_USB              ? QStringLiteral("USB001")
                                                       : QStringLiteral("127.0.0.1");
        s.nNetPort = nInterface == INTERFACE_LAN || nInterface == INTERFACE_WLAN ? 9100 : 0;
        g_PortMng.SetSettings(s, nInterface);
        g_PortMng.Open();
    }
    ~ReplyScope()
    {
        g_PortMng.Close();
        g_PortMng.SetPortFactory(m_oldFactory);
        SetSleeper(m_oldSleeper);
    }
    ReplyScope(const ReplyScope&) = delete;
    ReplyScope& operator=(const ReplyScope&) = delete;

private:
    std::shared_ptr<std::vector<BYTE>> m_replies;
    NoWaitSleeper m_sleeper;
    ISleeper* m_oldSleeper = nullptr;
    CPortMng::PortFactory m_oldFactory;
};

} // namespace tsyfuzz
