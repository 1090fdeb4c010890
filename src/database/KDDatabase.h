#pragma once
// Tests in a test database file: save, read, delete; the loaded-list
// clean-up after a delete; customers, operators and the custom data names.
//
// Each operation either names the file it works on (it opens the file,
// works and closes it) or works in a DatabaseSession the caller holds open
// for a piece of work (database/DatabaseSession.h), which prepares every
// statement once and can hold many operations in one transaction. SaveTest
// and DeleteTest are each one transaction of their own, or one undoable step
// of the session's batch: when anything fails nothing of the operation is in
// the file and the in-memory test keeps its previous TestID and InDB. Errors
// are brantel::Error and go to the caller; the operations open error-trace
// frames (module "KDDataBase") so a report names the last step reached.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "model/FlowTest.h"

namespace brantel {
struct AppState;
class DatabaseSession;
namespace sqlite {
class Database;
}
}  // namespace brantel

namespace brantel::KDDatabase {

// A progress bar's value and maximum. Each marked step moves the value up by
// 3, or to the maximum when it is within 5 of it; Changed (when set) is
// called after every move so a window can repaint.
struct ProgressBar {
    int Value = 0;
    int Max = 100;
    std::function<void(const ProgressBar&)> Changed;
    void Step();
};

// A lift or depression test keeps at most this many readings (the row
// number is a byte column).
inline constexpr int kMaxStoredRecords = 255;

// Why the planes of a port map cannot be stored and read back whole, or ""
// when they can. A used plane is of kind 1 (open rectangle), 2 (full
// rectangle) or 3 (circle) and has at most PlaneRecord::kRegions regions;
// rows and columns of every plane fit their byte columns (0..255).
std::string PortMapLayoutProblem(const TestCondition& condition);

// Writes the test. A new row (and a new TestID) when forceNew is set or the
// file has no test with the test's TestID; otherwise the stored test is
// replaced. Sets TestID and InDB. progress may be null. A test the tables
// cannot hold whole (too many readings, a port-map layout above) is refused
// with an error before the file is opened.
void SaveTest(FlowTest& test, const std::string& path, bool forceNew, ProgressBar* progress = nullptr);
void SaveTest(DatabaseSession& session, FlowTest& test, bool forceNew, ProgressBar* progress = nullptr);

// Reads the test whose TestID the test carries. True when the test and all
// its parts were found; the test is then recomputed (standard flow and
// coefficients).
bool ReadTest(FlowTest& test, const std::string& path, ProgressBar* progress = nullptr);
bool ReadTest(DatabaseSession& session, FlowTest& test, ProgressBar* progress = nullptr);

// Removes the test's rows from the file. When state is given and path is its
// main test database, loaded copies of the test are removed from the loaded
// list of its kind (a test in another file sharing the ID is a different test).
void DeleteTest(long testId, const std::string& path, AppState* state = nullptr);
// The rows only, in the session; the kind of the test deleted (nullopt when
// the file had no such test).
std::optional<int> DeleteTest(DatabaseSession& session, long testId);

// List kinds of RemoveTestFromLoadedList.
enum LoadedListKind { kHeadList = 0, kMapList = 1, kCarbList = 2 };
// Removes the first loaded test with this ID from the list and its entry;
// moves the list's current row up when it was at or after the removed one;
// keeps the reference on its test (the first test when the reference itself
// goes) and re-binds the reference tests; tells LoadedListChanged.
void RemoveTestFromLoadedList(long testId, AppState& state, int listKind);
// Called after a loaded list changed, so the window showing it rebinds.
extern std::function<void(int listKind)> LoadedListChanged;

// ---- customers, operators, custom data names --------------------------------------

// The customer's name, trimmed; 30 spaces when there is none.
std::string CustomerName(long customerId, const std::string& mainPath);

// Makes the test's customer present in the destination file by name (adding
// a customer with that name only when none matches) and sets the test's
// CustomerID to the destination's number. Nothing happens when the source
// has no such customer.
void CopyCustomerToDBFile(const std::string& sourcePath, const std::string& destPath, FlowTest& test);

// The 26 custom data names (index 1..26; 0 unused), process-wide.
using CustomNames = std::array<std::string, 27>;
CustomNames& CustomDataNames();
// The caption of custom data field n: its name, or "Custom Data " + letter.
std::string CustomDataCaption(int n);
void ReadCustomDataNames(const std::string& mainPath);
void ReadCustomDataNames(sqlite::Database& db);
// Writes the 26 names (rows ItemNo 1..26, reusing existing rows in order,
// adding missing ones, deleting the rest) in one transaction.
void StoreCustomDataNames(const std::string& mainPath);

// The "SaveTest" step code of step n (0-based): a..z, A..Z, aa, ab, ...
std::string StepCode(int n);

}  // namespace brantel::KDDatabase
