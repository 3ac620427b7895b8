/*
 * Plays an ESC/POS-style printer on a loopback TCP port or a pseudo-terminal, so that a program
 * can be driven against it and its traffic examined. One background thread runs Impl::Loop: it
 * polls the descriptors, logs what arrives, and hands it to Parse, which cuts out commands by
 * trying added rules and then built-in ones, and writes the replies. The logs, rules and settings
 * are shared under one recursive lock, and waiting callers are woken through a condition variable.
 * Work that touches descriptors is queued to the thread through OnThread and a wake-up pipe. Start
 * must succeed before a program can connect, and Stop joins the thread before the descriptors are
 * closed.
 */
#include "SimPrinter.h"
#include "link/PortNames.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tsysim {

// Takes ints so that byte lists can be written without casts; each value keeps its low eight bits.
Bytes B(std::initializer_list<int> values)
{
    Bytes b;
    b.reserve(values.size());
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

Bytes B(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The left operand is taken by value, so it serves as the result buffer and neither caller's
// argument changes.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Hex(const Bytes& b)
{
    std::string s;
    // Room for a space, two digits and the terminating zero, the longest piece written per byte:
    // 1B 40 gives "1B" and then " 40".
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// Builds the text for a failed comparison. When one side is a prefix of the other, the offset
// reported is the shorter length: got 1B 40 against expected 1B 40 0A differs at offset 2. Equal
// inputs get no offset line.
std::string HexDiff(const Bytes& got, const Bytes& expected)
{
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    std::string s = "\n     got (" + std::to_string(got.size()) + "): " + Hex(got)
        + "\nexpected (" + std::to_string(expected.size()) + "): " + Hex(expected);
    if (got != expected)
        s += "\nfirst difference at offset " + std::to_string(i);
    return s;
}

// Total length of a command whose bytes 3 and 4 hold a little-endian count of what follows the
// five-byte head. With 03 00 there, the total is 5 + 3 = 8. Zero means the count has not arrived
// yet, which Match takes as a need for more bytes.
std::size_t LengthGsParen(const Bytes& p)
{
    if (p.size() < 5)
        return 0;
    return 5 + p[3] + 256u * p[4];
}

// Like LengthGsParen, but with a four-byte little-endian count after a three-byte start. Count
// bytes 00 01 00 00 give 7 + 256 = 263. The widening to size_t comes before the shifts, so the top
// byte is not shifted into the sign bit of an int.
std::size_t LengthGs8(const Bytes& p)
{
    if (p.size() < 7)
        return 0;
    return 7 + static_cast<std::size_t>(p[3]) + (static_cast<std::size_t>(p[4]) << 8)
        + (static_cast<std::size_t>(p[5]) << 16) + (static_cast<std::size_t>(p[6]) << 24);
}

// Walks a list of images, since the command has no overall length: byte 2 is the number of images,
// and each has a four-byte size header followed by x * y * 8 data bytes. One image with header 01
// 00 02 00 gives 3 + 4 + 16 = 23.
std::size_t LengthFsQ(const Bytes& p)
{
    if (p.size() < 3)
        return 0;
    std::size_t off = 3;
    for (int i = 0; i < p[2]; ++i) {
        // The next header can only be read once the whole image before it has arrived, so zero
        // asks for more bytes. The data of the last image need not be there yet, because Match
        // compares the returned total with what is pending.
        if (p.size() < off + 4)
            return 0;
        std::size_t x = p[off] + 256u * p[off + 1];
        std::size_t y = p[off + 2] + 256u * p[off + 3];
        off += 4 + x * y * 8;
    }
    return off;
}

namespace {
// The request is three bytes, except that a third byte of 7 or 8 is followed by one more. The
// third byte must therefore be seen before the length is known.
std::size_t LengthDleEot(const Bytes& p)
{
    if (p.size() < 3)
        return 0;
    return (p[2] == 7 || p[2] == 8) ? 4 : 3;
}

// NeedMore is kept apart from None so that a command split over two reads is held back instead of
// being skipped as print data.
enum class MatchState { None, NeedMore, Complete };

// Whether a rule applies at the start of p[0..n).
MatchState Match(const SimRule& rule, const std::uint8_t* p, std::size_t n, std::size_t& len)
{
    const Bytes& pre = rule.prefix;
    // An empty prefix would match at every position, so such a rule is ignored.
    if (pre.empty())
        return MatchState::None;
    // Compares only as much as both sides have. With 1D 28 pending and the prefix 1D 28 45, the
    // two bytes agree and the answer is NeedMore, while 1D 61 is ruled out at once.
    std::size_t k = std::min(n, pre.size());
    if (!std::equal(pre.begin(), pre.begin() + static_cast<std::ptrdiff_t>(k), p))
        return MatchState::None;
    if (n < pre.size())
        return MatchState::NeedMore;
    // The length function sees everything pending from this position on, not just the prefix.
    // Without one, the command is exactly its prefix.
    len = rule.length ? rule.length(Bytes(p, p + n)) : pre.size();
    // Zero means the length is still unknown, and a length beyond n means the tail is still on its
    // way; both wait for the next read.
    if (len == 0 || len > n)
        return MatchState::NeedMore;
    return MatchState::Complete;
}

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Acknowledges what arrives at once, as a printer's small stack does, rather than
// holding the acknowledgement for a reply; or, delayed, holds it as the interactive mode
// of most stacks does. The kernel drops either mode from time to time, so it is asked
// for again after every receive.
void AckAtOnce(int fd, bool delayed)
{
    const int quick = delayed ? 0 : 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
}

// Writes everything (bounded), waiting when the other side is slow to read.
void WriteAll(int fd, const Bytes& b, bool socket)
{
    std::size_t done = 0;
    // The caller is the printer's thread, mostly holding the lock, so a peer that stops reading
    // may hold it up for about five seconds, after which the rest of the bytes are given up.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < b.size() && std::chrono::steady_clock::now() < until) {
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error; without it, SIGPIPE
        // would by default end the whole test process.
        ssize_t n = socket ? ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL)
                           : ::write(fd, b.data() + done, b.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pf{fd, POLLOUT, 0};
            // The short wait brings control back to the deadline check even if the descriptor does
            // not become writable.
            poll(&pf, 1, 10);
        } else {
            return;
        }
    }
}
} // namespace

struct SimPrinter::Impl {
    struct Conn {
        int fd;
        // Outlives the descriptor: the kernel may give a closed fd number to a later connection,
        // but ids only count up, so logs and events stay tied to the right connection.
        int id;
        // The start of a command whose remaining bytes have not arrived yet; Parse continues from
        // it after the next receive.
        Bytes pending;
    };
    struct RuleEntry {
        int id;
        SimRule rule;
    };

    Transport transport;
    // Recursive because rule callbacks run on the printer's thread with the lock held and may call
    // the public methods, which take it again.
    mutable std::recursive_mutex lock;
    // The _any variant is needed because the plain condition variable works only with std::mutex.
    mutable std::condition_variable_any cv;
    std::thread thread;
    std::thread::id threadId;
    // A pipe that interrupts Loop's poll: a byte written to wake[1] makes wake[0] readable, so
    // queued tasks and a stop request are seen without waiting for traffic.
    int wake[2] = {-1, -1};
    bool stop = false;
    bool running = false;

    // pseudo-terminal
    int master = -1;
    int heldSlave = -1; // after a hang-up: keeps the pseudo-terminal's number taken
    QString slavePath;
    // What Loop last saw of the device side. It decides whether the master is polled for data or
    // only checked now and then for an open.
    bool slaveOpen = false;
    bool hungUp = false;
    Bytes ptyPending;
    QString comName;
    // TCP
    int listener = -1;
    int port = 0;
    std::vector<Conn> conns;
    int nextConnId = 1;

    // what happened
    Bytes received;
    std::map<int, Bytes> receivedOn;
    // The line drop armed by DropAfterBytes: bytes still to take, and how to close.
    bool dropArmed = false;
    std::size_t dropLeft = 0;
    bool dropReset = true;
    // The stop armed by StopReadingAfterBytes: bytes still to take.
    bool stopArmed = false;
    std::size_t stopLeft = 0;
    Bytes sent;
    std::vector<Bytes> commands;
    std::vector<SimEvent> events;

    // the printer
    std::map<std::uint8_t, std::string> infoText;
    std::map<std::uint8_t, std::uint8_t> infoByte;
    // Indexed directly by the request's number 1 to 5, so entry 0 is not sent.
    std::uint8_t status[6] = {0x12, 0x12, 0x12, 0x12, 0x12, 0x12};
    // Each entry holds exactly eight characters, '0' or '1' unless SetSwitch is given others.
    // GsParenE writes to positions 0 to 7 without checking, so the length must stay eight.
    std::string switches[13];
    bool userMode = false;
    bool psEnabled = true;
    std::uint8_t psSeconds = 20;
    std::vector<RuleEntry> rules;
    std::vector<SimRule> builtins;
    int nextRuleId = 1;
    bool silent = false;
    int replyDelayMs = 0;
    bool receiving = true;
    int receiveBuffer = 0;
    bool delayedAck = false;

    // work the thread does for other threads
    std::deque<std::function<void()>> tasks;
    // Tasks run in the order they are queued, so these two counters are enough to wait for one of
    // them: the fifth task queued is finished once tasksDone reaches 5.
    std::uint64_t tasksQueued = 0;
    std::uint64_t tasksDone = 0;

    explicit Impl(Transport t) : transport(t)
    {
        infoText['A'] = "1.00 ESC/POS";
        infoText['B'] = "VALMO";
        infoText['C'] = "HW-460C";
        infoText['D'] = "D5KF000001";
        infoText['E'] = "ANK";
        infoByte[1] = 0x20;
        infoByte[2] = 0x02;
        infoByte[3] = 0x6F;
        for (auto& s : switches)
            s = "00000000";
        BuildBuiltins();
    }

    // Appends to the history and wakes waiting callers; the lock must be held. Pseudo-terminal
    // events carry connection 0, which no TCP connection has because their ids start at 1.
    void Event(SimEvent::Kind k, int conn)
    {
        events.push_back({k, NowMs(), conn});
        cv.notify_all();
    }

    // Fills the commands the printer knows without added rules. Parse takes the first entry that
    // matches or may still match, so a longer prefix has to stand before a shorter one that it
    // starts with.
    void BuildBuiltins()
    {
        // For commands that are recognised and logged but get no reply. They must still be listed,
        // or their parameter bytes would be scanned as print data and could be mistaken for
        // commands.
        auto none = [](const Bytes&) { return Bytes(); };
        builtins.push_back({B({0x1B, 0x40}), nullptr, [this](const Bytes&) {
                                userMode = false;
                                return Bytes();
                            }});
        builtins.push_back({B({0x1B, 0x3D}), [](const Bytes& p) -> std::size_t { return p.size() >= 3 ? 3 : 0; }, none});
        builtins.push_back({B({0x1D, 0x61}), [](const Bytes& p) -> std::size_t { return p.size() >= 3 ? 3 : 0; }, none});
        builtins.push_back({B({0x1D, 0x49}), [](const Bytes& p) -> std::size_t { return p.size() >= 3 ? 3 : 0; },
                            [this](const Bytes& c) { return GsI(c[2]); }});
        // Numbers outside 1 to 5 are consumed without a reply, which also keeps the index within
        // the status array.
        builtins.push_back({B({0x10, 0x04}), LengthDleEot, [this](const Bytes& c) {
                                int n = c[2];
                                return (n >= 1 && n <= 5) ? Bytes{status[n]} : Bytes();
                            }});
        // Must come before the general 1D 28 entry below, which would otherwise swallow these
        // commands without an answer.
        builtins.push_back({B({0x1D, 0x28, 0x45}), LengthGsParen, [this](const Bytes& c) { return GsParenE(c); }});
        builtins.push_back({B({0x1D, 0x28}), LengthGsParen, none});
        builtins.push_back({B({0x1D, 0x38}), LengthGs8, none});
        builtins.push_back({B({0x1C, 0x71}), LengthFsQ, none});
        builtins.push_back({B({0x08, 0x5E, 0x50, 0x31}), nullptr, [this](const Bytes&) {
                                return B({0x50, psEnabled ? 1 : 0, psSeconds, 0x00});
                            }});
        // Six bytes in all: byte 4 is the on/off flag and byte 5 the seconds. The query above
        // reports the new values from then on.
        builtins.push_back({B({0x08, 0x5E, 0x50, 0x30}), [](const Bytes& p) -> std::size_t { return p.size() >= 6 ? 6 : 0; },
                            [this](const Bytes& c) {
                                psEnabled = c[4] != 0;
                                psSeconds = c[5];
                                return Bytes();
                            }});
    }

    // Answers an information request. Numbers 0x31 to 0x33 are folded onto 1 to 3 for the byte
    // table, which is tried first; the text table is looked up with the number as it came. An
    // unknown number gets no reply.
    Bytes GsI(std::uint8_t n)
    {
        std::uint8_t k = (n >= 0x31 && n <= 0x33) ? static_cast<std::uint8_t>(n - 0x30) : n;
        auto b = infoByte.find(k);
        if (b != infoByte.end())
            return Bytes{b->second};
        auto t = infoText.find(n);
        if (t == infoText.end())
            return Bytes();
        // A text reply is framed by 5F in front and a zero byte behind, so "ANK" goes out as 5F 41
        // 4E 4B 00.
        Bytes r{0x5F};
        r.insert(r.end(), t->second.begin(), t->second.end());
        r.push_back(0x00);
        return r;
    }

    // Handles the setting commands, chosen by byte 5. Function 1 with "IN" enters the setting
    // mode, 2 with "OUT" leaves it, 3 writes switches, and 4 reads one. The length has already
    // been settled by LengthGsParen.
    Bytes GsParenE(const Bytes& c)
    {
        if (c.size() < 6)
            return Bytes();
        switch (c[5]) {
        case 1:
            if (c.size() == 8 && c[6] == 'I' && c[7] == 'N') {
                userMode = true;
                return B({0x37, 0x20, 0x00});
            }
            return Bytes();
        case 2:
            if (c.size() == 9 && c[6] == 'O' && c[7] == 'U' && c[8] == 'T')
                userMode = false;
            return Bytes();
        case 3:
            // Writes are ignored outside the setting mode, whereas function 4 below reads in
            // either mode.
            if (!userMode)
                return Bytes();
            // Parameters come in groups of nine: a switch number and eight characters. A count of
            // 0A 00 makes a 15-byte command, so the group at offset 6 ends exactly at 15 and one
            // switch is set. An incomplete last group is dropped.
            for (std::size_t off = 6; off + 9 <= c.size(); off += 9) {
                int n = c[off];
                if (n < 1 || n > 13)
                    continue;
                for (int i = 0; i < 8; ++i) {
                    char ch = static_cast<char>(c[off + 1 + i]);
                    // Any other character leaves its position as it was, so a caller can change
                    // some positions and keep the rest.
                    if (ch == '0' || ch == '1')
                        switches[n - 1][i] = ch;
                }
            }
            return Bytes();
        case 4: {
            if (c.size() < 7 || c[6] < 1 || c[6] > 13)
                return Bytes();
            Bytes r{0x37, 0x21};
            const std::string& s = switches[c[6] - 1];
            r.insert(r.end(), s.begin(), s.end());
            r.push_back(0x00);
            return r;
        }
        default: return Bytes();
        }
    }

    // Parses what is pending from one source and answers; replies go through send.
    void Parse(Bytes& pending, const std::function<void(const Bytes&)>& send)
    {
        std::size_t pos = 0;
        while (pos < pending.size()) {
            const std::uint8_t* p = pending.data() + pos;
            const std::size_t n = pending.size() - pos;
            const SimRule* hit = nullptr;
            int hitRuleId = 0;
            std::size_t len = 0;
            MatchState state = MatchState::None;
            // Added rules go before the built-ins and the newest goes first, so a later rule can
            // override an earlier one or a built-in answer. The search also ends at NeedMore: a
            // rule that may still match holds the bytes back from everything after it.
            for (auto it = rules.rbegin(); it != rules.rend() && state == MatchState::None; ++it) {
                state = Match(it->rule, p, n, len);
                if (state == MatchState::Complete) {
                    hit = &it->rule;
                    hitRuleId = it->id;
                }
            }
            for (auto it = builtins.begin(); it != builtins.end() && state == MatchState::None; ++it) {
                state = Match(*it, p, n, len);
                if (state == MatchState::Complete)
                    hit = &*it;
            }
            if (state == MatchState::NeedMore)
                break;
            if (state == MatchState::None) {
                // Skips a single byte, so a command that begins right after text is still found at
                // its first byte.
                ++pos; // print data
                continue;
            }
            // Copied out so that the callback gets a buffer of its own, and logged before the
            // reply runs, so a command counts as seen even if it is not answered.
            Bytes cmd(p, p + len);
            pos += len;
            commands.push_back(cmd);
            cv.notify_all();
            // Copied because the entry may be erased just below, and because the callback may
            // itself add, remove or clear rules, which would invalidate hit.
            auto replyFn = hit->reply;
            if (hitRuleId) {
                auto it = std::find_if(rules.begin(), rules.end(), [&](const RuleEntry& e) { return e.id == hitRuleId; });
                // A positive count is used up with each match, and the rule goes when it reaches
                // zero: with times 2, the third such command falls through to older rules or the
                // built-ins. A count of zero or less does not run out.
                if (it != rules.end() && it->rule.times > 0 && --it->rule.times == 0)
                    rules.erase(it);
            }
            Bytes reply = replyFn ? replyFn(cmd) : Bytes();
            // Silence suppresses only the sending. The callback has already run, so state such as
            // the setting mode still changes.
            if (!silent && !reply.empty()) {
                // The sleep happens with the lock held, so methods that take the lock wait out the
                // delay as well.
                if (replyDelayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(replyDelayMs));
                send(reply);
                sent.insert(sent.end(), reply.begin(), reply.end());
            }
        }
        // Drops what was consumed, and the bytes of an unfinished command stay at the front for
        // the next call.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pos));
    }

    void Arrived(const std::uint8_t* b, std::size_t n)
    {
        received.insert(received.end(), b, b + n);
        cv.notify_all();
    }

    // Takes an index into conns and erases that entry, so later indexes shift and iterators become
    // invalid; callers that close everything keep closing index 0.
    void CloseConn(std::size_t i, bool reset)
    {
        if (reset) {
            // Lingering for zero seconds makes close send a reset instead of the normal shutdown,
            // and unsent data is discarded.
            linger l{1, 0};
            setsockopt(conns[i].fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(conns[i].fd);
        Event(SimEvent::Disconnected, conns[i].id);
        conns.erase(conns.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Port 0 lets the kernel choose a free port, which getsockname then reads back into port.
    // ResumeListening passes that number in again, so the program finds the printer at the same
    // address.
    bool Listen(int onPort)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0)
            return false;
        int one = 1;
        // Lets the same port be bound again while old connections from it still linger in the
        // kernel.
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Set before listen, because accepted sockets inherit the listener's buffer size.
        if (receiveBuffer > 0)
            setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(onPort));
        socklen_t len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 8) != 0
            || getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(listener);
            listener = -1;
            return false;
        }
        port = ntohs(a.sin_port);
        return true;
    }

    bool OpenPty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return false;
        char name[128];
        if (ptsname_r(master, name, sizeof name) != 0)
            return false;
        slavePath = QString::fromLocal8Bit(name);
        // ReadPty reads until nothing is left and would hang on its last read if the master could
        // block.
        SetNonBlocking(master);
        MakeRaw();
        // Open and close the device once, so the master reports a hang-up while nobody
        // holds the device and an open can be seen.
        int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (s < 0)
            return false;
        ::close(s);
        return true;
    }

    // Raw mode passes bytes through unchanged; otherwise the terminal layer would echo input and
    // translate line ends and control characters. It is repeated after each close because the
    // program may have changed the settings.
    void MakeRaw()
    {
        termios t{};
        if (tcgetattr(master, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master, TCSANOW, &t);
        }
    }

    void ReadPty()
    {
        std::uint8_t buf[4096];
        for (;;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            // Ends on an empty queue as well as on the error that a closed device side gives. It
            // also ends if a rule hung up during Parse, since master is then -1.
            if (n <= 0)
                return;
            Arrived(buf, static_cast<std::size_t>(n));
            ptyPending.insert(ptyPending.end(), buf, buf + n);
            Parse(ptyPending, [this](const Bytes& r) { WriteAll(master, r, false); });
        }
    }

    // Runs with the lock held. Each task is taken off the queue before it runs, so it may queue
    // others, and these are run in the same pass. The counter moves only afterwards, so a waiter
    // does not wake before the work is done.
    void RunTasks()
    {
        while (!tasks.empty()) {
            auto t = std::move(tasks.front());
            tasks.pop_front();
            t();
            ++tasksDone;
            cv.notify_all();
        }
    }

    // The thread's body. Each round runs the queued tasks, builds the poll list afresh, waits
    // without the lock so that others can use the printer, and then handles what became ready.
    void Loop()
    {
        std::vector<pollfd> fds;
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard<std::recursive_mutex> g(lock);
                RunTasks();
                if (stop)
                    return;
                fds.clear();
                fds.push_back({wake[0], POLLIN, 0});
                if (listener >= 0)
                    fds.push_back({listener, POLLIN, 0});
                // A printer that stopped reading does not look at its connections.
                for (std::size_t i = 0; receiving && i < conns.size(); ++i)
                    fds.push_back({conns[i].fd, POLLIN, 0});
                if (master >= 0) {
                    if (slaveOpen)
                        fds.push_back({master, POLLIN, 0});
                    else
                        timeout = 3; // a closed device keeps reporting a hang-up: look again soon
                }
            }
            int r = poll(fds.data(), fds.size(), timeout);
            if (r < 0 && errno != EINTR)
                return;
            std::lock_guard<std::recursive_mutex> g(lock);
            if (fds[0].revents & POLLIN) {
                char b[64];
                // Empties the pipe, so that several wake-ups cost one round; the queue itself says
                // what there is to do.
                while (::read(wake[0], b, sizeof b) > 0) {
                }
            }
            // The list was built as wake pipe, listener if there is one, then connections and the
            // master, so k steps over the listener before the general loop.
            std::size_t k = 1;
            if (listener >= 0 && k < fds.size() && fds[k].fd == listener) {
                if (fds[k].revents & POLLIN) {
                    int c;
                    while ((c = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                        AckAtOnce(c, delayedAck);
                        conns.push_back({c, nextConnId++, Bytes()});
                        Event(SimEvent::Connected, conns.back().id);
                    }
                }
                ++k;
            }
            for (; k < fds.size(); ++k) {
                if (fds[k].fd == master) {
                    if (fds[k].revents & POLLIN)
                        ReadPty();
                    if ((fds[k].revents & (POLLHUP | POLLERR)) && slaveOpen) {
                        // Takes what the program wrote just before it closed the device, so that
                        // its last bytes are not lost.
                        ReadPty();
                        slaveOpen = false;
                        // Half a command from the program that has closed must not be joined to
                        // the first bytes of the next one to open the device.
                        ptyPending.clear();
                        MakeRaw();
                        Event(SimEvent::Closed, 0);
                    }
                    continue;
                }
                if (!fds[k].revents)
                    continue;
                // Looked up by descriptor, because an entry handled earlier in this round may have
                // closed connections, and positions in conns no longer match the poll list.
                auto it = std::find_if(conns.begin(), conns.end(), [&](const Conn& c) { return c.fd == fds[k].fd; });
                if (it == conns.end())
                    continue;
                std::uint8_t buf[4096];
                // A line about to drop, or a printer about to stop reading, takes no byte
                // beyond its last one.
                std::size_t want = dropArmed ? std::min(sizeof buf, dropLeft) : sizeof buf;
                if (stopArmed)
                    want = std::min(want, stopLeft);
                ssize_t n = ::recv(it->fd, buf, want, 0);
                AckAtOnce(it->fd, delayedAck);
                if (n > 0) {
                    // Kept as a plain value: a rule run by Parse may drop connections, and the
                    // iterator would then be invalid.
                    const int fd = it->fd;
                    // A drop armed by a rule on these very bytes counts from the next ones.
                    const bool dropCounts = dropArmed;
                    const bool stopCounts = stopArmed;
                    Arrived(buf, static_cast<std::size_t>(n));
                    receivedOn[it->id].insert(receivedOn[it->id].end(), buf, buf + n);
                    it->pending.insert(it->pending.end(), buf, buf + n);
                    // Parsed from a local buffer, since Parse holds a reference to it throughout
                    // and the entry in conns may disappear meanwhile. What remains is put back
                    // only if the connection still exists.
                    Bytes pending = std::move(it->pending);
                    Parse(pending, [fd](const Bytes& b) { WriteAll(fd, b, true); });
                    // A rule may have changed the connection list meanwhile.
                    auto again = std::find_if(conns.begin(), conns.end(), [&](const Conn& c) { return c.fd == fd; });
                    if (again != conns.end())
                        again->pending = std::move(pending);
                    if (stopCounts && (stopLeft -= static_cast<std::size_t>(n)) == 0) {
                        stopArmed = false;
                        receiving = false;
                    }
                    // The countdown is shared by all connections, and the one that delivers the
                    // last byte is the one closed. This comes after Parse, so replies to those
                    // bytes are written first.
                    if (dropCounts && (dropLeft -= static_cast<std::size_t>(n)) == 0) {
                        dropArmed = false;
                        if (again != conns.end())
                            CloseConn(static_cast<std::size_t>(again - conns.begin()), dropReset);
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    CloseConn(static_cast<std::size_t>(it - conns.begin()), false);
                }
            }
            // The absence of a hang-up on the master is the sign that somebody has the device
            // open.
            if (master >= 0 && !slaveOpen) {
                pollfd p{master, POLLIN, 0};
                if (poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) {
                    slaveOpen = true;
                    Event(SimEvent::Opened, 0);
                }
            }
        }
    }

    // Nothing that arrived waits to be read (on the printer's thread: then every reply
    // to what was read has been written).
    bool NothingWaiting() const
    {
        if (master >= 0) {
            // poll, unlike FIONREAD, first takes in what the device side wrote.
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && !(p.revents & POLLHUP))
                return false;
        }
        // While the printer is not receiving, bytes queued on connections do not count as waiting,
        // because Loop would not read them either.
        for (std::size_t i = 0; receiving && i < conns.size(); ++i) {
            int n = 0;
            if (ioctl(conns[i].fd, FIONREAD, &n) == 0 && n > 0)
                return false;
        }
        return true;
    }

    // Runs f on the printer's thread and waits for it. Called from the thread itself
    // (a rule), f runs at once, or, when deferred, once the current command is answered.
    void OnThread(std::function<void()> f, bool deferred = false)
    {
        std::unique_lock<std::recursive_mutex> g(lock);
        // Without a running thread there is nobody to hand the work to, so the caller does it
        // under the lock.
        if (!running || (!deferred && std::this_thread::get_id() == threadId)) {
            f();
            return;
        }
        tasks.push_back(std::move(f));
        std::uint64_t mine = ++tasksQueued;
        char c = 1;
        (void)!::write(wake[1], &c, 1);
        // The thread cannot wait for itself: the task runs only when it gets back to the top of
        // Loop.
        if (std::this_thread::get_id() == threadId)
            return;
        // The wait gives up one level of the lock, which the thread needs to run the task, so a
        // caller must not already hold it.
        cv.wait_for(g, std::chrono::seconds(5), [&] { return tasksDone >= mine; });
    }
};

