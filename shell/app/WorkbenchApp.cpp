#include "shell/app/WorkbenchApp.h"

CWorkbenchApp theApp;

CWorkbenchApp::CWorkbenchApp() = default;
