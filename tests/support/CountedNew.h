#pragma once
// How many times the calling thread asked for memory with new: the count
// of a piece of work is what it made, whatever the machine does meanwhile.
// Replaces the program's global operator new and delete, so it is included
// in one source file of a test program only.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace countednew {

inline thread_local long madeOnThisThread = 0;

// How many times this thread has asked for memory with new so far.
inline long made()
{
    return madeOnThisThread;
}

inline void* allocate(std::size_t size)
{
    ++madeOnThisThread;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace countednew

void* operator new(std::size_t size)
{
    return countednew::allocate(size);
}

void* operator new[](std::size_t size)
{
    return countednew::allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
