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
#include <cups/cups.h>
#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class CupsTestDaemon {
public:
    CupsTestDaemon() : m_dir(QDir::tempPath() + "/tsycups-XXXXXX") {}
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
            group* lp = getgrnam("lp");
            if (!lp)
                return Fail("no group lp");
            for (const char* sub : {"", "/spool", "/spool/tmp", "/cache", "/state", "/log"}) {
                const QByteArray p = (root + sub).toLocal8Bit();
                if (chown(p.constData(), 0, lp->gr_gid) != 0)
                    return Fail("chown failed");
            }
            QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log"})
                QFile::setPermissions(root + "/" + sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup);
        }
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
        m_process.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return Fail("cupsd did not start: " + m_process.errorString());

        qputenv("CUPS_SERVER", m_socket.toLocal8Bit());
        cupsSetServer(m_socket.toLocal8Bit().constData());
        for (int i = 0; i < 200; ++i) {
            if (m_process.state() != QProcess::Running)
                return Fail("cupsd ended: " + QString::fromLocal8Bit(m_process.readAll()));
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
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate(); // SIGTERM to the scheduler's own pid
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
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
        env.insert("CUPS_SERVER", m_socket);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString path = FindTool(tool);
        if (path.isEmpty())
            return Fail(tool + " is not installed");
        p.start(path, args);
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
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.toUtf8().constData());
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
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
            bool ok = cupsStartDocument(http, q.constData(), job, "data", CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE &&
                      cupsWriteRequestData(http, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE &&
                      cupsFinishDocument(http, q.constData()) == IPP_STATUS_OK;
            if (!ok) {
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
        return httpConnect2(m_socket.toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                            5000, nullptr);
    }
    static QString FindTool(const QString& name)
    {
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
