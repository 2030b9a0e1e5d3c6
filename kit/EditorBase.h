#pragma once

#include "ArtSet.h"
#include "LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace rk
{
    // Base of every kit editor: owns the shared art, scales the design into the window with
    // letterboxing, paints the frame behind the content (panel art or a plain header), carries
    // the kit look and feel, the maker's logo badge and the About panel it opens, and maps a
    // control to its host parameter. A subclass passes its catalogue and design size, lays its
    // content out in layoutContent and calls sizeToDisplay as the last step of its constructor.
    class EditorBase : public juce::AudioProcessorEditor,
                       private juce::Timer
    {
    public:
        // The maker's logo as a round button; drawn only while the art holds a "logo" picture.
        // A click does not give it the keyboard focus.
        class LogoBadge : public juce::Button
        {
        public:
            explicit LogoBadge (ArtSet* art);
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;
            bool keyPressed (const juce::KeyPress&) override;

        private:
            ArtSet* art;
            JUCE_DECLARE_NON_COPYABLE (LogoBadge)
        };

        // Covers the editor with the product name, version, maker, a link to the maker's web
        // site and Close. It has its own look and feel, without art. Close, Escape and a click
        // outside its rows close it; Tab stays among its buttons while it is open.
        class AboutPanel : public juce::Component
        {
        public:
            AboutPanel();
            ~AboutPanel() override;

            void paint (juce::Graphics&) override;
            void resized() override;
            bool keyPressed (const juce::KeyPress&) override;
            void mouseDown (const juce::MouseEvent&) override;

            // Hides the panel, letting go of the keyboard focus first, then calls onClose.
            void close();
            // The stack of rows, title to Close.
            juce::Rectangle<int> getRowsArea() const;

            LookAndFeel lookAndFeel;
            juce::Label title, version, byline;
            juce::TextButton siteButton, closeButton;
            std::function<void()> onClose;

        private:
            JUCE_DECLARE_NON_COPYABLE (AboutPanel)
        };

        EditorBase (juce::AudioProcessor& processor, const ArtSource& art, int designWidth, int designHeight);
        ~EditorBase() override;

        // The design rectangle, as large as fits and centred in the current bounds.
        juce::Rectangle<int> getDesignArea() const;
        // Component pixels per design pixel; 1 without a design size.
        float getDesignScale() const;
        // An art-document "layout." rectangle (design px) in component pixels.
        juce::Rectangle<int> layoutRect (const juce::String& name, juce::Rectangle<float> fallback) const;
        // Where the subclass's content goes: "layout.content" with panel art, else below the header.
        juce::Rectangle<int> getContentArea() const;
        // Where the logo badge goes.
        juce::Rectangle<int> getLogoArea() const;
        // The row of the fallback header that holds the product name.
        juce::Rectangle<int> getTitleArea() const;

        // Sets the resize limits and opens the window at 1x to 1.5x the design size, fitted to
        // the smaller usable screen area of the main display and the one under the mouse.
        void sizeToDisplay();
        // The opening scale for a design size on screens with these usable areas.
        static float scaleForUserAreas (int designWidth, int designHeight,
                                        const juce::Array<juce::Rectangle<int>>& userAreas);

        // Opens the About panel; closing it gives the keyboard focus back to where it was.
        void showAbout();
        AboutPanel* getAboutPanel() const noexcept { return aboutPanel.get(); }
        LogoBadge& getLogoBadge() noexcept { return logoBadge; }

        // Drops the decoded pictures of this editor's art store, then calls artReleased.
        void releaseDecoded();

        ArtSet& getArtSet() noexcept { return artSet; }
        const ArtSet& getArtSet() const noexcept { return artSet; }
        int getDesignWidth() const noexcept { return designWidth; }
        int getDesignHeight() const noexcept { return designHeight; }

        // Keyboard focus is drawn only while the editor is used from the keyboard: from a Tab or
        // a key a control took, until the next mouse press in the editor. True when c has the
        // focus and its editor is used so (outside a kit editor: whenever c has the focus).
        static bool showsFocus (const juce::Component& c);
        // A control of the editor took a key.
        static void keyboardUsed (juce::Component& c);

        // Subclasses that draw their own content call this first.
        void paint (juce::Graphics&) override;
        void resized() override;
        // Tab and Shift-Tab step through the editor's controls (the About panel's while it is
        // open). Past the last (before the first) the focus leaves the editor and the Tab goes
        // on to the host; when nothing has the focus, Tab comes in at the first (last).
        bool keyPressed (const juce::KeyPress&) override;
        void parentHierarchyChanged() override;
        // Under AAX: the "rkControlParameterIndex" of the component or its nearest ancestor
        // below the editor; -1 otherwise.
        int getControlParameterIndex (juce::Component&) override;

    protected:
        // Lays out the subclass's content; called at the end of every resized.
        virtual void layoutContent (juce::Rectangle<int> contentArea);
        // Called after releaseDecoded dropped the decoded art, before the repaint.
        virtual void artReleased();

    private:
        // Mouse presses anywhere in the editor end the keyboard use.
        struct PointerWatch : juce::MouseListener
        {
            explicit PointerWatch (EditorBase& e) : editor (e) {}
            void mouseDown (const juce::MouseEvent&) override { editor.setFocusFromKeyboard (false); }
            EditorBase& editor;
        };

        // On the window the editor sits in: a Tab that nobody's focus takes brings the focus in.
        struct TabIn : juce::KeyListener
        {
            explicit TabIn (EditorBase& e) : editor (e) {}
            bool keyPressed (const juce::KeyPress&, juce::Component*) override;
            EditorBase& editor;
        };

        void timerCallback() override;
        void paintHeader (juce::Graphics&, juce::Rectangle<int> area);
        void paintBehindPanel (juce::Graphics&, juce::Rectangle<int> area, float renderScale);
        void setFocusFromKeyboard (bool);
        bool stepFocus (bool forwards);
        void aboutClosed();

        std::unique_ptr<AboutPanel> aboutPanel;
        std::shared_ptr<ArtStoreCache> cache;
        ArtSet artSet;
        LogoBadge logoBadge;
        LookAndFeel lookAndFeel;
        int designWidth, designHeight;

        PointerWatch pointerWatch { *this };
        TabIn tabIn { *this };
        bool focusFromKeyboard = false;
        bool tabLeaving = false;  // a Tab left the editor and goes on past the window's listener
        juce::Component::SafePointer<juce::Component> focusBeforeAbout, keySource;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
    };
}
