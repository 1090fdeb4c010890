#pragma once
// The test database's part of start-up: the lock check (with the life-long
// lock of the running program), the repair, the creation of a new main
// database, the compaction decision and the custom data names. Each takes
// the application state (its TestDatabasePath) as the start-up hooks do.
#include <string>

namespace brantel {
struct AppState;
}

namespace brantel::KDDatabase {

// True when the main database is held by another program: another Brantel
// holds its lock on it, or the engine reports the file locked (error 3261).
// Takes this program's lock when it can. Other failures throw.
bool TestDatabaseInUse(const std::string& path);

}  // namespace brantel::KDDatabase

namespace brantel::StartupDatabase {

// A main database that is not a SQLite file (an old Jet file, a damaged or
// foreign one) is reported with a clear message and counts as held, which
// stops start-up before anything is written.
bool TestDatabaseHeld(AppState& state);
// Repairs the setup and test tables; a repair that fails is reported.
void RepairTestDatabase(AppState& state);
// The main database with its default contents; its "My Head" setup becomes
// the active setup. Takes the lock on the new file.
bool CreateTestDatabase(AppState& state);
// Compacts only when that gives back enough to be worth its time; true when
// the file is in a good state (compacted or not needing it).
bool CompactTestDatabase(AppState& state);
void ReadCustomDataNames(AppState& state);

}  // namespace brantel::StartupDatabase
