/*
 * Supplies the common base of a plugin editor: a fixed design size scaled to the window, the art
 * behind it, a logo button, an about panel and keyboard focus handling. Geometry flows one way:
 * getDesignArea() fits the design into the window, getDesignScale() follows from it, and the
 * layout functions turn design pixels into component pixels for resized() and paint(). Focus
 * handling shares two flags: focusFromKeyboard decides whether a focus ring is drawn, and
 * tabLeaving lets a Tab that leaves the editor get past the listener on the top-level component.
 * The about panel reports its closing through onClose, which gives the focus back to the control
 * that had it before.
 */
#include "EditorBase.h"
#include "Palette.h"
#include "ProductInfo.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rk
{
    //==============================================================================
    EditorBase::LogoBadge::LogoBadge (ArtSet* artToUse)
        : juce::Button (ProductInfo::maker()),
          art (artToUse)
    {
        // A click on the badge leaves the keyboard where it was, usually with the host; Tab can
        // still reach the badge.
        setMouseClickGrabsKeyboardFocus (false);
    }

    // Lets the button handle the key first and reports keyboard use only when it was consumed, so
    // a key that passes through does not turn the focus ring on.
    bool EditorBase::LogoBadge::keyPressed (const juce::KeyPress& key)
    {
        const auto used = juce::Button::keyPressed (key);

        if (used)
            keyboardUsed (*this);

        return used;
    }

    // Draws the "logo" picture stretched to the bounds, shrunk while pressed. Without that picture
    // nothing is drawn, not even the focus ring.
    void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        auto* logo = art != nullptr ? art->find ("logo") : nullptr;

        if (logo == nullptr)
            return;

        auto r = getLocalBounds().toFloat();

        if (down)
        {
            // The same width-based amount on both axes.
            const auto inset = 0.04f * r.getWidth();
            // At a width of 24 the inset is 0.96, which leaves 22.08. The clamps matter for a flat
            // shape: at 100 by 6 the inset is 4 and the height would come out as -2.
            r = { r.getX() + inset, r.getY() + inset,
                  juce::jmax (0.0f, r.getWidth() - 2.0f * inset), juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };
        }

        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
            logo->draw (g, r, art->renderScale (g), juce::RectanglePlacement::stretchToFit);

        if (highlighted && ! down)
        {
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillEllipse (r);
        }

        // The ring lies one pixel inside r, so its 1.5 pixel stroke stays within the bounds and
        // follows the pressed size.
        if (showsFocus (*this))
        {
            g.setColour (palette::accent);
            g.drawEllipse (r.getX() + 1.0f, r.getY() + 1.0f,
                           juce::jmax (0.0f, r.getWidth() - 2.0f), juce::jmax (0.0f, r.getHeight() - 2.0f), 1.5f);
        }
    }

    //==============================================================================
    EditorBase::AboutPanel::AboutPanel()
        : siteButton (ProductInfo::siteUrl().getDomain()),
          closeButton ("Close")
    {
        // paint() fills the whole panel, which is what the opaque flag promises; the editor
        // beneath need not be drawn.
        setOpaque (true);
        setLookAndFeel (&lookAndFeel);
        // As a focus container of its own the panel keeps its buttons out of the editor's Tab
        // order; stepFocus() walks them by taking the panel as its scope.
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);

        auto setUp = [this] (juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (font);
            label.setColour (juce::Label::textColourId, colour);
            label.setJustificationType (juce::Justification::centred);
            addAndMakeVisible (label);
        };

        setUp (title, ProductInfo::name(), juce::Font (26.0f, juce::Font::bold), palette::paper);
        setUp (version, "Version " + ProductInfo::version(), juce::Font (13.0f), palette::muted);
        setUp (byline, "Free, from " + ProductInfo::maker() + ".", juce::Font (14.0f), palette::muted);

        closeButton.onClick = [this] { close(); };
        siteButton.onClick = [] { ProductInfo::siteUrl().launchInDefaultBrowser(); };

        siteButton.setTitle ("Open " + ProductInfo::siteUrl().getDomain());
        addAndMakeVisible (siteButton);
        addAndMakeVisible (closeButton);
    }

    EditorBase::AboutPanel::~AboutPanel()
    {
        // A component must not keep pointing at a look and feel that is being destroyed, so the
        // link is cut before the members go.
        setLookAndFeel (nullptr);
    }

    void EditorBase::AboutPanel::paint (juce::Graphics& g)
    {
        g.fillAll (palette::ink);
        g.setColour (palette::umber);
        g.fillRect (getLocalBounds().removeFromTop (3));
    }

    // Centres a block of rows 166 high, the close button's offset of 138 plus its height of 28.
    // The width is at most 300 and leaves 12 pixels on either side: a 400 by 300 panel gives w =
    // 300, x = 50 and top = 67, a panel 200 wide gives w = 176 and x = 12.
    void EditorBase::AboutPanel::resized()
    {
        const auto b = getLocalBounds();
        const auto w = juce::jmax (0, juce::jmin (300, b.getWidth() - 24));
        const auto x = b.getX() + (b.getWidth() - w) / 2;
        const auto top = b.getY() + (b.getHeight() - 166) / 2;

        title.setBounds (x, top, w, 38);
        version.setBounds (x, top + 38, w, 28);
        byline.setBounds (x, top + 66, w, 28);
        siteButton.setBounds (x, top + 106, w, 28);
        closeButton.setBounds (x, top + 138, w, 28);
    }

    // Spans from the title to the close button, gaps between the rows included, so that
    // mouseDown() does not treat a near miss between two rows as a click outside.
    juce::Rectangle<int> EditorBase::AboutPanel::getRowsArea() const
    {
        return title.getBounds().getUnion (closeButton.getBounds());
    }

    bool EditorBase::AboutPanel::keyPressed (const juce::KeyPress& key)
    {
        // The comparison includes the modifiers, so Escape with Shift or Ctrl held is passed on
        // like any other key.
        if (key != juce::KeyPress (juce::KeyPress::escapeKey))
            return false;

        // Must come before close(), which hands the focus back: the control that receives it then
        // shows its ring.
        keyboardUsed (*this);
        close();
        return true;
    }

    void EditorBase::AboutPanel::mouseDown (const juce::MouseEvent& e)
    {
        if (! getRowsArea().contains (e.getPosition()))
            close();
    }

    // Works in a fixed order: give up the focus, hide, then call onClose. The callback comes last
    // because aboutClosed() moves the focus to a control of the editor, and the steps before it
    // would disturb that.
    void EditorBase::AboutPanel::close()
    {
        // Hiding a panel that holds the focus would hand it to the editor's first control.
        if (hasKeyboardFocus (true))
            if (auto* focused = getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();

        setVisible (false);

        if (onClose)
            onClose();
    }

    //==============================================================================
    EditorBase::EditorBase (juce::AudioProcessor& p, const ArtSource& art, int width, int height)
        : juce::AudioProcessorEditor (p),
          cache (ArtStoreCache::shared()),
          artSet (cache->storeFor (art)),
          logoBadge (&artSet),
          designWidth (width),
          designHeight (height)
    {
        // The look and feel gets its art before it is installed, so nothing is drawn through it
        // without the art set.
        lookAndFeel.art = &artSet;
        setLookAndFeel (&lookAndFeel);

        logoBadge.setTitle (ProductInfo::maker());
        logoBadge.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        logoBadge.onClick = [this] { showAbout(); };
        // Added hidden; resized() shows it once it has found a "logo" picture.
        addChildComponent (logoBadge);

        setOpaque (true);

        // The controls take the keyboard only when the player moves the focus to them.
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);
        // Applies to clicks on the editor's own background, so they do not take the keyboard from
        // the host.
        setMouseClickGrabsKeyboardFocus (false);
        // The true extends the listener to nested children, so one registration here also hears
        // the mouse events of controls added later.
        addMouseListener (&pointerWatch, true);
    }

    EditorBase::~EditorBase()
    {
        // The top-level component can outlive the editor and would then call a dead listener. If
        // it went first, the guarded pointer is null and there is nothing to remove.
        if (auto* source = keySource.getComponent())
            source->removeKeyListener (&tabIn);

        removeMouseListener (&pointerWatch);
        setLookAndFeel (nullptr);
    }

    // The largest centred rectangle with the design's proportions. A 600 by 400 design in a 1000
    // by 600 window gives f = min (1.667, 1.5) = 1.5, so 900 by 600 at (50, 0). A design size of
    // zero or less yields the full bounds and avoids the division.
    juce::Rectangle<int> EditorBase::getDesignArea() const
    {
        const auto b = getLocalBounds();

        if (designWidth <= 0 || designHeight <= 0)
            return b;

        const auto f = juce::jmin (double (b.getWidth()) / designWidth, double (b.getHeight()) / designHeight);
        const auto w = juce::roundToInt (f * designWidth);
        const auto h = juce::roundToInt (f * designHeight);
        return { b.getWidth() / 2 + b.getX() - w / 2, b.getHeight() / 2 + b.getY() - h / 2, w, h };
    }

    // Taken from the rounded width of the design area rather than from the exact factor, so that
    // scaled positions agree with the rectangle the panel is drawn into.
    float EditorBase::getDesignScale() const
    {
        if (designWidth <= 0)
            return 1.0f;

        return float (getDesignArea().getWidth()) / float (designWidth);
    }

    // Converts design pixels to component pixels. With scale 1.5 and the area at (50, 0), [10, 20,
    // 30, 40] becomes (65, 30, 45, 60). Position and size are rounded separately, so neighbouring
    // rectangles can differ by a pixel at a shared edge.
    juce::Rectangle<int> EditorBase::layoutRect (const juce::String& name, juce::Rectangle<float> fallback) const
    {
        const auto r = artSet.layout (name, fallback);
        const auto s = getDesignScale();
        const auto area = getDesignArea();
        return { area.getX() + juce::roundToInt (r.getX() * s), area.getY() + juce::roundToInt (r.getY() * s),
                 juce::roundToInt (r.getWidth() * s), juce::roundToInt (r.getHeight() * s) };
    }

    // With a panel picture or a "content" entry the art decides, and the fallback starts right
    // below the 30 pixel header. Otherwise the margin is also kept below the header: a 600 by 400
    // design at scale 1 gives (12, 42, 576, 346) instead of (12, 30, 576, 358).
    juce::Rectangle<int> EditorBase::getContentArea() const
    {
        if (artSet.panel != nullptr || artSet.hasLayout ("content"))
            return layoutRect ("content", { 12.0f, 30.0f, float (designWidth - 24), float (designHeight - 42) });

        const auto s = getDesignScale();
        const auto area = getDesignArea();
        const auto header = juce::roundToInt (30.0f * s);
        const auto margin = juce::roundToInt (12.0f * s);
        return { area.getX() + margin, area.getY() + header + margin,
                 juce::jmax (0, area.getWidth() - 2 * margin),
                 juce::jmax (0, juce::jmax (0, area.getHeight() - header) - 2 * margin) };
    }

    // The art's position counts only together with its panel picture. Otherwise the badge is a 24
    // pixel square in the drawn header: 3 pixels above and below it fill the 30, and designWidth -
    // 36 leaves 12 at the right.
    juce::Rectangle<int> EditorBase::getLogoArea() const
    {
        if (artSet.panel != nullptr && artSet.hasLayout ("logo"))
            return layoutRect ("logo", {});

        const auto s = getDesignScale();
        const auto area = getDesignArea();
        return { area.getX() + juce::roundToInt (s * float (designWidth - 36)), area.getY() + juce::roundToInt (3.0f * s),
                 juce::roundToInt (24.0f * s), juce::roundToInt (24.0f * s) };
    }

    // The strip that paintHeader() writes into, limited to the height of the design area so that
    // it cannot reach below a very small one.
    juce::Rectangle<int> EditorBase::getTitleArea() const
    {
        const auto area = getDesignArea();
        const auto s = designWidth > 0 ? float (area.getWidth()) / float (designWidth) : 1.0f;
        const auto header = juce::jmax (0, juce::jmin (area.getHeight(), juce::roundToInt (30.0f * s)));
        const auto margin = juce::roundToInt (12.0f * s);
        return { area.getX() + margin, area.getY(), juce::jmax (0, area.getWidth() - 2 * margin), header };
    }

    // Picks an opening scale from 1 to 1.5 that keeps the window within 70% of the height and 90%
    // of the width. An 800 by 500 design on a 1280 by 720 area gives min (1.5, 1.008, 1.44) =
    // 1.008. The lower limit wins even when the design does not fit at scale 1.
    float EditorBase::scaleForUserAreas (int width, int height, const juce::Array<juce::Rectangle<int>>& userAreas)
    {
        if (width <= 0 || height <= 0)
            return 1.0f;

        // Zero means no value yet. The two minima are independent and may come from different
        // displays, so the result suits all the areas passed in.
        int smallestWidth = 0, smallestHeight = 0;

        for (const auto& area : userAreas)
        {
            if (area.getWidth() > 0 && (smallestWidth == 0 || area.getWidth() < smallestWidth))
                smallestWidth = area.getWidth();

            if (area.getHeight() > 0 && (smallestHeight == 0 || area.getHeight() < smallestHeight))
                smallestHeight = area.getHeight();
        }

        if (smallestWidth == 0 && smallestHeight == 0)
            return 1.5f;

        // A dimension no display reports does not limit the scale.
        auto scale = 1.5f;

        if (smallestHeight > 0)
            scale = juce::jmin (scale, 0.7f * float (smallestHeight) / float (height));

        if (smallestWidth > 0)
            scale = juce::jmin (scale, 0.9f * float (smallestWidth) / float (width));

        return juce::jmax (scale, 1.0f);
    }

    // Setting the size runs resized() and through it layoutContent(), so whatever that hook places
    // must exist before this call.
    void EditorBase::sizeToDisplay()
    {
        setResizable (true, true);
        setResizeLimits (designWidth, designHeight, 6000, 6000);

        juce::Array<juce::Rectangle<int>> userAreas;
        const auto& displays = juce::Desktop::getInstance().getDisplays();

        // The primary display and the one under the mouse may be the same; adding it twice does no
        // harm, since only the smallest sizes count. If neither is found, the scale is 1.5.
        if (const auto* primary = displays.getPrimaryDisplay())
            userAreas.add (primary->userArea);

        if (const auto* underMouse = displays.getDisplayForPoint (juce::Desktop::getMousePosition()))
            userAreas.add (underMouse->userArea);

        const auto scale = scaleForUserAreas (designWidth, designHeight, userAreas);
        setSize (juce::roundToInt (float (designWidth) * scale), juce::roundToInt (float (designHeight) * scale));
    }

    // Builds the panel on first use and keeps it, hidden, for later calls.
    void EditorBase::showAbout()
    {
        if (aboutPanel == nullptr)
        {
            aboutPanel = std::make_unique<AboutPanel>();
            aboutPanel->onClose = [this] { aboutClosed(); };
            addChildComponent (*aboutPanel);
        }

        // Remembers the focus only while the panel is closed. A second call with it open would
        // otherwise record one of the panel's own buttons. Focus outside the editor is stored as
        // null and not restored.
        if (! aboutPanel->isVisible())
        {
            auto* focused = getCurrentlyFocusedComponent();
            focusBeforeAbout = focused != nullptr && isParentOf (focused) ? focused : nullptr;
        }

        aboutPanel->setBounds (getLocalBounds());
        aboutPanel->setVisible (true);
        // Bringing it to the front also asks for the keyboard, so that Escape reaches the panel at
        // once.
        aboutPanel->toFront (true);
    }

    // Clears the stored pointer before using it, so it serves one closing only. The control may
    // have been deleted, hidden or made unfocusable in the meantime; then the focus stays given
    // away.
    void EditorBase::aboutClosed()
    {
        auto* before = focusBeforeAbout.getComponent();
        focusBeforeAbout = nullptr;

        if (before != nullptr && before->isShowing() && before->getWantsKeyboardFocus())
            before->grabKeyboardFocus();
    }

    //==============================================================================
    bool EditorBase::showsFocus (const juce::Component& c)
    {
        // Tests the component itself, not its children, so a parent draws no ring around a focused
        // child.
        if (! c.hasKeyboardFocus (false))
            return false;

        const auto* editor = c.findParentComponentOfClass<EditorBase>();
        // Inside an editor the ring needs keyboard use; outside any editor the focus alone is
        // enough.
        return editor == nullptr || editor->focusFromKeyboard;
    }

    void EditorBase::keyboardUsed (juce::Component& c)
    {
        // The parent search starts above the component, so the editor itself has to be tested
        // first.
        if (auto* editor = dynamic_cast<EditorBase*> (&c))
            editor->setFocusFromKeyboard (true);
        else if (auto* parent = c.findParentComponentOfClass<EditorBase>())
            parent->setFocusFromKeyboard (true);
    }

    void EditorBase::setFocusFromKeyboard (bool fromKeyboard)
    {
        if (fromKeyboard == focusFromKeyboard)
            return;

        focusFromKeyboard = fromKeyboard;

        // The ring depends on the flag just changed, so the focused control is redrawn to show or
        // drop it.
        if (auto* focused = getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
            focused->repaint();
    }

    // Takes Tab and Shift+Tab only, leaving combinations such as Ctrl+Tab to others. Mouse buttons
    // are ignored, so a Tab during a drag still counts.
    bool EditorBase::keyPressed (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers().withoutMouseButtons();
        const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

        if (key.getKeyCode() != juce::KeyPress::tabKey || (mods != juce::ModifierKeys() && mods != shift))
            return false;

        return stepFocus (! mods.isShiftDown());
    }

    // Moves the focus one step and returns whether the key was used. With controls A, B, C and no
    // focus, Tab enters at A and Shift+Tab at C; Tab on C leaves the editor. While the about panel
    // is visible, the order holds its controls alone.
    bool EditorBase::stepFocus (bool forwards)
    {
        auto* scope = aboutPanel != nullptr && aboutPanel->isVisible() ? static_cast<juce::Component*> (aboutPanel.get()) : this;
        const auto order = juce::KeyboardFocusTraverser().getAllComponents (scope);

        if (order.empty())
            return false;

        // Set before the focus moves, so the control that gains it already draws its ring on the
        // first repaint.
        setFocusFromKeyboard (true);
        auto* focused = getCurrentlyFocusedComponent();
        const auto at = std::find (order.begin(), order.end(), focused);

        if (at == order.end())
        {
            (forwards ? order.front() : order.back())->grabKeyboardFocus();
            return true;
        }

        if (forwards ? std::next (at) == order.end() : at == order.begin())
        {
            // Past the end: the host has the Tab, and with it the choice of where focus goes.
            tabLeaving = keySource != nullptr;
            // Returning false sends this key on to the parents, where TabIn meets it and reads
            // tabLeaving. The flag is set only when that listener is installed; otherwise it would
            // stay set and swallow a later Tab.
            focused->giveAwayKeyboardFocus();
            return false;
        }

        // The framework's own step, so that the control learns the focus came by Tab.
        focused->moveKeyboardFocusToSibling (forwards);
        return true;
    }

    // Lets Tab enter the editor when the key arrives at the top-level component. A leaving Tab has
    // just cleared the focus, so without the flag the test below would pass and the same key would
    // be pulled back to the first control. Reading the flag also resets it, so the next Tab can
    // enter again.
    bool EditorBase::TabIn::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        // The Tab that just left the editor passes on to the host.
        if (std::exchange (editor.tabLeaving, false))
            return false;

        // Steps in only when no component has the focus, so Tab is not taken from a focused one
        // elsewhere in the window.
        if (getCurrentlyFocusedComponent() != nullptr || ! editor.isShowing())
            return false;

        return editor.keyPressed (key);
    }

    // Moves the Tab listener to the current top-level component whenever the editor is attached,
    // moved or detached. When the editor is itself the top, no listener is needed, as its own
    // keyPressed() gets the keys.
    void EditorBase::parentHierarchyChanged()
    {
        juce::AudioProcessorEditor::parentHierarchyChanged();
        auto* top = getTopLevelComponent();
        auto* source = top != this ? top : nullptr;

        // An unchanged parent needs no work; past this point the old listener is removed before a
        // new one is added, so at most one is registered.
        if (source == keySource.getComponent())
            return;

        if (auto* old = keySource.getComponent())
            old->removeKeyListener (&tabIn);

        keySource = source;

        if (source != nullptr)
            source->addKeyListener (&tabIn);
    }

    // Frees the decoded pictures in a store shared with other open editors on the same catalogue;
    // they are decoded again when next drawn. The hook follows, so a derived editor can drop what
    // it made from them, and the repaint comes last.
    void EditorBase::releaseDecoded()
    {
        if (artSet.store != nullptr)
            artSet.store->releaseDecoded();

        artReleased();

        if (isShowing())
            repaint();
    }

    void EditorBase::resized()
    {
        // Set first, because drawing picks its picture density from this scale and layoutContent()
        // may already depend on it.
        artSet.designScale = getDesignScale();

        if (aboutPanel != nullptr)
            aboutPanel->setBounds (getLocalBounds());

        if (artSet.find ("logo") != nullptr)
        {
            logoBadge.setVisible (true);
            logoBadge.setBounds (getLogoArea());
        }
        else
        {
            logoBadge.setVisible (false);
        }

        // Last, so that the hook finds the scale, the about panel and the badge already in place.
        layoutContent (getContentArea());
    }

    void EditorBase::paint (juce::Graphics& g)
    {
        const auto area = getDesignArea();

        // Without a panel picture the background and header are drawn by code. With one, no title
        // or version text is drawn here, and the optional lettering is laid over the panel in the
        // same rectangle.
        if (artSet.panel == nullptr)
        {
            g.fillAll (palette::ink);
            paintHeader (g, area);
            return;
        }

        const auto renderScale = artSet.renderScale (g);
        paintBehindPanel (g, area, renderScale);

        if (! area.isEmpty())
        {
            artSet.panel->draw (g, area.toFloat(), renderScale, juce::RectanglePlacement::stretchToFit);

            if (artSet.lettering != nullptr)
                artSet.lettering->draw (g, area.toFloat(), renderScale, juce::RectanglePlacement::stretchToFit);
        }
    }

    void EditorBase::paintBehindPanel (juce::Graphics& g, juce::Rectangle<int> area, float renderScale)
    {
        // A panel picture without an alpha channel hides everything under it but its edge
        // pixels, which the renderer blends with what lies under them: the background goes only
        // around the panel's inside, a margin of two device pixels and one magnified picture
        // pixel in from its edges.
        juce::Graphics::ScopedSaveState save (g);
        const auto panel = artSet.panel->getImage (renderScale);
        // The lower limit keeps the division below from failing on a scale of zero.
        const auto deviceScale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f);
        // Device pixels per picture pixel. An area 900 wide at device scale 1 with a picture 450
        // wide gives 2, so the inset is ceil ((2 + 2) / 1) = 4 component pixels.
        const auto magnification = float (area.getWidth()) * deviceScale / float (juce::jmax (1, panel.getWidth()));
        const auto inside = area.reduced (int (std::ceil ((2.0f + magnification) / deviceScale)));

        // A panel that is translucent or could not be decoded needs the background everywhere, so
        // nothing is cut out. The saved state restores the clip on return; otherwise the panel
        // drawn next would lose its middle.
        if (panel.isValid() && ! panel.hasAlphaChannel() && ! inside.isEmpty())
            g.excludeClipRegion (inside);

        g.fillAll (palette::ink);

        if (auto* backdrop = artSet.find ("backdrop"))
        {
            const auto tile = backdrop->getImage (renderScale);

            if (tile.isValid())
            {
                g.setTiledImageFill (tile, 0, 0, 1.0f);
                g.fillAll();
            }
        }

        // Darken the letterbox towards the corners, only when there is a letterbox to darken.
        const auto bounds = getLocalBounds().toFloat();
        // Half diagonals of the window and of the design area. For 1000 by 600 around 900 by 600
        // they are about 583 and 541; 541 * 1.02 is below 583, so the darkening is drawn. The 2%
        // keeps rounding differences from triggering it.
        const auto outer = 0.5f * std::hypot (bounds.getWidth(), bounds.getHeight());
        const auto inner = 0.5f * std::hypot (float (area.getWidth()), float (area.getHeight()));

        if (inner * 1.02f < outer)
        {
            const auto centre = bounds.getCentre();
            juce::ColourGradient vignette (juce::Colours::transparentBlack, centre,
                                           juce::Colours::black.withAlpha (juce::uint8 (0x4d)),
                                           centre.translated (outer, 0.0f), true);
            // Stays transparent up to the design area's corners, about 0.93 of the radius in that
            // example, then darkens to an alpha of 77 out of 255. The limits keep this stop
            // strictly between the two end stops.
            vignette.addColour (juce::jlimit (0.001, 0.999, double (inner / outer)), juce::Colours::transparentBlack);
            g.setGradientFill (vignette);
            g.fillAll();
        }
    }

    void EditorBase::paintHeader (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto s = designWidth > 0 ? float (area.getWidth()) / float (designWidth) : 1.0f;
        const auto titleArea = getTitleArea();

        g.setColour (palette::paper);
        g.setFont (juce::Font (16.0f * s, juce::Font::bold));
        g.drawText (ProductInfo::name(), titleArea, juce::Justification::centredLeft, true);

        auto left = titleArea.getX();
        auto width = titleArea.getWidth();

        // The version text and the line end 6 design pixels left of the badge. At scale 1 and a
        // width of 600 the badge starts at 564, so right is 558 and the width 546. Taking the
        // smaller left edge keeps the width from going negative in a tiny window.
        if (logoBadge.isVisible())
        {
            const auto right = logoBadge.getX() - juce::roundToInt (6.0f * s);
            left = juce::jmin (left, right);
            width = right - left;
        }

        const juce::Rectangle<int> row (left, area.getY(), width, titleArea.getHeight());
        g.setColour (palette::muted);
        g.setFont (juce::Font (12.0f * s));
        g.drawText ("v" + ProductInfo::version(), row, juce::Justification::centredRight, true);

        g.setColour (palette::rim);
        g.drawHorizontalLine (area.getY() + titleArea.getHeight(), float (left), float (left + width));
    }

    // Finds the parameter index for AAX hosts; other formats get -1. The walk goes upwards from
    // the component, so a child part of a control answers with the index stored on the control.
    // The nearest one wins, and the editor itself is not asked.
    int EditorBase::getControlParameterIndex (juce::Component& component)
    {
        if (processor.wrapperType != juce::AudioProcessor::wrapperType_AAX)
            return -1;

        for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
            if (c->getProperties().contains ("rkControlParameterIndex"))
                return int (c->getProperties()["rkControlParameterIndex"]);

        return -1;
    }

    // Default hooks that do nothing: resized() calls this one with the content area,
    // releaseDecoded() calls the next after the store has dropped its pictures.
    void EditorBase::layoutContent (juce::Rectangle<int>) {}
    void EditorBase::artReleased() {}
    // A timer started without an override ends at its first tick instead of running on for
    // nothing.
    void EditorBase::timerCallback() { stopTimer(); }
}
