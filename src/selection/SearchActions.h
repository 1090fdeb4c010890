#pragma once
// What the search window does with the tagged tests: open them into the
// loaded lists, delete them, export them to exchange files or to another
// database file, import them from one. Each loop visits the tests in row
// order, names the test in a banner ("Opening Test No. 12") and reports the
// share done after each test; questions go through platform/Messages.h, so
// the loops run headless.
//
// A copy between database files stores the test in the destination as a new
// test (its customer made present there by name) and deletes it from the
// source only when asked and only after the copy was stored: a failure half
// way leaves every test in the source, those before it also in the
// destination. Source and destination that are the same file are refused.
#include <functional>
#include <string>
#include <vector>

namespace brantel {
struct AppState;
}

namespace brantel::SearchActions {

// Banner words of the loops.
inline constexpr const char* kOpening = "Opening Test No.";
inline constexpr const char* kDeleting = "Deleting Test No.";
inline constexpr const char* kExporting = "Exporting Test No.";
inline constexpr const char* kImporting = "Importing Test No.";

// Called with the banner (before a test) and the share done 0..100 (after it).
struct Progress {
    std::function<void(const std::string& banner)> Banner;
    std::function<void(int percent)> Percent;
    void Start(const std::string& words, long id) const;
    void Done(int done, int total) const;
};

// Mode 0: loads each test from the main database into its loaded list. The
// number of tests loaded without error.
int OpenTests(AppState& state, const std::vector<long>& ids, const Progress& progress = {});

// Mode 1: deletes each test from the main database (loaded copies leave
// their lists). No question is asked. Errors go to the caller; the tests
// before the failing one are deleted.
int DeleteTests(AppState& state, const std::vector<long>& ids, const Progress& progress = {});

// Modes 3 and 4.
enum class Direction { Export, Import };
enum class DeleteChoice { Yes, No, Cancel };
// "Delete files from main database after exporting?" or "Delete files from
// source database after importing?" (Yes, No, Cancel; warning; No preselected).
DeleteChoice AskDeleteAfter(Direction direction);

struct CopyOutcome {
    std::vector<long> Copied;   // source IDs stored in the destination, in order
    std::vector<long> NewIDs;   // their IDs in the destination
    std::vector<long> Deleted;  // source IDs deleted after their copy
    std::vector<long> Skipped;  // could not be read from the source
    bool Failed = false;        // stopped by an error (reported to the user)
    std::string Problem;
};
// Copies the tests from source to dest. Export: source is the main
// database (deleted tests leave the loaded lists); import: dest is.
CopyOutcome CopyTests(AppState& state, const std::string& sourcePath, const std::string& destPath,
                      const std::vector<long>& ids, bool deleteAfter, Direction direction,
                      const Progress& progress = {});

// Mode 2, version 3 exchange file.
struct ExportOutcome {
    std::vector<long> Written;  // in order
    std::vector<long> Skipped;  // unreadable, or "No" to the overwrite question
    bool Cancelled = false;     // "Cancel" to a question ended the export
    bool Failed = false;        // a write failed (reported to the user) and ended the export
};
ExportOutcome ExportToKD3(AppState& state, const std::vector<long>& ids, const std::string& exchangePath,
                          const Progress& progress = {});
// Mode 2, version 2 files: one file per test, each chosen with
// GetKD2FileName; only kinds 5 and 10 can be written. rowTexts[i] is the
// text of row i's display cells for the dialog's title.
ExportOutcome ExportToKD2(AppState& state, const std::vector<long>& ids, const std::vector<std::string>& rowTexts,
                          std::string& lastPath);

}  // namespace brantel::SearchActions
