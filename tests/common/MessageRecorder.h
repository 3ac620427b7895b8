/*
 * Constructing a recorder installs its handler and keeps the one it replaced; destroying it puts
 * that one back, so nested recorders must end in reverse order of creation. In between, a shown
 * message passes through the handler, which stores it and returns the next queued answer. One
 * mutex guards both the list and the queue.
 */
#pragma once
// Replaces the message function for a test: records every message shown and answers
// questions from a queue (IDOK / IDYES when the queue is empty).
#include "res/Messages.h"
#include <deque>
#include <mutex>
#include <vector>

struct RecordedMessage {
    unsigned id;
    QString text;
    unsigned type;
    QString caption;
};

class MessageRecorder {
public:
    MessageRecorder()
    {
        // The handler captures this, which is why the class can't be copied.
        m_previous = SetMessageHandler([this](unsigned id, const QString& text, unsigned type, const QString& caption) -> int {
            std::lock_guard<std::mutex> lock(m_lock);
            m_messages.push_back({id, text, type, caption});
            if (!m_answers.empty()) {
                int a = m_answers.front();
                m_answers.pop_front();
                return a;
            }
            // Only the low four bits choose the default: 0x24 counts as 4, the Win32 value of
            // MB_YESNO, and gives IDYES.
            unsigned buttons = type & 0x0F;
            return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
        });
    }
    ~MessageRecorder() { SetMessageHandler(m_previous); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void Answer(int a)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.push_back(a);
    }
    std::vector<RecordedMessage> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }
    std::vector<unsigned> Ids() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<unsigned> ids;
        for (const auto& m : m_messages)
            ids.push_back(m.id);
        return ids;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Answers still queued stay in place.
        m_messages.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<RecordedMessage> m_messages;
    std::deque<int> m_answers;
    MessageHandler m_previous;
};
