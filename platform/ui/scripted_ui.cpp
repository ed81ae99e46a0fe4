/*
 * Answers dialog calls from the front of a queue per dialog kind and records what was asked, all
 * under one mutex so a worker thread and the test can both reach it. A call whose queue is empty
 * returns the cancel answer and increments the unanswered count, so answers must be queued before
 * the call that takes them; the test then reads the records through the const getters. Clear
 * empties queues and records but keeps the progress bar, hide count, open wait-cursor level and
 * own-dialog records.
 */
#include "platform/ui/scripted_ui.h"

#include <stdexcept>

using Lock = std::lock_guard<std::mutex>;

void ScriptedUi::QueueAnswer(int answer) {
    Lock lock(m_mutex);
    m_answers.push_back(answer);
}

void ScriptedUi::QueueGeneric(GenericAnswer answer) {
    Lock lock(m_mutex);
    m_generic.push_back(std::move(answer));
}

void ScriptedUi::QueueGenericOk(std::vector<std::string> values) {
    GenericAnswer a;
    a.replaceAll = true;
    // Only the first six values are used; replaceAll makes fields with no value or an empty one
    // blank instead of keeping the dialog's text.
    for (std::size_t i = 0; i < values.size() && i < 6; ++i) a.values[i] = std::move(values[i]);
    QueueGeneric(std::move(a));
}

void ScriptedUi::QueueGenericCancel() {
    GenericAnswer a;
    a.ok = false;
    QueueGeneric(std::move(a));
}

void ScriptedUi::QueueDialogAnswer(int button, std::vector<std::pair<std::string, std::string>> typed) {
    GenericAnswer a;
    // Any button other than IDOK counts as Cancel, and Cancel discards the typed texts.
    a.ok = button == IDOK;
    a.typed = std::move(typed);
    QueueGeneric(std::move(a));
}

void ScriptedUi::QueueSelection(int row) {
    Lock lock(m_mutex);
    // The true marks OK; a row of -1 reaches the caller as OK with nothing selected.
    m_selections.push_back({true, row});
}

void ScriptedUi::QueueSelectionCancel() {
    Lock lock(m_mutex);
    m_selections.push_back({false, -1});
}

void ScriptedUi::QueueInputTour(std::string text, std::string name) {
    Lock lock(m_mutex);
    m_inputTours.push_back({std::move(text), std::move(name)});
}

void ScriptedUi::QueueInputTour(std::string text) {
    Lock lock(m_mutex);
    // No name: InputTour leaves the caller's proposed name unchanged.
    m_inputTours.push_back({std::move(text), std::nullopt});
}

void ScriptedUi::QueueInstructions(bool ok) {
    Lock lock(m_mutex);
    m_instructionAnswers.push_back(ok);
}

void ScriptedUi::QueueFiles(std::vector<std::string> paths) {
    Lock lock(m_mutex);
    m_files.push_back(std::move(paths));
}

