#pragma once
// A simulated HW-460C for tests: it sits behind a pseudo-terminal (the serial role, or a
// device node standing for USB) or a TCP listener on 127.0.0.1, records every byte it
// receives, parses the byte stream as a printer does (never relying on packet
// boundaries) and answers the queries the program sends.
//
// Typical use:
//   tsysim::SimPrinter sim(tsysim::SimPrinter::Tcp);
//   ASSERT_TRUE(sim.Start());
//   g_PortMng.SetSettings(sim.PortSettings(), sim.Interface());
//   g_PortMng.Open();
//   ... sim.WaitForBytes(n, 2000); EXPECT_EQ(sim.Received(), expected) << tsysim::HexDiff(...);
//
// Built-in answers (each can be changed, or overridden by a rule, see AddRule):
//   ESC @, ESC = n, GS a n       no reply (ESC @ leaves the user setting mode)
//   GS I n                       n = 1, 2, 3 (and 31h..33h): one byte (GS I 3 -> 6Fh);
//                                n = 'A'..'E' (41h..45h): "_" text NUL
//                                (A firmware, B maker, C model "HW-460C", D serial, E fonts)
//   DLE EOT n                    one status byte (n = 1..5, default 12h)
//   GS ( E fn 1 "IN"             enters the user setting mode, replies 37 20 00
//   GS ( E fn 2 "OUT"            leaves it, no reply
//   GS ( E fn 3 n c8..c1         writes switch n in the user setting mode ("2" leaves a pin)
//   GS ( E fn 4 n                replies 37 21 c8..c1 00 (pins 8 down to 1)
//   08 5E 50 31                  power-save query: replies 50 e t 00
//   08 5E 50 30 e t              power-save setting
// Lengths known to the parser so that their data is never taken for commands:
//   GS ( x pL pH ...  (5 + pL + 256 pH bytes), GS 8 x p1 p2 p3 p4 ... (7 + p bytes),
//   FS q n followed by n pictures of xL xH yL yH and (x * y * 8) bytes.
// Any other byte is print data: recorded, not answered.
#include "link/PortMng.h"
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct termios;

namespace tsysim {

using Bytes = std::vector<std::uint8_t>;

// Builds bytes from a list: B({0x1B, 0x40}), or from text: B("_HW-460C").
Bytes B(std::initializer_list<int> values);
Bytes B(const std::string& text);
// Joins two byte runs: B("_HW-460C") + B({0}).
Bytes operator+(Bytes a, const Bytes& b);
// Joins several byte runs in order.
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
// "1B 40 1D 49 43" (upper-case, blank separated).
std::string Hex(const Bytes& b);
// A readable comparison for a failed EXPECT: both sides in hex, and the first offset
// where they differ.
std::string HexDiff(const Bytes& got, const Bytes& expected);

// One rule for a command: it applies to a stream position that begins with prefix.
struct SimRule {
    Bytes prefix;
    // Whole length of the command, judged from the pending bytes (which begin with the
    // prefix); 0 means more bytes are needed to tell. Empty: the prefix's length.
    std::function<std::size_t(const Bytes& pending)> length;
    // Reply to the complete command; an empty result sends nothing. Empty function:
    // no reply (the command is swallowed). Runs on the simulator's thread; it may call
    // the simulator's own setters and DropConnections.
    std::function<Bytes(const Bytes& command)> reply;
    // How many times the rule applies before it retires itself; -1 for ever.
    int times = -1;
};

// Length functions for rules whose commands carry their own size.
std::size_t LengthGsParen(const Bytes& pending); // GS ( x pL pH ...
std::size_t LengthGs8(const Bytes& pending);     // GS 8 x p1 p2 p3 p4 ...
std::size_t LengthFsQ(const Bytes& pending);     // FS q n pictures ...

// What happened on the line, with the steady clock's time in milliseconds.
struct SimEvent {
    enum Kind {
        Connected,    // TCP: a connection was accepted
        Disconnected, // TCP: a connection ended (peer closed it or DropConnections)
        Opened,       // pseudo-terminal: the device was opened (seen within a few ms)
        Closed,       // pseudo-terminal: the last holder closed the device
    };
    Kind kind;
    std::uint64_t ms;
    int connection; // TCP: a running number from 1; pseudo-terminal: 0
};

class SimPrinter {
public:
    enum Transport { Pty, Tcp };

    explicit SimPrinter(Transport transport = Tcp);
    ~SimPrinter();
    SimPrinter(const SimPrinter&) = delete;
    SimPrinter& operator=(const SimPrinter&) = delete;

    // Creates the pseudo-terminal or the listener and starts the printer's thread.
    bool Start();
    // Stops the thread and closes everything (also done by the destructor).
    void Stop();

    Transport GetTransport() const;
    // Pseudo-terminal: the device path the program opens, e.g. "/dev/pts/4".
    QString DevicePath() const;
    // TCP: the listener's port on 127.0.0.1.
    int TcpPort() const;

    // Ready settings for g_PortMng.SetSettings(PortSettings(), Interface()):
    //  TCP: "127.0.0.1" with the listener's port, INTERFACE_LAN;
    //  pseudo-terminal: the name "COM<n>" routed to the device (see UseAsComPort),
    //  9600 baud, 8 data bits, one stop bit, no parity, flow "Hardware" (no XON/XOFF),
    //  INTERFACE_SERIAL.
    _PORT_SETTINGS PortSettings();
    int Interface() const;
    // Pseudo-terminal: routes the port name "COM<n>" to this device until the simulator
    // is destroyed (so the port manager picks the serial class). Returns the name.
    // Without a call, PortSettings uses COM15.
    QString UseAsComPort(int n);

