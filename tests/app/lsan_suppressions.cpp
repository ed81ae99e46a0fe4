// Read at start by the leak checker of an AddressSanitizer build (OVIX_SANITIZE).
//
// On a real display Qt opens the desktop bus; the bus library keeps buffers to the end of the
// process, which the checker reports as leaks. They are the system library's own; every block
// our code or Qt's allocates on its behalf is still checked.

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
