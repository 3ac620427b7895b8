/*
 * Plays a scripted printer in memory behind the port manager's port interface. A factory handed to
 * the manager makes port objects that share one state with the TestPrinter, so a script set at any
 * time acts on whichever port is open. A write first meets the scripted drop and stall, then is
 * delivered at once or, with delayed acknowledgements, held in the port until a confirmation
 * delivers it. Delivery applies the byte limits, records the bytes and queues the replies that
 * later reads take. One mutex guards the shared state, so a test can watch or change it while a
 * write waits on another thread.
 */
#include "TestPort.h"
#include "link/LinkCancel.h"
#include "link/PortMng.h"
#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace tsysim {

namespace {
// Stands for a byte limit that is not armed. A limit that has acted goes back to this value, so it
// acts once.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
} // namespace

// Link k keeps its bytes at links[k - 1]. A number put into dead stays there, so a dropped line
// works again only under the new number that the next successful open gives.
struct TestPrinter::State {
    mutable std::mutex lock;
    ReplyArrival arrival = ReplyArrival::Block;
    // One queue serves all links: a reply not yet read is still there after a reopen.
    std::deque<std::uint8_t> pending;
    std::vector<std::pair<Bytes, Bytes>> rules;
    // Both limits are absolute positions in the stream over all links, not counts from the moment
    // they are set.
    std::size_t shortAt = kNever;
    std::size_t resetAt = kNever;
    bool silent = false;
    int refuse = 0;
    int openAttempts = 0;
    bool stalled = false;
    int stallIgnoringCancelMs = 0;
    bool inStall = false;
    bool stallCancelled = false;
    bool delayAcks = false;
    bool stallAcks = false;
    bool reading = true;
    bool dropAtWrite = false;
    int confirms = 0;
    // Acknowledged by the printer's network stack but not read yet, by link.
    std::map<int, Bytes> unread;
    Bytes written;
    std::vector<Bytes> links;
    std::set<int> dead;
    std::vector<DWORD> readSizes;

    // The line of link k drops (lock held): what waits unread is lost.
    void Drop(int k)
    {
        dead.insert(k);
        unread.erase(k);
    }

    // The printer reads n bytes that arrived on link k (lock held); a whole write is
    // answered by the rules it begins with.
    void Read(int k, const std::uint8_t* p, std::size_t n, bool whole)
    {
        // Bytes are recorded even when the write was cut short; only the reply depends on the
        // write being whole.
        written.insert(written.end(), p, p + n);
        Bytes& link = links[std::size_t(k - 1)];
        link.insert(link.end(), p, p + n);
        if (!whole)
            return;
        // There is no stop at the first match: if two rules fit the start of the write, both
        // replies are queued, in the order the rules were added.
        for (const auto& rule : rules) {
            // The size test comes first because std::equal would otherwise read past the end of a
            // write shorter than the command.
            if (rule.first.size() <= n && std::equal(rule.first.begin(), rule.first.end(), p))
                pending.insert(pending.end(), rule.second.begin(), rule.second.end());
        }
    }
};

namespace {

// One port as the manager sees it. The link number and the bytes still on their way belong to this
// object; everything else is in the shared state. m_link is 0 while closed, and a dropped link
// keeps its number until Close or Confirm clears it, so IsOpen can be true where Intact is false.
class CTestPort : public IPort {
public:
    CTestPort(std::shared_ptr<TestPrinter::State> s, int nInterface)
        : d(std::move(s)), m_bNetwork(nInterface == INTERFACE_LAN || nInterface == INTERFACE_WLAN)
    {
    }
    ~CTestPort() override { Close(); }

    BOOL SetSettings(const _PORT_SETTINGS&) override { return TRUE; }
    BOOL Open() override
    {
        std::lock_guard<std::mutex> g(d->lock);
        // Opening an open port succeeds without counting an attempt or starting a link.
        if (m_link)
            return TRUE;
        ++d->openAttempts;
        if (d->refuse > 0) {
            --d->refuse;
            return FALSE;
        }
        d->links.emplace_back();
        // Taken after the new entry is added, so the first link is 1 and 0 stays free to mean
        // closed.
        m_link = int(d->links.size());
        return TRUE;
    }
    void Close() override
    {
        m_link = 0;
        m_onTheWay.clear(); // a reset: what was not acknowledged is lost
    }
    BOOL IsOpen() const override { return m_link != 0; }
    ReplyArrival Replies() const override { return d->arrival; }

