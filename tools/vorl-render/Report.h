/*
 * Declares the text and JSON reports built from a rendered job.
 */
#pragma once

#include "Render.h"

namespace vorl::render
{
juce::String reportTable (const Job& job, const Options& options);
juce::var reportJson (const Job& job, const Options& options);
} // namespace vorl::render
