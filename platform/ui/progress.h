#pragma once
// A progress bar's state, advanced by workers without touching any widget; the window that
// shows it reads it on the interface thread.

#include <atomic>

class ProgressSink {
public:
    void SetRange(int lower, int upper) {
        m_lower.store(lower);
        m_upper.store(upper);
    }
    void SetStep(int step) { m_step.store(step); }
    void SetPos(int pos) { m_pos.store(pos); }
    void OffsetPos(int delta) { m_pos.fetch_add(delta); }
    // Advances by the step, wrapping to the lower bound past the upper one as a bar does.
    void StepIt() {
        int pos = m_pos.load() + m_step.load();
        if (pos > m_upper.load()) pos = m_lower.load();
        m_pos.store(pos);
    }
    int GetPos() const { return m_pos.load(); }
    int GetStep() const { return m_step.load(); }
    int GetLower() const { return m_lower.load(); }
    int GetUpper() const { return m_upper.load(); }

private:
    std::atomic<int> m_lower{0};
    std::atomic<int> m_upper{100};
    std::atomic<int> m_step{10};
    std::atomic<int> m_pos{0};
};