    DWORD Write(const void* pData, DWORD nLength) override
    {
        if (!m_link || !pData || nLength == 0)
            return 0;
        {
            std::unique_lock<std::mutex> g(d->lock);
            // Dropping before the dead check below makes this same write return 0.
            if (d->dropAtWrite) {
                d->dropAtWrite = false;
                d->Drop(m_link);
            }
            if (d->dead.count(m_link))
                return 0;
            if (d->stalled || d->stallIgnoringCancelMs > 0) {
                // If both kinds of stall are set, the cancellable one wins.
                const bool cancellable = d->stalled;
                const auto until = std::chrono::steady_clock::now()
                    + std::chrono::milliseconds(cancellable ? 5000 : d->stallIgnoringCancelMs);
                d->inStall = true;
                // The lock is released for the wait; otherwise InStall and the script setters
                // would block until the stall ended.
                g.unlock();
                while ((!cancellable || !IsLinkCancelled(m_pCancel)) && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                g.lock();
                d->inStall = false;
                // Asked again after the wait, so that running into the 5 s bound is not recorded
                // as a cancel.
                d->stallCancelled = cancellable && IsLinkCancelled(m_pCancel);
                return 0;
            }
            // The write reports its full length here, but the byte limits and the rules see these
            // bytes only when Confirm delivers them.
            if (d->delayAcks) {
                const auto* p = static_cast<const std::uint8_t*>(pData);
                m_onTheWay.insert(m_onTheWay.end(), p, p + nLength);
                return nLength;
            }
        }
        // Called outside the block above because Deliver takes the same non-recursive mutex.
        return Deliver(pData, nLength);
    }

    bool ConfirmsLater() const override { return m_bNetwork; }
    bool Confirm() override
    {
        if (!m_link)
            return false;
        {
            std::unique_lock<std::mutex> g(d->lock);
            // A confirmation with nothing on its way does not wait, so it is not counted.
            if (!m_onTheWay.empty())
                ++d->confirms;
            if (d->stallAcks && !m_onTheWay.empty()) {
                // Nothing is acknowledged until the wait is cancelled; the connection is
                // then reset.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                d->inStall = true;
                g.unlock();
                while (!IsLinkCancelled(m_pCancel) && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                g.lock();
                d->inStall = false;
                m_link = 0;
                return false;
            }
            // A network stack sees the reset, whatever it had acknowledged before.
            if (d->dead.count(m_link)) {
                m_link = 0; // its bytes on their way stay unacknowledged
                // A network port fails here even with nothing outstanding; another kind fails only
                // if bytes were still on their way.
                return !m_bNetwork && m_onTheWay.empty();
            }
        }
        if (m_onTheWay.empty())
            return true;
        const Bytes bytes = m_onTheWay;
        const DWORD taken = Deliver(bytes.data(), DWORD(bytes.size()));
        // What the printer did not take stays at the front, so Unconfirmed still reports it after
        // the link is given up, until Close clears it. With 20 bytes on their way and 15 taken, 5
        // remain.
        m_onTheWay.erase(m_onTheWay.begin(), m_onTheWay.begin() + std::ptrdiff_t(taken));
        if (!m_onTheWay.empty())
            m_link = 0;
        return m_onTheWay.empty();
    }
    bool Intact() override
    {
        std::lock_guard<std::mutex> g(d->lock);
        return m_link != 0 && !d->dead.count(m_link);
    }
    DWORD Unconfirmed() const override { return DWORD(m_onTheWay.size()); }

    DWORD Read(void* pBuffer, DWORD nLength) override
    {
        std::lock_guard<std::mutex> g(d->lock);
        // Recorded before the checks, so reads that bring nothing are listed too. Silence leaves
        // the queue untouched, and its bytes can be read once silence ends.
        d->readSizes.push_back(nLength);
        if (!m_link || !pBuffer || nLength == 0 || d->dead.count(m_link) || d->silent)
            return 0;
        const std::size_t n = std::min<std::size_t>(nLength, d->pending.size());
        auto* p = static_cast<std::uint8_t*>(pBuffer);
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = d->pending.front();
            d->pending.pop_front();
        }
        return DWORD(n);
    }

private:
    // The printer takes the bytes as its script says; the count it took.
    DWORD Deliver(const void* pData, DWORD nLength)
    {
        std::lock_guard<std::mutex> g(d->lock);
        if (d->dead.count(m_link))
            return 0;
        const auto* p = static_cast<const std::uint8_t*>(pData);
        // Bytes acknowledged but unread count towards the limits as well: 2900 written and 90
        // waiting give 2990.
        std::size_t total = d->written.size();
        for (const auto& waiting : d->unread)
            total += waiting.second.size();
        std::size_t take = nLength;
        // With total 2990, a limit of 3000 and a write of 20, 10 bytes are taken. A write ending
        // exactly at 3000 is whole and leaves the limit armed, so the next write takes 0.
        if (d->shortAt != kNever && total + nLength > d->shortAt) {
            take = d->shortAt > total ? d->shortAt - total : 0;
            d->shortAt = kNever;
        }
        bool drops = false;
        // Works on the count already shortened above. Unlike the short write, reaching the limit
        // exactly is enough: from 2990, a write of 10 is taken whole and the line then drops.
        if (d->resetAt != kNever && total + take >= d->resetAt) {
            take = d->resetAt > total ? d->resetAt - total : 0;
            d->resetAt = kNever;
            drops = true;
        }
        if (d->reading) {
            d->Read(m_link, p, take, take == nLength);
        } else {
            Bytes& unread = d->unread[m_link];
            unread.insert(unread.end(), p, p + take);
        }
        // Dropped after the bytes are stored: those read stay recorded, while those waiting unread
        // on this link are lost with it.
        if (drops)
            d->Drop(m_link);
        return DWORD(take);
    }

    std::shared_ptr<TestPrinter::State> d;
    const bool m_bNetwork;
    int m_link = 0;
    Bytes m_onTheWay;
};

} // namespace

// A null mng means g_PortMng. The manager must outlive this object, whose destructor still uses
// it.
TestPrinter::TestPrinter(ReplyArrival arrival, CPortMng* mng)
    : d(std::make_shared<State>()), m_mng(mng ? mng : &g_PortMng)
{
    d->arrival = arrival;
    m_mng->Close();
    auto state = d;
    // The factory holds the state itself, not this object, so the state lives as long as any port
    // or the factory needs it.
    m_mng->SetPortFactory([state](int nInterface) { return std::make_unique<CTestPort>(state, nInterface); });
}

TestPrinter::~TestPrinter()
{
    m_mng->Close();
    m_mng->SetPortFactory(nullptr);
}

void TestPrinter::QueueReply(const Bytes& bytes)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->pending.insert(d->pending.end(), bytes.begin(), bytes.end());
}

