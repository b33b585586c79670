// A count of the bytes a program holds from the heap, for benchmarks that report peak memory.
// Linking heap_count into a program replaces malloc, calloc, realloc, free and the aligned
// allocators with versions that pass to the C library's own and keep a running total of the
// usable size of every live block (malloc_usable_size: the request rounded up to the
// allocator's granule). Single-threaded use is assumed for the figures; the totals themselves
// are atomic.
#pragma once

#include <cstdint>

// Starts a measurement: the peak is reset to the bytes held now.
void HeapCountStart();

// The most bytes held at any moment since HeapCountStart, less those held at the start.
int64_t HeapCountPeakSinceStart();

// The bytes held now, less those held at HeapCountStart.
int64_t HeapCountHeldSinceStart();
