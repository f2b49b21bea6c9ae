// Plain memory blocks.  Every block of AllocMem is registered, so FreeMem can
// tell a foreign pointer (or null) and report it instead of freeing it.
// Failures are reported through the message helpers; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

// What AllocMem(0) returns: a marker that is never dereferenced and that
// FreeMem ignores.
inline void* ZeroSizeBlock() { return reinterpret_cast<void*>(uintptr_t{0x87654321}); }

// Requests above this many bytes first ask "Abnormally large allocation
// requested" (and go on whatever the answer).
constexpr size_t kLargeAllocationBytes = 10000000;

// A block of at least `size` bytes (uninitialised), ZeroSizeBlock() for 0,
// null after a reported failure.
void* AllocMem(size_t size);

// Frees a block of AllocMem; 0 after a free (and for the zero-size marker),
// 1 after reporting a pointer that is no block.
int FreeMem(void* block);

// Reports a failed allocation of `size` bytes by `operation`.
void ReportAllocError(const char* operation, size_t size);

// Rows of columns x elementSize bytes in one block: the row pointers first,
// then the rows.  Returns the row-pointer array (free it with FreeMem), or
// null; negative sizes are refused.
void** Alloc2DArray(int rows, int columns, int elementSize);

// a mod b in 0 .. b-1, also for negative a; 0 when b is not positive.
int PositiveModulo(int a, int b);

// x times x, not rounded to a float.
inline double Square(float x) { return static_cast<double>(x) * x; }
