// Measures the memory that operator new hands out, so that a test can show
// that loading a damaged record claims no memory it has no data for.
//
// Include in exactly one source file of a test binary: it replaces the
// global operator new and delete of that binary.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace sxtest {

namespace alloc_detail {
// Room in front of each block for its size, keeping malloc's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);
inline std::atomic<std::size_t> g_inUse{0};
inline std::atomic<std::size_t> g_peak{0};
}  // namespace alloc_detail

// The highest number of bytes in use at once since construction, above the
// bytes in use at construction.
class AllocationMeter {
 public:
  AllocationMeter() : m_base(alloc_detail::g_inUse.load()) { alloc_detail::g_peak = m_base; }
  std::size_t Peak() const {
    const std::size_t peak = alloc_detail::g_peak.load();
    return peak > m_base ? peak - m_base : 0;
  }

 private:
  std::size_t m_base;
};

}  // namespace sxtest

void* operator new(std::size_t n) {
  using namespace sxtest::alloc_detail;
  void* block = std::malloc(n + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = n;
  const std::size_t now = g_inUse += n;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

// The replaced operators pair malloc with free; GCC, seeing both inlined
// into a caller, takes them for a mismatched pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void operator delete(void* p) noexcept {
  using namespace sxtest::alloc_detail;
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_inUse -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
