/*
 * Carries out the find window's actions on a list of test IDs: opening them into the loaded lists,
 * deleting them, copying them between database files, and writing them to version 3 or version 2
 * exchange files. Each action walks the IDs in order, reports through Progress (a banner with the
 * action word and ID, then a percentage) and records in its outcome the IDs it handled, skipped or
 * failed on. Tests are read by ID through ReadStoredTest, which turns a read error into a skip
 * instead of an exception. Questions go through message boxes, and the export loops stop part way
 * when Cancel is chosen.
 */
#include "selection/SearchActions.h"

#include <cmath>

#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "database/SetupTransfer.h"
#include "model/TestKind.h"
#include "platform/Messages.h"
#include "selection/ExchangeFiles.h"
#include "shell/AppState.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"
#include "shell/TestLoading.h"

namespace brantel::SearchActions {

namespace {

const char* const kCRLF = "\r\n";

MessageAnswer AskWarning(const std::string& text, MessageButtons buttons, MessageAnswer defaultAnswer)
{
    return Messages().Show(MessageIcon::Warning, buttons, kAppTitle, text, defaultAnswer);
}

std::string Trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    // All-blank text gives ""; otherwise only spaces at both ends are cut.
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Reads test `id` of the file; false when it cannot be read.
bool ReadStoredTest(DatabaseSession& db, long id, FlowTest& test)
{
    // The test is reset before the read so nothing of a previous ID remains; only TestID is set,
    // as the key.
    test = FlowTest();
    test.TestID = std::int32_t(id);
    try {
        return KDDatabase::ReadTest(db, test);
    } catch (const Error&) {
        // Read errors become false with the trace cleared, and callers skip the ID.
        ErrorTrace().Clear();
        return false;
    }
}

}  // namespace

void Progress::Start(const std::string& words, long id) const
{
    if (Banner) Banner(words + " " + std::to_string(id));
}

void Progress::Done(int done, int total) const
{
    // The percentage is rounded: 1 of 3 gives 33, 2 of 3 gives 67; a zero total reports nothing.
    if (Percent && total > 0) Percent(int(std::lround(100.0 * done / total)));
}

int OpenTests(AppState& state, const std::vector<long>& ids, const Progress& progress)
{
    ETracker trk("frmFindTests", "OpenTests");
    int loaded = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        progress.Start(kOpening, ids[i]);
        std::int32_t kind = kAnyTestKind;
        // Only a loader result of 0 counts as loaded.
        if (LoadKDTest(state, state.TestDatabasePath, "", kind, true, std::int32_t(ids[i])) == 0) ++loaded;
        progress.Done(int(i) + 1, int(ids.size()));
    }
    return loaded;
}

int DeleteTests(AppState& state, const std::vector<long>& ids, const Progress& progress)
{
    ETracker trk("frmFindTests", "DeleteTests");
    int deleted = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        progress.Start(kDeleting, ids[i]);
        KDDatabase::DeleteTest(ids[i], state.TestDatabasePath, &state);
        ++deleted;
        progress.Done(int(i) + 1, int(ids.size()));
    }
    return deleted;
}

DeleteChoice AskDeleteAfter(Direction direction)
{
    const char* text = direction == Direction::Export ? "Delete files from main database after exporting?"
                                                      : "Delete files from source database after importing?";
    // No is the default button; any answer other than Yes or No counts as Cancel.
    switch (AskWarning(text, MessageButtons::YesNoCancel, MessageAnswer::No)) {
    case MessageAnswer::Yes: return DeleteChoice::Yes;
    case MessageAnswer::No: return DeleteChoice::No;
    default: return DeleteChoice::Cancel;
    }
}

CopyOutcome CopyTests(AppState& state, const std::string& sourcePath, const std::string& destPath,
                      const std::vector<long>& ids, bool deleteAfter, Direction direction, const Progress& progress)
{
    ETracker trk("frmFindTests", direction == Direction::Export ? "ExportTestsWin" : "ImportTestsWin");
    CopyOutcome out;
    // Copying a file onto itself is refused up front with an error box, and no test is touched.
    if (DBTestData::SameDatabaseFile(sourcePath, destPath)) {
        out.Failed = true;
        out.Problem = "The source and the destination are the same file: " + destPath;
        ErrorBox(out.Problem);
        return out;
    }
    const char* words = direction == Direction::Export ? kExporting : kImporting;
    try {
        // One session serves every read from the source; an Error from copying or saving ends the
        // loop, and the IDs copied so far stay in Copied.
        DatabaseSession source(sourcePath);
        for (size_t i = 0; i < ids.size(); ++i) {
            FlowTest test;
            // An unreadable ID is skipped without a banner or a progress step.
            if (!ReadStoredTest(source, ids[i], test)) {
                out.Skipped.push_back(ids[i]);
                continue;
            }
            progress.Start(words, ids[i]);
            // The test's customer is carried into the destination file before the test is saved
            // there.
            KDDatabase::CopyCustomerToDBFile(sourcePath, destPath, test);
            // InDB false makes SaveTest add the test as new; its new TestID goes to NewIDs,
            // matching Copied by position.
            test.InDB = false;
            KDDatabase::SaveTest(test, destPath, true);
            out.Copied.push_back(ids[i]);
            out.NewIDs.push_back(test.TestID);
            // The source copy is deleted only when asked and when the save has left InDB set.
            if (deleteAfter && test.InDB) {
                // Loaded copies leave their lists only when the source is the main database.
                KDDatabase::DeleteTest(ids[i], sourcePath, &state);
                out.Deleted.push_back(ids[i]);
            }
            progress.Done(int(i) + 1, int(ids.size()));
        }
    } catch (const Error& e) {
        out.Failed = true;
        out.Problem = "Error (" + std::to_string(e.Number) + ")    " + e.Description;
        ErrorTrace().Report(trk, e);
    }
    return out;
}

