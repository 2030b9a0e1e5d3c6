#pragma once

// Runs the message thread's queue (timers, async updates, repaints) for a while, as a host's
// event loop would, in tests that drive the message thread themselves.
namespace vorl::test
{
void runMessageLoopFor (int milliseconds);
} // namespace vorl::test
