// Counts the allocations of the whole test program by replacing the global operator new. Include
// it in one file of a test program, and never in a sanitizer build: the sanitizers replace
// operator new themselves.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace test {

inline std::atomic<long>& Allocations()
{
    static std::atomic<long> count{0};
    return count;
}

}  // namespace test

void* operator new(std::size_t size)
{
    ++test::Allocations();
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
