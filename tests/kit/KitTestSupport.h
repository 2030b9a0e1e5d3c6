/*
 * Supplies the kit's tests with artwork made in memory, offscreen drawing, and a bare processor
 * and editor to build on. A test fills a catalogue, passes its source() to an art store, draws
 * into a canvas and compares pixels using near(). The source points into the catalogue's own
 * memory, so the catalogue is filled first and has to outlive whatever reads from it. Catalogues
 * register in one static slot table, which is how a plain lookup function finds its object.
 */
#pragma once

#include "Kit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace kittest
{
    // A resource catalogue built in memory. getResource is a plain function, so each live
    // catalogue takes one of a few slots, each with its own lookup function.
    class TestCatalogue
    {
    public:
        TestCatalogue()
        {
            // Takes the first free slot, so one given back is used again: with 0 and 2 taken, the
            // next catalogue gets 1.
            for (slot = 0; slot < maxSlots && slots()[size_t (slot)] != nullptr; ++slot) {}
            EXPECT_LT (slot, maxSlots) << "too many test catalogues alive at once";
            slots()[size_t (slot)] = this;
        }

        // Frees the slot; its lookup function then returns null until another catalogue takes it.
        ~TestCatalogue() { slots()[size_t (slot)] = nullptr; }

        // Adding may move the names array, so a source() taken earlier can point at freed memory.
        // Take the source after the last add.
        void add (const std::string& identifier, juce::MemoryBlock bytes)
        {
            entries.push_back ({ identifier, std::move (bytes) });
            // Rebuilt from the entries, whose strings stay where they are: a deque's push_back
            // moves no element. In a vector, short strings would move with their characters and
            // leave these pointers dangling.
            names.clear();

            for (auto& e : entries)
                names.push_back (e.identifier.c_str());
        }

        // PNG is lossless, so the colours a test draws come back when the picture is decoded.
        void addPng (const std::string& identifier, const juce::Image& image)
        {
            juce::MemoryOutputStream out;
            juce::PNGImageFormat().writeImageToStream (image, out);
            add (identifier, out.getMemoryBlock());
        }

        // The byte count leaves out the terminating zero, so the resource is exactly the text.
        void addJson (const std::string& identifier, const juce::String& text)
        {
            add (identifier, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        // Copies nothing: the names and the bytes remain the catalogue's.
        rk::ArtSource source() const
        {
            return { names.data(), int (names.size()), lookups()[size_t (slot)] };
        }

    private:
        static constexpr int maxSlots = 8;

        struct Entry
        {
            std::string identifier;
            juce::MemoryBlock bytes;
        };

        // A static inside a function is set up on first use, here with null in every slot, which
        // means free.
        static std::array<TestCatalogue*, maxSlots>& slots()
        {
            static std::array<TestCatalogue*, maxSlots> s {};
            return s;
        }

        // A plain function pointer carries no object, so the slot number is fixed at compile time
        // and the catalogue is looked up at call time.
        template <int index>
        static const char* lookup (const char* identifier, int& size)
        {
            // Cleared first, so a miss returns null together with a size of 0.
            size = 0;
            auto* catalogue = slots()[size_t (index)];

            if (catalogue == nullptr || identifier == nullptr)
                return nullptr;

            // The first match wins, so a second entry added under the same identifier is not
            // reached.
            for (auto& e : catalogue->entries)
            {
                if (e.identifier == identifier)
                {
                    size = int (e.bytes.getSize());
                    return static_cast<const char*> (e.bytes.getData());
                }
            }

            return nullptr;
        }

        // Position i must hold lookup<i>, or a catalogue would be served another's entries.
        // Raising maxSlots needs as many more functions here; positions left out would be null.
        static const std::array<rk::ArtSource::GetResource, maxSlots>& lookups()
        {
            static const std::array<rk::ArtSource::GetResource, maxSlots> l {
                &lookup<0>, &lookup<1>, &lookup<2>, &lookup<3>, &lookup<4>, &lookup<5>, &lookup<6>, &lookup<7>
            };
            return l;
        }

        int slot = 0;
        std::deque<Entry> entries;  // stable addresses
        // Pointers into the identifiers held by entries, in the same order.
        std::vector<const char*> names;

        JUCE_DECLARE_NON_COPYABLE (TestCatalogue)
    };

    inline juce::Image solid (int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // Colour of cell i in the test strips: distinct, opaque.
    inline juce::Colour cellColour (int i)
    {
        // Neighbours differ by 5 in red, 4 in green and 180 in blue, more than near() tolerates.
        // Red reaches 255 at i = 47 and wraps after that; the longest strip used, 41 cells, ends
        // at red 220 and green 40.
        return juce::Colour (juce::uint8 (20 + 5 * i), juce::uint8 (200 - 4 * i), juce::uint8 (i % 2 == 0 ? 40 : 220));
    }

    // A horizontal strip of frames, each filled with cellColour (index).
    inline juce::Image strip (int frames, int frameWidth, int height)
    {
        juce::Image image (juce::Image::ARGB, frames * frameWidth, height, true);

        // Frame i starts at i * frameWidth: in strip (3, 4, 4), frame 1 covers x from 4 to 7.
        for (int i = 0; i < frames; ++i)
            image.clear ({ i * frameWidth, 0, frameWidth, height }, cellColour (i));

        return image;
    }

    // Each channel may differ by the tolerance, which absorbs rounding from scaling and blending.
    // Alpha counts as well, so a transparent pixel does not match an opaque one.
    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (int (a.getRed()) - int (b.getRed())) <= tolerance
            && std::abs (int (a.getGreen()) - int (b.getGreen())) <= tolerance
            && std::abs (int (a.getBlue()) - int (b.getBlue())) <= tolerance
            && std::abs (int (a.getAlpha()) - int (b.getAlpha())) <= tolerance;
    }

    // Starts fully transparent, so an alpha of 0 afterwards means nothing was drawn there.
    inline juce::Image canvas (int width, int height)
    {
        return juce::Image (juce::Image::ARGB, width, height, true);
    }

    // Paints a component and its children without a window. The flag ignores the component's own
    // alpha, so it is drawn at full opacity; its size must be set beforehand.
    inline juce::Image render (juce::Component& c)
    {
        auto image = canvas (c.getWidth(), c.getHeight());
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    // Writes a picture for looking at into <build>/look/ (the tests run from the build tree).
    inline void saveLook (const juce::Image& image, const juce::String& name)
    {
       #ifdef KIT_LOOK_DIR
        const juce::File dir (KIT_LOOK_DIR);
        dir.createDirectory();
        const auto file = dir.getChildFile (name + ".png");
        // FileOutputStream appends to an existing file, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
       #else
        juce::ignoreUnused (image, name);
       #endif
    }

    // A processor with one float parameter and one choice parameter.
    class TestProcessor : public juce::AudioProcessor
    {
    public:
        TestProcessor()
            : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())),
              state (*this, &undo, "STATE", layout())
        {
        }

        // Static because it is called in the constructor's initialiser list, before the object is
        // complete.
        static juce::AudioProcessorValueTreeState::ParameterLayout layout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout l;
            l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                                juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 35.0f));
            l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                 juce::StringArray { "A", "B", "C" }, 0));
            return l;
        }

        // From here on come the overrides AudioProcessor requires, reduced to nothing: audio
        // passes through untouched and no state is saved or restored.
        const juce::String getName() const override { return "Test"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        // Declared before state, which holds its address, so it is built first and destroyed last.
        juce::UndoManager undo;
        juce::AudioProcessorValueTreeState state;
    };

    // The kit frame with no content of its own.
    class TestEditor : public rk::EditorBase
    {
    public:
        TestEditor (juce::AudioProcessor& p, const rk::ArtSource& art, int w = 600, int h = 450)
            : EditorBase (p, art, w, h) {}

        // Records the area handed over, so a test can check it; artReleased counts its calls for
        // the same reason.
        void layoutContent (juce::Rectangle<int> area) override { lastContent = area; }
        void artReleased() override { ++released; }

        juce::Rectangle<int> lastContent;
        int released = 0;
    };
}