namespace {

// The version 3 question for a test already in the file; Yes when it is not.
MessageAnswer OverwriteAnswer(const FlowTest& test, const std::string& path)
{
    std::vector<std::string> names;
    std::vector<int> kinds;
    if (ReadKD3TestNames(path, names, kinds) != 0) return MessageAnswer::Yes;  // a new file, for example
    // Names are compared in KD3NameKey form together with the full kind, so a test of the same
    // name but another kind does not clash.
    const std::string key = KD3NameKey(test.Name());
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == key && kinds[i] == test.Condition.FullTestKind())
            return AskWarning(test.Name() + " test exists in " + path + kCRLF + "Overwrite existing test?",
                              MessageButtons::YesNoCancel, MessageAnswer::Yes);
    return MessageAnswer::Yes;
}

}  // namespace

ExportOutcome ExportToKD3(AppState& state, const std::vector<long>& ids, const std::string& exchangePath,
                          const Progress& progress)
{
    ETracker trk("frmFindTests", "ExportTests");
    ExportOutcome out;
    DatabaseSession db(state.TestDatabasePath, sqlite::OpenMode::ReadOnly);
    for (size_t i = 0; i < ids.size(); ++i) {
        FlowTest test;
        if (!ReadStoredTest(db, ids[i], test)) {
            out.Skipped.push_back(ids[i]);
            continue;
        }
        // A blank name is replaced by the test number, e.g. test 1042 is written under the name
        // "1042".
        if (Trimmed(test.Name()).empty()) test.SetName(std::to_string(ids[i]));
        progress.Start(kExporting, ids[i]);
        // Cancel stops the whole export; No skips only this test.
        const MessageAnswer answer = OverwriteAnswer(test, exchangePath);
        if (answer == MessageAnswer::Cancel) {
            out.Cancelled = true;
            return out;
        }
        if (answer == MessageAnswer::No) {
            out.Skipped.push_back(ids[i]);
            continue;
        }
        test.SetPathFile(exchangePath);
        std::string problem;
        // A write failure ends the export at once, so later IDs are not written.
        if (W3DataFile(test, &problem) != 0) {
            // Not silent: the user must know the file does not hold the test.
            ErrorBox("Error Writing File for " + exchangePath + (problem.empty() ? "" : kCRLF + problem));
            out.Failed = true;
            return out;
        }
        out.Written.push_back(ids[i]);
        // Progress advances only for written tests; skipped IDs send no step.
        progress.Done(int(i) + 1, int(ids.size()));
    }
    return out;
}

ExportOutcome ExportToKD2(AppState& state, const std::vector<long>& ids, const std::vector<std::string>& rowTexts,
                          std::string& lastPath)
{
    ETracker trk("frmFindTests", "cmdKD2_Click");
    ExportOutcome out;
    DatabaseSession db(state.TestDatabasePath, sqlite::OpenMode::ReadOnly);
    for (size_t i = 0; i < ids.size(); ++i) {
        FlowTest test;
        if (!ReadStoredTest(db, ids[i], test)) {
            out.Skipped.push_back(ids[i]);
            continue;
        }
        const int kind = test.Condition.Kind;
        // Only the two by-lift kinds can be written as version 2; other kinds are skipped with a
        // warning whose Cancel ends the export.
        if (kind != TestKind::ByLiftManual && kind != TestKind::ByLiftKeyedIn) {
            Beep();
            const std::string text = "Only " + TestKindName(TestKind::ByLiftManual) + " and " +
                                     TestKindName(TestKind::ByLiftKeyedIn) +
                                     " tests can be exported as a KD ver. 2 file";
            out.Skipped.push_back(ids[i]);
            if (AskWarning(text, MessageButtons::OkCancel, MessageAnswer::Ok) == MessageAnswer::Cancel) {
                out.Cancelled = true;
                return out;
            }
            continue;
        }
        bool cancelled = false;
        // Each test asks for its own file, starting from the last path chosen; lastPath is updated
        // so the caller keeps the final choice. rowTexts is indexed like ids.
        std::string path = lastPath;
        GetKD2FileName("Exporting " + (i < rowTexts.size() ? rowTexts[i] : std::string()), cancelled, path);
        if (cancelled) {
            out.Cancelled = true;
            return out;
        }
        lastPath = path;
        test.SetPathFile(path);
        // After a write error, OK goes on to the next test and Cancel returns; Failed stays set
        // either way.
        if (W2DataFile(test) != 0) {
            Beep();
            out.Failed = true;
            if (AskWarning("Error Writing File for " + path, MessageButtons::OkCancel, MessageAnswer::Ok) ==
                MessageAnswer::Cancel)
                return out;
            continue;
        }
        out.Written.push_back(ids[i]);
    }
    return out;
}

}  // namespace brantel::SearchActions
