/*
 * Loading a test picks one of the registered readers by source, lets the reader fill a new
 * FlowTest, sorts its records and appends it to the loaded list that matches its kind; anything a
 * reader throws becomes an error flag. LoadedTestListModel holds no data of its own: each call
 * picks, by its list kind, a test list, an entry list, a reference index and a current row out of
 * AppState, so models built anywhere over the same kind see and change the same state. Positions
 * are 1-based, and every change that can move the reference ends by calling
 * SelectCurrentReferences.
 */
#include "shell/TestLoading.h"

#include "platform/Paths.h"
#include "shell/ErrorTrace.h"

#include <algorithm>
#include <exception>

namespace brantel {

// A function-local static, built on first call; every caller gets the same object, so readers
// registered once are seen by all later loads.
TestReaderSet& TestReaders()
{
    static TestReaderSet readers;
    return readers;
}

// Any kind that is neither port map nor carburetor, unknown values included, goes to the head
// list.
LoadedListKind ListKindOfTestKind(std::int32_t kind)
{
    if (kind == TestKind::PortMap) return LoadedListKind::Map;
    if (kind == TestKind::Carburetor) return LoadedListKind::Carb;
    return LoadedListKind::Head;
}

namespace {

// The test is built and filled before anything is listed, and every failure returns early, so a
// failed load leaves the lists untouched.
std::int16_t loadTest(AppState& state, const std::string& path, const std::string& testName, std::int32_t& kind,
                      bool fromDatabase, std::int32_t testID, const LoadProgress& progress)
{
    auto test = std::make_shared<FlowTest>();
    test->SetPathFile(path);
    const TestReaderSet& readers = TestReaders();
    std::int16_t flag = 0;
    if (progress) progress(0);
    // TestID is set before the read; the kind can only be checked after it, since the stored kind
    // is known only then.
    if (fromDatabase) {
        test->TestID = testID;
        if (!readers.ReadDatabaseTest) return kLoadReaderMissing;
        flag = readers.ReadDatabaseTest(state.TestDatabasePath, testID, *test);
        if (flag != 0) return flag;
        if (kind != kAnyTestKind && kind != test->Condition.Kind) return kLoadKindMismatch;
    } else if (kind == TestKind::ExchangeLift) {
        if (!readers.ReadVersion2File) return kLoadReaderMissing;
        std::int32_t found = kind;
        flag = readers.ReadVersion2File(*test, found);
        if (flag != 0) return flag;
        kind = found;
    } else {
        test->SetName(testName);
        test->Condition.Kind = kind;
        if (!readers.ReadVersion3File) return kLoadReaderMissing;
        flag = readers.ReadVersion3File(*test);
        if (flag != 0) return flag;
    }
    if (progress) progress(100);
    // Runs for every loaded test, before it enters a list.
    test->SortCarbTestRecords();
    AddTestToList(state, std::move(test), true);
    return 0;
}

}  // namespace

std::int16_t LoadKDTest(AppState& state, const std::string& path, const std::string& testName, std::int32_t& kind,
                        bool fromDatabase, std::int32_t testID, const LoadProgress& progress)
{
    ETracker trk("FileMisc", "LoadKDTest");
    try {
        return loadTest(state, path, testName, kind, fromDatabase, testID, progress);
    } catch (const Error& e) {
        // A reader that throws is a failed read like one that returns a
        // flag: nothing was added, the caller gets the number.
        ErrorTrace().Clear();
        // Numbers 1 to 32767 fit the 16-bit flag and pass through, so a TestJsonError comes back
        // as 32001; zero would read as success, so zero, negative and larger numbers all become
        // kLoadReadFailed.
        if (e.Number > 0 && e.Number <= 32767) return std::int16_t(e.Number);
        return kLoadReadFailed;
    } catch (const std::exception&) {
        // A reader tripping over a damaged file (a range or allocation
        // failure) is still only that test not loading: escaping here would
        // fail the whole project read at start-up, whose defaults would then
        // be written over the user's project at exit.
        ErrorTrace().Clear();
        return kLoadReadFailed;
    }
}

int AddTestToList(AppState& state, TestPtr test, bool tag)
{
    LoadedTestEntry entry;
    entry.Tag = tag;
    entry.ListName = test->PathFile().empty() ? std::string() : FileTitle(test->PathFile());
    // The list is chosen from the kind on the test after reading, so the kind a version 2 reader
    // reports decides where it goes.
    LoadedTestListModel list(state, ListKindOfTestKind(test->Condition.Kind));
    return list.Add(std::move(test), std::move(entry));
}

// ---- LoadedTestListModel -------------------------------------------------------

LoadedTestListModel::LoadedTestListModel(AppState& state, LoadedListKind kind) : state_(state), kind_(kind) {}

LoadedTestList& LoadedTestListModel::tests() const
{
    switch (kind_) {
    case LoadedListKind::Map: return state_.LoadedMapTests;
    case LoadedListKind::Carb: return state_.LoadedCarbTests;
    default: return state_.LoadedHeadTests;
    }
}

TestEntryList& LoadedTestListModel::entries() const
{
    switch (kind_) {
    case LoadedListKind::Map: return state_.MapTestEntries;
    case LoadedListKind::Carb: return state_.CarbTestEntries;
    default: return state_.HeadTestEntries;
    }
}

// The port-map list has no reference; callers must check for null.
std::int16_t* LoadedTestListModel::refIndex() const
{
    switch (kind_) {
    case LoadedListKind::Map: return nullptr;
    case LoadedListKind::Carb: return &state_.CarbRefIndex;
    default: return &state_.HeadRefIndex;
    }
}

std::int16_t& LoadedTestListModel::currentRow() const
{
    switch (kind_) {
    case LoadedListKind::Map: return state_.MapCurrentRow;
    case LoadedListKind::Carb: return state_.CarbCurrentRow;
    default: return state_.HeadCurrentRow;
    }
}

int LoadedTestListModel::Count() const { return tests().Count(); }
TestPtr LoadedTestListModel::Test(int n) const { return tests().Item(n); }
LoadedTestEntry& LoadedTestListModel::Entry(int n) { return entries().Item(n); }
const LoadedTestEntry& LoadedTestListModel::Entry(int n) const { return entries().Item(n); }

// Example of the resync: 3 tests and 5 entries drop the last two entries before the new pair is
// added.
int LoadedTestListModel::Add(TestPtr test, LoadedTestEntry entry)
{
    // Entries run parallel to the tests; an entry list out of step (entries
    // added by hand) is brought back in step first.
    while (entries().Count() > tests().Count()) entries().Remove(entries().Count());
    while (entries().Count() < tests().Count()) entries().Add(LoadedTestEntry{});
    int n = tests().Add(std::move(test));
    entries().Add(std::move(entry));
    currentRow() = std::int16_t(std::min(n, 32767));
    // n == 1 means the list was empty, so the new test becomes the reference.
    if (n == 1 && refIndex()) {
        *refIndex() = 1;
        SelectCurrentReferences(state_);
    }
    return n;
}

void LoadedTestListModel::Remove(int n)
{
    tests().Item(n);  // range check before anything changes
    tests().Remove(n);
    if (entries().Valid(n)) entries().Remove(n);
    if (std::int16_t* ref = refIndex()) {
        // With the reference at 3, removing 2 moves it to 2; removing 3 itself makes 1 the
        // reference.
        if (*ref == n) *ref = 1;
        else if (*ref > n) --*ref;
    }
    std::int16_t& row = currentRow();
    if (row > n) --row;
    // With 3 rows and the current row at 3, removing row 3 leaves it at 3, then the clamp brings
    // it to 2; an empty list gives 1.
    row = std::int16_t(std::clamp<int>(row, 1, std::max(1, Count())));
    SelectCurrentReferences(state_);
}

void LoadedTestListModel::Move(int from, int to)
{
    tests().Item(from);
    tests().Item(to);
    if (from == to) return;
    // Moving 2 to 4 turns 2 into 4, 3 into 2 and 4 into 3; moving 4 to 2 turns 4 into 2, 2 into 3
    // and 3 into 4.
    auto moveIndex = [&](std::int16_t& idx) {
        if (idx == from) idx = std::int16_t(to);
        else if (from < to && idx > from && idx <= to) --idx;
        else if (from > to && idx >= to && idx < from) ++idx;
    };
    // Checked before the test moves; entries move only when they line up with the tests.
    const bool parallel = entries().Count() == tests().Count();
    TestPtr t = tests().Item(from);
    tests().Remove(from);
    tests().Insert(to, std::move(t));
    if (parallel) {
        LoadedTestEntry e = entries().Item(from);
        entries().Remove(from);
        entries().Insert(to, std::move(e));
    }
    if (std::int16_t* ref = refIndex()) moveIndex(*ref);
    moveIndex(currentRow());
    SelectCurrentReferences(state_);
}

void LoadedTestListModel::Clear()
{
    tests().Clear();
    entries().Clear();
    if (std::int16_t* ref = refIndex()) *ref = 1;
    currentRow() = 1;
    SelectCurrentReferences(state_);
}

int LoadedTestListModel::ReferenceIndex() const
{
    const std::int16_t* ref = refIndex();
    return ref ? *ref : 0;
}

// For the port-map list nothing changes and nothing is rebound.
void LoadedTestListModel::SetReferenceIndex(int n)
{
    if (std::int16_t* ref = refIndex()) {
        *ref = std::int16_t(std::clamp(n, -32768, 32767));
        SelectCurrentReferences(state_);
    }
}

int LoadedTestListModel::CurrentRow() const { return currentRow(); }

// Unlike SetReferenceIndex, this does not rebind references.
void LoadedTestListModel::SetCurrentRow(int n) { currentRow() = std::int16_t(std::clamp(n, -32768, 32767)); }

}  // namespace brantel
