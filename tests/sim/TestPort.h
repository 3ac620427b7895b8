#pragma once
// A printer inside the test process, for tests where the socket or the device is not
// what is tested: it records every write the program makes and plays scripted replies
// and failures, synchronously and exactly.
//
//   tsysim::TestPrinter printer(ReplyArrival::Block);   // installs itself into g_PortMng
//   g_PortMng.SetSettings(settings, INTERFACE_LAN);     // the port objects are its ports
//   g_PortMng.Open();
//   printer.ReplyTo(B({0x1D, 0x49, 0x43}), B("_HW-460C") + B({0}));
//   printer.ResetAfter(3000);                           // the line drops at byte 3000
//   ... EXPECT_EQ(printer.Link(1), expected) << HexDiff(...);
//
// Every port object the manager makes (also on its reopen) is a view of this one
// printer; each successful open starts a new link, numbered from 1. Made for a network
// kind (LAN, WLAN) the port's writes are confirmed later, as a socket's are: after a
// dropped line its confirmation fails, even with everything acknowledged.
#include "SimPrinter.h"
#include "link/Port.h"
#include <memory>

class CPortMng;

namespace tsysim {

class TestPrinter {
public:
    // Installs itself into mng; replies arrive as arrival says.
    explicit TestPrinter(ReplyArrival arrival = ReplyArrival::Block, CPortMng* mng = nullptr);
    ~TestPrinter(); // closes mng's port and gives mng its real port classes back
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    // --- Script ---------------------------------------------------------------------
    // Bytes the next reads get (as one block, or one byte per read of one byte).
    void QueueReply(const Bytes& bytes);
    // When a write begins with command, reply is queued after it (every time).
    void ReplyTo(const Bytes& command, const Bytes& reply);
    // The printer takes bytes up to the n-th (counted over all links) and no more in the
    // write that reaches it: that write comes back short; the link stays up.
    void ShortWriteAt(std::size_t n);
    // The line drops at byte n (counted over all links): the write that reaches it takes
    // the bytes up to n; that link then takes and gives nothing. A reopen gets a working
    // link.
    void ResetAfter(std::size_t n);
    // Reads bring nothing.
    void SetSilent(bool silent);
    // The next count opens fail.
    void RefuseOpens(int count);
    // Writes take nothing and wait until the link's transfers are cancelled (at most
    // 5 s), as on a printer that stopped reading.
    void SetStalled(bool stalled);
    // Writes take nothing and wait ms without looking at a cancel, as a device call that
    // cannot be interrupted; 0 ends it for later writes.
    void StallIgnoringCancel(int ms);
    // The printer's network stack acknowledges bytes only when the program waits for it
    // (IPort::Confirm), as a real one does some time after the write. Until then a write
    // is taken whole but its bytes are on their way: they are not in Written() or Link(),
    // the printer does not answer them, and a close drops them.
    void DelayAcknowledgements(bool delay);
    // A wait for the acknowledgement of bytes on their way gets none: it lasts until the
    // link's transfers are cancelled (at most 5 s), and the connection is then reset.
    void StallAcknowledgements(bool stall);
    // The printer stops reading (false): its network stack still acknowledges what
    // arrives, but the bytes wait in its buffer unread - not in Written() or Link(), not
    // answered - and a line that drops loses them, as a reset does. true: it reads them.
    void SetReading(bool reading);
    // The line drops now: what is on its way, and what waits unread, is lost; the link
    // takes and gives nothing more, and a network port's confirmation fails. A reopen
    // gets a working link.
    void DropLine();
    // The line drops as the next write begins: a check just before it finds the link
    // intact, the write itself moves nothing.
    void DropLineAtNextWrite();

    // --- What happened --------------------------------------------------------------
    // Every byte taken, over all links, in order.
    Bytes Written() const;
    // The bytes taken on link k (from 1); empty for a link that does not exist.
    Bytes Link(int k) const;
    // Links opened so far.
    int Links() const;
    // The length asked by every read, in order.
    std::vector<DWORD> ReadSizes() const;
    // True while a write waits in a stall.
    bool InStall() const;
    // The last stalled write ended because the link's transfers were cancelled, not at
    // the stall's own bound.
    bool StallEndedByCancel() const;
    // How many times the program waited for acknowledgements of bytes on their way.
    int Confirms() const;
    // Opens asked for so far, refused ones included.
    int OpenAttempts() const;

    struct State;

private:
    std::shared_ptr<State> d;
    CPortMng* m_mng;
};

// Settings under which the port manager makes a port of kind nInterface: it takes the
// kind from the port name (and a network printer from its TCP port).
_PORT_SETTINGS SettingsFor(int nInterface);

} // namespace tsysim
