/*
 * Implements abort and the mutex-guarded status text, plus the recording subclass, which appends
 * each shown text and bar state under its own mutex.
 */
#include "platform/ui/own_progress.h"

#include "platform/ui/job_state.h"

void OwnProgressDialog::Abort() {
    // Both flags are set before OnHide, so the abort is visible by the time the dialog is hidden.
    g_bAbortRequested = true;
    m_aborted = true;
    OnHide();
}

std::string OwnProgressDialog::StatusText() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_text;
}

void OwnProgressDialog::SetStatusText(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_text = text;
    }
    // The text lock is released first: the recording override calls StatusText, which takes the
    // same non-recursive mutex.
    OnStatusTextChanged();
}

std::vector<std::string> RecordingProgressDialog::StatusTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

std::vector<RecordingProgressDialog::BarState> RecordingProgressDialog::BarStates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bars;
}

void RecordingProgressDialog::OnStatusTextChanged() {
    std::string text = StatusText();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(std::move(text));
}

void RecordingProgressDialog::OnProgressChanged() {
    ProgressSink& p = Progress();
    BarState s{p.GetLower(), p.GetUpper(), p.GetStep(), p.GetPos()};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bars.push_back(s);
}