SimPrinter::SimPrinter(Transport transport) : d(std::make_unique<Impl>(transport))
{
}

SimPrinter::~SimPrinter()
{
    Stop();
}

// Calling it while running changes nothing and returns true. TcpPort and DevicePath have their
// values once it has returned true.
bool SimPrinter::Start()
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    if (d->running)
        return true;
    if (pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    bool ok = d->transport == Tcp ? d->Listen(0) : d->OpenPty();
    if (!ok)
        return false;
    d->stop = false;
    d->running = true;
    // Loop begins by taking the lock held here, so threadId is set before the thread can run a
    // task or rule that compares against it.
    d->thread = std::thread([this] { d->Loop(); });
    d->threadId = d->thread.get_id();
    return true;
}

// Can be called repeatedly, and the destructor relies on that. The recorded traffic and events
// stay readable afterwards.
void SimPrinter::Stop()
{
    {
        std::lock_guard<std::recursive_mutex> g(d->lock);
        if (d->running) {
            d->stop = true;
            char c = 1;
            (void)!::write(d->wake[1], &c, 1);
        }
    }
    // Joined without the lock, because Loop needs it to notice stop; holding it here would
    // deadlock.
    if (d->thread.joinable())
        d->thread.join();
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->running = false;
    while (!d->conns.empty())
        d->CloseConn(0, false);
    for (int* fd : {&d->listener, &d->master, &d->heldSlave, &d->wake[0], &d->wake[1]}) {
        // Descriptors are closed only after the join, so the thread cannot be polling a number
        // that has been given to something else. Setting them to -1 keeps a second Stop from
        // closing them again.
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    if (!d->comName.isEmpty()) {
        SetPortRoute(d->comName, QString());
        d->comName.clear();
    }
}

SimPrinter::Transport SimPrinter::GetTransport() const
{
    return d->transport;
}

QString SimPrinter::DevicePath() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->slavePath;
}

