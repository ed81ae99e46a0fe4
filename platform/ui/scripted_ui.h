#pragma once
// A UI port for tests: it records every text shown and answers message boxes from a queue.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/ui_port.h"

class ScriptedUi : public UiPort {
public:
    struct Message {
        std::string text;
        unsigned type;
    };

    ScriptedUi() { InstallUiPort(this); }
    ~ScriptedUi() override { InstallUiPort(nullptr); }
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // Answers for the next message boxes, in order.
    void QueueAnswer(int answer);

    int ShowMessage(const std::string& text, unsigned type) override;
    void SetStatusText(const std::string& text) override;

    std::vector<Message> Messages() const;
    std::vector<std::string> MessageTexts() const;
    std::string StatusText() const;
    // Boxes with more than an OK button that found no queued answer.
    int Unanswered() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<Message> m_messages;
    std::string m_status;
    int m_unanswered = 0;
};
