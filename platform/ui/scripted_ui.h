#pragma once
// A UI port for tests: it records every text and dialog shown and answers message boxes and
// parameter dialogs from queues.

#include <deque>
#include <mutex>
#include <string>
#include <utility>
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

    // Answer for the next parameter dialog: the button pressed and, before it, the texts typed
    // into the fields named by their labels (handed back only on OK); the other fields keep
    // what the dialog showed. A label the dialog does not have is a fault of the test and
    // raises std::invalid_argument.
    void QueueDialogAnswer(int button, std::vector<std::pair<std::string, std::string>> typed = {});

    int ShowMessage(const std::string& text, unsigned type) override;
    void SetStatusText(const std::string& text) override;
    int ShowGenericDialog(GenericDialogFields& fields) override;

    std::vector<Message> Messages() const;
    std::vector<std::string> MessageTexts() const;
    std::string StatusText() const;
    // Every parameter dialog as it was shown, before the answer was typed in.
    std::vector<GenericDialogFields> Dialogs() const;
    // Boxes with more than an OK button, and parameter dialogs, that found no queued answer.
    int Unanswered() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    struct DialogAnswer {
        int button;
        std::vector<std::pair<std::string, std::string>> typed;
    };

    std::deque<int> m_answers;
    std::vector<Message> m_messages;
    std::deque<DialogAnswer> m_dialogAnswers;
    std::vector<GenericDialogFields> m_dialogs;
    std::string m_status;
    int m_unanswered = 0;
};
