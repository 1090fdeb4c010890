#pragma once
// Attaches the bench setup command ("mnuEditHardware", "&Hardware, && Units
// Setup") to the main window. The desktop program calls this once.
namespace brantel {

class frmMain;
void RegisterBenchCommands(frmMain& main);

}  // namespace brantel
