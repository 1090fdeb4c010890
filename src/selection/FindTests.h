#pragma once
// The logic of frmFindTests, the window through which stored tests are
// picked: its mode (open, delete, export to exchange files, export to or
// import from a database file, edit), the panels' choices, the result list
// (a SheetModel: tag column, loaded mark, five display columns, the test
// number), the notes of the current row, and the action on the tagged rows.
// The window (selection/ui/frmFindTests.h) only binds widgets to it; tests
// drive it headless with scripted answers and file choices.
#include <functional>
#include <string>
#include <vector>

#include "acquisition/SheetModel.h"
#include "selection/SearchActions.h"
#include "selection/TestSearch.h"

namespace brantel {
struct AppState;
}

namespace brantel {

enum class FindMode { Open = 0, Delete = 1, ExportExchange = 2, ExportDatabase = 3, ImportDatabase = 4, Edit = 5 };

class FindTestsLogic {
public:
    // listedPath: the source file in mode 4 (the main database otherwise).
    FindTestsLogic(AppState& state, FindMode mode, std::string listedPath = {});

    FindMode Mode() const { return mode_; }
    std::string Caption() const;
    std::string ActionCaption() const;  // "Open", "Delete", "Export To\r\nKD ver. 3", ...
    bool ShowsKD2() const { return mode_ == FindMode::ExportExchange; }
    const std::string& ListedPath() const { return listed_; }

    const TestSearch::FieldLists& Lists() const { return lists_; }
    TestSearch::SearchSpec& Spec() { return spec_; }
    // "[ANY]" first, then the names of the main database.
    const std::vector<std::string>& OperatorChoices() const { return operators_; }
    const std::vector<std::string>& CustomerChoices() const { return customers_; }

    // The panels' choices into the project settings, and back.
    void SaveSettings();
    void RestoreSettings();

    // Runs the search and fills the list. A condition that cannot be searched
    // for is shown in a warning box and leaves the list empty; more than
    // 32000 tests beep and warn (the first 32000 are listed). False when the
    // search failed.
    bool Search();
    SheetModel& List() { return list_; }
    bool Truncated() const { return truncated_; }
    // The notes of the current row ("" without one).
    std::string Notes() const;
    long RowTestId(int row) const;  // 0 when the row holds no number
    std::vector<long> TaggedIds() const;
    bool ActionEnabled() const { return !TaggedIds().empty(); }

    // Runs the action button on the tagged rows; true when the window closes.
    // Mode 3 asks for the destination first (file kind 12), modes 3 and 4
    // whether to delete after copying.
    bool RunAction(const SearchActions::Progress& progress = {});
    // The "KD ver. 2" button of mode 2.
    void RunKD2();

    // Mode 5: the editing grid, given the tagged test numbers in row order.
    std::function<void(const std::vector<long>&)> EditTests;
    // Set by the editing grid's "Re-load": the window stays open.
    bool mblnReselect = false;
    // Told after tests were opened, so the graph windows rebind their lists.
    std::function<void()> TestsOpened;

private:
    void fillList(const TestSearch::SearchResult& result);
    void untag(const std::vector<long>& ids);

    AppState& state_;
    FindMode mode_;
    std::string listed_;
    TestSearch::FieldLists lists_;
    TestSearch::SearchSpec spec_;
    std::vector<std::string> operators_, customers_;
    SheetModel list_;
    bool truncated_ = false;
    std::string kd3Path_, kd2Path_, exportPath_;
};

}  // namespace brantel
