#include "database/ui/DatabaseCommands.h"

#include "database/StartupDatabase.h"
#include "database/ui/frmCustomer.h"
#include "database/ui/frmNameEdit.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "shell/AppState.h"
#include "shell/FileNameDialog.h"
#include "shell/ui/frmMain.h"

namespace brantel {

namespace {

void changeDatabaseFile(frmMain& main)
{
    WarningBox("Do NOT change the database file, unless you are SURE of what you are doing.");
    AppState& state = main.state();
    bool cancelled = false;
    std::string path = state.TestDatabasePath;
    GetFileName(kFileNewMainDatabase, cancelled, path);
    if (cancelled) return;  // the chooser left the path as it was
    // The chosen file goes through what start-up does to the test database
    // and takes over the program's lock; one that is refused leaves the old
    // database in use.
    if (!StartupDatabase::ChangeTestDatabase(state, path)) return;
    WriteRegistryString(kRegistryKey, "DatabaseFile", state.TestDatabasePath);
    main.CloseAllTests();
}

}  // namespace

void RegisterDatabaseCommands(frmMain& main)
{
    frmMain* m = &main;
    main.setCommandHandler("mnuEditCustomers",
                           [m] { frmCustomer::Run(m->state().TestDatabasePath, m, CatalogEditor::Kind::Customers); });
    main.setCommandHandler("mnuEditOperators",
                           [m] { frmCustomer::Run(m->state().TestDatabasePath, m, CatalogEditor::Kind::Operators); });
    main.setCommandHandler("mnuEditCustomNames", [m] { frmNameEdit::Run(m->state().TestDatabasePath, m); });
    main.setCommandHandler("mnuFileChangeDatabase", [m] { changeDatabaseFile(*m); });
}

}  // namespace brantel