int SimPrinter::TcpPort() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->port;
}

// Holds one name at a time, so the route of an earlier name is reset before the new one is set.
// With n = 15 the name is COM15, and it leads to slavePath, which OpenPty must already have
// filled.
QString SimPrinter::UseAsComPort(int n)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    if (!d->comName.isEmpty())
        SetPortRoute(d->comName, QString());
    d->comName = QStringLiteral("COM%1").arg(n);
    SetPortRoute(d->comName, d->slavePath);
    return d->comName;
}

// Gives the settings a program needs to reach this printer. For TCP, only the loopback address and
// port are set; for a serial printer that has no name yet, COM15 is claimed on the way.
_PORT_SETTINGS SimPrinter::PortSettings()
{
    _PORT_SETTINGS s;
    if (d->transport == Tcp) {
        s.strPortName = QStringLiteral("127.0.0.1");
        s.nNetPort = TcpPort();
        return s;
    }
    {
        std::lock_guard<std::recursive_mutex> g(d->lock);
        s.strPortName = d->comName;
    }
    if (s.strPortName.isEmpty())
        s.strPortName = UseAsComPort(15);
    s.dwBaudRate = 9600;
    s.nDataBits = 8;
    s.nStopBits = ONESTOPBIT;
    s.nParity = NOPARITY;
    s.nFlowControl = FLOW_HARDWARE;
    return s;
}

