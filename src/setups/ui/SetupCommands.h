#pragma once
// The setup catalogue and test details reach the rest of the program here:
// "Test Setups" (through the entry windows' hook), "Details of Highlighted
// Test" and the graph lists' "Edit Test Details", and the entry windows'
// hooks for a test's details and the catalogue.
namespace brantel {

class frmMain;

void InstallSetupCommands(frmMain& main);

}  // namespace brantel
