// The heap counter: glibc's allocator is reached through its __libc_ entry points, and every
// block's usable size is added when it is handed out and taken off when it is returned.
#include "bench/support/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> start{0};

void Took(void* block) {
    if (!block) return;
    const int64_t size = int64_t(malloc_usable_size(block));
    const int64_t now = held.fetch_add(size) + size;
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void Gave(void* block) {
    if (block) held.fetch_sub(int64_t(malloc_usable_size(block)));
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    Took(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    Took(block);
    return block;
}

void* realloc(void* block, size_t size) {
    const int64_t before = block ? int64_t(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved || size == 0) held.fetch_sub(before);
    if (moved) Took(moved);
    return moved;
}

void free(void* block) {
    Gave(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    Took(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"

void HeapCountStart() {
    start = held.load();
    peak = held.load();
}

int64_t HeapCountPeakSinceStart() { return peak.load() - start.load(); }

int64_t HeapCountHeldSinceStart() { return held.load() - start.load(); }
