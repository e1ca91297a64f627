#include "app/application.h"
#include "app/program.h"
#include "ui/form1.h"

int main()
{
    return run_program([] { Application->CreateForm<TForm1>(Form1); });
}
