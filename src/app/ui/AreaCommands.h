#pragma once
// The one place where the main window's commands meet the areas that carry
// them out: each area attaches its handlers in one line of AreaCommands.cpp.
namespace brantel {

class frmMain;

// Run by the main window once start-up has succeeded.
void InstallAreaCommands(frmMain& window);

}  // namespace brantel
