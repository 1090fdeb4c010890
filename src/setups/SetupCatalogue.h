#pragma once
// The setup catalogue in the main test database: the stored test setups
// (TblTestSetups) with the heads (TblHead), carburetor definitions
// (TblCarbDef) and port-map plane layouts (TblMapDef) they refer to, and the
// loading of the active setup into the application's current test condition.
//
// A setup row turns into a TestCondition column by column; a NULL or
// missing column (files of older versions) reads as its default, and so does
// a stored value that does not convert. Only the setup's own properties are
// replaced: the weather and everything else of the condition stay.
//
//   bool failed = false;
//   TestSetupPick::RetrieveCurrentTestCondition(App(), failed, /*onStartUp*/ true);
//
// Everything works on one open connection the caller holds, except
// RetrieveCurrentTestCondition, which opens and closes the database itself
// and never raises.
#include <cstdint>
#include <optional>
#include <string>

#include "model/TestCondition.h"
#include "platform/Sqlite.h"

namespace brantel {
struct AppState;
}

namespace brantel::TestSetupPick {

// Setup names are kept as exactly this many characters (padded with blanks).
inline constexpr size_t kSetupNameLength = 20;
// The name as the condition keeps it: cut or padded to 20 characters.
std::string PaddedSetupName(const std::string& name);

// True when the table has a row with this ID.
bool FindByID(sqlite::Database& db, const std::string& table, long long id);
// ID text as the lists hold it: a malformed or empty text is "not found".
bool FindByID(sqlite::Database& db, const std::string& table, const std::string& idText);

// The setup with the condition's kind and name (first in ID order). Names
// compare without case and without trailing blanks, as the condition keeps
// its name padded while stored names may not be. nullopt when none.
std::optional<long long> FindCurrentTestSetup(sqlite::Database& db, const TestCondition& condition);

// The first setup in ID order; nullopt when the table is empty.
std::optional<long long> FirstTestSetup(sqlite::Database& db);

// Reads setup `setupId` into the condition together with its head (every
// kind but 6), carburetor definition (kind 6) or map definition (kind 4). A
// referenced row that is missing is skipped (those properties stay). Error
// 3265 when the setup itself is not there.
void DataFromDBtoCondition(sqlite::Database& db, long long setupId, TestCondition& condition);
void HeadDataFromDBtoCondition(sqlite::Database& db, long long headId, TestCondition& condition);
void CarbDataFromDBtoCondition(sqlite::Database& db, long long carbId, TestCondition& condition);
void PMapDataFromDBtoCondition(sqlite::Database& db, long long mapId, TestCondition& condition);

// Looks up the active setup by activeSetupId, else by the condition's kind
// and name; when found reads it into the condition, sets activeSetupId to
// its ID and returns true. False (nothing changed) when neither is there.
bool SelectActiveSetup(sqlite::Database& db, TestCondition& condition, std::int32_t& activeSetupId);

// The references a setup row carries besides the condition.
struct SetupRefs {
    long long HeadID = 0;
    long long CarbID = 0;
    long long MapID = 0;
};

// Writes the condition into setup `setupId` (kind, name, intake/exhaust,
// the three references, options, lifts and custom data). A port-map setup
// (kind 4) writes its ten planes into the map row refs.MapID, adding a row
// (and storing its ID in refs and the setup) when there is none; a
// carburetor setup (kind 6) does the same with its carburetor row. Values
// are validated like every stored value (errors 6, 3163 ...).
void DataFromHLConditionToDB(sqlite::Database& db, long long setupId, const TestCondition& condition, SetupRefs& refs);

// ---- new rows, heads and the master list ------------------------------------

// The values a new setup starts with: kind 5 named "[NEW]", intake, no
// weather correction, flow method 0, no swirl or tumble, flow adjustment 1,
// no pitot readings, no leakage, lifts (no L/D ratio) 0.05 x n, and planes of
// kind 0 with 2 rows and 2 columns. Head and weather values stay.
void BlankSetupValues(TestCondition& condition);
// The head values a new head starts with: "[NEW]", empty texts and the head
// read defaults, but an edge radius of 0.1.
void BlankHeadValues(TestCondition& condition);
// The head read defaults alone (what a row of NULLs reads as).
void HeadDefaultValues(TestCondition& condition);

// Adds a setup row with the blank values referring to head `headId` (0: no
// head) and returns its ID; `condition` receives the blank values and the
// head's values (the head defaults when the head is not there).
long long NewBlankSetup(sqlite::Database& db, long long headId, TestCondition& condition);
// Adds a head row with the blank head values; returns its ID.
long long NewBlankHead(sqlite::Database& db, TestCondition& condition);

// The references setup `setupId` carries (zeros when it is not there).
SetupRefs RefsOf(sqlite::Database& db, long long setupId);

// Writes the condition's head values (texts and both valve blocks) into head
// `headId`. Error 3265 when the head is not there.
void HeadDataFromConditionToDB(sqlite::Database& db, long long headId, const TestCondition& condition);

// True when no setup other than a carburetor setup uses the head. Otherwise
// `blockedBy` receives the message naming the first such setup.
bool CheckHeadForOkToDelete(sqlite::Database& db, long long headId, std::string* blockedBy = nullptr);

// "Copy to Master Setups List": the test's kind, options, lifts and custom
// data (and for kinds 4 and 6 its map or carburetor row) go into setup
// `setupId`, which keeps its own name, intake/exhaust choice and head.
void CopyToMasterSetup(sqlite::Database& db, long long setupId, const TestCondition& condition);

// The flow adjustment calculator: 100 x sqrt(to / from) as "#0.00" when above
// 0.005; empty when `from` is 0 or the ratio is negative; empty with a beep
// when either entry is no number.
struct FlowAdjustmentResult {
    std::string Text;
    bool Beep = false;
};
FlowAdjustmentResult CalcFlowAdjustment(const std::string& fromText, const std::string& toText);

// Loads the active setup of the test database at `databasePath` into
// `condition` (SelectActiveSetup). blnFailure is set when the active setup
// was not found (by ID, or by kind and name). At start-up the first setup in
// ID order is then taken instead (activeSetupId becomes its ID; the flag
// still tells that the active one was missing). Errors are swallowed (a
// database that cannot be read counts as not found); the database is closed
// in every case.
void RetrieveCurrentTestCondition(const std::string& databasePath, TestCondition& condition,
                                  std::int32_t& activeSetupId, bool& blnFailure, bool onStartUp);
// The same on the application state: TestDatabasePath, CurrentCondition,
// CurrentSetupID.
void RetrieveCurrentTestCondition(AppState& state, bool& blnFailure, bool onStartUp);

}  // namespace brantel::TestSetupPick
