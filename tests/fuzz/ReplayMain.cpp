// Runs a fuzz target without libFuzzer: every file of the given corpus folders, then a fixed
// number of deterministic mutations of them (bit flips, truncations, splices, repeated bytes).
// Used by the test suite; `make fuzz` runs the coverage-guided fuzzer instead.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

int main (int argc, char** argv)
{
    std::vector<std::vector<std::uint8_t>> inputs;
    long mutations = 0;
    for (auto i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--mutations") == 0 && i + 1 < argc)
        {
            // ++i steps over the number so that it isn't taken for a path. Text that is no number
            // gives 0, which means no mutations.
            mutations = std::atol (argv[++i]);
            continue;
        }
        const std::filesystem::path path (argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory (path))
            for (const auto& entry : std::filesystem::directory_iterator (path))
                files.push_back (entry.path());
        else
            files.push_back (path);
        // Directory order is unspecified, and both the replay order and the inputs picked for
        // mutation depend on it.
        std::sort (files.begin(), files.end());
        for (const auto& f : files)
        {
            std::ifstream in (f, std::ios::binary);
            inputs.emplace_back (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        }
    }
    // With nothing to replay, one empty input stands in: the target still runs, and the modulo by
    // inputs.size() below never divides by zero.
    if (inputs.empty())
        inputs.emplace_back();

    for (const auto& input : inputs)
        LLVMFuzzerTestOneInput (input.data(), input.size());

    std::mt19937 random (0x766f726c);
    for (long m = 0; m < mutations; ++m)
    {
        // A copy, so the one to four edits pile up on this input only and the corpus stays as
        // read.
        auto data = inputs[random() % inputs.size()];
        const auto edits = 1 + random() % 4;
        for (unsigned e = 0; e < edits; ++e)
        {
            switch (random() % 5)
            {
                case 0:
                    if (! data.empty())
                        data[random() % data.size()] ^= static_cast<std::uint8_t> (1u << (random() % 8));
                    break;
                case 1:
                    // The new length is below the old one, so a non-empty input always loses at
                    // least one byte.
                    data.resize (data.empty() ? 0 : random() % data.size());
                    break;
                case 2:
                    if (! data.empty())
                        data[random() % data.size()] = static_cast<std::uint8_t> (random());
                    break;
                case 3:
                {
                    const auto& other = inputs[random() % inputs.size()];
                    if (! other.empty())
                    {
                        // Takes the tail of another input, or of the same one: with 10 bytes and
                        // from at 7, the last 3 are inserted at a random place in data.
                        const auto from = random() % other.size();
                        data.insert (data.begin() + static_cast<long> (data.empty() ? 0 : random() % data.size()),
                                     other.begin() + static_cast<long> (from), other.end());
                    }
                    break;
                }
                default:
                    data.insert (data.begin() + static_cast<long> (data.empty() ? 0 : random() % data.size()), 1 + random() % 64,
                                 static_cast<std::uint8_t> (random() % 2 == 0 ? 0xff : 0x00));
                    break;
            }
        }
        LLVMFuzzerTestOneInput (data.data(), data.size());
    }
    // Reached only if the target ended the process on none of the inputs; its return values are
    // not looked at.
    std::printf ("replayed %zu inputs and %ld mutations\n", inputs.size(), mutations);
    return 0;
}
