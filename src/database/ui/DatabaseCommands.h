#pragma once
// Attaches the customer, operator and custom-name editors to the main
// window's Edit menu ("mnuEditCustomers", "mnuEditOperators",
// "mnuEditCustomNames") and the change of the main database to its File menu
// ("mnuFileChangeDatabase"). The desktop program calls this once start-up has
// succeeded (app/ui/AreaCommands.cpp).
namespace brantel {

class frmMain;
void RegisterDatabaseCommands(frmMain& main);

}  // namespace brantel
