#include "database/StartupDatabase.h"

#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/Startup.h"

#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace brantel::KDDatabase {

namespace {

// True when another program is inside a write transaction on the file (the
// engine's lock), after waiting for it as long as the engine waits.
bool EngineHolds(sqlite::Database& db)
{
    try {
        sqlite::Transaction probe(db);  // waits out a writer, then fails with 3261
        auto s = db.prepare("SELECT ID FROM TblTest");
        s.step();
        return false;
    } catch (const Error& e) {
        if (e.Number == sqlite::kErrTableLocked) return true;
        if (e.Number == sqlite::kErrNoSuchTable) return false;  // the repair adds it
        throw;
    }
}

bool EngineHolds(const std::string& path)
{
    try {
        sqlite::Database db(path);
        return EngineHolds(db);
    } catch (const Error& e) {
        if (e.Number == sqlite::kErrTableLocked) return true;
        throw;
    }
}

}  // namespace

bool TestDatabaseInUse(const std::string& path)
{
    ETracker trk("KDDataBase", "TestDatabaseInUse");
    if (DatabaseLock::Acquire(path) == DatabaseLock::Result::HeldElsewhere) return true;
    return EngineHolds(path);
}

bool TestDatabaseInUse(sqlite::Database& db)
{
    ETracker trk("KDDataBase", "TestDatabaseInUse");
    if (DatabaseLock::Acquire(db.path()) == DatabaseLock::Result::HeldElsewhere) return true;
    return EngineHolds(db);
}

}  // namespace brantel::KDDatabase

