#pragma once
// A UI port for tests: it records everything shown and answers from queues, one for each kind
// of dialog. A dialog with nothing queued is cancelled (a message box with more than OK is
// answered with its negative) and counted as unanswered.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/own_progress.h"
#include "platform/ui/progress.h"
#include "platform/ui/ui_port.h"

class ScriptedUi : public UiPort {
public:
    struct Message {
        std::string text;
        unsigned type;
    };
    // What a generic dialog answer does: OK with these values (empty ones keep the
    // caller's defaults unless replaceAll), or Cancel.
    struct GenericAnswer {
        bool ok = true;
        std::array<std::string, 6> values;
        bool replaceAll = false;
        // Texts typed into the fields named by their labels (used when not empty).
        std::vector<std::pair<std::string, std::string>> typed;
    };
    struct FileAnswer {
        bool ok = true;
        std::vector<std::string> paths;
    };

    ScriptedUi() { InstallUiPort(this); }
    ~ScriptedUi() override { InstallUiPort(nullptr); }
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // Answers for the next message boxes that ask something (OK-only boxes take none).
    void QueueAnswer(int answer);
    void QueueGeneric(GenericAnswer answer);
    void QueueGenericOk(std::vector<std::string> values);  // values 1.. in order
    void QueueGenericCancel();
    // The button pressed (IDOK or IDCANCEL) and, before it, the texts typed into the fields named
    // by their labels; the other fields keep what the dialog showed. A label the dialog does not
    // have is a fault of the test and raises std::invalid_argument.
    void QueueDialogAnswer(int button, std::vector<std::pair<std::string, std::string>> typed = {});
    void QueueSelection(int row);  // -1: OK with none selected; use QueueSelectionCancel to cancel
    void QueueSelectionCancel();
    void QueueInputTour(std::string text, std::string name);
    void QueueInputTour(std::string text);  // OK with the name the caller proposed
    void QueueInstructions(bool ok);
    void QueueFiles(std::vector<std::string> paths);  // empty: the dialog is cancelled

    int ShowMessage(const std::string& text, unsigned type) override;
    void SetStatusText(const std::string& text) override;
    bool ShowGenericDialog(GenericDlgData& data) override;
    bool SelectTour(const std::string& prompt, const std::vector<TourListRow>& rows, int* selected) override;
    bool InputTour(std::string* tourText, std::string* name) override;
    bool ShowInstructions(const std::string& text) override;
    void ShowOutput(const std::string& text) override;
    bool ChooseFiles(const FileDialogSpec& spec, std::vector<std::string>* paths) override;
    ProgressSink* CreateProgressDialog(const std::string& text) override;
    // A recording dialog; its text is kept, and the dialog stays reachable through
    // LastOwnDialog while its owner keeps it.
    std::unique_ptr<OwnProgressDialog> OpenOwnProgressDialog(const std::string& text) override;
    std::vector<std::string> OwnDialogTexts() const;
    RecordingProgressDialog* LastOwnDialog() const;
    void DestroyProgressDialog() override;
    void HideProgressDialog() override;
    // How many times the jobs' dialog was hidden.
    int ProgressDialogHides() const;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    // The wait cursor's level after each Begin and End, in order ({1, 0}: one level, ended).
    std::vector<int> WaitCursorLevels() const;
    int WaitCursorLevel() const;
    // The progress dialog's texts in the order the dialogs were made; the live bar or null.
    std::vector<std::string> ProgressTexts() const;
    ProgressSink* ProgressBar() const;

    std::vector<Message> Messages() const;
    std::vector<std::string> MessageTexts() const;
    std::string StatusText() const;
    // Every status text set, in order.
    std::vector<std::string> StatusTexts() const;
    // Each generic dialog as it was shown (before the answer).
    std::vector<GenericDlgData> GenericDialogs() const;
    std::vector<GenericDlgData> Dialogs() const { return GenericDialogs(); }
    std::vector<std::string> SelectPrompts() const;
    std::vector<std::vector<TourListRow>> SelectRows() const;
    std::vector<std::string> Outputs() const;
    std::vector<std::string> Instructions() const;
    // The name each typed-tour dialog proposed.
    std::vector<std::string> InputTourNames() const;
    std::vector<FileDialogSpec> FileDialogs() const;
    int Unanswered() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::deque<GenericAnswer> m_generic;
    std::deque<std::pair<bool, int>> m_selections;
    std::deque<std::pair<std::string, std::optional<std::string>>> m_inputTours;
    std::vector<std::string> m_inputTourNames;
    std::deque<bool> m_instructionAnswers;
    std::deque<std::vector<std::string>> m_files;
    std::vector<Message> m_messages;
    std::vector<GenericDlgData> m_genericShown;
    std::vector<std::string> m_selectPrompts;
    std::vector<std::vector<TourListRow>> m_selectRows;
    std::vector<std::string> m_outputs;
    std::vector<std::string> m_instructions;
    std::vector<FileDialogSpec> m_fileDialogs;
    std::string m_status;
    std::vector<std::string> m_progressTexts;
    std::unique_ptr<ProgressSink> m_progress;
    std::vector<std::string> m_statusHistory;
    int m_waitCursorLevel = 0;
    std::vector<int> m_waitCursorLevels;
    int m_unanswered = 0;
    int m_progressHides = 0;
    std::vector<std::string> m_ownDialogTexts;
    RecordingProgressDialog* m_lastOwnDialog = nullptr;
};
