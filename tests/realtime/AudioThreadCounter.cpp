/*
 * Defines the C library's allocation and pthread lock calls anew, so that each call first passes a
 * counter and then goes on to the real function. The counters act when the calling thread has a
 * Counts set in a thread-local pointer, which CountOnThisThread sets and puts back. Heap calls go
 * on through glibc's __libc_ entries, lock calls through addresses looked up with dlsym on first
 * use.
 */
#include "AudioThreadCounter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>

extern "C"
{
// These entries reach the allocator without a dlsym lookup, which may itself allocate and so come
// back into malloc.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace rt
{
namespace
{
thread_local Counts* counting = nullptr;

// VORL_RT_TRACE=N prints the stacks of the first N counted calls, to find where they come from.
void trace() noexcept
{
    static int left = [] { const auto* v = std::getenv ("VORL_RT_TRACE"); return v != nullptr ? std::atoi (v) : 0; }();
    if (left <= 0)
        return;
    --left;
    auto* const saved = counting;
    // Collecting a stack may allocate or lock. With counting off, those calls neither distort the
    // counts nor lead back into trace().
    counting = nullptr;
    void* frames[32];
    const auto depth = backtrace (frames, 32);
    backtrace_symbols_fd (frames, depth, 2);
    write (2, "----\n", 5);
    counting = saved;
}

void countAllocation() noexcept
{
    if (counting != nullptr)
    {
        ++counting->allocations;
        trace();
    }
}

void countFree() noexcept
{
    if (counting != nullptr)
        ++counting->frees;
}

void countLock() noexcept
{
    if (counting != nullptr)
    {
        ++counting->locks;
        trace();
    }
}

template <typename Function>
Function next (const char* name) noexcept
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using MutexCall = int (*) (pthread_mutex_t*);
using RwCall = int (*) (pthread_rwlock_t*);
template <typename Function>
Function resolved (Function& slot, const char* name) noexcept
{
    if (slot == nullptr)
        slot = next<Function> (name);
    return slot;
}

MutexCall realLock = nullptr, realTryLock = nullptr;
RwCall realReadLock = nullptr, realWriteLock = nullptr;
} // namespace

// Remembers the pointer it replaces, so scopes can nest: the inner one takes the counts until it
// ends, then the outer one resumes. The Counts object must outlive the scope.
CountOnThisThread::CountOnThisThread (Counts& into) : target (into), previous (counting)
{
    counting = &target;
}

CountOnThisThread::~CountOnThisThread()
{
    counting = previous;
}
} // namespace rt

extern "C"
{
void* malloc (std::size_t size)
{
    rt::countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    rt::countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // Counts as one allocation and no free, even when the block moves.
    rt::countAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    // free (nullptr) does nothing, so it is not counted.
    if (p != nullptr)
        rt::countFree();
    __libc_free (p);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    rt::countAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    rt::countAllocation();
    return __libc_memalign (alignment, size);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    rt::countLock();
    return rt::resolved (rt::realLock, "pthread_mutex_lock") (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    // Counted before the attempt, so a try that fails counts too.
    rt::countLock();
    return rt::resolved (rt::realTryLock, "pthread_mutex_trylock") (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    rt::countLock();
    return rt::resolved (rt::realReadLock, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    rt::countLock();
    return rt::resolved (rt::realWriteLock, "pthread_rwlock_wrlock") (l);
}
}