void TestPrinter::ReplyTo(const Bytes& command, const Bytes& reply)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->rules.emplace_back(command, reply);
}

void TestPrinter::ShortWriteAt(std::size_t n)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->shortAt = n;
}

void TestPrinter::ResetAfter(std::size_t n)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->resetAt = n;
}

void TestPrinter::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->silent = silent;
}

void TestPrinter::RefuseOpens(int count)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->refuse = count;
}

void TestPrinter::SetStalled(bool stalled)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->stalled = stalled;
}

void TestPrinter::StallIgnoringCancel(int ms)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->stallIgnoringCancelMs = ms;
}

void TestPrinter::DelayAcknowledgements(bool delay)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->delayAcks = delay;
}

void TestPrinter::StallAcknowledgements(bool stall)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->stallAcks = stall;
}

int TestPrinter::OpenAttempts() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->openAttempts;
}

void TestPrinter::SetReading(bool reading)
{
    std::lock_guard<std::mutex> g(d->lock);
    d->reading = reading;
    if (!reading)
        return;
    // All that waited on a link is read as one whole write, so only commands at its very start are
    // answered, not those of later writes joined to it.
    for (auto& waiting : d->unread)
        d->Read(waiting.first, waiting.second.data(), waiting.second.size(), true);
    d->unread.clear();
}

void TestPrinter::DropLine()
{
    std::lock_guard<std::mutex> g(d->lock);
    // Only the latest link drops; before the first open this does nothing.
    if (!d->links.empty())
        d->Drop(int(d->links.size()));
}

void TestPrinter::DropLineAtNextWrite()
{
    std::lock_guard<std::mutex> g(d->lock);
    d->dropAtWrite = true;
}

int TestPrinter::Confirms() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->confirms;
}

Bytes TestPrinter::Written() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->written;
}

Bytes TestPrinter::Link(int k) const
{
    std::lock_guard<std::mutex> g(d->lock);
    return k >= 1 && std::size_t(k) <= d->links.size() ? d->links[std::size_t(k - 1)] : Bytes();
}

int TestPrinter::Links() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return int(d->links.size());
}

std::vector<DWORD> TestPrinter::ReadSizes() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->readSizes;
}

bool TestPrinter::InStall() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->inStall;
}

bool TestPrinter::StallEndedByCancel() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return d->stallCancelled;
}

_PORT_SETTINGS SettingsFor(int nInterface)
{
    _PORT_SETTINGS s;
    // Any kind other than serial, parallel or USB gets the loopback address, but the TCP port is
    // set for LAN and WLAN only.
    s.strPortName = nInterface == INTERFACE_SERIAL ? QStringLiteral("COM1")
        : nInterface == INTERFACE_PARALLEL         ? QStringLiteral("LPT1")
        : nInterface == INTERFACE_USB              ? QStringLiteral("USB001")
                                                   : QStringLiteral("127.0.0.1");
    s.nNetPort = nInterface == INTERFACE_LAN || nInterface == INTERFACE_WLAN ? 9100 : 0;
    return s;
}

} // namespace tsysim
