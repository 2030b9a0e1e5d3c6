/*
 * Draws sliders, buttons and toggles in the kit's look, and decides where popup menus open. Each
 * of the three drawing methods for these controls first tries a picture from the art set and
 * returns once it has drawn; a null art pointer, a missing picture or a failed draw falls through
 * to vector shapes in palette colours. Toggles fall back to the button drawing, so that path can
 * still end in a button picture. Nothing is cached between paints: the art pointer, the slider
 * properties and the button state are read afresh each time.
 */
#include "LookAndFeel.h"
#include "EditorBase.h"
#include "Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rk
{
    // These colours serve the parts the framework draws itself, such as combo boxes, menus and
    // labels. The knob and button code below reads the palette directly, so changing a rotary
    // slider or button background colour ID does not alter it.
    LookAndFeel::LookAndFeel()
    {
        using namespace palette;
        const auto clear = juce::Colours::transparentBlack;

        setColour (juce::ResizableWindow::backgroundColourId, ink);
        setColour (juce::Slider::rotarySliderFillColourId, accent);
        setColour (juce::Slider::rotarySliderOutlineColourId, umber);
        setColour (juce::Slider::thumbColourId, paper);
        setColour (juce::Slider::textBoxTextColourId, paper);
        setColour (juce::Slider::textBoxBackgroundColourId, clear);
        setColour (juce::Slider::textBoxOutlineColourId, clear);
        setColour (juce::Label::textColourId, paper);
        setColour (juce::TextButton::buttonColourId, coal);
        setColour (juce::TextButton::buttonOnColourId, accent);
        setColour (juce::TextButton::textColourOffId, paper);
        setColour (juce::TextButton::textColourOnId, ink);
        setColour (juce::ToggleButton::textColourId, paper);
        setColour (juce::ToggleButton::tickColourId, accent);
        setColour (juce::ComboBox::backgroundColourId, coal);
        setColour (juce::ComboBox::textColourId, paper);
        setColour (juce::ComboBox::outlineColourId, rim);
        setColour (juce::PopupMenu::backgroundColourId, coal);
        setColour (juce::PopupMenu::textColourId, paper);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
        setColour (juce::PopupMenu::highlightedTextColourId, ink);
    }

    int LookAndFeel::buttonFrame (int frameCount, bool on, bool highlighted) noexcept
    {
        auto frame = on ? 1 : 0;

        // On wins over hover: a hovered button that is on stays at frame 1.
        if (frameCount > 2 && highlighted && ! on)
            frame = 2;

        // Keeps short strips in range: with one frame every state gives 0. The count must be at
        // least 1, as 0 would give -1.
        return juce::jmin (frameCount - 1, frame);
    }

    void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float pos, float start, float end, juce::Slider& slider)
    {
        // A 60 x 40 slider with the default margin of 6 leaves w = 48, h = 28 and a radius of 14.
        // A margin too big for the slider gives zero sizes, not negative ones.
        const auto margin = float (slider.getProperties().getWithDefault ("rkKnobMargin", 6));
        const auto left = float (x) + margin, top = float (y) + margin;
        const auto w = juce::jmax (0.0f, float (width) - 2.0f * margin);
        const auto h = juce::jmax (0.0f, float (height) - 2.0f * margin);
        const auto cx = left + w / 2.0f, cy = top + h / 2.0f;
        const auto radius = juce::jmin (w, h) / 2.0f;
        const auto angle = start + pos * (end - start);
        const juce::Rectangle<float> inset (left, top, w, h);

        if (art != nullptr)
        {
            const auto name = slider.getProperties().getWithDefault ("rkKnobArt", "knob").toString();

            if (auto* picture = art->find (name))
            {
                const auto scale = art->renderScale (g);
                const auto frames = art->frameCount (name, 0);
                juce::Rectangle<float> drawn;
                auto drew = false;

                if (frames >= 2)
                {
                    drawn = inset;
                    // Position picks the nearest frame: 5 frames at 0.3 give 4 * 0.3 = 1.2, so
                    // frame 1. The strip carries its own sweep, so start and end play no part
                    // here.
                    drew = picture->drawFrame (g, inset, scale, juce::roundToInt (float (frames - 1) * pos), frames);
                }
                else
                {
                    // A single picture is turned instead, within a centred square, so that it
                    // spins about the knob's middle even when the slider is not square.
                    drawn = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (inset.getCentre());
                    drew = picture->drawRotated (g, drawn, scale, angle);
                }

                // Only a successful draw ends the method; otherwise the vector knob below still
                // appears.
                if (drew)
                {
                    if (! slider.isEnabled())
                    {
                        g.setColour (palette::ink.withAlpha (0.55f));
                        g.fillRect (drawn);
                    }

                    return;
                }
            }
        }

        const auto enabled = slider.isEnabled();
        const auto thickness = juce::jmax (3.0f, 0.14f * radius);
        // The stroke is centred on its path, so taking off half the thickness puts its outer edge
        // exactly on the radius.
        const auto arcRadius = radius - thickness / 2.0f;
        const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path track;
        track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, end, true);
        g.setColour (enabled ? palette::umber : palette::rim);
        g.strokePath (track, stroke);

        // At the minimum the lit arc is left out, leaving just the track.
        if (pos > 0.0f)
        {
            juce::Path value;
            value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, angle, true);
            g.setColour (enabled ? palette::accent : palette::muted);
            g.strokePath (value, stroke);
        }

        // Leaves a gap of 0.9 thickness between the arc's inner edge and the body. For a radius of
        // 50, thickness is 7, the arc radius 46.5 and the body 36.7.
        const auto body = arcRadius - 1.4f * thickness;
        g.setColour (palette::coal);
        g.fillEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body);
        g.setColour (palette::rim);
        g.drawEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body, 1.5f);

        const auto pointerWidth = juce::jmax (3.0f, 0.12f * body);
        juce::Path pointer;
        // Built around the origin pointing straight up, its top 4 px inside the body's edge. The
        // transform must rotate first and then move to the centre, or the pointer would swing
        // around the component's corner.
        pointer.addRoundedRectangle (-pointerWidth / 2.0f, 4.0f - body, pointerWidth, 0.45f * body, pointerWidth / 2.0f);
        g.setColour (palette::paper);
        g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
    }

    // The slider takes ownership of the returned label.
    juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        auto* label = LookAndFeel_V4::createSliderTextBox (slider);
        label->setFont (juce::Font (14.0f));
        label->setJustificationType (juce::Justification::centred);
        return label;
    }

    // The background colour passed in is ignored; the fill depends only on the toggle, press and
    // hover states.
    void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
    {
        const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
        const auto on = button.getToggleState();

        if (art != nullptr && art->button != nullptr)
        {
            const auto frames = art->frameCount ("button", 2);

            // A press shows the on frame at once, before the toggle state changes.
            if (art->button->drawFrame (g, r, art->renderScale (g), buttonFrame (frames, down || on, highlighted), frames))
            {
                drawFocusRing (g, button, r);
                return;
            }
        }

        auto base = on ? palette::accent : palette::coal;

        if (down)
            base = base.darker (0.2f);
        else if (highlighted)
            base = base.brighter (0.08f);

        g.setColour (base);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (palette::rim);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
        drawFocusRing (g, button, r);
    }

    void LookAndFeel::drawFocusRing (juce::Graphics& g, juce::Button& button, juce::Rectangle<float> r)
    {
        if (! EditorBase::showsFocus (button) || r.getWidth() < 6.0f || r.getHeight() < 6.0f)
            return;

        // A toggled vector button is filled with the accent colour, where an accent ring would not
        // show, hence the paper colour.
        g.setColour (button.getToggleState() ? palette::paper : palette::accent);
        g.drawRoundedRectangle (r.reduced (1.5f), 5.0f, 1.5f);
    }

    void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
    {
        const auto r = button.getLocalBounds().toFloat();
        const auto on = button.getToggleState();

        if (art != nullptr && art->toggle != nullptr)
        {
            const auto frames = art->frameCount ("toggle", 2);
            const auto scale = art->renderScale (g);

            if (art->toggle->drawFrame (g, r, scale, juce::jmin (frames - 1, on ? 1 : 0), frames))
            {
                // The strip is only asked for off and on frames, so hover is shown as a faint
                // tint.
                if (highlighted && ! down)
                {
                    g.setColour (palette::paper.withAlpha (0.08f));
                    g.fillRoundedRectangle (r, 4.0f);
                }

                // The caption is drawn only without a panel picture, in the middle 40% of the
                // height: a toggle 40 high has it from 12 to 28.
                if (art->panel == nullptr)
                {
                    const juce::Rectangle<float> caption (r.getX() + 2.0f, r.getY() + 0.3f * r.getHeight(),
                                                          juce::jmax (0.0f, r.getWidth() - 4.0f),
                                                          juce::jmax (0.0f, 0.4f * r.getHeight()));
                    drawGlyphText (g, *art, button.getButtonText(), caption, juce::Justification::centred,
                                   scale, palette::paper);
                }

                return;
            }
        }

        // This also draws the focus ring, and must come before the text, which it would otherwise
        // cover.
        drawButtonBackground (g, button, {}, highlighted, down);
        g.setColour (on ? palette::ink : palette::paper);
        g.setFont (juce::Font (14.0f));
        g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
    }

    juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
    {
        if (auto* parent = options.getParentComponent())
            return parent;

        if (auto* target = options.getTargetComponent())
        {
            // The parent search starts above the target, so a target that is itself the editor
            // needs its own test.
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (target))
                return editor;

            if (auto* editor = target->findParentComponentOfClass<juce::AudioProcessorEditor>())
                return editor;
        }

        return LookAndFeel_V4::getParentComponentForMenuOptions (options);
    }

    juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
    {
        auto options = LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);

        // When the whole list fits in the editor, open it as a plain drop-down rather than
        // shifted to keep the selected item under the box.
        if (auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>())
        {
            // Estimates the list height from the box's label: 10 items at 24 px with a border of 2
            // need 240 + 4 + 8 = 252, so the editor must be at least 284 high.
            const auto needed = box.getNumItems() * juce::jmax (1, label.getHeight())
                              + 2 * getPopupMenuBorderSizeWithOptions (options) + 8;

            // Combo box item IDs are never 0, so 0 means that no item has to be kept visible.
            if (editor->getHeight() - 32 >= needed)
                options = options.withItemThatMustBeVisible (0);
        }

        return options;
    }
}
