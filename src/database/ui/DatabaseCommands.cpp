#include "database/ui/DatabaseCommands.h"

#include "database/ui/frmCustomer.h"
#include "database/ui/frmNameEdit.h"
#include "shell/AppState.h"
#include "shell/ui/frmMain.h"

namespace brantel {

void RegisterDatabaseCommands(frmMain& main)
{
    frmMain* m = &main;
    main.setCommandHandler("mnuEditCustomers",
                           [m] { frmCustomer::Run(m->state().TestDatabasePath, m, CatalogEditor::Kind::Customers); });
    main.setCommandHandler("mnuEditOperators",
                           [m] { frmCustomer::Run(m->state().TestDatabasePath, m, CatalogEditor::Kind::Operators); });
    main.setCommandHandler("mnuEditCustomNames", [m] { frmNameEdit::Run(m->state().TestDatabasePath, m); });
}

}  // namespace brantel
