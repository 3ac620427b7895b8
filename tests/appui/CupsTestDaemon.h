/*
 * Gives tests a real cupsd on a private Unix socket, plus a relay that can be put in front of it
 * to delay or refuse administrative requests. A test starts the scheduler, adds queues through the
 * CUPS client tools and reads queue and job states back over IPP. The relay is built with the
 * scheduler's socket path and offers a path of its own once started; it leaves CUPS_SERVER alone,
 * so a client reaches it only when given that path. Scheduler calls block the calling thread,
 * while the relay runs a poll loop on a thread of its own, steered through atomics and a wake-up
 * pipe.
 */
#pragma once
// A CUPS scheduler of the test's own: its configuration, spool and logs in a temporary
// folder, listening only on a socket there, no browsing. CUPS_SERVER points at it while
// the object lives; the scheduler is stopped by its process id at the end.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cups/cups.h>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

class CupsTestDaemon {
public:
    CupsTestDaemon() : m_dir(QDir::tempPath() + "/tsycups-XXXXXX") {}
    // The body runs before the members are destroyed, so the process has been stopped by the time
    // m_dir removes the folder it works in.
    ~CupsTestDaemon() { Stop(); }
    CupsTestDaemon(const CupsTestDaemon&) = delete;
    CupsTestDaemon& operator=(const CupsTestDaemon&) = delete;

