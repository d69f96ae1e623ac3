// The program's entry point: start the window runtime from the payload with
// the application image this executable carries.
#include "launcher/start.h"

// Defined by the application image (app/image.h).
extern "C" const sonavell::AppImage* sonavell_image();

int main() { return sonavell::launcher::run(sonavell_image()); }
