/*
 * Carves fixed-size records out of system-allocated chunks, each with a bookkeeping tail at its
 * end. Refill links the records of each new chunk through a pointer word at the caller's link
 * offset and pushes them in front of the free list. The chunk list, built from the tails, is what
 * drop hands back once the reference count reaches zero. The outstanding count walks the free list
 * twice: it first clears a mark in each free record's first word, then sets it.
 */
#include "solver/base/util/ptr_pool.h"

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"

static_assert(KS_BIGCHUNK_AREA % alignof(bigchunk_tail) == 0, "tail record must be aligned");

bigchunk_tail *KSutil_bigchunkalloc()
{
    char *block = static_cast<char *>(KSutil_system_alloc(KS_BIGCHUNK));
    if (block == nullptr) {
        fprintf(stderr, "Out of memory. Asked for %d bytes\n", static_cast<int>(KS_BIGCHUNK));
        fprintf(stderr, "Out of memory in KSutil_bigchunkalloc\n");
        return nullptr;
    }
    // The tail takes the last bytes of the block, so records may use KS_BIGCHUNK_AREA bytes from
    // its start.
    bigchunk_tail *tail = reinterpret_cast<bigchunk_tail *>(block + KS_BIGCHUNK_AREA);
    tail->data = block;
    tail->block = block;
    tail->next = nullptr;
    return tail;
}

void KSutil_ptr_pool_setup(ptr_pool *pool)
{
    pool->count = 1;
    pool->freelist = nullptr;
    pool->chunks = nullptr;
}

void KSutil_ptr_pool_drop(ptr_pool *pool)
{
    if (pool == nullptr) return;
    pool->count--;
    if (pool->count > 0) return;
    bigchunk_tail *tail = pool->chunks;
    while (tail != nullptr) {
        // The tail lives inside its own chunk: read the link before the chunk goes.
        bigchunk_tail *next = tail->next;
        KSutil_free_bytes(tail->block);
        tail = next;
    }
    pool->count = 0;
    pool->freelist = nullptr;
    pool->chunks = nullptr;
}

int KSutil_ptr_pool_refill(ptr_pool *pool, int n, size_t record_size, size_t link_offset)
{
    const int per_chunk = KSutil_records_per_chunk(record_size);
    // Whole chunks only: n 1 adds one full chunk, and n 0 or less adds none.
    while (n > 0) {
        bigchunk_tail *tail = KSutil_bigchunkalloc();
        if (tail == nullptr) {
            fprintf(stderr, "ptr alloc failed\n");
            return 1;
        }
        tail->next = pool->chunks;
        pool->chunks = tail;

        char *base = static_cast<char *>(tail->data);
        for (int i = 0; i < per_chunk; i++) {
            // Records link in address order, and the chunk's last record points to the old
            // free-list head, so earlier free records stay reachable.
            void *link = (i + 1 < per_chunk) ? base + (i + 1) * record_size : pool->freelist;
            // memcpy stores the link at a byte offset without forming a typed pointer into the raw
            // chunk.
            memcpy(base + i * record_size + link_offset, &link, sizeof link);
        }
        pool->freelist = base;
        n -= per_chunk;
    }
    return 0;
}

int ptr_pool_refill_16(ptr_pool *pool, int n)
{
    return KSutil_ptr_pool_refill(pool, n, sizeof(ptr_pool_item16), offsetof(ptr_pool_item16, link));
}

int ptr_pool_refill_12(ptr_pool *pool, int n)
{
    return KSutil_ptr_pool_refill(pool, n, sizeof(ptr_pool_item12), offsetof(ptr_pool_item12, link));
}

namespace {

// The mark of a visited free record: an address no record holds in its first word.
char seen_mark;

void *word_at(const char *rec, size_t offset)
{
    void *w;
    memcpy(&w, rec + offset, sizeof w);
    return w;
}

void set_word_at(char *rec, size_t offset, void *w)
{
    memcpy(rec + offset, &w, sizeof w);
}

}  // namespace

int ptr_pool_count_outstanding_12(ptr_pool *pool, int *total, int *nfree)
{
    // Records of other types share the layout, so their words are reached by offset.
    const size_t mark = offsetof(ptr_pool_item12, w0);
    const size_t link = offsetof(ptr_pool_item12, link);
    *total = KSutil_records_per_chunk(sizeof(ptr_pool_item12)) * KSutil_ptr_pool_chunk_count(pool);
    char *head = static_cast<char *>(pool->freelist);
    // A list longer than the pool's records has gone round: every record of it is cleared by then.
    long long steps = 0;
    for (char *r = head; r != nullptr && steps <= *total; r = static_cast<char *>(word_at(r, link)), steps++) {
        set_word_at(r, mark, nullptr);
    }
    int free_count = 0;
    int duplicates = 0;
    for (char *r = head; r != nullptr; r = static_cast<char *>(word_at(r, link))) {
        free_count++;
        // A marked record means the walk has come back to one already seen. It is counted as well,
        // so a list A, B, A gives 3.
        if (word_at(r, mark) == &seen_mark) {
            duplicates++;
            break;
        }
        set_word_at(r, mark, &seen_mark);
    }
    if (duplicates > 0) fprintf(stderr, "WARNING: %d duplicates on ptr free list \n", duplicates);
    *nfree = free_count;
    // Outstanding records are the chunk total minus the free-list count.
    return *total - free_count;
}

int KSutil_ptr_pool_chunk_count(const ptr_pool *pool)
{
    int chunks = 0;
    for (const bigchunk_tail *t = pool->chunks; t != nullptr; t = t->next) chunks++;
    return chunks;
}