int SimPrinter::Interface() const
{
    return d->transport == Tcp ? INTERFACE_LAN : INTERFACE_SERIAL;
}

Bytes SimPrinter::Received() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->received;
}

std::size_t SimPrinter::ReceivedCount() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->received.size();
}

// Clears the traffic logs but not the events, and leaves an unfinished command pending, so one
// that began before the call can still complete and be logged after it.
void SimPrinter::ClearReceived()
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->received.clear();
    d->receivedOn.clear();
    d->commands.clear();
    d->sent.clear();
}

// Counts everything since the last ClearReceived, so bytes that arrived before the call count too.
bool SimPrinter::WaitForBytes(std::size_t n, int timeoutMs) const
{
    std::unique_lock<std::recursive_mutex> g(d->lock);
    return d->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return d->received.size() >= n; });
}

bool SimPrinter::WaitIdle(int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::recursive_mutex> g(d->lock);
    // Waiting for a task from the printer's own thread, or with no thread, could not end, so the
    // answer is taken directly.
    if (!d->running || std::this_thread::get_id() == d->threadId)
        return d->NothingWaiting();
    for (;;) {
        // Looked at between two rounds of the printer's loop, after it has answered what
        // it read; a look that gives up in time leaves its answer to nobody.
        auto idle = std::make_shared<bool>(false);
        d->tasks.push_back([this, idle] { *idle = d->NothingWaiting(); });
        const std::uint64_t mine = ++d->tasksQueued;
        char c = 1;
        (void)!::write(d->wake[1], &c, 1);
        if (!d->cv.wait_until(g, until, [&] { return d->tasksDone >= mine; }))
            return false;
        if (*idle)
            return true;
        g.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The lock was released for the pause so that Loop could read and answer more; the next
        // look is queued only if time remains.
        g.lock();
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

std::vector<Bytes> SimPrinter::Commands() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->commands;
}

// Searches the whole command log, so a command seen before the call satisfies it at once; use
// ClearReceived first to wait for a new one.
bool SimPrinter::WaitForCommand(const Bytes& prefix, int timeoutMs) const
{
    std::unique_lock<std::recursive_mutex> g(d->lock);
    return d->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& c : d->commands)
            if (c.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), c.begin()))
                return true;
        return false;
    });
}

