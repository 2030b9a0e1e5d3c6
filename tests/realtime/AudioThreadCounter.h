#pragma once

#include <atomic>
#include <cstdint>

// Counts heap and lock calls made by the current thread while counting is on. The counting
// definitions of malloc, free, ... and of the pthread mutex calls live in AudioThreadCounter.cpp
// and replace the C library's for the whole test binary.
namespace rt
{
struct Counts
{
    std::uint64_t allocations = 0, frees = 0, locks = 0;
    std::uint64_t total() const { return allocations + frees + locks; }
};

// RAII: counts this thread's calls until destroyed, into `into`.
class CountOnThisThread
{
public:
    explicit CountOnThisThread (Counts& into);
    ~CountOnThisThread();

private:
    Counts& target;
    Counts* previous;
};
} // namespace rt
