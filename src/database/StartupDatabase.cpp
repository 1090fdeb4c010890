#include "database/StartupDatabase.h"

#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"

namespace brantel::KDDatabase {

bool TestDatabaseInUse(const std::string& path)
{
    ETracker trk("KDDataBase", "TestDatabaseInUse");
    if (DatabaseLock::Acquire(path) == DatabaseLock::Result::HeldElsewhere) return true;
    try {
        sqlite::Database db(path);
        sqlite::Transaction probe(db);   // waits out a writer, then fails with 3261
        auto s = db.prepare("SELECT ID FROM TblTest");
        s.step();
        return false;
    } catch (const Error& e) {
        if (e.Number == sqlite::kErrTableLocked) return true;
        if (e.Number == sqlite::kErrNoSuchTable) return false;   // the repair adds it
        throw;
    }
}

}  // namespace brantel::KDDatabase

namespace brantel::StartupDatabase {

bool TestDatabaseHeld(AppState& state)
{
    const std::string& path = state.TestDatabasePath;
    auto kind = sqlite::ProbeFile(path);
    if (kind == sqlite::FileKind::Jet || kind == sqlite::FileKind::Other) {
        ErrorBox(sqlite::ForeignFileMessage(path, kind) + "\rProgram aborted.");
        return true;
    }
    try {
        return KDDatabase::TestDatabaseInUse(path);
    } catch (const Error& e) {
        if (e.Number != sqlite::kErrNotADatabase) throw;
        ErrorBox(e.Description + "\rProgram aborted.");
        return true;
    }
}

void RepairTestDatabase(AppState& state)
{
    bool setups = DBTestData::FixSetupsExportFile(state.TestDatabasePath, false);
    bool tests = DBTestData::FixTestsExportFile(state.TestDatabasePath, false);
    if (!setups || !tests)
        WarningBox("Some tables of the test database " + state.TestDatabasePath +
                   " could not be brought up to date.\rTests and setups in them may not be usable.");
}

bool CreateTestDatabase(AppState& state)
{
    long active = 0;
    if (!DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath, &active)) return false;
    state.CurrentSetupID = (std::int32_t)active;
    DatabaseLock::Acquire(state.TestDatabasePath);
    return true;
}

bool CompactTestDatabase(AppState& state)
{
    if (!DBTestData::CompactionWorthwhile(state.TestDatabasePath)) return true;
    return DBTestData::CompactTestDatabase(state.TestDatabasePath);
}

void ReadCustomDataNames(AppState& state) { KDDatabase::ReadCustomDataNames(state.TestDatabasePath); }

}  // namespace brantel::StartupDatabase