    // Starts the scheduler and waits (bounded) until it answers. On failure, Error()
    // says why, with the end of the scheduler's error log.
    bool Start()
    {
        if (!m_dir.isValid())
            return Fail("no temporary folder");
        const QString cupsd = FindTool("cupsd");
        if (cupsd.isEmpty())
            return Fail("cupsd is not installed");
        const QString root = m_dir.path();
        for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "ssl"})
            QDir(root).mkpath(sub);
        const bool asRoot = geteuid() == 0;
        // Run as root, the scheduler drops to lp for its children: they need the spool.
        if (asRoot) {
            // getgrnam() returns storage of the C library, which must not be freed; only the group
            // id is taken from it.
            group* lp = getgrnam("lp");
            if (!lp)
                return Fail("no group lp");
            // The empty entry is the root folder itself. The owner stays root, and only the group
            // changes to lp.
            for (const char* sub : {"", "/spool", "/spool/tmp", "/cache", "/state", "/log"}) {
                const QByteArray p = (root + sub).toLocal8Bit();
                if (chown(p.constData(), 0, lp->gr_gid) != 0)
                    return Fail("chown failed");
            }
            // QTemporaryDir creates its folder for the owner alone. Without read and search rights
            // here, the lp children could not reach the spool below, whatever rights the spool
            // itself has.
            QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log"})
                QFile::setPermissions(root + "/" + sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup);
        }
        // Set before the process starts, so that Stop() undoes the server settings below even when
        // Start() fails half way.
        m_socket = root + "/cups.sock";
        WriteText(root + "/cupsd.conf",
                  "Listen " + m_socket + "\n"
                  "Browsing No\n"
                  "BrowseLocalProtocols none\n"
                  "WebInterface No\n"
                  "DefaultAuthType None\n"
                  "LogLevel warn\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        QString files = "ServerRoot " + root + "\n"
                        "RequestRoot " + root + "/spool\n"
                        "TempDir " + root + "/spool/tmp\n"
                        "CacheDir " + root + "/cache\n"
                        "StateDir " + root + "/state\n"
                        "AccessLog " + root + "/log/access_log\n"
                        "ErrorLog " + root + "/log/error_log\n"
                        "PageLog " + root + "/log/page_log\n";
        if (asRoot)
            files += "User lp\nGroup lp\nSystemGroup root\n";
        WriteText(root + "/cups-files.conf", files);

        m_process.setProgram(cupsd);
        // With -f the scheduler stays in the foreground. Otherwise it would detach into another
        // process, and m_process would no longer hold the pid that Stop() signals.
        m_process.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return Fail("cupsd did not start: " + m_process.errorString());

        // Both settings are needed: the variable reaches child processes, while cupsSetServer()
        // overrides the default that libcups keeps for the calling thread.
        qputenv("CUPS_SERVER", m_socket.toLocal8Bit());
        cupsSetServer(m_socket.toLocal8Bit().constData());
        // 200 rounds of 50 ms make the 10 s of the message; trial connections that hang come on
        // top, at up to 1 s each.
        for (int i = 0; i < 200; ++i) {
            if (m_process.state() != QProcess::Running)
                return Fail("cupsd ended: " + QString::fromLocal8Bit(m_process.readAll()));
            // The socket file can exist before anything listens on it, so only a connection that
            // opens counts as an answer. The trial connection is closed at once.
            if (QFile::exists(m_socket)) {
                http_t* http = httpConnect2(m_socket.toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC,
                                            HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
                if (http) {
                    httpClose(http);
                    return true;
                }
            }
            QThread::msleep(50);
        }
        return Fail("cupsd did not answer within 10 s");
    }

    void Stop()
    {
        // A polite end comes first, with 10 s to finish, then a forced one, so Stop() can block
        // for about 15 s at worst.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate(); // SIGTERM to the scheduler's own pid
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        // A non-empty socket path means that Start() may have changed the server settings.
        // Clearing it makes a second call, such as the destructor's after an explicit Stop(), do
        // nothing here.
        if (!m_socket.isEmpty()) {
            cupsSetServer(nullptr);
            qunsetenv("CUPS_SERVER");
            m_socket.clear();
        }
    }

    QString Socket() const { return m_socket; }
    std::string Error() const { return m_error.toStdString(); }

    // Runs a CUPS client tool (lpadmin, cupsdisable...) against this scheduler; its
    // output on failure goes to Error().
    bool Run(const QString& tool, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in the child's environment explicitly, so the tool talks to this scheduler whatever
        // CUPS_SERVER holds in the test process by then.
        env.insert("CUPS_SERVER", m_socket);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString path = FindTool(tool);
        if (path.isEmpty())
            return Fail(tool + " is not installed");
        p.start(path, args);
        // waitForFinished() also returns false when the tool could not be started, so that case
        // ends in the same message.
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished(2000);
            return Fail(tool + " did not finish");
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return Fail(tool + " " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll()));
        return true;
    }

    // A raw queue on device uri, enabled and accepting jobs.
    bool AddQueue(const QString& name, const QString& uri) { return Run("lpadmin", {"-p", name, "-E", "-v", uri}); }

    // The queue's printer-state (3 idle, 4 processing, 5 stopped), 0 when unknown.
    int QueueState(const QString& name) const
    {
        http_t* http = Connect();
        if (!http)
            return 0;
        char uri[HTTP_MAX_URI];
        // The queue name goes in through the format argument, so characters that are special in a
        // URI get escaped. Port 0 leaves the port out.
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.toUtf8().constData());
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
        // cupsDoRequest() frees the request in every case, so only the response is deleted below.
        // The response may be null, which ippDelete() accepts.
        ipp_t* response = cupsDoRequest(http, request, "/");
        int state = 0;
        if (ipp_attribute_t* a = response ? ippFindAttribute(response, "printer-state", IPP_TAG_ENUM) : nullptr)
            state = ippGetInteger(a, 0);
        ippDelete(response);
        httpClose(http);
        return state;
    }

    // Queues a raw job of data on the queue; the job id, 0 on failure.
    int PrintRaw(const QString& queue, const QByteArray& data)
    {
        http_t* http = Connect();
        if (!http)
            return 0;
        const QByteArray q = queue.toUtf8();
        int job = cupsCreateJob(http, q.constData(), "tessaly-test", 0, nullptr);
        if (job > 0) {
            // Each step needs the one before it, and && stops at the first failure. The final 1
            // marks this as the job's last document, so the scheduler need not wait for more.
            bool ok = cupsStartDocument(http, q.constData(), job, "data", CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE &&
                      cupsWriteRequestData(http, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE &&
                      cupsFinishDocument(http, q.constData()) == IPP_STATUS_OK;
            if (!ok) {
                // Taken before httpClose() and any further CUPS call, since libcups keeps just the
                // last error.
                m_error = QString("job failed: ") + cupsLastErrorString();
                job = 0;
            }
        }
        httpClose(http);
        return job;
    }

    // The state of a job (3 pending, 4 held, 5 processing, 9 completed), 0 when unknown.
    int JobState(int job) const
    {
        http_t* http = Connect();
        if (!http)
            return 0;
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        // A job-uri identifies the job by itself, so no queue name is needed.
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ipp_t* response = cupsDoRequest(http, request, "/");
        int state = 0;
        if (ipp_attribute_t* a = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr)
            state = ippGetInteger(a, 0);
        ippDelete(response);
        httpClose(http);
        return state;
    }

    // The end of the scheduler's error log, for failure messages.
    std::string Log() const
    {
        QFile f(m_dir.path() + "/log/error_log");
        if (!f.open(QIODevice::ReadOnly))
            return std::string();
        return f.readAll().right(2000).toStdString();
    }

private:
    http_t* Connect() const
    {
        // The caller owns the connection and must httpClose() it. A host that begins with a slash
        // is taken as a socket path, and the port then plays no part.
        return httpConnect2(m_socket.toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                            5000, nullptr);
    }
    static QString FindTool(const QString& name)
    {
        // PATH is tried first. The second search helps ordinary users, whose PATH often lacks the
        // sbin folders where cupsd and lpadmin may live.
        QString p = QStandardPaths::findExecutable(name);
        if (p.isEmpty())
            p = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin"});
        return p;
    }
    static void WriteText(const QString& path, const QString& text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    bool Fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socket;
    QString m_error;
};

// A scheduler that answers late: a socket of its own in front of a test scheduler that
// passes every request on at once, and, while a hold is set, keeps the answers to
// administrative requests (pause, resume) back for that long. The scheduler has carried
// the request out by then; only its answer is late.
class LateCupsProxy {
public:
    explicit LateCupsProxy(const QString& upstream) : m_upstream(upstream), m_dir(QDir::tempPath() + "/tsylate-XXXXXX")
    {
    }
    ~LateCupsProxy() { Stop(); }
    LateCupsProxy(const LateCupsProxy&) = delete;
    LateCupsProxy& operator=(const LateCupsProxy&) = delete;

    // Call it once per object: Stop() sets m_stop and nothing clears it. The socket already
    // listens when the thread starts, so clients may connect as soon as this returns true. On
    // failure, descriptors opened so far stay in the members until Stop() closes them.
    bool Start()
    {
        if (!m_dir.isValid())
            return false;
        m_socket = m_dir.path() + "/late.sock";
        // Close-on-exec, here and on the other descriptors, keeps tools started by the test from
        // inheriting copies. An inherited copy would hold a connection open after the proxy closed
        // it.
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un addr = Address(m_socket);
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_listener, 16) != 0 || pipe2(m_wake, O_CLOEXEC) != 0)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            // The byte only wakes poll(); its value is never read.
            const char c = 0;
            if (write(m_wake[1], &c, 1) != 1) {
                // the loop looks at m_stop at least every 20 ms all the same
            }
            m_thread.join();
        }
        // Closed after the join, because the loop uses these descriptors until it ends. Resetting
        // them to -1 makes a repeated Stop() harmless.
        for (int* fd : {&m_listener, &m_wake[0], &m_wake[1]}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }
    QString Socket() const { return m_socket; }
    // How long the answers to administrative requests are kept back; 0 passes them at once.
    void SetHoldMs(int ms) { m_holdMs = ms; }
    // While set, administrative requests are refused for lack of rights, as the scheduler
    // does for a user who may not manage its queues; the scheduler never sees them.
    void SetRefuse(bool refuse) { m_refuse = refuse; }
    // Administrative requests seen so far.
    int AdminRequests() const { return m_adminRequests; }

private:
    using Clock = std::chrono::steady_clock;
    // A piece of the scheduler's answer and the earliest moment it may go to the client.
    struct Chunk {
        QByteArray bytes;
        Clock::time_point due;
    };
    struct Connection {
        int client = -1;
        int server = -1;
        bool admin = false;   // the request under way is an administrative one
        bool refused = false; // answered here: the rest the client sends is dropped
        std::deque<Chunk> toClient;
        bool serverClosed = false;
    };

    static sockaddr_un Address(const QString& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        // At most one byte less than the field is copied; the zeroed structure supplies the
        // terminating null.
        memcpy(addr.sun_path, p.constData(), std::min(size_t(p.size()), sizeof addr.sun_path - 1));
        return addr;
    }
    static bool SendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            // send() may take only a part, hence the loop. MSG_NOSIGNAL turns a vanished peer into
            // an error return instead of a SIGPIPE that would end the test program.
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    // Closes both ends but leaves the entry in m_connections, since Run() is still working with
    // indexes and references. The client value -1 marks it for removal at the end of the round.
    static void Drop(Connection& c)
    {
        if (c.client >= 0)
            close(c.client);
        if (c.server >= 0)
            close(c.server);
        c.client = c.server = -1;
    }

    void Accept()
    {
        Connection c;
        c.client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c.client < 0)
            return;
        c.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Sends and the connect give up after a while rather than stall the proxy.
        const timeval bound{5, 0};
        for (int fd : {c.client, c.server})
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        const sockaddr_un addr = Address(m_upstream);
        if (c.server < 0 || connect(c.server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            Drop(c);
            return;
        }
        // Appended at the end, so the indexes that match the current poll set stay valid.
        m_connections.push_back(std::move(c));
    }

    void Run()
    {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (const Connection& c : m_connections) {
                fds.push_back({c.client, POLLIN, 0});
                // poll() skips negative descriptors. A server end that has closed would otherwise
                // report a hang-up each time and make the loop spin while held answers wait for
                // their due time.
                fds.push_back({c.serverClosed ? -1 : c.server, POLLIN, 0});
            }
            // The 20 ms limit is what lets held answers out on time, since a due time passing is
            // no event on a descriptor.
            if (poll(fds.data(), nfds_t(fds.size()), 20) < 0)
                continue;
            if (fds[0].revents & POLLIN)
                Accept();
            // Connection k has its client at fds[2k + 2] and its server at fds[2k + 3]. With two
            // connections fds has 6 entries and i takes 0 and 2; a third one just accepted has no
            // entries yet and waits for the next round.
            for (size_t i = 0; i + 2 < fds.size() && i / 2 < m_connections.size(); i += 2) {
                Connection& c = m_connections[i / 2];
                char buf[16384];
                if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = recv(c.client, buf, sizeof buf, 0);
                    if (n <= 0) {
                        Drop(c);
                        continue;
                    }
                    const QByteArray request(buf, int(n));
                    // Reading on and discarding lets the client finish sending its body and then
                    // read the refusal; closing at once could make its writes fail.
                    if (c.refused)
                        continue;
                    if (request.startsWith("POST ")) {
                        // Decided only when a read begins with a request line, so later reads of
                        // the same body keep the mark, and the next POST on a kept-alive
                        // connection sets it anew. Refused requests are counted too.
                        c.admin = request.startsWith("POST /admin");
                        if (c.admin)
                            ++m_adminRequests;
                        if (c.admin && m_refuse) {
                            static const char kRefusal[] = "HTTP/1.1 401 Unauthorized\r\n"
                                                           "WWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                                                           "Content-Length: 0\r\nConnection: close\r\n\r\n";
                            c.refused = true;
                            if (!SendAll(c.client, kRefusal, sizeof kRefusal - 1))
                                Drop(c);
                            continue;
                        }
                    }
                    if (!SendAll(c.server, buf, size_t(n))) {
                        Drop(c);
                        continue;
                    }
                }
                if (fds[i + 3].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = recv(c.server, buf, sizeof buf, 0);
                    // The end of the server's stream is only noted here, because answers still in
                    // the queue must reach the client first.
                    if (n <= 0)
                        c.serverClosed = true;
                    else
                        c.toClient.push_back(
                            {QByteArray(buf, int(n)), Clock::now() + std::chrono::milliseconds(c.admin ? m_holdMs.load() : 0)});
                }
            }
            const Clock::time_point now = Clock::now();
            for (Connection& c : m_connections) {
                // Only the front is looked at, which keeps the bytes in order when the hold
                // changes. A chunk read at 0 ms under a hold of 500 is due at 500; one read at 100
                // ms after the hold went to 0 is due at 100, yet leaves after the first.
                while (c.client >= 0 && !c.toClient.empty() && c.toClient.front().due <= now) {
                    if (!SendAll(c.client, c.toClient.front().bytes.constData(), size_t(c.toClient.front().bytes.size())))
                        Drop(c);
                    else
                        c.toClient.pop_front();
                }
                if (c.serverClosed && c.toClient.empty())
                    Drop(c);
            }
            // Removal waits until both loops are done, because it moves entries and would upset
            // their indexes and references.
            m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                               [](const Connection& c) { return c.client < 0; }),
                                m_connections.end());
        }
        // Answers still held at this point are discarded, not sent early.
        for (Connection& c : m_connections)
            Drop(c);
        m_connections.clear();
    }

    QString m_upstream;
    QTemporaryDir m_dir;
    QString m_socket;
    int m_listener = -1;
    // Read end, then write end: the loop polls the first and Stop() writes to the second. The
    // value -1 means not open.
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    // These four are shared between the test's thread and the proxy's, hence atomic; a new hold or
    // refusal takes effect without a restart.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_holdMs{0};
    std::atomic<bool> m_refuse{false};
    std::atomic<int> m_adminRequests{0};
    std::vector<Connection> m_connections; // the proxy's thread only
};
