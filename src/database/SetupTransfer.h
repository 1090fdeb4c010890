#pragma once
// Moving the setup catalogue between database files (the Import and Export
// "Test Setups" commands) and the checks of the files chosen for a transfer.
#include <string>

namespace brantel {
struct AppState;
}

namespace brantel::DBTestData {

// Replaces the destination's heads, map and carburetor definitions, test
// setups, custom data names, compatibility row and operators with the
// source's, renumbering the setups' references to the destination's new
// head, carburetor and map IDs (a reference the source cannot resolve keeps
// its number), and adds the source's customers whose names the destination
// lacks. One transaction: on any error "Error while copying test setups"
// is shown with the error's number and description, nothing of the copy
// stays in the destination, and the result is false. Source and destination
// that are the same file are refused the same way (the copy would first
// empty the catalogue it reads).
bool CopyTestSetups(const std::string& sourcePath, const std::string& destPath);

// True when both paths name the same existing file (also through links or
// different spellings).
bool SameDatabaseFile(const std::string& a, const std::string& b);

}  // namespace brantel::DBTestData

namespace brantel::SetupTransfer {

// The existing- and missing-file checks of the database files chosen for a
// transfer (file kinds 12 and 14; 11 and 13 accept an existing file and
// refuse a missing one as they are): an existing destination is checked for
// its tables and, when they differ, repaired only after the user agreed to
// the warning; a missing one is created after "Create new file?". A file
// that cannot be used as a database is refused with its reason and the
// dialog is shown again. (A new main database, kind 15, is checked and
// created by StartupDatabase::ChangeTestDatabase.)
void InstallDatabaseFileRules();

// "Test Setups" under Export: main database -> destPath. Under Import:
// sourcePath -> main database; the custom data names are then read again
// from the main database. "Setup Transfer Completed" follows a successful
// copy. True when the copy was made.
bool ExportSetups(const AppState& state, const std::string& destPath);
bool ImportSetups(AppState& state, const std::string& sourcePath);

}  // namespace brantel::SetupTransfer