Bytes SimPrinter::ReceivedOn(int connection) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    auto it = d->receivedOn.find(connection);
    return it == d->receivedOn.end() ? Bytes() : it->second;
}

// Arms one drop at a time, and a new call replaces the previous count. It is not deferred, so a
// rule can arm it and have the count start with the bytes after those being handled.
void SimPrinter::DropAfterBytes(std::size_t n, bool reset)
{
    d->OnThread([this, n, reset] {
        d->dropArmed = true;
        d->dropLeft = n;
        d->dropReset = reset;
        // Nothing more to take: the line drops now.
        if (n == 0) {
            d->dropArmed = false;
            while (!d->conns.empty())
                d->CloseConn(0, reset);
        }
    });
}

Bytes SimPrinter::Sent() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->sent;
}

void SimPrinter::SetModelName(const std::string& name)
{
    SetInfoText('C', name);
}

// A number that also has an entry in the byte table is answered from there, so text set for it is
// not sent.
void SimPrinter::SetInfoText(std::uint8_t n, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->infoText[n] = text;
}

void SimPrinter::SetInfoByte(std::uint8_t n, std::uint8_t value)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Folds 0x31 to 0x33 onto 1 to 3 exactly as GsI does, so that either form of the number
    // reaches the same entry.
    d->infoByte[(n >= 0x31 && n <= 0x33) ? static_cast<std::uint8_t>(n - 0x30) : n] = value;
}

