#pragma once
// The engine's binary files: buffered, big-endian, with bit fields packed across bytes and
// doubles in a ten-byte exponent-and-fraction form, so a file reads back the same on any
// machine. A file written by name never overwrites the old one in place: the data goes to
// "N" + name, and closing moves the old file to "O" + name and the new one to the name.
// Names are file names in the current directory, as the engine's working files are, or paths.

// Bytes held by the buffer of a KS_SFILE.
constexpr int KS_SFILE_BUFFER = 4000;

// Longest file name, terminator included; a path may lead to a file in another folder.
constexpr int KS_SFILE_NAME = 1040;

// KS_SFILE status values.
constexpr int KS_SFILE_INPUT = 1;
constexpr int KS_SFILE_OUTPUT = 2;

// KS_SFILE kinds.
constexpr int KS_SFILE_NAMED = 1;
constexpr int KS_SFILE_STREAM = 2;

struct KS_SFILE {
    int status;                /* KS_SFILE_INPUT or KS_SFILE_OUTPUT */
    int desc;                  /* the system file descriptor */
    int type;                  /* KS_SFILE_NAMED (a written one is renamed at close) or KS_SFILE_STREAM */
    int chars_in_buffer;       /* writing: bytes waiting; reading: bytes held */
    int current_buffer_char;   /* reading: index of the last byte handed out, -1 when none */
    int bits_in_last_char;     /* bits still free in the open bit-field byte, 0 when none is open */
    int pos;                   /* bytes written to or read from the file itself */
    char fname[KS_SFILE_NAME]; /* the name as opened */
    unsigned char buffer[KS_SFILE_BUFFER]; /* the data waiting to be written or handed out */
};

// Opens name for reading ("r"; "stdin" and "-" are the standard input) or writing ("w";
// "stdout" and "-" are the standard output, "stderr" the standard error). A written file keeps
// its whole name, so that it is read back under the name it was written to; for a path the "N"
// and "O" copies sit beside it in its folder. A name of KS_SFILE_NAME characters or more is
// refused. Returns the new file, or null after printing the cause.
KS_SFILE *KSutil_sopen(const char *name, const char *mode);

// Writes out what is buffered, closes the file and, for a file written by name, puts the new
// file in place of the old one (kept as "O" + name). Frees the record in every case. Returns
// 0, or -1 (also for a null file). When the data could not all be written the old file stays
// and the new data is left in "N" + name.
int KSutil_sclose(KS_SFILE *f);

// Closes a file opened for writing by name without putting it in place: the new data is
// deleted and the old file stays as it was. Frees the record. 0, or -1 (also for a null file).
int KSutil_sdiscard(KS_SFILE *f);

// Writers and readers refuse an absent (null) file with -1 and no message: the remote pool
// exchange writes to a stream that this system never opens.

// Writers: 0, or -1 after printing the cause.
int KSutil_swrite_char(KS_SFILE *f, int c);
int KSutil_swrite_two(KS_SFILE *f, int value);
int KSutil_swrite_int(KS_SFILE *f, int value);
// n bits (1 to 32) of a non-negative value, most significant first, sharing bytes with the
// bit fields before it.
int KSutil_swrite_bits(KS_SFILE *f, int value, int n);
// Ten bytes; refuses values that are not finite or whose magnitude is 2^127 or more, which the
// encoding cannot hold.
int KSutil_swrite_double(KS_SFILE *f, double value);

// Readers: 0 after storing the value, or -1 after printing the cause.
int KSutil_sread_char(KS_SFILE *f, char *c);
int KSutil_sread_two(KS_SFILE *f, int *value);
int KSutil_sread_int(KS_SFILE *f, int *value);
int KSutil_sread_bits(KS_SFILE *f, int *value, int n);
int KSutil_sread_double(KS_SFILE *f, double *value);

// Whole bytes an input file still holds after what was handed out, buffered ones included, so
// that readers can refuse a count the rest of the file cannot hold before allocating for it.
// -1 for a file not open for input or one whose size is unknown (a stream). Cost: one fstat.
long long KSutil_sinput_left(KS_SFILE *f);

// Position of the next byte; closes an open bit-field byte. -1 for a null file.
int KSutil_stell(KS_SFILE *f);

// Moves to an absolute position. Returns 0 or -1.
int KSutil_sseek(KS_SFILE *f, int pos);
int KSutil_sfile_rewind(KS_SFILE *f);

// A write file writes out its buffer; a read file closes its open bit-field byte. 0 or -1.
int KSutil_sfile_flush(KS_SFILE *f);

// Bits up to and including the highest set bit of x: 1 for 0, 32 for a negative x.
int KSutil_bits_needed(int x);

// Deletes name; nonzero after printing the cause when that fails.
int KSutil_sfile_delete(const char *name);

// Deletes "O" + name without a word.
void KSutil_sfile_delete_backup(const char *name);