    // --- What arrived -----------------------------------------------------------
    Bytes Received() const;
    std::size_t ReceivedCount() const;
    // Forgets what was received, the recognised commands and the bytes sent.
    void ClearReceived();
    // Waits (real time) until at least n bytes were received in total since the last
    // ClearReceived; false when timeoutMs passed first.
    bool WaitForBytes(std::size_t n, int timeoutMs) const;
    // Every complete command the parser recognised (built-in or rule), in order.
    std::vector<Bytes> Commands() const;
    // Waits until a recognised command begins with prefix (counting from the last
    // ClearReceived); false on timeout.
    bool WaitForCommand(const Bytes& prefix, int timeoutMs) const;
    // Waits (real time) until the printer has read everything that has arrived and sent
    // every reply to it: nothing waits unread on the pseudo-terminal or on a connection it
    // reads. False when timeoutMs passed first. Sleepers of tests call it at each pause, so
    // that the reply is there before the program reads, however slow the machine.
    bool WaitIdle(int timeoutMs = 2000) const;
    // Every byte the simulator sent back.
    Bytes Sent() const;
    // TCP: the bytes received on connection k (numbered from 1, as the events are), since
    // the last ClearReceived.
    Bytes ReceivedOn(int connection) const;

    // --- Identity and state -----------------------------------------------------
    void SetModelName(const std::string& name);         // GS I C text, default "HW-460C"
    void SetInfoText(std::uint8_t n, const std::string& text); // GS I n, n = 'A'..'E'
    void SetInfoByte(std::uint8_t n, std::uint8_t value);      // GS I n, n = 1..3
    void SetTypeByte(std::uint8_t value);               // GS I 3, default 6Fh
    void SetStatusByte(int n, std::uint8_t value);      // DLE EOT n, n = 1..5
    // Memory switch n (1..13) as eight characters for pins 8 down to 1, e.g. "00010000".
    void SetSwitch(int n, const std::string& pins8to1);
    std::string Switch(int n) const;
    bool InUserSettingMode() const;
    void SetPowerSave(bool enabled, std::uint8_t seconds);
    bool PowerSaveEnabled() const;
    std::uint8_t PowerSaveSeconds() const;

    // --- Behaviour ----------------------------------------------------------------
    // Adds a rule; rules added later are tried first, all before the built-in commands.
    // Returns an id for RemoveRule.
    int AddRule(SimRule rule);
    // Shorthand: an exact command answered with a fixed reply.
    int AddReply(const Bytes& command, const Bytes& reply, int times = -1);
    void RemoveRule(int id);
    void ClearRules();
    // Records everything but answers nothing.
    void SetSilent(bool silent);
    // Real-time delay before each reply is sent.
    void SetReplyDelayMs(int ms);
    // Sends bytes as if the printer had sent them on its own (to every TCP connection).
    void SendRaw(const Bytes& bytes);

    // --- The line -----------------------------------------------------------------
    // TCP: closes every open connection (reset: with a RST instead of a FIN). Returns
    // when done; called from a rule, the line drops right after that rule's reply.
    void DropConnections(bool reset = false);
    // TCP: the line drops once n more bytes have been received: the printer takes
    // exactly those n bytes, then closes the connection (reset: with a RST; a close with
    // bytes unread resets it anyway). It accepts the reconnection. Happens once.
    void DropAfterBytes(std::size_t n, bool reset = true);
    // TCP: stops reading what arrives (false) or reads again (true). With a small
    // receive buffer the program's writes then block, as on a printer that stopped
    // taking data.
    void SetReceiving(bool receiving);
    // TCP: the printer takes exactly n more bytes, then stops reading as SetReceiving(false)
    // does. Happens once.
    void StopReadingAfterBytes(std::size_t n);
    // TCP: the receive buffer of connections accepted from now on (bytes; the kernel
    // doubles it). 0 keeps the system's default.
    void SetReceiveBuffer(int bytes);
    // TCP: by default the printer's stack acknowledges what arrives at once. Delayed, it
    // holds the acknowledgement of what gets no reply for a while (Linux: about 40 ms),
    // as most network stacks do.
    void SetDelayedAcknowledgement(bool delayed);
    // TCP: closes the listener so that connections are refused / listens again on the
    // same port.
    void StopListening();
    bool ResumeListening();
    // Pseudo-terminal: the printer goes away for good (the device path disappears;
    // reads and writes on it fail).
    void HangUp();
    // Connections currently open (TCP).
    int OpenConnections() const;
    // Pseudo-terminal: the line settings the program applied, read from this side.
    bool LineSettings(termios& t) const;

    std::vector<SimEvent> Events() const;
    // TCP: the number of the latest connection accepted (0 before the first; the
    // listener accepts on its own thread, so wait for the Connected event first).
    int LastConnection() const;
    // Waits until at least n events of kind were logged; false on timeout.
    bool WaitForEvents(SimEvent::Kind kind, std::size_t n, int timeoutMs) const;
    // The steady clock in milliseconds, as the events carry it.
    static std::uint64_t NowMs();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tsysim
