/*
 * Buffers big-endian bytes, words, bit fields and doubles through a POSIX descriptor, one buffer
 * per KS_SFILE. Output to a named file goes to a copy whose last path component gets an N in
 * front. A successful close moves the old file to the O-prefixed name and renames the copy into
 * place, while a discard deletes the copy. For input, pos counts bytes read and
 * current_buffer_char marks the last byte consumed; for output, pos counts bytes written and
 * chars_in_buffer those pending. bits_in_last_char tracks a partial bit byte.
 */
#include "solver/base/util/sfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"

namespace {

// Room for "N" or "O", the name, "~" and the terminator.
constexpr int kPathRoom = KS_SFILE_NAME + 4;

// The name with prefix put before its last path component: "dir/x" becomes "dir/Nx".
void prefixed_name(char *out, size_t size, const char *prefix, const char *name, const char *suffix)
{
    const char *slash = strrchr(name, '/');
    if (slash == nullptr) {
        snprintf(out, size, "%s%s%s", prefix, name, suffix);
    } else {
        // dirlen keeps the slash, so "a/b/x" gives "a/b/" + prefix + "x"; with no slash, "x"
        // becomes prefix + "x".
        int dirlen = static_cast<int>(slash - name) + 1;
        snprintf(out, size, "%.*s%s%s%s", dirlen, name, prefix, slash + 1, suffix);
    }
}

KS_SFILE *sfile_new(const char *name, int status, int desc, int type)
{
    KS_SFILE *f = static_cast<KS_SFILE *>(KSutil_alloc_bytes(sizeof(KS_SFILE)));
    if (f == nullptr) return nullptr;
    f->status = status;
    f->desc = desc;
    f->type = type;
    f->chars_in_buffer = 0;
    // -1 means that no byte of the buffer has been consumed yet.
    f->current_buffer_char = -1;
    f->bits_in_last_char = 0;
    f->pos = 0;
    snprintf(f->fname, sizeof f->fname, "%s", name);
    return f;
}

int swrite_buffer(KS_SFILE *f)
{
    if (f->status != KS_SFILE_OUTPUT) {
        fprintf(stderr, "%s not open for output\n", f->fname);
        return -1;
    }
    int done = 0;
    // write may take fewer bytes than asked, so the loop continues on the remainder; an
    // interrupted call is retried.
    while (done < f->chars_in_buffer) {
        ssize_t n = write(f->desc, f->buffer + done, static_cast<size_t>(f->chars_in_buffer - done));
        if (n < 0) {
            if (errno == EINTR) {
                fprintf(stderr, "swrite_buffer interrupted, retrying\n");
                continue;
            }
            perror("write");
            fprintf(stderr, "swrite_buffer of %d chars to %s failed\n", f->chars_in_buffer - done, f->fname);
            return -1;
        }
        done += static_cast<int>(n);
    }
    // The whole buffer is now in the file. A partly filled bit byte is closed off, so the next bit
    // write starts a new byte.
    f->pos += f->chars_in_buffer;
    f->chars_in_buffer = 0;
    f->bits_in_last_char = 0;
    return 0;
}

int sread_buffer(KS_SFILE *f)
{
    if (f->status != KS_SFILE_INPUT) {
        fprintf(stderr, "%s not open for input\n", f->fname);
        return -1;
    }
    // Once every buffered byte is consumed, the buffer restarts at 0; otherwise the unread bytes
    // stay and the read appends after them.
    if (f->current_buffer_char + 1 == f->chars_in_buffer) {
        f->chars_in_buffer = 0;
        f->current_buffer_char = -1;
    }
    // A full buffer with unread bytes is left as it is and reported as success.
    if (f->chars_in_buffer == KS_SFILE_BUFFER) {
        fprintf(stderr, "sread_buffer for %s when buffer full\n", f->fname);
        return 0;
    }
    ssize_t n;
    for (;;) {
        n = read(f->desc, f->buffer + f->chars_in_buffer, static_cast<size_t>(KS_SFILE_BUFFER - f->chars_in_buffer));
        if (n < 0 && errno == EINTR) {
            fprintf(stderr, "sread_buffer interrupted, retrying\n");
            continue;
        }
        break;
    }
    if (n < 0) {
        perror("read");
        fprintf(stderr, "sread_buffer failed\n");
        return -1;
    }
    // End of file counts as failure, so every read call returns -1 there.
    if (n == 0) {
        fprintf(stderr, "sread_buffer encountered EOF\n");
        return -1;
    }
    f->chars_in_buffer += static_cast<int>(n);
    f->pos += static_cast<int>(n);
    return 0;
}

// Room for `need` more bytes in a write file's buffer.
int make_room(KS_SFILE *f, int need)
{
    if (f == nullptr) return -1;
    if (f->status != KS_SFILE_OUTPUT) {
        fprintf(stderr, "%s not open for output\n", f->fname);
        return -1;
    }
    // Flushes the whole buffer only when need bytes would not fit; need must not exceed
    // KS_SFILE_BUFFER.
    if (f->chars_in_buffer + need > KS_SFILE_BUFFER) return swrite_buffer(f);
    return 0;
}

void put_byte(KS_SFILE *f, unsigned int byte)
{
    f->buffer[f->chars_in_buffer++] = static_cast<unsigned char>(byte & 0xffu);
    f->bits_in_last_char = 0;
}

void put_word(KS_SFILE *f, unsigned int word)
{
    // Most significant byte first: 0x01020304 is written as 01 02 03 04.
    put_byte(f, word >> 24);
    put_byte(f, word >> 16);
    put_byte(f, word >> 8);
    put_byte(f, word);
}

int get_byte(KS_SFILE *f, unsigned int *byte)
{
    if (f == nullptr) return -1;
    if (f->status != KS_SFILE_INPUT) {
        fprintf(stderr, "%s not open for input\n", f->fname);
        return -1;
    }
    // Refills only when no unread byte is left.
    if (f->current_buffer_char + 1 >= f->chars_in_buffer && sread_buffer(f)) return -1;
    f->current_buffer_char++;
    *byte = f->buffer[f->current_buffer_char];
    f->bits_in_last_char = 0;
    return 0;
}

int get_word(KS_SFILE *f, unsigned int *word)
{
    unsigned int w = 0;
    for (int i = 0; i < 4; i++) {
        unsigned int b;
        if (get_byte(f, &b)) return -1;
        w = (w << 8) | b;
    }
    *word = w;
    return 0;
}

// The steps sum to 127, so any exponent from -127 to 127 is built from at most one of each.
constexpr int kSteps[] = {64, 32, 16, 8, 4, 2, 1};

}  // namespace

