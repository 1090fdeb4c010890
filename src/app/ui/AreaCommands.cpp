// Each line attaches one area's commands to the main window (see
// frmMain::setCommandHandler). To plug an area in, include its header and add
// ONE line; a command no line attaches stays disabled.
#include "app/ui/AreaCommands.h"

#include "acquisition/ui/KbdEntryWindow.h"
#include "app/Wiring.h"
#include "bench/ui/BenchCommands.h"
#include "database/ui/DatabaseCommands.h"
#include "selection/ui/OpenTests.h"
#include "shell/ui/frmFileName.h"
#include "shell/ui/frmMain.h"

namespace brantel {

void InstallAreaCommands(frmMain& window)
{
    InstallProjectCommands(window);    // Project menu and the file dialog
    RegisterDatabaseCommands(window);  // customers, operators, custom data names, change of database
    RegisterBenchCommands(window);     // hardware and units setup
    InstallKbdEntryCommands(window);   // keyboard entry, its test details, Test Setups
    InstallImportCommands(window);     // tests from the earlier product's exchange files
}

MainWindowWiring DesktopWiring() { return {DefaultStartupHooks(), InstallAreaCommands}; }

}  // namespace brantel