int ScriptedUi::ShowMessage(const std::string& text, unsigned type) {
    Lock lock(m_mutex);
    // Every box is recorded, answered or not, before its type is looked at.
    m_messages.push_back({text, type});
    // A box with only OK has nothing to choose: it never takes a queued answer.
    if ((type & MB_TYPEMASK) == MB_OK) return IDOK;
    if (!m_answers.empty()) {
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    // With no queued answer a Yes/No box gets IDNO and every other kind IDCANCEL, and both count
    // as unanswered; a queued answer is returned as it is, whatever buttons the box has.
    switch (type & MB_TYPEMASK) {
        case MB_YESNO: ++m_unanswered; return IDNO;
        default: ++m_unanswered; return IDCANCEL;
    }
}

void ScriptedUi::SetStatusText(const std::string& text) {
    Lock lock(m_mutex);
    m_status = text;
    m_statusHistory.push_back(text);
}

bool ScriptedUi::ShowGenericDialog(GenericDlgData& data) {
    Lock lock(m_mutex);
    // Recorded as shown, before any answer changes its values.
    m_genericShown.push_back(data);
    if (m_generic.empty()) {
        ++m_unanswered;
        return false;
    }
    GenericAnswer a = std::move(m_generic.front());
    m_generic.pop_front();
    // Edits go to a copy, so a refused answer or a bad label leaves the caller's data unchanged.
    std::array<std::string, 6> values = data.values;
    for (const auto& [label, text] : a.typed) {
        int field = -1;
        for (int i = 0; i < 6 && field < 0; ++i)
            if (data.labels[i] == label) field = i;
        // Throwing releases the lock; the answer has already been taken off the queue.
        if (field < 0) throw std::invalid_argument("The dialog has no field labelled \"" + label + "\".");
        values[field] = text;
    }
    if (!a.ok) return false;
    // Queued values override typed ones: with typed {"Size", "7"} on field 0 and values[1] = "5",
    // fields 0 and 1 end as "7" and "5"; replaceAll would also blank field 0.
    for (int i = 0; i < 6; ++i)
        if (a.replaceAll || !a.values[i].empty()) values[i] = a.values[i];
    data.values = values;
    return true;
}

bool ScriptedUi::SelectTour(const std::string& prompt, const std::vector<TourListRow>& rows, int* selected) {
    Lock lock(m_mutex);
    m_selectPrompts.push_back(prompt);
    m_selectRows.push_back(rows);
    *selected = -1;
    // Selected is -1 before any answer, so a cancelled or unanswered choice never leaves an old
    // row in it.
    if (m_selections.empty()) {
        ++m_unanswered;
        return false;
    }
    auto [ok, row] = m_selections.front();
    m_selections.pop_front();
    if (ok) *selected = row;
    return ok;
}

bool ScriptedUi::InputTour(std::string* tourText, std::string* name) {
    Lock lock(m_mutex);
    // The proposed name is recorded before the answer may replace it.
    m_inputTourNames.push_back(*name);
    if (m_inputTours.empty()) {
        ++m_unanswered;
        return false;
    }
    *tourText = m_inputTours.front().first;
    if (m_inputTours.front().second) *name = *m_inputTours.front().second;
    m_inputTours.pop_front();
    return true;
}

bool ScriptedUi::ShowInstructions(const std::string& text) {
    Lock lock(m_mutex);
    m_instructions.push_back(text);
    if (m_instructionAnswers.empty()) {
        ++m_unanswered;
        return false;
    }
    bool ok = m_instructionAnswers.front();
    m_instructionAnswers.pop_front();
    return ok;
}

void ScriptedUi::ShowOutput(const std::string& text) {
    Lock lock(m_mutex);
    m_outputs.push_back(text);
}

bool ScriptedUi::ChooseFiles(const FileDialogSpec& spec, std::vector<std::string>* paths) {
    // The queue is read under the lock, but the folder change runs after it is released.
    std::vector<std::string> chosen;
    {
        Lock lock(m_mutex);
        m_fileDialogs.push_back(spec);
        if (m_files.empty()) {
            ++m_unanswered;
            paths->clear();
            return false;
        }
        chosen = std::move(m_files.front());
        m_files.pop_front();
    }
    *paths = chosen;
    // A queued empty list reads as Cancel without counting as unanswered.
    if (chosen.empty()) return false;
    ChangeToFolderOf(chosen.front());
    return true;
}

ProgressSink* ScriptedUi::CreateProgressDialog(const std::string& text) {
    Lock lock(m_mutex);
    m_progressTexts.push_back(text);
    // Each new dialog replaces the previous sink, so a pointer from an earlier call no longer
    // points at a live bar.
    m_progress = std::make_unique<ProgressSink>();
    return m_progress.get();
}

void ScriptedUi::DestroyProgressDialog() {
    Lock lock(m_mutex);
    // ProgressBar returns null from here until the next CreateProgressDialog.
    m_progress.reset();
}

void ScriptedUi::HideProgressDialog() {
    Lock lock(m_mutex);
    ++m_progressHides;
}

int ScriptedUi::ProgressDialogHides() const {
    Lock lock(m_mutex);
    return m_progressHides;
}

void ScriptedUi::BeginWaitCursor() {
    Lock lock(m_mutex);
    // The level after the change is recorded: Begin, Begin, End gives {1, 2, 1}.
    m_waitCursorLevels.push_back(++m_waitCursorLevel);
}

void ScriptedUi::EndWaitCursor() {
    Lock lock(m_mutex);
    m_waitCursorLevels.push_back(--m_waitCursorLevel);
}

std::vector<int> ScriptedUi::WaitCursorLevels() const {
    Lock lock(m_mutex);
    return m_waitCursorLevels;
}

int ScriptedUi::WaitCursorLevel() const {
    Lock lock(m_mutex);
    return m_waitCursorLevel;
}

std::vector<std::string> ScriptedUi::ProgressTexts() const {
    Lock lock(m_mutex);
    return m_progressTexts;
}

ProgressSink* ScriptedUi::ProgressBar() const {
    Lock lock(m_mutex);
    return m_progress.get();
}

std::vector<ScriptedUi::Message> ScriptedUi::Messages() const {
    Lock lock(m_mutex);
    return m_messages;
}

std::vector<std::string> ScriptedUi::MessageTexts() const {
    Lock lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& m : m_messages) out.push_back(m.text);
    return out;
}

