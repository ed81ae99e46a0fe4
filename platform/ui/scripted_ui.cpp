#include "platform/ui/scripted_ui.h"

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
    m_status.clear();
    m_unanswered = 0;
}