namespace brantel::StartupDatabase {

namespace {

const char* const kCR = "\r";

// The database steps of start-up work through one connection to the main
// database, opened by the first of them and closed by the last (the custom
// data names) or when start-up stops at the lock check. A step run on its
// own opens it as well; a file replaced meanwhile (another inode under the
// name) is opened anew.
class StepConnection {
public:
    sqlite::Database& Of(const std::string& path)
    {
        struct stat st {};
        const bool found = ::stat(path.c_str(), &st) == 0;
        if (!db_ || db_->path() != path || !found || st.st_ino != ino_ || st.st_dev != dev_) {
            db_.reset();
            db_ = std::make_unique<sqlite::Database>(path);
            ino_ = found ? st.st_ino : 0;
            dev_ = found ? st.st_dev : 0;
        }
        return *db_;
    }
    void Close() { db_.reset(); }

private:
    std::unique_ptr<sqlite::Database> db_;
    ino_t ino_ = 0;
    dev_t dev_ = 0;
};

StepConnection& Steps()
{
    static StepConnection connection;
    return connection;
}

// Closes the steps' connection when the step ends, however it ends.
struct LastStep {
    ~LastStep() { Steps().Close(); }
};

// Why the file cannot be a database at all, or "" (decided from its header).
std::string UnusableFileMessage(const std::string& path)
{
    auto kind = sqlite::ProbeFile(path);
    if (kind == sqlite::FileKind::Jet || kind == sqlite::FileKind::Other) return sqlite::ForeignFileMessage(path, kind);
    if (kind == sqlite::FileKind::Empty) return DBTestData::EmptyFileMessage(path);
    return {};
}

std::string DamageMessage(const std::string& path, const DBTestData::RepairOutcome& r)
{
    std::string text = "The test database " + path + " is damaged." + kCR +
                       "The database engine reports: " + r.Integrity + kCR +
                       "Tests in it may not read back whole, and saving into it may fail.";
    if (!r.BackupPath.empty())
        text += std::string(kCR) + "A copy of the file as it was found is kept as " + r.BackupPath + ".";
    return text;
}

std::string RestoredMessage(const std::string& path, const DBTestData::RepairOutcome& r)
{
    std::string list;
    for (const auto& m : r.Restored) list += std::string(kCR) + "   " + m;
    std::string text = "The test database " + path + " lacked some of its default rows:" + list + kCR +
                       "They were put back.";
    if (!r.BackupPath.empty())
        text += std::string(kCR) + "A copy of the file as it was is kept as " + r.BackupPath + ".";
    return text;
}

std::string NotUpToDateMessage(const std::string& path)
{
    return "Some tables of the test database " + path + " could not be brought up to date." + kCR +
           "Tests and setups in them may not be usable.";
}

}  // namespace

DatabaseAccess TestDatabaseHeld(AppState& state)
{
    const std::string& path = state.TestDatabasePath;
    if (std::string why = UnusableFileMessage(path); !why.empty()) {
        ErrorBox(why + kCR + "Program aborted.");
        return DatabaseAccess::Unusable;
    }
    try {
        if (KDDatabase::TestDatabaseInUse(Steps().Of(path))) {
            Steps().Close();
            return DatabaseAccess::Held;
        }
        return DatabaseAccess::Free;
    } catch (const Error& e) {
        Steps().Close();
        if (e.Number == sqlite::kErrTableLocked) {
            ErrorTrace().Clear();
            return DatabaseAccess::Held;
        }
        // A file that cannot even be opened and read (damaged header, no
        // access) is reported as what it is; blaming another program would
        // send the user looking for one.
        ErrorTrace().Clear();
        ErrorBox(e.Description + kCR + "Program aborted.");
        return DatabaseAccess::Unusable;
    }
}

void RepairTestDatabase(AppState& state)
{
    // The quick check reads every page of the file, which finds damaged
    // pages; it leaves out comparing every index with its table, which the
    // full check of "brantel-cli db check" does.
    if (std::string why = UnusableFileMessage(state.TestDatabasePath); !why.empty())
        throw Error(sqlite::kErrNotADatabase, why);
    auto r = DBTestData::RepairFile(Steps().Of(state.TestDatabasePath), DBTestData::TableSet::All, true);
    if (r.Integrity != "ok") WarningBox(DamageMessage(state.TestDatabasePath, r));
    else if (!r.Ok) WarningBox(NotUpToDateMessage(state.TestDatabasePath));
    if (!r.Restored.empty()) InformationBox(RestoredMessage(state.TestDatabasePath, r));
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
    // A file that cannot be opened is no file to compact (and was reported
    // by the steps before).
    sqlite::Database* db = nullptr;
    try {
        if (sqlite::ProbeFile(state.TestDatabasePath) == sqlite::FileKind::Sqlite)
            db = &Steps().Of(state.TestDatabasePath);
    } catch (const Error&) {
        ErrorTrace().Clear();
    }
    if (!db || !DBTestData::CompactionWorthwhile(*db)) return true;
    return DBTestData::CompactTestDatabase(*db);
}

void ReadCustomDataNames(AppState& state)
{
    LastStep last;
    ETracker trk("KDDataBase", "ReadCustomDataNames");
    KDDatabase::CustomDataNames().fill("");
    KDDatabase::ReadCustomDataNames(Steps().Of(state.TestDatabasePath));
}

bool ChangeTestDatabase(AppState& state, const std::string& newPath)
{
    ETracker trk("KDDataBase", "ChangeTestDatabase");
    std::error_code ec;
    if (std::filesystem::equivalent(newPath, state.TestDatabasePath, ec)) return true;  // already the main database

    const auto kind = sqlite::ProbeFile(newPath);
    long newActiveSetup = -1;
    if (kind == sqlite::FileKind::Missing || kind == sqlite::FileKind::Empty) {
        if (QuestionBox("Create new file?", MessageButtons::YesNo, MessageAnswer::No) != MessageAnswer::Yes)
            return false;
        if (!DBTestData::CreateDefaultTestDatabase(newPath, &newActiveSetup)) {
            ErrorBox(newPath + kCR + "test data database file was not successfully created.");
            return false;
        }
    } else if (std::string why = UnusableFileMessage(newPath); !why.empty()) {
        ErrorBox(why);
        return false;
    }

    // The new file is claimed before anything is written to it; until the
    // switch is complete the old one stays claimed as well.
    const std::string heldText = "Test data database file, " + newPath + ", is not available." + kCR +
                                 "Another program may be using the file.";
    switch (DatabaseLock::BeginSwitch(newPath)) {
    case DatabaseLock::Result::HeldElsewhere: ErrorBox(heldText); return false;
    case DatabaseLock::Result::Failed:
        ErrorBox("Could not open the test data database file " + newPath + ".");
        return false;
    default: break;
    }
    bool switched = false;
    struct Release {
        bool& keep;
        ~Release() { DatabaseLock::FinishSwitch(keep); }
    } release{switched};

    // One connection for the steps, as at start-up.
    std::optional<sqlite::Database> opened;
    try {
        opened.emplace(newPath);
    } catch (const Error& e) {
        if (e.Number != sqlite::kErrTableLocked) throw;
    }
    if (!opened || KDDatabase::EngineHolds(*opened)) {
        ErrorBox(heldText);
        return false;
    }
    sqlite::Database& db = *opened;
    auto r = DBTestData::RepairFile(db, DBTestData::TableSet::All, true);
    if (r.Integrity != "ok") {
        ErrorBox(DamageMessage(newPath, r) + kCR + "It was not made the test database; " + state.TestDatabasePath +
                 " is still in use.");
        return false;
    }
    if (!r.Ok) {
        ErrorBox(NotUpToDateMessage(newPath) + kCR + "It was not made the test database; " + state.TestDatabasePath +
                 " is still in use.");
        return false;
    }
    if (!r.Restored.empty()) InformationBox(RestoredMessage(newPath, r));
    if (DBTestData::CompactionWorthwhile(db)) DBTestData::CompactTestDatabase(db);
    const KDDatabase::CustomNames oldNames = KDDatabase::CustomDataNames();
    try {
        KDDatabase::ReadCustomDataNames(db);
    } catch (...) {
        KDDatabase::CustomDataNames() = oldNames;
        throw;
    }

    switched = true;
    state.TestDatabasePath = newPath;
    if (newActiveSetup > 0) state.CurrentSetupID = (std::int32_t)newActiveSetup;
    return true;
}

}  // namespace brantel::StartupDatabase
