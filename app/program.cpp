#include "program.h"

#include "app/application.h"

int run_program(std::function<void()> const& create_forms)
{
    // The application object exists before the body runs and goes after it.
    new TApplication;
    int exit_code = 0;
    // The uncaught-error hook: what no guard caught is reported, then the
    // process ends with 217.
    try {
        RequireDerivedFormResource = true;
        Application->Initialize();
        create_forms();
        Application->Run();
    } catch (...) {
        ExceptionOccurred(std::current_exception());
        exit_code = 217;
    }
    delete Application;
    return exit_code;
}
