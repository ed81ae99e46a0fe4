// Linked into every test program of a ThreadSanitizer build (OVIX_TSAN), which reads these
// suppressions at start.
//
// Qt is not built with the race detector. Its own pooled threads (the global thread pool splits
// image conversions and painting across threads) run only Qt code and order their work with
// locks the detector cannot see, so the detector reports the memory that Qt allocates, copies
// and frees on one thread and then on another. The entries below ignore the allocation, copy
// and free calls that Qt's libraries make themselves; every access our code makes, Qt's inline
// templates included, is still checked, and the hand-overs between our workers and the
// interface thread are ordered in a way the detector sees (app/queued_call.h). Qt's event loops
// and the file dialog's helper thread allocate and free through GLib, which is not built with
// the detector either: a block GLib frees on one Qt thread after another Qt thread had it is
// reported without a frame of ours.

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
