// The X11 back end in-process, for a suite of tests: an X server of its own
// without a window manager, and the back end connected to it.
#pragma once

// gtest before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "platform/x11/x11_backend.h"
#include "x_session.h"

#include <cstdlib>

class BackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Tests may use a connection of their own from a second thread.
        XInitThreads();
        e2e::SessionOptions options;
        options.window_manager = false;
        s_session = new e2e::XSession(options);
        setenv("DISPLAY", s_session->display_name().c_str(), 1);
        platform::use_backend(platform::x11::make_backend());
        platform::backend().initialize();
    }
    static void TearDownTestSuite()
    {
        platform::use_backend(nullptr);
        delete s_session;
        s_session = nullptr;
    }

    static inline e2e::XSession* s_session = nullptr;
};
