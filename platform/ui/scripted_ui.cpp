#include "platform/ui/scripted_ui.h"

#include <stdexcept>

void ScriptedUi::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

int ScriptedUi::ShowMessage(const std::string& text, unsigned type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({text, type});
    if (!m_answers.empty()) {
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    switch (type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO: ++m_unanswered; return IDNO;
        default: ++m_unanswered; return IDCANCEL;
    }
}

void ScriptedUi::QueueDialogAnswer(int button, std::vector<std::pair<std::string, std::string>> typed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialogAnswers.push_back({button, std::move(typed)});
}

int ScriptedUi::ShowGenericDialog(GenericDialogFields& fields) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialogs.push_back(fields);
    if (m_dialogAnswers.empty()) {
        ++m_unanswered;
        return IDCANCEL;
    }
    DialogAnswer answer = std::move(m_dialogAnswers.front());
    m_dialogAnswers.pop_front();
    GenericDialogFields typed = fields;
    for (const auto& [label, text] : answer.typed) {
        int k = 0;
        while (k < GenericDialogFields::kFieldCount && typed.labels[k] != label) ++k;
        if (k == GenericDialogFields::kFieldCount)
            throw std::invalid_argument("The dialog \"" + fields.title + "\" has no field \"" + label + "\".");
        typed.values[k] = text;
    }
    // As in the real dialog, only OK hands the typed texts back.
    if (answer.button == IDOK) fields = typed;
    return answer.button;
}

std::vector<GenericDialogFields> ScriptedUi::Dialogs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dialogs;
}

void ScriptedUi::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = text;
}

std::vector<ScriptedUi::Message> ScriptedUi::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<std::string> ScriptedUi::MessageTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& m : m_messages) out.push_back(m.text);
    return out;
}

std::string ScriptedUi::StatusText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

int ScriptedUi::Unanswered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unanswered;
}

void ScriptedUi::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    m_answers.clear();
    m_dialogAnswers.clear();
    m_dialogs.clear();
    m_status.clear();
    m_unanswered = 0;
}
