/*
 * Binds the hardware setup menu command to the modal bench setup dialog over the main window's
 * state.
 */
#include "bench/ui/BenchCommands.h"

#include "bench/ui/frmBenchCal.h"
#include "shell/ui/frmMain.h"

namespace brantel {

void RegisterBenchCommands(frmMain& main)
{
    frmMain* m = &main;
    main.setCommandHandler("mnuEditHardware", [m] { frmBenchCal::EditBench(m->state(), m); });
}

}  // namespace brantel