KS_SFILE *KSutil_sopen(const char *name, const char *mode)
{
    if (strcmp(mode, "r") == 0) {
        // stdin and - read descriptor 0; stream files are never closed by KSutil_sclose or
        // KSutil_sdiscard.
        if (strcmp(name, "stdin") == 0 || strcmp(name, "-") == 0)
            return sfile_new(name, KS_SFILE_INPUT, 0, KS_SFILE_STREAM);
        int desc = open(name, O_RDONLY);
        if (desc == -1) {
            perror(name);
            fprintf(stderr, "Couldn't open for input\n");
            fprintf(stderr, "Invalid descriptor %d\n", desc);
            return nullptr;
        }
        KS_SFILE *f = sfile_new(name, KS_SFILE_INPUT, desc, KS_SFILE_NAMED);
        if (f == nullptr) close(desc);
        return f;
    }
    if (strcmp(mode, "w") != 0) {
        fprintf(stderr, "Need to specify read/write in KSutil_sopen\n");
        return nullptr;
    }

    if (strcmp(name, "stdout") == 0 || strcmp(name, "-") == 0)
        return sfile_new(name, KS_SFILE_OUTPUT, 1, KS_SFILE_STREAM);
    if (strcmp(name, "stderr") == 0) return sfile_new(name, KS_SFILE_OUTPUT, 2, KS_SFILE_STREAM);
    // Rejects names too long for fname, empty names and names ending in '/', which would leave no
    // component to prefix.
    if (strlen(name) >= static_cast<size_t>(KS_SFILE_NAME) || name[0] == '\0' ||
        name[strlen(name) - 1] == '/') {
        fprintf(stderr, "Bad file name for output in KSutil_sopen\n");
        return nullptr;
    }

    char nname[kPathRoom];
    char tilde[kPathRoom];
    prefixed_name(nname, sizeof nname, "N", name, "");
    prefixed_name(tilde, sizeof tilde, "N", name, "~");
    // O_EXCL makes the open fail if the N file exists. That file is then moved to the ~ name and
    // the open is retried once.
    int desc = open(nname, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (desc == -1 && errno == EEXIST) {
        fprintf(stderr, "%s already exists, renaming to %s\n", nname, tilde);
        // Any previous ~ file is removed first; its absence is not an error.
        unlink(tilde);
        if (rename(nname, tilde)) {
            perror(nname);
            fprintf(stderr, "Couldn't rename %s to %s\n", nname, tilde);
            return nullptr;
        }
        desc = open(nname, O_WRONLY | O_CREAT | O_EXCL, 0644);
    }
    if (desc == -1) {
        perror(nname);
        fprintf(stderr, "Couldn't open %s for output\n", nname);
        return nullptr;
    }
    KS_SFILE *f = sfile_new(name, KS_SFILE_OUTPUT, desc, KS_SFILE_NAMED);
    if (f == nullptr) {
        // Without a record, the empty N file just created is removed.
        close(desc);
        unlink(nname);
    }
    return f;
}

int KSutil_sclose(KS_SFILE *f)
{
    int rc = 0;
    if (f == nullptr) return -1;

    // Pending bytes are written before the descriptor is closed. A failure here still closes and
    // frees, but skips the renames.
    if (f->status == KS_SFILE_OUTPUT && f->chars_in_buffer > 0 && swrite_buffer(f)) rc = -1;
    if (f->type == KS_SFILE_NAMED && close(f->desc)) {
        perror(f->fname);
        fprintf(stderr, "Unable to close swrite file %s\n", f->fname);
        rc = -1;
    }
    // Only a complete file may replace the old one; otherwise the old file stays untouched.
    if (rc == 0 && f->status == KS_SFILE_OUTPUT && f->type == KS_SFILE_NAMED) {
        char oname[kPathRoom];
        char nname[kPathRoom];
        prefixed_name(oname, sizeof oname, "O", f->fname, "");
        prefixed_name(nname, sizeof nname, "N", f->fname, "");
        // For "run.sav": "Orun.sav" is removed, "run.sav" becomes "Orun.sav", and "Nrun.sav"
        // becomes "run.sav". Only the last rename's failure is reported, so a missing original is
        // fine.
        unlink(oname);
        rename(f->fname, oname);
        unlink(f->fname);
        if (rename(nname, f->fname)) {
            perror(nname);
            fprintf(stderr, "Couldn't rename %s to %s\n", nname, f->fname);
            rc = -1;
        }
    }
    // f is freed on every path, so it must not be used after the call.
    KSutil_free_bytes(f);
    return rc;
}

int KSutil_sdiscard(KS_SFILE *f)
{
    int rc = 0;
    if (f == nullptr) return -1;
    // There is no flush: buffered bytes are dropped, the N copy is deleted, and the original file
    // and its backup are left as they were.
    if (f->type == KS_SFILE_NAMED && close(f->desc)) rc = -1;
    if (f->status == KS_SFILE_OUTPUT && f->type == KS_SFILE_NAMED) {
        char nname[kPathRoom];
        prefixed_name(nname, sizeof nname, "N", f->fname, "");
        if (unlink(nname)) rc = -1;
    }
    KSutil_free_bytes(f);
    return rc;
}

int KSutil_swrite_char(KS_SFILE *f, int c)
{
    if (make_room(f, 1)) return -1;
    put_byte(f, static_cast<unsigned int>(c));
    return 0;
}

int KSutil_swrite_two(KS_SFILE *f, int value)
{
    if (make_room(f, 2)) return -1;
    // Only the low 16 bits are written. KSutil_sread_two sign-extends them, so 40000 reads back as
    // -25536, while -32768..32767 round-trip.
    put_byte(f, static_cast<unsigned int>(value) >> 8);
    put_byte(f, static_cast<unsigned int>(value));
    return 0;
}

int KSutil_swrite_int(KS_SFILE *f, int value)
{
    if (make_room(f, 4)) return -1;
    put_word(f, static_cast<unsigned int>(value));
    return 0;
}

int KSutil_swrite_bits(KS_SFILE *f, int value, int n)
{
    if (f == nullptr) return -1;
    if (f->status != KS_SFILE_OUTPUT) {
        fprintf(stderr, "%s not open for output\n", f->fname);
        return -1;
    }
    if (value < 0) {
        fprintf(stderr, "KSutil_swrite_bits cannot write negative numbers\n");
        return -1;
    }
    // Only bits n-1..0 of value are written, so any higher bits are dropped.
    if (n < 1 || n > 32) {
        fprintf(stderr, "KSutil_swrite_bits cannot write %d bits\n", n);
        return -1;
    }
    unsigned int v = static_cast<unsigned int>(value);
    for (int i = n - 1; i >= 0; i--) {
        // bits_in_last_char counts the unfilled low bits of the last buffered byte. At 0 a fresh
        // zero byte is started, after flushing if the buffer is full.
        if (f->bits_in_last_char == 0) {
            if (f->chars_in_buffer == KS_SFILE_BUFFER && swrite_buffer(f)) return -1;
            f->buffer[f->chars_in_buffer++] = 0;
            f->bits_in_last_char = 8;
        }
        f->bits_in_last_char--;
        // Bits go most significant first: 5 with n 3 into a fresh byte gives 0xA0.
        if ((v >> i) & 1u) f->buffer[f->chars_in_buffer - 1] |= static_cast<unsigned char>(1u << f->bits_in_last_char);
    }
    return 0;
}

int KSutil_swrite_double(KS_SFILE *f, double value)
{
    if (f == nullptr) return -1;
    // The exponent must fit the header, hence the test for a finite value below 2^127.
    if (!std::isfinite(value) || std::fabs(value) >= std::ldexp(1.0, 127)) {
        fprintf(stderr, "KSutil_swrite_double cannot write %g\n", value);
        return -1;
    }
    unsigned int header = 1;
    unsigned int hi = 0;
    unsigned int lo = 0;
    // Zero keeps header 1 and zero words, which KSutil_sread_double reads back as 0.
    if (value != 0.0) {
        double x = std::fabs(value);
        int k = 0;
        // Large values are divided down by powers of two into 1..2 and then halved: 6 divides by 4
        // to 1.5 (k 2), then by 2 to 0.75 (k 3).
        if (x >= 1.0) {
            for (int step : kSteps) {
                if (x >= std::ldexp(1.0, step)) {
                    x /= std::ldexp(1.0, step);
                    k += step;
                }
            }
            x /= 2.0;
            k += 1;
        } else if (x < 0.5) {
            for (int step : kSteps) {
                if (x < std::ldexp(1.0, -step)) {
                    x *= std::ldexp(1.0, step);
                    k -= step;
                }
            }
        }
        // The header is 128 + k, with 256 added for a negative value.
        header = static_cast<unsigned int>((value < 0.0 ? 384 : 128) + k);
        // The fraction's first 32 bits go to hi and the next 32 to lo: 0.75 gives hi 0xC0000000
        // and lo 0.
        double scaled = x * 4294967296.0;
        hi = static_cast<unsigned int>(scaled);
        lo = static_cast<unsigned int>((scaled - hi) * 4294967296.0);
    }
    // Room is checked per piece, so a flush may fall between the header and the words.
    if (make_room(f, 2)) return -1;
    put_byte(f, header >> 8);
    put_byte(f, header);
    if (make_room(f, 4)) return -1;
    put_word(f, hi);
    if (make_room(f, 4)) return -1;
    put_word(f, lo);
    return 0;
}

int KSutil_sread_char(KS_SFILE *f, char *c)
{
    unsigned int b;
    if (get_byte(f, &b)) return -1;
    *c = static_cast<char>(b);
    return 0;
}

int KSutil_sread_two(KS_SFILE *f, int *value)
{
    unsigned int b0, b1;
    if (get_byte(f, &b0) || get_byte(f, &b1)) return -1;
    *value = static_cast<short>((b0 << 8) | b1);
    return 0;
}

int KSutil_sread_int(KS_SFILE *f, int *value)
{
    unsigned int w;
    if (get_word(f, &w)) return -1;
    *value = static_cast<int>(w);
    return 0;
}

int KSutil_sread_bits(KS_SFILE *f, int *value, int n)
{
    if (f == nullptr) return -1;
    if (f->status != KS_SFILE_INPUT) {
        fprintf(stderr, "%s not open for input\n", f->fname);
        return -1;
    }
    if (n < 1 || n > 32) {
        fprintf(stderr, "KSutil_sread_bits cannot read %d bits\n", n);
        return -1;
    }
    unsigned int v = 0;
    for (int i = 0; i < n; i++) {
        if (f->bits_in_last_char == 0) {
            if (f->current_buffer_char + 1 >= f->chars_in_buffer && sread_buffer(f)) return -1;
            f->current_buffer_char++;
            f->bits_in_last_char = 8;
        }
        f->bits_in_last_char--;
        v = (v << 1) | ((f->buffer[f->current_buffer_char] >> f->bits_in_last_char) & 1u);
    }
    *value = static_cast<int>(v);
    return 0;
}

int KSutil_sread_double(KS_SFILE *f, double *value)
{
    unsigned int b0, b1, hi, lo;
    if (get_byte(f, &b0) || get_byte(f, &b1) || get_word(f, &hi) || get_word(f, &lo)) return -1;
    unsigned int header = (b0 << 8) | b1;
    // hi and lo rebuild the fraction in 0..1.
    double x = (hi + lo / 4294967296.0) / 4294967296.0;
    int k = static_cast<int>(header & 255u) - 128;
    // k is applied in power-of-two steps in the direction of its sign.
    for (int step : kSteps) {
        if (k >= step) {
            x *= std::ldexp(1.0, step);
            k -= step;
        } else if (k <= -step) {
            x /= std::ldexp(1.0, step);
            k += step;
        }
    }
    *value = (header & 256u) ? -x : x;
    return 0;
}

long long KSutil_sinput_left(KS_SFILE *f)
{
    if (f == nullptr || f->status != KS_SFILE_INPUT) return -1;
    struct stat st;
    // Only regular files have a size, so pipes and terminals give -1.
    if (fstat(f->desc, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    long long unread_in_file = static_cast<long long>(st.st_size) - f->pos;
    if (unread_in_file < 0) unread_in_file = 0;
    // Bytes not yet read from the file, plus those buffered but not yet consumed.
    return unread_in_file + (f->chars_in_buffer - f->current_buffer_char - 1);
}

int KSutil_stell(KS_SFILE *f)
{
    if (f == nullptr) return -1;
    // Asking for the position also drops any partial bit byte, so the next bit call starts on a
    // byte boundary.
    f->bits_in_last_char = 0;
    // Input: bytes read minus the unconsumed part of the buffer. Output: bytes written plus those
    // pending.
    if (f->status == KS_SFILE_INPUT) return f->pos - (f->chars_in_buffer - f->current_buffer_char - 1);
    return f->pos + f->chars_in_buffer;
}

int KSutil_sfile_flush(KS_SFILE *f)
{
    if (f == nullptr) return -1;
    if (f->status == KS_SFILE_OUTPUT) return swrite_buffer(f);
    // For input, a flush only drops the partial bit byte.
    f->bits_in_last_char = 0;
    return 0;
}

int KSutil_sseek(KS_SFILE *f, int pos)
{
    if (f == nullptr) return -1;
    if (KSutil_sfile_flush(f)) return -1;
    // The flush comes first so that stell is exact; seeking to the current position keeps the
    // buffer.
    if (pos == KSutil_stell(f)) return 0;
    if (lseek(f->desc, pos, SEEK_SET) == static_cast<off_t>(-1)) {
        perror(f->fname);
        fprintf(stderr, "Unable to lseek on %s\n", f->fname);
        return -1;
    }
    // After lseek the buffer is empty and pos is the new offset, so unread input bytes are
    // dropped.
    f->chars_in_buffer = 0;
    f->current_buffer_char = -1;
    f->bits_in_last_char = 0;
    f->pos = pos;
    return 0;
}

int KSutil_sfile_rewind(KS_SFILE *f)
{
    return KSutil_sseek(f, 0);
}

int KSutil_bits_needed(int x)
{
    // A negative value needs all 32 bits; otherwise 0 gives 1, 5 gives 3 and 8 gives 4.
    if (x < 0) return 32;
    int bits = 1;
    while (x >>= 1) bits++;
    return bits;
}

int KSutil_sfile_delete(const char *name)
{
    int rc = unlink(name);
    if (rc) {
        perror(name);
        fprintf(stderr, "unlink: could not delete %s\n", name);
    }
    return rc;
}

void KSutil_sfile_delete_backup(const char *name)
{
    char oname[kPathRoom];
    // Names too long for the O prefix are skipped, and a failing unlink is ignored.
    if (strlen(name) >= static_cast<size_t>(KS_SFILE_NAME)) return;
    prefixed_name(oname, sizeof oname, "O", name, "");
    unlink(oname);
}
