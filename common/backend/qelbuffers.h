// The memory a session's statements hold for fetching, counted and
// bounded for the whole session (the agent process).
//
// A fetch buffer is a QelBuffer: its allocator adds the bytes it takes to
// QelBufferBytes and gives them back when it frees them, and refuses
// (std::bad_alloc) a block that would take the count past QelBufferLimit.
// Rows read ahead of a request are kept in QelAheadBuffers, which are
// refused once the count would pass half the bound, so that reading ahead
// never stands in the way of a statement's own buffers.  A back end turns
// the refusal into its memory error, as for any other failed allocation.
//
// The agents are single-threaded: the count is a plain variable.
#ifndef ZOR_QELBUFFERS_H
#define ZOR_QELBUFFERS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <vector>

extern int64_t QelBufferBytes; // bytes the session's fetch buffers hold now
extern int64_t QelBufferLimit; // the most they may hold together (256 MiB)
constexpr int64_t QelBufferDefaultLimit = int64_t{256} << 20;

// The allocator of QelBuffer (Share 1) and QelAheadBuffer (Share 2): a
// block is given while the count stays within QelBufferLimit / Share.
template <class T, int Share> struct QelCountedAllocator {
  using value_type = T;
  template <class U> struct rebind { using other = QelCountedAllocator<U, Share>; };
  QelCountedAllocator() noexcept = default;
  template <class U> QelCountedAllocator(const QelCountedAllocator<U, Share> &) noexcept {}

  T *allocate(size_t n) {
    const int64_t room = QelBufferLimit / Share - QelBufferBytes;
    if (room < 0 || n > static_cast<size_t>(room) / sizeof(T)) throw std::bad_alloc();
    T *p = std::allocator<T>().allocate(n);
    QelBufferBytes += static_cast<int64_t>(n * sizeof(T));
    return p;
  }
  void deallocate(T *p, size_t n) noexcept {
    QelBufferBytes -= static_cast<int64_t>(n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const QelCountedAllocator &, const QelCountedAllocator &) noexcept {
    return true;
  }
};

template <class T> using QelBuffer = std::vector<T, QelCountedAllocator<T, 1>>;
template <class T> using QelAheadBuffer = std::vector<T, QelCountedAllocator<T, 2>>;

#endif
