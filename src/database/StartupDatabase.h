#pragma once
// The test database's part of start-up: the lock check (with the life-long
// lock of the running program), the check and repair, the creation of a new
// main database, the compaction decision and the custom data names. Each
// takes the application state (its TestDatabasePath) as the start-up hooks
// do. They share one connection to the file: the lock check opens it (or
// the first step that runs), the custom data names close it, and so does a
// lock check that stops start-up. The same steps run when the user changes
// the main database.
#include <string>

namespace brantel {
struct AppState;
enum class DatabaseAccess;
namespace sqlite {
class Database;
}
}  // namespace brantel

namespace brantel::KDDatabase {

// True when the main database is held by another program: another Brantel
// holds its lock on it, or the engine reports the file locked (error 3261).
// Takes this program's lock when it can. Other failures throw.
bool TestDatabaseInUse(const std::string& path);
// The same through an open connection to the file (start-up's).
bool TestDatabaseInUse(sqlite::Database& db);

}  // namespace brantel::KDDatabase

namespace brantel::StartupDatabase {

// Held when another program holds the main database. A main database that
// cannot be used at all (an old Jet file, a damaged or foreign one, one that
// cannot be opened) is reported with a clear message and is Unusable; either
// stops start-up before anything is written.
DatabaseAccess TestDatabaseHeld(AppState& state);
// Checks the engine's integrity (quick check), the setup and test tables and
// the default rows, and repairs what it can after keeping a backup copy.
// Damage, a failed repair and default rows put back are reported.
void RepairTestDatabase(AppState& state);
// The main database with its default contents (replacing an empty file);
// its "My Head" setup becomes the active setup. Takes the lock on the new
// file.
bool CreateTestDatabase(AppState& state);
// Compacts only when that gives back enough to be worth its time; true when
// the file is in a good state (compacted or not needing it).
bool CompactTestDatabase(AppState& state);
void ReadCustomDataNames(AppState& state);

// "Change Database File": makes newPath the main database after the steps
// start-up runs on it: a missing or empty file is created with the default
// contents (when the user agrees to "Create new file?"); an existing one is
// checked for another program's hold, checked and repaired; then compaction
// and the custom data names. The program's lock moves to the new file. A
// file that is held, cannot be used or created, is damaged or cannot be
// repaired is refused with a message, and the old main database stays the
// main database with the lock on it. True when the switch was made (the
// caller then records the path and unloads the loaded tests).
bool ChangeTestDatabase(AppState& state, const std::string& newPath);

}  // namespace brantel::StartupDatabase