void SimPrinter::SetTypeByte(std::uint8_t value)
{
    SetInfoByte(3, value);
}

void SimPrinter::SetStatusByte(int n, std::uint8_t value)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    if (n >= 1 && n <= 5)
        d->status[n] = value;
}

void SimPrinter::SetSwitch(int n, const std::string& pins8to1)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // A wrong number or length is ignored, which keeps the eight characters per switch that
    // GsParenE depends on.
    if (n >= 1 && n <= 13 && pins8to1.size() == 8)
        d->switches[n - 1] = pins8to1;
}

std::string SimPrinter::Switch(int n) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return (n >= 1 && n <= 13) ? d->switches[n - 1] : std::string();
}

bool SimPrinter::InUserSettingMode() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->userMode;
}

void SimPrinter::SetPowerSave(bool enabled, std::uint8_t seconds)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->psEnabled = enabled;
    d->psSeconds = seconds;
}

bool SimPrinter::PowerSaveEnabled() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->psEnabled;
}

std::uint8_t SimPrinter::PowerSaveSeconds() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->psSeconds;
}

int SimPrinter::AddRule(SimRule rule)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Ids start at 1, because Parse uses 0 to mean that a built-in matched.
    int id = d->nextRuleId++;
    d->rules.push_back({id, std::move(rule)});
    return id;
}