std::string ScriptedUi::StatusText() const {
    Lock lock(m_mutex);
    return m_status;
}

std::vector<std::string> ScriptedUi::StatusTexts() const {
    Lock lock(m_mutex);
    return m_statusHistory;
}

std::vector<GenericDlgData> ScriptedUi::GenericDialogs() const {
    Lock lock(m_mutex);
    return m_genericShown;
}

std::vector<std::string> ScriptedUi::SelectPrompts() const {
    Lock lock(m_mutex);
    return m_selectPrompts;
}

std::vector<std::vector<TourListRow>> ScriptedUi::SelectRows() const {
    Lock lock(m_mutex);
    return m_selectRows;
}

std::vector<std::string> ScriptedUi::Outputs() const {
    Lock lock(m_mutex);
    return m_outputs;
}

std::vector<std::string> ScriptedUi::Instructions() const {
    Lock lock(m_mutex);
    return m_instructions;
}

std::vector<std::string> ScriptedUi::InputTourNames() const {
    Lock lock(m_mutex);
    return m_inputTourNames;
}

std::vector<FileDialogSpec> ScriptedUi::FileDialogs() const {
    Lock lock(m_mutex);
    return m_fileDialogs;
}

int ScriptedUi::Unanswered() const {
    Lock lock(m_mutex);
    return m_unanswered;
}

void ScriptedUi::Clear() {
    Lock lock(m_mutex);
    m_answers.clear();
    m_generic.clear();
    m_selections.clear();
    m_inputTours.clear();
    m_instructionAnswers.clear();
    m_files.clear();
    m_messages.clear();
    m_genericShown.clear();
    m_selectPrompts.clear();
    m_selectRows.clear();
    m_outputs.clear();
    m_instructions.clear();
    m_inputTourNames.clear();
    m_fileDialogs.clear();
    m_status.clear();
    m_statusHistory.clear();
    m_progressTexts.clear();
    m_waitCursorLevels.clear();  // the level stays: a scope may still be open
    m_unanswered = 0;
}

std::unique_ptr<OwnProgressDialog> ScriptedUi::OpenOwnProgressDialog(const std::string& text) {
    // The dialog's constructor sets its text, so that text is the first entry of its StatusTexts.
    auto dialog = std::make_unique<RecordingProgressDialog>(text);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ownDialogTexts.push_back(text);
    // A plain pointer, not an owner: it stays valid only while the returned handle is alive.
    m_lastOwnDialog = dialog.get();
    return dialog;
}

std::vector<std::string> ScriptedUi::OwnDialogTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ownDialogTexts;
}

RecordingProgressDialog* ScriptedUi::LastOwnDialog() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastOwnDialog;
}
