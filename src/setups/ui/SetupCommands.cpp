#include "setups/ui/SetupCommands.h"

#include <QPointer>

#include "acquisition/TestLifeCycle.h"
#include "setups/ui/TestSetupPick.h"
#include "shell/Beep.h"
#include "shell/MenuTree.h"
#include "shell/TestLoading.h"
#include "shell/ui/frmMain.h"

namespace brantel {

namespace {

// The test at the current row of the active graph window's list, opened in
// the details; a beep when no graph window is active or the row is outside
// the list.
void editHighlightedTestDetails(frmMain& main)
{
    const std::string active = main.ActiveFormName().toStdString();
    LoadedListKind kind = LoadedListKind::Head;
    if (active == windows::kCarbGraph) kind = LoadedListKind::Carb;
    else if (active == windows::kPortMap) kind = LoadedListKind::Map;
    else if (active != windows::kGraph) {
        Beep();
        return;
    }
    LoadedTestListModel list(main.state(), kind);
    const int row = list.CurrentRow();
    if (row < 1 || row > list.Count()) {
        Beep();
        return;
    }
    TestSetupPickWindow::EditTestDetails(main.state(), *list.Test(row), row, &main);
}

}  // namespace

void InstallSetupCommands(frmMain& main)
{
    frmMain* m = &main;
    // The hooks are the process's; a main window that is gone opens nothing.
    QPointer<frmMain> owner(m);
    EntryHooks& hooks = EntryWindowHooks();
    hooks.EditTestDetails = [owner](FlowTest& test, int testNo) {
        return owner && TestSetupPickWindow::EditTestDetails(owner->state(), test, testNo, owner);
    };
    hooks.EditTestSetup = [owner] {
        if (owner) TestSetupPickWindow::EditTestSetup(owner->state(), owner);
    };
    for (const char* name : {"mnuEditDetails", "mnuPopEditDetails", "mnuCPopEditDetails", "mnuMPopEditDetails"})
        main.setCommandHandler(name, [m] { editHighlightedTestDetails(*m); });
}

}  // namespace brantel
