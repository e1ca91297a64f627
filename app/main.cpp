#include "app/application.h"
#include "app/program.h"
#include "ui/form1.h"

#include <malloc.h>

int main()
{
    // Picture buffers (a few hundred KiB) come and go while the first frame
    // is made; handing their pages back to the system and faulting them in
    // again costs more start-up time than the memory is worth.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    return run_program([] { Application->CreateForm<TForm1>(Form1); });
}
