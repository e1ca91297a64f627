/*
 * Selects the back end before the program body creates its main window, TForm1.
 */
#include "app/application.h"
#include "app/program.h"
#include "platform/startup.h"
#include "ui/form1.h"

int main()
{
    platform::prepare_startup();
    platform::use_backend(platform::choose_backend());
    return run_program([] { Application->CreateForm<TForm1>(Form1); });
}
