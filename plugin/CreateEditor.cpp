/*
 * Joins processor and editor: the installed factory captures nothing and builds each link from the
 * processor it is handed, so one instance never shows another's meters.
 */
#include "CreateEditor.h"

#include "VorlEditor.h"
#include "VorlProcessor.h"

namespace vorl
{
    EditorLink editorLink (VorlProcessor& p)
    {
        return { p, p.knobParameter(), p.blockCounter, p.lastBlockReductionDb, p.peakReductionDb, p.peakInputLevel };
    }

    void installEditor (VorlProcessor& processor)
    {
        processor.setEditorFactory ([] (VorlProcessor& p) -> juce::AudioProcessorEditor* { return new VorlEditor (editorLink (p)); });
    }
}
