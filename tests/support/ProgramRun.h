#pragma once

#include <juce_core/juce_core.h>

namespace vorl::test
{
// What a program the tests start wrote to stdout and stderr, and its exit code (-1 when it
// could not be started).
struct ProgramRun
{
    int exitCode = -1;
    juce::String output;
};

inline ProgramRun runProgram (const juce::StringArray& command, int timeoutMs = 120000)
{
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    ProgramRun r;
    r.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (timeoutMs);
    r.exitCode = static_cast<int> (child.getExitCode());
    return r;
}
} // namespace vorl::test
