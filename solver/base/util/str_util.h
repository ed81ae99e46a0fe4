#pragma once
// String routines of the engine.

// The first (or last) character of the terminated text equal to c, each character read as a
// signed byte; null when none. The terminator is never found (c = 0 gives null).
const char *KSutil_find_char(const char *text, int c);
const char *KSutil_find_last_char(const char *text, int c);

inline char *KSutil_find_char(char *text, int c)
{
    return const_cast<char *>(KSutil_find_char(static_cast<const char *>(text), c));
}

inline char *KSutil_find_last_char(char *text, int c)
{
    return const_cast<char *>(KSutil_find_last_char(static_cast<const char *>(text), c));
}

// A copy of text in an engine block (freed with KSutil_free_bytes), or null after
// "Out of memory in KSutil_strdup\n".
char *KSutil_strdup(const char *text);
