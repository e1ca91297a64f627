// The program's main body, as a function so that tests can run it.
#pragma once

#include <functional>

// Runs the main body once, top to bottom: makes stored layouts mandatory,
// initialises the application object, creates the windows (create_forms),
// runs, and finalises. Gives the exit code: 0, or 217 after an error that no
// guard caught.
int run_program(std::function<void()> const& create_forms);
