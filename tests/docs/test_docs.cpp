// The README's pictures, drawn as `make docs` draws them, into a scratch folder.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
// Two measures that tell a drawn picture from an empty one. A picture of one flat colour gives a
// deviation of 0 and one distinct colour.
struct Spread
{
    double deviation = 0.0;   // of the grey level, 0..255
    int distinctColours = 0;
};

// Finds the deviation in one pass as the root of the mean square minus the squared mean. Half
// black and half white gives a mean of 127.5, a mean square of 32512.5 and so a deviation of
// 127.5. The image needs at least one pixel, since the sums are divided by the pixel count.
Spread spreadOf (const juce::Image& image)
{
    double sum = 0.0, squares = 0.0;
    std::set<juce::uint32> colours;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (auto y = 0; y < image.getHeight(); ++y)
        for (auto x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const auto grey = 0.3 * c.getRed() + 0.59 * c.getGreen() + 0.11 * c.getBlue();
            sum += grey;
            squares += grey * grey;
            colours.insert (c.getARGB());
        }
    const auto n = double (image.getWidth()) * image.getHeight();
    // For a nearly flat picture, rounding can push the difference a hair below 0, and the root
    // would then be NaN.
    return { std::sqrt (std::max (0.0, squares / n - (sum / n) * (sum / n))), int (colours.size()) };
}

// Share of pixels whose colour differs between two pictures of one size by more than a faint shade.
double changedShare (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    auto changed = 0;
    for (auto y = 0; y < a.getHeight(); ++y)
        for (auto x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            const auto d = std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                           + std::abs (ca.getBlue() - cb.getBlue());
            // The limit is on the sum over three channels. A shift of 8 in each gives 24 and does
            // not count, while 9, 8 and 8 give 25 and do.
            changed += d > 24 ? 1 : 0;
        }
    return double (changed) / (double (a.getWidth()) * a.getHeight());
}
} // namespace

TEST (Docs, PicturesAreDrawnAtTheirSizesAndShowSomething)
{
    // The destructor also runs when an ASSERT leaves the test early, so the folder does not stay
    // behind.
    struct Scratch
    {
        ~Scratch() { folder.deleteRecursively(); }
        juce::File folder = juce::File::createTempFile ("vorl-docs");
    } scratch;
    const auto& folder = scratch.folder;
    ASSERT_TRUE (folder.createDirectory());

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { VORL_PYTHON, VORL_DOCS_SCRIPT, VORL_TOOLS_DIR, folder.getFullPathName() },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Reading to the end comes before the wait. A script that filled the pipe with nobody reading
    // would block and never exit.
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    ASSERT_EQ (child.getExitCode(), 0u) << output;

    struct Expected
    {
        const char* name;
        int width, height;
    };
    std::map<juce::String, juce::Image> pictures;
    for (const auto& e : { Expected { "editor-knob35.png", 900, 675 }, Expected { "editor-knob100.png", 900, 675 },
                           Expected { "clean-strum-knob60.png", 1200, 800 } })
    {
        SCOPED_TRACE (e.name);
        const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (e.name));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
        const auto spread = spreadOf (image);
        EXPECT_GT (spread.deviation, 20.0);
        EXPECT_GT (spread.distinctColours, 1000);
        std::cout << e.name << ": grey deviation " << spread.deviation << ", " << spread.distinctColours << " colours\n";
        pictures[e.name] = image;
    }

    // The knob was turned: the face, the knob and the lamp differ between the two.
    const auto changed = changedShare (pictures["editor-knob35.png"], pictures["editor-knob100.png"]);
    std::cout << "knob 35 against 100: " << changed << " of the pixels changed\n";
    // Of 607500 pixels, more than 18225 and fewer than 303750 must differ.
    EXPECT_GT (changed, 0.03);
    EXPECT_LT (changed, 0.5);
}
