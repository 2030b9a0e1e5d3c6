#pragma once

// The fixture of the kit's tests in real desktop windows (X11).
#include <X11/Xlib.h>

#include <gtest/gtest.h>

namespace kittest
{
    // Without a window manager some of the window hints the framework sets name atoms that
    // were never created; a plug-in process leaves X errors to its host, so ignore them here.
    inline int ignoreXError (Display*, XErrorEvent*) { return 0; }

    class DesktopTest : public ::testing::Test
    {
    protected:
        DesktopTest() { XSetErrorHandler (ignoreXError); }
    };
}
