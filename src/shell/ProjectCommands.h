#pragma once
// The Project menu's Open, Save and Save As commands as plain routines, so
// they run without windows (the main window only calls them).
#include "shell/AppState.h"
#include "shell/Startup.h"

namespace brantel {

// "&Open Project": asks "Save changes to " + the current project file
// (Yes/No/Cancel; Yes writes it first, Cancel ends the command), then lets
// the user choose a project file (kind 5). When one was chosen it is read;
// a read that does not succeed (a foreign file) keeps the old project file
// path and settings. Either way the settings are then applied to the windows
// (ActivateNewProjectFile). Returns true when the new file was read.
bool OpenProjectCommand(AppState& state, const StartupHooks& hooks);

// "&Save Project": writes the project file to ProjectFilePath.
bool SaveProjectCommand(AppState& state);

// "Save Project &As": chooses a path (kind 4); when not cancelled the
// project file is written there and becomes the active project file. A write
// that fails keeps the old path. Returns true when written.
bool SaveProjectAsCommand(AppState& state);

}  // namespace brantel
