// The processor's editor factory, kept out of the processor library so that the library does not
// depend on the editor; it is compiled into every binary that links the editor.
#include "VorlEditor.h"

juce::AudioProcessorEditor* VorlProcessor::createEditor()
{
    return new VorlEditor (*this);
}
