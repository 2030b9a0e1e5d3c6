#include "VorlProcessor.h"

// The framework's plug-in entry: one new processor per instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlProcessor();
}
