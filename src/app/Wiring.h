#pragma once
// The composition of the programs: the one place where the work of the areas
// is plugged into what the shell runs. The shell owns the sequence (start-up
// steps, loading a test into the lists) and the interfaces (StartupHooks,
// TestReaderSet); the areas implement them; this folder wires each area to
// its slot. brantel-cli, the desktop program (which adds its windows from
// app/ui/) and the tests all build on it.
#include "shell/Startup.h"
#include "shell/TestLoading.h"

namespace brantel {

// Every start-up step's work, one line per step (app/StartupSteps.cpp). A hook
// left empty is a step not built yet: start-up skips it and shows it as
// "not available".
StartupHooks DefaultStartupHooks();

// The readers of the test database and of both exchange formats
// (app/TestReaders.cpp). A program registers them once, first thing:
//   TestReaders() = DefaultTestReaders();
TestReaderSet DefaultTestReaders();

}  // namespace brantel
