#pragma once
// Loading tests into the loaded-test lists: LoadKDTest is the one way a test
// enters them (search window, project file, measuring and entry windows,
// import window); AddTestToList appends a test to the list of its kind.
//
// The readers behind LoadKDTest belong to other areas (the test database and
// the exchange files), above this one. The program that composes them
// registers them in TestReaders() before anything loads a test
// (app/TestReaders.cpp); a reader that is not registered fails the load with
// kLoadReaderMissing.
//
// LoadedTests() gives one list model over a kind's test list, entry list,
// reference index and current row, so every window that adds, removes or
// moves loaded tests keeps them in step.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/AppState.h"

namespace brantel {

// Kind argument meaning "whatever kind the stored test has".
inline constexpr std::int32_t kAnyTestKind = -4444;

// Error flags of LoadKDTest besides the readers' own codes (0 = success).
inline constexpr std::int16_t kLoadReadFailed = 1;     // reader failed without a code of its own
inline constexpr std::int16_t kLoadKindMismatch = 2;   // stored kind differs from the kind asked for
inline constexpr std::int16_t kLoadReaderMissing = 3;  // no reader for this source in this program

struct TestReaderSet {
    // Reads test `id` of the test database at databasePath into test.
    // Returns 0 on success, else an error flag.
    std::function<std::int16_t(const std::string& databasePath, std::int32_t id, FlowTest& test)> ReadDatabaseTest;
    // Reads a whole version 2 exchange file (test.PathFile()); returns the
    // test's kind in `kind`. 0 on success, else the reader's code.
    std::function<std::int16_t(FlowTest& test, std::int32_t& kind)> ReadVersion2File;
    // Reads the test named test.Name() of kind test.Condition.Kind from the
    // version 3 exchange file test.PathFile(). 0 on success.
    std::function<std::int16_t(FlowTest& test)> ReadVersion3File;
    // The version of the exchange file at path by its signature: 2, 3, or 0
    // when it is neither (or cannot be read).
    std::function<int(const std::string& path)> ExchangeVersion;
    // The full kinds under which the version 3 file at path lists tests of
    // this name, in the file's order; empty when it cannot be read.
    std::function<std::vector<std::int32_t>(const std::string& path, const std::string& name)> Version3KindsOf;
};

// The process-wide readers; empty until the program registers its own.
TestReaderSet& TestReaders();

// Progress of a long load (0..100), optional.
using LoadProgress = std::function<void(int percent)>;

// Loads one test and appends it to the loaded-test lists with tag -1 (shown).
//   fromDatabase: the test with testID in state.TestDatabasePath; `kind`,
//     unless kAnyTestKind, must equal the stored test's kind.
//   otherwise an exchange file at path: kind TestKind::ExchangeLift is a version 2 file (the
//     test's kind is returned in `kind`), any other kind a version 3 file
//     with the name and kind to look up.
// Returns 0 on success; on failure nothing is added and the reader's flag
// (or one of the kLoad... flags) is returned.
std::int16_t LoadKDTest(AppState& state, const std::string& path, const std::string& testName, std::int32_t& kind,
                        bool fromDatabase, std::int32_t testID, const LoadProgress& progress = {});

// Appends the test to the list of its kind (4 port map, 6 carburetor, any
// other the head list). ListName = file name of test->PathFile() without
// folder and extension; the list's current row moves to the new entry; the
// first head or carburetor test becomes the reference (index 1). Returns the
// new position.
int AddTestToList(AppState& state, TestPtr test, bool tag);

enum class LoadedListKind { Head, Map, Carb };
LoadedListKind ListKindOfTestKind(std::int32_t kind);

// One loaded-test list with its entries, reference and current row.
class LoadedTestListModel {
public:
    LoadedTestListModel(AppState& state, LoadedListKind kind);

    LoadedListKind Kind() const { return kind_; }
    int Count() const;
    bool Empty() const { return Count() == 0; }
    TestPtr Test(int n) const;      // 1..Count()
    LoadedTestEntry& Entry(int n);  // 1..Count()
    const LoadedTestEntry& Entry(int n) const;

    // Appends; the current row moves to it; the first test of the head or
    // carburetor list becomes the reference. Returns the new position.
    int Add(TestPtr test, LoadedTestEntry entry);
    // Removes position n. The reference index follows its test; when the
    // reference itself goes, the first test becomes the reference. The
    // current row stays on its test, or on the row that took the removed
    // one's place, within 1..Count() (1 when empty). References are rebound.
    void Remove(int n);
    // Moves the test at `from` to position `to` (both 1..Count()); the
    // reference and the current row follow their tests.
    void Move(int from, int to);
    // Empties the list and its entries; reference none, current row 1.
    void Clear();

    bool HasReference() const { return kind_ != LoadedListKind::Map; }
    int ReferenceIndex() const;     // 0 for the port-map list
    void SetReferenceIndex(int n);  // rebinds the reference
    int CurrentRow() const;
    void SetCurrentRow(int n);

private:
    LoadedTestList& tests() const;
    TestEntryList& entries() const;
    std::int16_t* refIndex() const;
    std::int16_t& currentRow() const;

    AppState& state_;
    LoadedListKind kind_;
};

inline LoadedTestListModel LoadedTests(AppState& state, LoadedListKind kind) { return {state, kind}; }

}  // namespace brantel
