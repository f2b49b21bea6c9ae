/*
 * Hands out malloc blocks and remembers their addresses in one locked set, so that a free can be
 * checked against it. Zero-size requests get a marker that is neither registered nor freed. A 2D
 * array is laid out inside a single such block, so one FreeMem releases it.
 */
#include "util/Memory.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "platform/core/SystemError.h"
#include "util/Messages.h"

namespace {

struct BlockRegistry {
  std::mutex lock;
  std::unordered_set<void*> blocks;
};

BlockRegistry& Registry() {
  static BlockRegistry registry;
  return registry;
}

}  // namespace

void ReportAllocError(const char* operation, size_t size) {
  const int code = GetLastSystemError();
  if (code == ERROR_NOT_ENOUGH_MEMORY) {
    PrMessageBox("Error", MB_OK, "%s", "NOT ENOUGH MEMORY");
    return;
  }
  PrGetch("Alloc Error while trying %s for %zu bytes (ErrCode=%d)", operation, size, code);
}

void* AllocMem(size_t size) {
  if (size == 0) return ZeroSizeBlock();
  if (size > kLargeAllocationBytes) PrGetch("Abnormally large allocation requested");
  SetLastSystemError(ERROR_SUCCESS);
  void* block = std::malloc(size);
  if (!block) {
    // Set by hand so that ReportAllocError picks its out-of-memory box.
    SetLastSystemError(ERROR_NOT_ENOUGH_MEMORY);
    ReportAllocError("AllocMem", size);
    return nullptr;
  }
  BlockRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.blocks.insert(block);
  return block;
}

int FreeMem(void* block) {
  if (block == ZeroSizeBlock()) return 0;
  {
    BlockRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Erased before the free: once released, the same address may be returned by another thread's
    // malloc and registered again.
    if (r.blocks.erase(block) == 1) {
      std::free(block);
      return 0;
    }
  }
  // Asked outside the lock, since the question blocks until it is answered.
  PrGetch("Attempt to free nonexistant Global mem block selector");
  return 1;
}

void** Alloc2DArray(int rows, int columns, int elementSize) {
  if (rows < 0 || columns < 0 || elementSize < 0) {
    PrGetch("Err: Alloc2DArray() with rows=%d, columns=%d and element size=%d", rows, columns, elementSize);
    return nullptr;
  }
  // At most 2^31 * (2^62 + 8): checked against size_t before multiplying.
  const uint64_t rowBytes = static_cast<uint64_t>(columns) * static_cast<uint64_t>(elementSize);
  const uint64_t perRow = rowBytes + sizeof(void*);
  if (rows != 0 && perRow > std::numeric_limits<size_t>::max() / static_cast<uint64_t>(rows)) {
    SetLastSystemError(ERROR_NOT_ENOUGH_MEMORY);
    ReportAllocError("Alloc2DArray", std::numeric_limits<size_t>::max());
    return nullptr;
  }
  // With 8-byte pointers, 3 rows of 3 floats take 3 * (12 + 8) = 60 bytes: pointers from 0, rows
  // at 24, 36 and 48.
  void* block = AllocMem(static_cast<size_t>(perRow * static_cast<uint64_t>(rows)));
  if (!block) return nullptr;
  if (rows == 0) return static_cast<void**>(block);
  void** rowPointers = static_cast<void**>(block);
  unsigned char* rowArea = reinterpret_cast<unsigned char*>(rowPointers + rows);
  for (int r = 0; r < rows; ++r) rowPointers[r] = rowArea + static_cast<size_t>(r) * rowBytes;
  return rowPointers;
}

int PositiveModulo(int a, int b) {
  if (b <= 0) return 0;
  if (a >= 0) return a % b;
  // For b = 5, a = -1 gives 5 - 0 - 1 = 4 and a = -5 gives 5 - 4 - 1 = 0. Using -1 - a avoids the
  // overflow of negating the smallest int.
  return b - ((-1 - a) % b) - 1;
}
