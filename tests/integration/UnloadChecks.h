#pragma once

// What a host process can see of a plug-in it has unloaded: whether the plug-in's library is
// still mapped, and whether the plug-in's threads have ended. Plain C++, for hosts with and
// without the framework.

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace vorl::test
{
inline int threadCount()
{
    int count = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            count += entry->d_name[0] != '.';
        closedir (dir);
    }
    return count;
}

// The threads of the process before the plug-in starts any. One thread is started and joined
// first: a sanitizer's runtime starts a background thread of its own beside the first one.
inline int threadsBeforeThePlugin()
{
    std::thread ([] {}).join();
    return threadCount();
}

// Whether a library of this file name (e.g. "libVorl.so") is mapped into the process.
inline bool libraryMapped (const std::string& fileName)
{
    const auto ending = "/" + fileName;
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.size() >= ending.size() && line.compare (line.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

// Waits up to three seconds for the process to have `count` threads again.
inline bool threadsReturnTo (int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (threadCount() != count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return threadCount() == count;
}
} // namespace vorl::test
