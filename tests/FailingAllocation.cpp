/*
 * Puts its own malloc, calloc and realloc before glibc's and lets a shared atomic countdown choose
 * the one call that gets null. FailAllocation arms it; StopFailingAllocations disarms it and
 * reports whether the failure was reached.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {
std::atomic<long> countdown{-1};  // allocations before the one that fails; -1: none fails
std::atomic<bool> failed{false};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
bool tazu::test::CanFailAllocations() {
    return false;
}
#else
namespace {
// Whether this allocation is the one to fail.
bool Fails() {
    long left = countdown.load(std::memory_order_relaxed);
    // A lost race reloads left and tries again, so threads take different numbers. Armed with 2,
    // calls read 2, 1 and 0: the third fails and -1 remains.
    while (left >= 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        failed = true;
        errno = ENOMEM;  // as the C library's allocation says it failed
        return true;
    }
    return false;
}
}  // namespace

bool tazu::test::CanFailAllocations() {
    return true;
}

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    return Fails() ? nullptr : __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    return Fails() ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    return Fails() ? nullptr : __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

void tazu::test::FailAllocation(long n) {
    // Cleared before arming, or another thread's failure could be wiped out.
    failed = false;
    countdown = n;
}

bool tazu::test::StopFailingAllocations() {
    countdown = -1;
    return failed.exchange(false);
}
