/*
 * Replaces global operator new and delete with malloc and free, keeping the peak request size
 * until reset().
 */
#include "tests/imaging/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> s_largest { 0 };
}

void allocation_probe::reset()
{
    s_largest = 0;
}

std::size_t allocation_probe::largest()
{
    return s_largest;
}

void* operator new(std::size_t size)
{
    std::size_t seen = s_largest;
    // A failed exchange reloads seen, so a larger size stored by another thread ends the loop.
    while (size > seen && !s_largest.compare_exchange_weak(seen, size)) { }
    // malloc(0) may return null, which would end in bad_alloc.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
