#pragma once
// A named pipe that no program writes, for the tests of file loaders: opening it to read
// waits for a writer, and reading it waits for data, without end. The watch plays that
// writer whenever a reader shows up (it writes feedBytes zeros, then closes), so that a
// loader that opens the pipe ends instead of hanging the test, and it records that one
// did. A loader that opens the pipe for reading and writing never sees its end: give
// the watch at least as many bytes as that loader reads.
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class FifoWatch {
public:
    // Creates the pipe at path (Created() tells whether that worked) and starts watching.
    explicit FifoWatch(const QString& path, qint64 feedBytes = 1) : m_path(path.toLocal8Bit()), m_feed(feedBytes)
    {
        m_created = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_created)
            m_thread = std::thread([this] { Run(); });
    }
    ~FifoWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::unlink(m_path.constData());
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool Created() const { return m_created; }
    // True once anything opened the pipe for reading.
    bool ReaderSeen() const { return m_readerSeen; }

private:
    void Run()
    {
        // A reader that goes away makes a write fail with EPIPE, not end the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        while (!m_stop) {
            // Succeeds only while a reader has the pipe open (or waits in its open).
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_readerSeen = true;
                Feed(fd);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Feed(int fd)
    {
        static const char zeros[4096] = {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        qint64 left = m_feed;
        while (left > 0 && !m_stop && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::write(fd, zeros, size_t(std::min<qint64>(left, qint64(sizeof zeros))));
            if (n > 0)
                left -= n;
            else if (n < 0 && errno == EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            else
                break; // the reader is gone
        }
    }

    QByteArray m_path;
    qint64 m_feed = 1;
    bool m_created = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_readerSeen{false};
    std::thread m_thread;
};
