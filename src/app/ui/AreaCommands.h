#pragma once
// The one place where the main window's commands meet the areas that carry
// them out: each area attaches its handlers in one line of AreaCommands.cpp.
#include "shell/ui/frmMain.h"

namespace brantel {

// Run by the main window once start-up has succeeded.
void InstallAreaCommands(frmMain& window);

// The desktop program's main window wiring: every area's start-up steps
// (DefaultStartupHooks) and commands (InstallAreaCommands).
MainWindowWiring DesktopWiring();

}  // namespace brantel
