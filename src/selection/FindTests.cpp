/*
 * Drives a test-search dialog: it builds the field and name lists, restores the saved search spec,
 * runs the search against the listed database and fills an 8-column grid. In that grid, row 0
 * holds the titles, column 1 marks loaded tests, columns 2–6 hold the result cells and column 7
 * holds the test ID. Tagged rows feed the action chosen by the mode, and rows the action reports
 * as written or copied are untagged afterwards.
 */
#include "selection/FindTests.h"

#include <cstdlib>

#include "database/KDDatabase.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"

namespace brantel {

using namespace TestSearch;

namespace {

// Column whose text RowTestId parses back into a test ID.
constexpr int kTestNoCol = 7;

std::chrono::year_month_day Today()
{
    const LocalDateTime now = Clock().Now();
    return std::chrono::year{now.Year} / std::chrono::month{unsigned(now.Month)} / std::chrono::day{unsigned(now.Day)};
}

std::vector<std::string> WithAny(std::vector<std::string> names)
{
    // Puts "[ANY]" at index 0, ahead of the names read from the database.
    names.insert(names.begin(), "[ANY]");
    return names;
}

}  // namespace

FindTestsLogic::FindTestsLogic(AppState& state, FindMode mode, std::string listedPath)
    : state_(state), mode_(mode),
      listed_(mode == FindMode::ImportDatabase ? std::move(listedPath) : state.TestDatabasePath)
{
    // Set before RestoreSettings, which passes lists_ to SpecFromSettings.
    lists_ = BuildFieldLists(KDDatabase::CustomDataNames());
    // The name lists come from the main database, as the choices are kept by name.
    try {
        sqlite::Database db(state_.TestDatabasePath, sqlite::OpenMode::ReadOnly);
        operators_ = WithAny(OperatorNames(db));
        customers_ = WithAny(CustomerNames(db));
    } catch (const Error&) {
        // If the main database cannot be read, each list holds only "[ANY]", so RestoreSettings
        // resets any saved name to it.
        operators_ = customers_ = {"[ANY]"};
    }
    RestoreSettings();
    kd3Path_ = state_.Prj.NwTstF;
    kd2Path_ = state_.Prj.NwTstF;
    exportPath_ = state_.Prj.NwTstFW;
    list_.SetColCount(8);
    list_.SetRowCount(1);
    list_.TagOnClick = true;
    for (int c = 0; c < 8; ++c) list_.SetColEditable(c, false);
}

std::string FindTestsLogic::Caption() const
{
    static const char* const captions[] = {"Open Tests",
                                           "Delete Tests",
                                           "Export Tests to DOS File",
                                           "Export Tests to Windows File",
                                           "Select Tests to Import into Main Database",
                                           "Edit Selected Tests"};
    // Indexed by the mode's enum value, so there must be one entry per FindMode, in the same
    // order.
    return captions[int(mode_)];
}

std::string FindTestsLogic::ActionCaption() const
{
    static const char* const captions[] = {"Open", "Delete", "Export To\r\nKD ver. 3", "Export", "Import", "Edit"};
    return captions[int(mode_)];
}

void FindTestsLogic::SaveSettings() { SpecToSettings(spec_, state_.Prj); }

void FindTestsLogic::RestoreSettings()
{
    spec_ = SpecFromSettings(state_.Prj, Today(), lists_);
    // A saved name the main database no longer has lists every test.
    auto known = [](const std::vector<std::string>& names, std::string& name) {
        for (const auto& n : names)
            if (n == name) return;
        name = "[ANY]";
    };
    known(operators_, spec_.Operator);
    known(customers_, spec_.Customer);
}

bool FindTestsLogic::Search()
{
    SearchResult result;
    try {
        // In import mode no row is marked loaded, because the listed tests come from another file.
        result = RunSearch(listed_, spec_, lists_, UnitSettings(state_.UnitSystem, state_.CarbDeprInMercury),
                           [this](long id) { return mode_ != FindMode::ImportDatabase && IsTestLoaded(state_, id); });
    } catch (const Error& e) {
        ErrorTrace().Clear();
        // On failure the grid is cut back to its title row.
        fillList({});
        WarningBox(e.Description);
        return false;
    }
    fillList(result);
    // A truncated result still fills the grid, but the user is warned.
    if (result.Truncated) {
        Beep();
        WarningBox(TooManyTestsMessage(), "Warning");
    }
    return true;
}

void FindTestsLogic::fillList(const SearchResult& result)
{
    truncated_ = result.Truncated;
    list_.SetRedraw(false);
    // One extra row for the titles in row 0.
    list_.SetRowCount(int(result.Rows.size()) + 1);
    for (int c = 2; c <= 6; ++c) {
        // c - 2 maps grid columns 2–6 onto result indices 0–4.
        list_.SetColAlign(c, result.LeftAligned[size_t(c - 2)] ? 1 : 0);
        list_.SetCellText(c, 0, result.Titles[size_t(c - 2)]);
    }
    for (size_t i = 0; i < result.Rows.size(); ++i) {
        const int row = int(i) + 1;
        const auto& r = result.Rows[i];
        // Every row starts untagged after a search.
        list_.SetRowTag(row, false);
        list_.SetCellText(1, row, r.Loaded ? "*" : "");
        for (int c = 2; c <= 6; ++c) list_.SetCellText(c, row, r.Cells[size_t(c - 2)]);
        list_.SetCellText(kTestNoCol, row, std::to_string(r.ID));
    }
    // Selects the first data row only when there is one.
    if (!result.Rows.empty()) list_.SetRow(1);
    list_.SetRedraw(true);
    list_.Refresh();
}

long FindTestsLogic::RowTestId(int row) const
{
    // Returns 0 for the title row, for a row out of range, for empty text, or for text that is not
    // wholly digits. For example, "42" gives 42, while "42x" gives 0 because end points at 'x'.
    if (row < 1 || row >= list_.RowCount()) return 0;
    const std::string& t = list_.CellText(kTestNoCol, row);
    char* end = nullptr;
    const long id = std::strtol(t.c_str(), &end, 10);
    return t.empty() || *end ? 0 : id;
}

std::string FindTestsLogic::Notes() const
{
    const long id = RowTestId(list_.Row());
    return id > 0 ? ShowTestNotes(listed_, id) : std::string();
}

std::vector<long> FindTestsLogic::TaggedIds() const
{
    std::vector<long> ids;
    for (int row = 1; row < list_.RowCount(); ++row)
        if (list_.RowTag(row)) ids.push_back(RowTestId(row));
    return ids;
}

void FindTestsLogic::untag(const std::vector<long>& ids)
{
    // Compares every row against every ID, so the cost is rows times IDs.
    for (int row = 1; row < list_.RowCount(); ++row)
        for (long id : ids)
            if (RowTestId(row) == id) list_.SetRowTag(row, false);
    list_.Refresh();
}

bool FindTestsLogic::RunAction(const SearchActions::Progress& progress)
{
    using namespace SearchActions;
    const std::vector<long> ids = TaggedIds();
    // With nothing tagged, no action runs.
    if (ids.empty()) return false;
    switch (mode_) {
    case FindMode::Open:
        // TestsOpened fires only when at least one test opened and a handler is set.
        if (OpenTests(state_, ids, progress) > 0 && TestsOpened) TestsOpened();
        return true;
    case FindMode::Delete:
        DeleteTests(state_, ids, progress);
        // Searches again so the deleted tests drop out of the grid.
        Search();
        return false;
    case FindMode::ExportExchange: {
        bool cancelled = false;
        std::string path = kd3Path_;
        // On cancel the remembered path is kept; an accepted path is reused for the next export.
        if (!GetFileName(kFileVersion3Exchange, cancelled, path)) return false;
        kd3Path_ = path;
        // Only tests that were written get untagged, so failures stay tagged.
        untag(ExportToKD3(state_, ids, path, progress).Written);
        return false;
    }
    case FindMode::ExportDatabase:
    case FindMode::ImportDatabase: {
        const bool exporting = mode_ == FindMode::ExportDatabase;
        // For import, the source is the file being listed.
        std::string other = listed_;
        if (exporting) {
            bool cancelled = false;
            other = exportPath_;
            if (!GetFileName(kFileExportTestsDestination, cancelled, other)) return false;
            exportPath_ = other;
        }
        const DeleteChoice choice = AskDeleteAfter(exporting ? Direction::Export : Direction::Import);
        if (choice == DeleteChoice::Cancel) return false;
        // Export copies from the main database to the chosen file, and import copies from the
        // listed file into the main database. Yes also deletes the tests from the source.
        const auto out = exporting ? CopyTests(state_, state_.TestDatabasePath, other, ids, choice == DeleteChoice::Yes,
                                               Direction::Export, progress)
                                   : CopyTests(state_, listed_, state_.TestDatabasePath, ids,
                                               choice == DeleteChoice::Yes, Direction::Import, progress);
        untag(out.Copied);
        // Searches again only when tests were deleted, so removed rows leave the grid.
        if (choice == DeleteChoice::Yes) Search();
        return false;
    }
    case FindMode::Edit:
        // Cleared first, so RunAction returns true unless the EditTests handler sets it.
        mblnReselect = false;
        if (EditTests) EditTests(ids);
        return !mblnReselect;
    }
    return false;
}

void FindTestsLogic::RunKD2()
{
    const std::vector<long> ids = TaggedIds();
    std::vector<std::string> texts;
    for (int row = 1; row < list_.RowCount(); ++row) {
        if (!list_.RowTag(row)) continue;
        std::string t;
        // Each row's text joins columns 2–6, each followed by three spaces.
        for (int c = 2; c <= 6; ++c) t += list_.CellText(c, row) + "   ";
        texts.push_back(t);
    }
    // The IDs and texts are both gathered in row order over the tagged rows, so their entries line
    // up.
    untag(SearchActions::ExportToKD2(state_, ids, texts, kd2Path_).Written);
}

}  // namespace brantel
