#pragma once

#include "ArtSet.h"
#include "LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
        class LogoBadge : public juce::Button
        {
        public:
            explicit LogoBadge (ArtSet* art);
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        private:
            ArtSet* art;
            JUCE_DECLARE_NON_COPYABLE (LogoBadge)
        };

        // Covers the editor with the product name, version, maker, a link to the maker's web
        // site and Close. It has its own look and feel, without art.
        class AboutPanel : public juce::Component
        {
        public:
            AboutPanel();
            ~AboutPanel() override;

            void paint (juce::Graphics&) override;
            void resized() override;

            LookAndFeel lookAndFeel;
            juce::Label title, version, byline;
            juce::TextButton siteButton, closeButton;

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

        void showAbout();
        AboutPanel* getAboutPanel() const noexcept { return aboutPanel.get(); }
        LogoBadge& getLogoBadge() noexcept { return logoBadge; }

        // Drops the decoded pictures of this editor's art store, then calls artReleased.
        void releaseDecoded();

        ArtSet& getArtSet() noexcept { return artSet; }
        const ArtSet& getArtSet() const noexcept { return artSet; }
        int getDesignWidth() const noexcept { return designWidth; }
        int getDesignHeight() const noexcept { return designHeight; }

        // Subclasses that draw their own content call this first.
        void paint (juce::Graphics&) override;
        void resized() override;
        // Under AAX: the "rkControlParameterIndex" of the component or its nearest ancestor
        // below the editor; -1 otherwise.
        int getControlParameterIndex (juce::Component&) override;

    protected:
        // Lays out the subclass's content; called at the end of every resized.
        virtual void layoutContent (juce::Rectangle<int> contentArea);
        // Called after releaseDecoded dropped the decoded art, before the repaint.
        virtual void artReleased();

    private:
        void timerCallback() override;
        void paintHeader (juce::Graphics&, juce::Rectangle<int> area);
        void paintBehindPanel (juce::Graphics&, juce::Rectangle<int> area, float renderScale);

        std::unique_ptr<AboutPanel> aboutPanel;
        std::shared_ptr<ArtStoreCache> cache;
        ArtSet artSet;
        LogoBadge logoBadge;
        LookAndFeel lookAndFeel;
        int designWidth, designHeight;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
    };
}
