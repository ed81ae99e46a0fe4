#pragma once
// Pools of small engine records, cut from 65520-byte chunks. Records are never returned to the
// system one by one: a given-back record goes on the pool's free list, and the chunks go back
// all at once when the pool is dropped.
//
// Taking a record (each owner writes it out): when pool->freelist is null, refill with n = 1;
// then unlink the head of the free list through the record's own link field. Giving one back:
// set its link to the free-list head and make it the head.

#include <cstddef>

// Size of every chunk, bookkeeping included.
constexpr size_t KS_BIGCHUNK = 65520;

// Bookkeeping record held in the last three pointer-sized words of its own chunk.
struct bigchunk_tail {
    void *data;                /* start of the chunk: the first record lives there */
    void *block;               /* the allocation to hand back to the system */
    bigchunk_tail *next;       /* next chunk of the owning pool's chunk list */
};

// Bytes of a chunk that records may fill: everything before the tail record.
constexpr size_t KS_BIGCHUNK_AREA = KS_BIGCHUNK - sizeof(bigchunk_tail);

// Number of whole records of the given size that one chunk holds.
constexpr int KSutil_records_per_chunk(size_t record_size)
{
    return static_cast<int>(KS_BIGCHUNK_AREA / record_size);
}

struct ptr_pool {
    int count;                 /* reference count: 1 after set-up, 0 after the last drop */
    void *freelist;            /* first free record, null when none */
    bigchunk_tail *chunks;     /* tail of the most recently added chunk, null when none */
};

// Layout of the four-word records (three ints, then the link), such as edgehash entries.
struct ptr_pool_item16 {
    int w0;                    /* data */
    int w1;                    /* data */
    int w2;                    /* data */
    void *link;                /* free-list link while the record is free */
};

// Layout of the three-word records (two pointers, then the link), such as genhash entries.
struct ptr_pool_item12 {
    void *w0;                  /* data */
    void *w1;                  /* data */
    void *link;                /* free-list link while the record is free */
};

// A new chunk from the system allocator, with data and block set to its start and no next
// chunk; null after "Out of memory. Asked for %d bytes\n" and
// "Out of memory in KSutil_bigchunkalloc\n". Cost: one system allocation.
bigchunk_tail *KSutil_bigchunkalloc();

// Reference count 1, no free records, no chunks.
void KSutil_ptr_pool_setup(ptr_pool *pool);

// Drops one reference; the last drop hands every chunk back to the system and empties the
// pool (records taken from it become invalid). A null pool is ignored.
void KSutil_ptr_pool_drop(ptr_pool *pool);

// Adds whole chunks until at least n records of record_size bytes, whose free-list link sits
// at link_offset, were added in front of the free list, in address order within each chunk.
// Returns 0, or 1 after "ptr alloc failed\n" (chunks added earlier stay in the pool). Record
// types whose layout matches neither of the two below use this directly.
int KSutil_ptr_pool_refill(ptr_pool *pool, int n, size_t record_size, size_t link_offset);

// Refill for the four-word layout of ptr_pool_item16.
int ptr_pool_refill_16(ptr_pool *pool, int n);

// Refill for the three-word layout of ptr_pool_item12.
int ptr_pool_refill_12(ptr_pool *pool, int n);

// The leak count of every pool of the three-word layout: records handed out and not given back.
// The first word is the mark (only free records may have it overwritten), the third the link.
// *total receives the records in all chunks, *nfree those on the free list. A record given back
// twice makes the free list run in a circle: the walk stops at the first repeat and prints
// "WARNING: %d duplicates on ptr free list \n". Cost: two passes over the free list.
int ptr_pool_count_outstanding_12(ptr_pool *pool, int *total, int *nfree);

// Counts the chunks of the pool (for leak counts and tests). Cost: one pass over the chunks.
int KSutil_ptr_pool_chunk_count(const ptr_pool *pool);