int SimPrinter::AddReply(const Bytes& command, const Bytes& reply, int times)
{
    SimRule r;
    r.prefix = command;
    r.reply = [reply](const Bytes&) { return reply; };
    r.times = times;
    return AddRule(std::move(r));
}

void SimPrinter::RemoveRule(int id)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    auto& v = d->rules;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Impl::RuleEntry& e) { return e.id == id; }), v.end());
}

void SimPrinter::ClearRules()
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->rules.clear();
}

void SimPrinter::SetSilent(bool silent)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->silent = silent;
}

void SimPrinter::SetReplyDelayMs(int ms)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->replyDelayMs = ms;
}

// Sends bytes the program did not ask for. Called from a rule, it is put off to the next round of
// Loop, so the rule's own reply goes out first. The log gets the bytes once, however many
// connections received them.
void SimPrinter::SendRaw(const Bytes& bytes)
{
    d->OnThread([this, bytes] {
        if (d->master >= 0)
            WriteAll(d->master, bytes, false);
        for (const auto& c : d->conns)
            WriteAll(c.fd, bytes, true);
        d->sent.insert(d->sent.end(), bytes.begin(), bytes.end());
    }, true);
}

// Deferred like SendRaw, so a rule can answer a command and have the line drop after the answer
// has been written.
void SimPrinter::DropConnections(bool reset)
{
    d->OnThread([this, reset] {
        while (!d->conns.empty())
            d->CloseConn(0, reset);
    }, true);
}

