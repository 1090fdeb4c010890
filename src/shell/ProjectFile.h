#pragma once
// The project file (".PRJ"): every user setting, read at start-up and written
// back at exit, and by the Open, Save and Save As project commands.
//
// ProjectFileRw walks the sections in their fixed order with the key table
// of shell/Settings.h: reading takes each key's value (or default) into its
// setting, writing replaces each section with the settings that differ from
// their defaults. Sections the program does not know are kept; the file is
// replaced in one atomic step (platform/Profile.h).
//
// The "LOADED" section names the loaded tests; reading re-loads each through
// LoadKDTest (shell/TestLoading.h), skipping what no longer loads.
#include <functional>
#include <string>

#include "shell/AppState.h"
#include "shell/Settings.h"

namespace brantel {

inline constexpr const char* kProjectPurpose = "Corvex Project File";

// The scope of the key table over the application state. The path settings
// without a key (database and calibration paths) are left out: start-up
// sets them itself, and they must survive a second DefaultIniValues after a
// failed project read.
SettingsScope ScopeOf(AppState& state);

// DefaultIniValues over the application state (the start-up hook).
void DefaultIniValues(AppState& state);

// Reads (read = true) or writes the project file at path. onStartUp shows the
// reader's progress in the splash status line and treats a foreign file as a
// warning ("Using default values": every key takes its default) instead of a
// refusal. Returns true when the file was read or written; errors are
// reported with the error trace and give false.
bool ProjectFileRw(AppState& state, const std::string& path, bool read, bool onStartUp);

// The message for a file whose "ID" section does not name it a project file.
std::string ForeignProjectMessage(const std::string& path, bool onStartUp);

// Length of the column title of a test field code, for the legend widths'
// defaults; the report area installs it (0 for every code until then).
void SetTestFieldTitleLength(std::function<int(int code)> fn);

}  // namespace brantel
