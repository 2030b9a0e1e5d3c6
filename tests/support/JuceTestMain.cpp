// GoogleTest entry point for tests that use the framework: the message manager and the rest of
// the GUI runtime exist for the whole run, as they do in a host.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
