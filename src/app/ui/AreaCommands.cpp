// Each line attaches one area's commands to the main window (see
// frmMain::setCommandHandler). To plug an area in, include its header and add
// ONE line; a command no line attaches stays disabled.
#include "app/ui/AreaCommands.h"

#include "acquisition/ui/KbdEntryWindow.h"
#include "acquisition/ui/frmMeasure.h"
#include "app/Wiring.h"
#include "bench/ui/BenchCommands.h"
#include "database/ui/DatabaseCommands.h"
#include "reports/ui/ReportWindow.h"
#include "selection/ui/OpenTests.h"
#include "selection/ui/frmFindTests.h"
#include "setups/ui/SetupCommands.h"
#include "shell/ui/frmFileName.h"
#include "shell/ui/frmMain.h"

namespace brantel {

void InstallAreaCommands(frmMain& window)
{
    InstallProjectCommands(window);    // Project menu and the file dialog
    RegisterDatabaseCommands(window);  // customers, operators, custom data names, change of database
    RegisterBenchCommands(window);     // hardware and units setup
    InstallKbdEntryCommands(window);   // keyboard entry, its test details, Test Setups
    InstallMeasureCommands(window);    // bench measurement
    InstallImportCommands(window);     // tests from the earlier product's exchange files
    InstallSearchCommands(window);     // test search, exports and imports of tests and setups
    InstallReportCommands(window);     // Report menu, saving reports
    InstallSetupCommands(window);      // setup catalogue, test details and the entry windows' hooks to them
}

MainWindowWiring DesktopWiring() { return {DefaultStartupHooks(), InstallAreaCommands}; }

}  // namespace brantel