// Closes only the listener: connections already accepted go on, and port is kept for
// ResumeListening.
void SimPrinter::StopListening()
{
    d->OnThread([this] {
        if (d->listener >= 0) {
            ::close(d->listener);
            d->listener = -1;
        }
    });
}

// While off, connections are left out of the poll list, so their data piles up in the kernel until
// the sender stalls. The pseudo-terminal is still read.
void SimPrinter::SetReceiving(bool receiving)
{
    d->OnThread([this, receiving] { d->receiving = receiving; });
}

void SimPrinter::StopReadingAfterBytes(std::size_t n)
{
    d->OnThread([this, n] {
        // Zero stops the reading now instead of arming a count. Reading starts again only through
        // SetReceiving.
        d->stopArmed = n > 0;
        d->stopLeft = n;
        if (n == 0)
            d->receiving = false;
    });
}

void SimPrinter::SetDelayedAcknowledgement(bool delayed)
{
    // Open connections follow after their next receive, when AckAtOnce is called again with the
    // new value.
    d->OnThread([this, delayed] { d->delayedAck = delayed; });
}

void SimPrinter::SetReceiveBuffer(int bytes)
{
    d->OnThread([this, bytes] {
        // Remembered for the next Listen as well as applied to the present listener; connections
        // already accepted keep their size.
        d->receiveBuffer = bytes;
        if (d->listener >= 0 && bytes > 0)
            setsockopt(d->listener, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    });
}

bool SimPrinter::ResumeListening()
{
    bool ok = false;
    d->OnThread([this, &ok] { ok = d->listener >= 0 || d->Listen(d->port); });
    return ok;
}

// Imitates the device disappearing, as when an adapter is unplugged. Closing the master makes the
// program's open descriptor report a hang-up, and the Closed event is logged only if the device
// was seen open.
void SimPrinter::HangUp()
{
    d->OnThread([this] {
        if (d->master >= 0) {
            // The path goes away with the master, but the number stays taken while a
            // device side is open: otherwise another process's new pseudo-terminal could
            // get it, and the program's reopen of this path would reach that one.
            if (d->heldSlave < 0)
                d->heldSlave = ::open(d->slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            ::close(d->master);
            d->master = -1;
            d->hungUp = true;
            if (d->slaveOpen) {
                d->slaveOpen = false;
                d->Event(SimEvent::Closed, 0);
            }
        }
    });
}

int SimPrinter::OpenConnections() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return static_cast<int>(d->conns.size());
}

// Reads, through the master, the line settings the program made on the device. It returns false
// over TCP and after a hang-up, when there is no master.
bool SimPrinter::LineSettings(termios& t) const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->master >= 0 && tcgetattr(d->master, &t) == 0;
}

std::vector<SimEvent> SimPrinter::Events() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return d->events;
}

int SimPrinter::LastConnection() const
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Ids are given out from 1, so the result is 0 until a first connection has been accepted. The
    // connection named may already be closed.
    return d->nextConnId - 1;
}

// Counts over the whole history, which is not cleared: to wait for a second connection after one
// has been made, pass n = 2, not 1.
bool SimPrinter::WaitForEvents(SimEvent::Kind kind, std::size_t n, int timeoutMs) const
{
    std::unique_lock<std::recursive_mutex> g(d->lock);
    return d->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<std::size_t>(std::count_if(d->events.begin(), d->events.end(),
                   [kind](const SimEvent& e) { return e.kind == kind; }))
            >= n;
    });
}

// Uses the steady clock, so differences between event times hold even if the system time is
// changed; the values are not times of day.
std::uint64_t SimPrinter::NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace tsysim
