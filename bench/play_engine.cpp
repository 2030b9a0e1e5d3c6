// Plays the benchmark's signal through the engine in host blocks of 256, for a counter outside
// the process: two seconds first, then `blocks` blocks. Two runs that differ only in `blocks`
// differ by the instructions of those blocks alone (bench/count-instructions-qemu).
//
//   play_engine [form [knob [channels [rate [blocks]]]]]
//   form: avx512, avx2, baseline or literal (default: the product's choice)

#include "BenchSignal.h"
#include "KernelsNamed.h"
#include "CompressorEngine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace vorl::engine;

namespace
{
constexpr int hostBlock = 256;
} // namespace

int main (int argc, char** argv)
{
    const std::string form = argc > 1 ? argv[1] : productKernels().name;
    const auto knob = argc > 2 ? std::strtof (argv[2], nullptr) : 35.0f;
    const auto channels = argc > 3 ? std::atoi (argv[3]) : 2;
    const auto rate = argc > 4 ? std::strtod (argv[4], nullptr) : 48000.0;
    const auto blocks = argc > 5 ? std::atoi (argv[5]) : 2;
    const auto* kernels = bench::kernelsNamed (form);
    if (kernels == nullptr || (channels != 1 && channels != 2) || blocks < 0)
    {
        std::fprintf (stderr, "no %s form on this processor, or a bad argument\n", form.c_str());
        return 1;
    }

    const auto signal = bench::guitarSignal (rate, channels);
    bench::SignalCursor cursor (signal);
    std::vector<std::vector<float>> work (static_cast<size_t> (channels), std::vector<float> (hostBlock));
    std::vector<float*> pointers;
    for (auto& w : work)
        pointers.push_back (w.data());

    auto engine = std::make_unique<CompressorEngine> (*kernels);
    engine->setKnob (knob);
    engine->prepare (rate);
    const auto warmUp = static_cast<int> (2.0 * rate) / hostBlock;
    for (auto i = 0; i < warmUp + blocks; ++i)
    {
        cursor.fill (pointers.data(), hostBlock);
        engine->process (pointers.data(), channels, hostBlock);
    }
    return 0;
}
