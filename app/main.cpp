// The workbench program.
#include "app/ui/WorkbenchMain.h"

int main(int argc, char** argv) { return RunWorkbench(argc, argv); }
