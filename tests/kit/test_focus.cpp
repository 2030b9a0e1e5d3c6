// The kit editor's keyboard focus in a real desktop window, driven by key and mouse events
// through the window's peer. These tests take the display's input focus, so they run one at a
// time (see CMakeLists.txt).
#include "KitTestSupport.h"
#include "DesktopTest.h"
#undef KeyPress  // an X event type, and the framework's key class

#include <functional>
#include <memory>

using namespace kittest;

namespace
{
    class OnDesktop : public DesktopTest {};
}

namespace
{
    // An editor on the desktop with panel art and a logo, driven through its window's peer; on
    // its own, or inside a window of its host.
    struct EditorOnDesktop
    {
        explicit EditorOnDesktop (bool inHostWindow = false)
        {
            catalogue.addPng ("panel1x_png", solid (600, 450, juce::Colours::black));
            catalogue.addPng ("logo1x_png", solid (44, 44, juce::Colour (0xff802020)));
            catalogue.addJson ("art_json", R"({ "design": { "width": 600, "height": 450 },
                "layout": { "content": [0, 0, 600, 450], "logo": [550, 400, 44, 44] } })");
            editor = std::make_unique<TestEditor> (processor, catalogue.source());
            editor->setSize (600, 450);

            if (inHostWindow)
            {
                hostWindow.setSize (700, 500);
                hostWindow.addAndMakeVisible (*editor);
                hostWindow.addToDesktop (0);
                hostWindow.setVisible (true);
            }
            else
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }

        ~EditorOnDesktop() { editor.reset(); }

        // A key as the window's peer delivers it; true when the editor used it.
        bool press (int keyCode, juce::ModifierKeys mods = {})
        {
            return editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, 0));
        }

        void click (juce::Component& c, juce::Point<int> local)
        {
            const auto at = editor->getLocalPoint (&c, local).toFloat();
            auto* peer = editor->getPeer();
            juce::Desktop::setMousePosition (editor->localPointToGlobal (at.roundToInt()));
            const auto now = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now + 1);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now + 2);
        }

        juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds()); }

        bool focusIsOnScreen()
        {
            editor->getLogoBadge().grabKeyboardFocus();
            const auto focused = editor->getLogoBadge().hasKeyboardFocus (false);
            editor->getLogoBadge().giveAwayKeyboardFocus();
            return focused;
        }

        TestProcessor processor;
        TestCatalogue catalogue;
        juce::Component hostWindow;
        std::unique_ptr<TestEditor> editor;
    };

    // The badge's ring is centred 1 px inside its edge, 1.5 px thick: at the left middle, accent
    // over the logo; nothing inside.
    bool hasRing (const juce::Image& badge, const juce::Image& plain)
    {
        const auto middle = badge.getHeight() / 2;
        return badge.getPixelAt (1, middle).getRed() > plain.getPixelAt (1, middle).getRed()
            && badge.getPixelAt (middle, middle) == plain.getPixelAt (middle, middle);
    }
}

TEST_F (OnDesktop, LogoBadgeShowsItsRingAfterTabNotAfterAClick)
{
    EditorOnDesktop screen;
    auto& editor = *screen.editor;
    auto& badge = editor.getLogoBadge();
    ASSERT_TRUE (badge.isVisible());
    if (! screen.focusIsOnScreen())
        GTEST_SKIP() << "the X server gave the window no focus";

    const auto plain = screen.snapshot (badge);
    EXPECT_EQ (plain.getPixelAt (1, badge.getHeight() / 2), juce::Colour (0xff802020));

    // Clicking the badge opens the panel without giving the badge the focus; closing the panel
    // by a click leaves no ring behind.
    screen.click (badge, badge.getLocalBounds().getCentre());
    ASSERT_TRUE (editor.getAboutPanel()->isVisible());
    EXPECT_FALSE (badge.hasKeyboardFocus (false));
    screen.click (editor.getAboutPanel()->closeButton, { 10, 10 });
    EXPECT_FALSE (editor.getAboutPanel()->isVisible());
    EXPECT_FALSE (hasRing (screen.snapshot (badge), plain));

    // Tab brings the focus to the badge, the only control, with its ring.
    EXPECT_TRUE (screen.press (juce::KeyPress::tabKey));
    EXPECT_TRUE (badge.hasKeyboardFocus (false));
    EXPECT_TRUE (hasRing (screen.snapshot (badge), plain));

    // A click elsewhere in the editor keeps the focus where it is but hides the ring; the next
    // key the editor takes shows it again.
    screen.click (editor, { 20, 20 });
    EXPECT_TRUE (badge.hasKeyboardFocus (false));
    EXPECT_FALSE (hasRing (screen.snapshot (badge), plain));
    EXPECT_FALSE (screen.press (juce::KeyPress::tabKey));   // past the last control: out to the host
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_TRUE (screen.press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));  // back in
    EXPECT_TRUE (hasRing (screen.snapshot (badge), plain));
}

