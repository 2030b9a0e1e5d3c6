#pragma once

#include "EditorLink.h"

class VorlProcessor;

namespace vorl
{
    // The editor's view of a processor: its knob parameter and its published meter values.
    EditorLink editorLink (VorlProcessor&);

    // Gives the processor its editor factory, the character editor on editorLink. The plug-in
    // entry calls it for every instance.
    void installEditor (VorlProcessor&);
}
