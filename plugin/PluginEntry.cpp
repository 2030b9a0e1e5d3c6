#include "CreateEditor.h"
#include "VorlProcessor.h"

#include <memory>

// The framework's plug-in entry: one new processor per instance, with the character editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<VorlProcessor>();
    vorl::installEditor (*processor);
    return processor.release();
}
