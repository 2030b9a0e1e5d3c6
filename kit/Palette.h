#pragma once

#include <juce_graphics/juce_graphics.h>

// The kit's colours, shared by its widgets and by product editors.
namespace rk::palette
{
    inline const juce::Colour ink    { 0xff1f1d1b };  // backgrounds, text on lit buttons
    inline const juce::Colour coal   { 0xff2a2724 };  // knob body, button and menu background
    inline const juce::Colour rim    { 0xff4a453f };  // outlines, rules, lamp off
    inline const juce::Colour paper  { 0xfff2e9dc };  // text, knob pointer
    inline const juce::Colour muted  { 0xff9a918a };  // secondary text, disabled value arc
    inline const juce::Colour accent { 0xffff7a3d };  // value arc, lit buttons, focus ring
    inline const juce::Colour umber  { 0xff8a4a2a };  // knob track, About panel stripe
    inline const juce::Colour green  { 0xff7ed07e };
    inline const juce::Colour amber  { 0xffffc857 };
}
