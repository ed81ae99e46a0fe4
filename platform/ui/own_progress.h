#pragma once
// A progress dialog of a command's own, apart from the worker jobs' one: a script run or a batch
// opens it, keeps the handle while it works on its own thread, and closes the dialog by
// destroying the handle (on the interface thread). The worker reads the abort flag, changes the
// status text and advances the bar; each change is on screen before the call returns.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/progress.h"

class OwnProgressDialog {
public:
    virtual ~OwnProgressDialog() = default;

    ProgressSink& Progress() { return m_progress; }
    // Set by the dialog's Abort; only goes from false to true.
    bool IsAborted() const { return m_aborted.load(); }
    // Abort as the dialog's button does it: raises g_bAbortRequested and the dialog's own flag,
    // then hides the dialog.
    void Abort();

    std::string StatusText() const;
    // Changes the text line and shows it before returning.
    void SetStatusText(const std::string& text);
    // Shows the bar's present state before returning.
    void ShowProgress() { OnProgressChanged(); }
    // Hides the dialog without touching any abort flag.
    void Hide() { OnHide(); }

    // The counted major step of a script's two-level progress; 0 and 0 at first.
    std::atomic<int> m_nMajorTotal{0};
    std::atomic<int> m_nMajorCount{0};

protected:
    virtual void OnStatusTextChanged() {}
    virtual void OnProgressChanged() {}
    virtual void OnHide() {}

private:
    ProgressSink m_progress;
    std::atomic<bool> m_aborted{false};
    mutable std::mutex m_textMutex;
    std::string m_text;
};

// The version without a window, for tests and headless callers: it records every status text and
// bar state shown, and whether it was hidden.
class RecordingProgressDialog : public OwnProgressDialog {
public:
    struct BarState {
        int lower, upper, step, pos;
    };
    explicit RecordingProgressDialog(const std::string& text) { SetStatusText(text); }

    std::vector<std::string> StatusTexts() const;
    std::vector<BarState> BarStates() const;
    bool IsHidden() const { return m_hidden.load(); }

protected:
    void OnStatusTextChanged() override;
    void OnProgressChanged() override;
    void OnHide() override { m_hidden = true; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<BarState> m_bars;
    std::atomic<bool> m_hidden{false};
};
