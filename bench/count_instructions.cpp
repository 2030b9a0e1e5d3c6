// Instructions per sample frame of the engine's process in host blocks of 256, with the copy of
// the benchmark's signal into each block, counted exactly by stepping the process one
// instruction at a time (ptrace), for any form of the kernels: valgrind does not run AVX-512.
// The engine plays two seconds of the signal first, uncounted, then the counted blocks. Linux
// on x86-64 only.
//
//   count_instructions [form [knob [channels [rate [blocks [profile]]]]]]
//   form: avx512, avx2, baseline or literal (default: the product's choice)
//   profile: a file that takes every counted instruction's address (relative to kernelsNamed) and
//   count, one per line, for `nm -C` to put names to

#include "BenchSignal.h"
#include "KernelsNamed.h"
#include "CompressorEngine.h"

#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vorl::engine;

namespace
{
constexpr int hostBlock = 256;

// The counted child: warms up, stops, plays `blocks` host blocks, stops again.
[[noreturn]] void play (const Kernels& kernels, float knob, int channels, double rate, int blocks)
{
    const auto signal = bench::guitarSignal (rate, channels);
    bench::SignalCursor cursor (signal);
    std::vector<std::vector<float>> work (static_cast<size_t> (channels), std::vector<float> (hostBlock));
    std::vector<float*> pointers;
    for (auto& w : work)
        pointers.push_back (w.data());

    auto engine = std::make_unique<CompressorEngine> (kernels);
    engine->setKnob (knob);
    engine->prepare (rate);
    const auto block = [&]
    {
        cursor.fill (pointers.data(), hostBlock);
        engine->process (pointers.data(), channels, hostBlock);
    };
    for (auto i = 0; i < static_cast<int> (2.0 * rate) / hostBlock; ++i)
        block();

    std::raise (SIGSTOP);
    for (auto i = 0; i < blocks; ++i)
        block();
    std::raise (SIGSTOP);
    std::_Exit (0);
}
} // namespace

int main (int argc, char** argv)
{
    const std::string form = argc > 1 ? argv[1] : productKernels().name;
    const auto knob = argc > 2 ? std::strtof (argv[2], nullptr) : 35.0f;
    const auto channels = argc > 3 ? std::atoi (argv[3]) : 2;
    const auto rate = argc > 4 ? std::strtod (argv[4], nullptr) : 48000.0;
    const auto blocks = argc > 5 ? std::atoi (argv[5]) : 2;
    const char* profile = argc > 6 ? argv[6] : nullptr;
    const auto* kernels = bench::kernelsNamed (form);
    if (kernels == nullptr || (channels != 1 && channels != 2) || blocks < 1)
    {
        std::fprintf (stderr, "no %s form on this processor, or a bad argument\n", form.c_str());
        return 1;
    }

    const auto child = fork();
    if (child == 0)
    {
        ptrace (PTRACE_TRACEME, 0, nullptr, nullptr);
        play (*kernels, knob, channels, rate, blocks);
    }

    // Run freely to the first stop, then step to the second.
    auto status = 0;
    waitpid (child, &status, 0);
    long long steps = 0;
    std::unordered_map<unsigned long long, long long> addresses;
    for (;;)
    {
        if (profile != nullptr)
        {
            user_regs_struct registers {};
            ptrace (PTRACE_GETREGS, child, nullptr, &registers);
            ++addresses[registers.rip];
        }
        ptrace (PTRACE_SINGLESTEP, child, nullptr, nullptr);
        waitpid (child, &status, 0);
        if (! WIFSTOPPED (status))
        {
            std::fprintf (stderr, "the counted process ended early\n");
            return 1;
        }
        if (WSTOPSIG (status) == SIGSTOP)
            break;
        ++steps;
    }
    if (profile != nullptr)
        if (auto* out = std::fopen (profile, "w"))
        {
            // The child is a fork of this process: its code lies where this one's does.
            const auto base = reinterpret_cast<unsigned long long> (&bench::kernelsNamed);
            for (const auto& [address, count] : addresses)
                std::fprintf (out, "%lld %lld\n", static_cast<long long> (address - base), count);
            std::fclose (out);
        }
    ptrace (PTRACE_CONT, child, nullptr, nullptr);
    waitpid (child, &status, 0);

    const auto frames = static_cast<double> (blocks) * hostBlock;
    std::printf ("%s, knob %g, %d channel%s, %g Hz: %.1f instructions per frame (%lld over %d blocks)\n",
                 form.c_str(), static_cast<double> (knob), channels, channels == 1 ? "" : "s", rate,
                 static_cast<double> (steps) / frames, steps, blocks);
    return 0;
}
