#pragma once
// Replaces the file chooser for a test: records every request and answers without a
// window, from a queue of answers or from a function. A request with neither fails the
// test and counts as Cancel.
#include "res/FileChooser.h"
#include <deque>
#include <gtest/gtest.h>
#include <vector>

class TestFileChooser {
public:
    using Answerer = std::function<QStringList(const FileChoice& choice)>;

    explicit TestFileChooser(Answerer answerer = {}) : m_answerer(std::move(answerer))
    {
        m_previous = SetFileChooserHandler([this](const FileChoice& choice) -> QStringList {
            m_requests.push_back(choice);
            if (!m_answers.empty()) {
                QStringList a = m_answers.front();
                m_answers.pop_front();
                return a;
            }
            if (m_answerer)
                return m_answerer(choice);
            ADD_FAILURE() << "A file chooser (\"" << choice.caption.toStdString() << "\", "
                          << choice.filter.toStdString() << ") was opened with no answer from the test.";
            return {};
        });
    }
    ~TestFileChooser() { SetFileChooserHandler(m_previous); }
    TestFileChooser(const TestFileChooser&) = delete;
    TestFileChooser& operator=(const TestFileChooser&) = delete;

    // The next request is answered with path (an empty one: Cancel).
    void Answer(const QString& path) { m_answers.push_back(path.isEmpty() ? QStringList() : QStringList{path}); }
    void Answer(const QStringList& paths) { m_answers.push_back(paths); }
    void Cancel() { m_answers.push_back({}); }
    // Requests not answered by the queue go to answerer.
    void SetAnswerer(Answerer answerer) { m_answerer = std::move(answerer); }

    const std::vector<FileChoice>& Requests() const { return m_requests; }
    std::size_t Count() const { return m_requests.size(); }
    const FileChoice& Last() const { return m_requests.back(); }

private:
    std::deque<QStringList> m_answers;
    Answerer m_answerer;
    std::vector<FileChoice> m_requests;
    FileChooserHandler m_previous;
};