TEST_F (OnDesktop, AboutPanelClosesOnEscapeAndOutsideItsRowsGivingTheFocusBack)
{
    EditorOnDesktop screen;
    auto& editor = *screen.editor;
    auto& badge = editor.getLogoBadge();
    if (! screen.focusIsOnScreen())
        GTEST_SKIP() << "the X server gave the window no focus";

    struct Case { const char* name; bool tabFirst; std::function<void (rk::EditorBase::AboutPanel&)> close; };
    const Case cases[] {
        { "Escape after Tab", true, [&] (auto&) { EXPECT_TRUE (screen.press (juce::KeyPress::escapeKey)); } },
        { "click outside after Tab", true, [&] (auto& panel) { screen.click (panel, { 20, 20 }); } },
        { "click beside the rows", false, [&] (auto& panel) { screen.click (panel, panel.getRowsArea().getTopLeft() - juce::Point<int> (4, 0)); } },
        { "Escape", false, [&] (auto&) { EXPECT_TRUE (screen.press (juce::KeyPress::escapeKey)); } },
    };

    for (const auto& c : cases)
    {
        if (c.tabFirst)
        {
            ASSERT_TRUE (screen.press (juce::KeyPress::tabKey)) << c.name;
        }

        auto* focusedBefore = juce::Component::getCurrentlyFocusedComponent();
        screen.click (badge, badge.getLocalBounds().getCentre());
        auto* panel = editor.getAboutPanel();
        ASSERT_TRUE (panel->isVisible()) << c.name;
        EXPECT_TRUE (panel->hasKeyboardFocus (true)) << c.name;

        // A click on a row is not outside.
        screen.click (panel->title, { 5, 5 });
        EXPECT_TRUE (panel->isVisible()) << c.name;

        c.close (*panel);
        EXPECT_FALSE (panel->isVisible()) << c.name;
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), focusedBefore) << c.name;
        EXPECT_EQ (badge.hasKeyboardFocus (false), c.tabFirst) << c.name;

        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            focused->giveAwayKeyboardFocus();
    }
}

TEST_F (OnDesktop, AboutPanelButtonsShowFocusWhenTabReachesThem)
{
    EditorOnDesktop screen;
    auto& editor = *screen.editor;
    if (! screen.focusIsOnScreen())
        GTEST_SKIP() << "the X server gave the window no focus";

    screen.click (editor.getLogoBadge(), { 22, 22 });
    auto& panel = *editor.getAboutPanel();
    const auto plain = screen.snapshot (panel.closeButton);
    const auto edge = [] (const juce::Image& button) { return button.getPixelAt (2, button.getHeight() / 2); };
    EXPECT_TRUE (panel.siteButton.hasKeyboardFocus (false));   // opened by a click: no ring
    EXPECT_EQ (edge (screen.snapshot (panel.siteButton)), edge (plain));

    // Tab stays among the panel's buttons, each drawn with an accent ring when reached.
    EXPECT_TRUE (screen.press (juce::KeyPress::tabKey));
    EXPECT_TRUE (panel.closeButton.hasKeyboardFocus (false));
    EXPECT_TRUE (near (edge (screen.snapshot (panel.closeButton)), rk::palette::accent, 40));
    EXPECT_TRUE (screen.press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (panel.siteButton.hasKeyboardFocus (false));
    EXPECT_TRUE (near (edge (screen.snapshot (panel.siteButton)), rk::palette::accent, 40));
    EXPECT_EQ (edge (screen.snapshot (panel.closeButton)), edge (plain));
}

TEST_F (OnDesktop, InAHostWindowTabComesInAndGoesOnToTheHost)
{
    EditorOnDesktop screen (true);
    auto& badge = screen.editor->getLogoBadge();
    if (! screen.focusIsOnScreen())
        GTEST_SKIP() << "the X server gave the window no focus";

    // Nothing has the focus: the host window's Tab brings it to the editor's control.
    EXPECT_TRUE (screen.press (juce::KeyPress::tabKey));
    EXPECT_TRUE (badge.hasKeyboardFocus (false));

    // Past the last control the focus leaves and the Tab is not used: the host gets it.
    EXPECT_FALSE (screen.press (juce::KeyPress::tabKey));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_FALSE (screen.press (juce::KeyPress::spaceKey));

    // Should the host leave the keys with the window, the next Tab comes in again.
    EXPECT_TRUE (screen.press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (badge.hasKeyboardFocus (false));

    // Taken out of the window, the editor leaves the window's keys alone.
    badge.giveAwayKeyboardFocus();
    screen.hostWindow.removeChildComponent (screen.editor.get());
    EXPECT_FALSE (screen.hostWindow.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
}
