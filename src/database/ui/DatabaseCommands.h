#pragma once
// Attaches the customer, operator and custom-name editors to the main
// window's Edit menu ("mnuEditCustomers", "mnuEditOperators",
// "mnuEditCustomNames"). The desktop program calls this once after creating
// the main window.
namespace brantel {

class frmMain;
void RegisterDatabaseCommands(frmMain& main);

}  // namespace brantel
