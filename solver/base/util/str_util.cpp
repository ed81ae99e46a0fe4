/*
 * Searches and copies terminated strings; the searches read each character as a signed byte, so a
 * byte above 127 matches only a negative c.
 */
#include "solver/base/util/str_util.h"

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"

const char *KSutil_find_char(const char *text, int c)
{
    for (; *text != '\0'; text++)
        if (static_cast<signed char>(*text) == c) return text;
    return nullptr;
}

const char *KSutil_find_last_char(const char *text, int c)
{
    const char *found = nullptr;
    for (; *text != '\0'; text++)
        if (static_cast<signed char>(*text) == c) found = text;
    return found;
}

char *KSutil_strdup(const char *text)
{
    // The +1 copies the terminator too; an empty text gives a one-byte block.
    size_t len = strlen(text) + 1;
    char *copy = static_cast<char *>(KSutil_alloc_bytes(len));
    if (copy == nullptr) {
        fprintf(stderr, "Out of memory in KSutil_strdup\n");
        return nullptr;
    }
    memcpy(copy, text, len);
    return copy;
}
