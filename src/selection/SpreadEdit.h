#pragma once
// The editing grid (frmSpreadEdit): the descriptive data of several stored
// tests in one sheet, one row per test, the 95 columns of the catalogue
// below. The logic reads the rows from the main database, shows them in the
// display units, and on OK checks every cell of every row before anything is
// written: a cell that is not a valid number, date, letter or text for its
// column is refused with a message naming the row and the column (nothing is
// stored as 0), and all rows are then written in one transaction, rolled
// back whole on an error. Afterwards the loaded copies of the edited tests
// (head, port-map and carburetor lists) are read again.
#include <array>
#include <string>
#include <vector>

#include "acquisition/SheetModel.h"
#include "model/Units.h"
#include "platform/Sqlite.h"

namespace brantel {
struct AppState;
}

namespace brantel::SpreadEdit {

// Which row of the test a column belongs to.
enum class Block { Test, LDRatio, Valve, Carb };

// How a cell is shown and read back.
enum class Cell {
    Text,         // as stored; refused when longer than the column
    Letter,       // one of two letters, either case (Letters[0] is true)
    Byte,         // whole number 0..255
    Date,         // YYYY-MM-DD
    Number,       // FormatNumber(x, Width, Decimals)
    Flow,         // FormatFlow(x, 2, 1)
    Barometer,    // FormatLength(x, 2, 2): inches or millimetres of mercury
    Temperature,  // FormatTemperature(x, 3, 1)
    Percent,      // FormatNumber(100 x, 3, 3), stored as number / 100
    Length,       // FormatLength(x, 2, 4)
    Area,         // FormatArea(x, 1, 3)
    JetSize,      // by the row's jet method: number (H) or length (P)
};

struct GridColumn {
    int Col = 0;  // 1..95
    std::string Title;
    Block Part = Block::Test;
    std::string Column;  // the stored column
    Cell Kind = Cell::Text;
    std::string Letters;  // Letter: the true and the false letter ("IE", "YN", "HP")
    int Width = 0, Decimals = 0;
    double Default = 0;       // read default of a numeric column
    std::string TextDefault;  // read default of a text column
};

// The 95 columns; columns 18..43 are titled with the custom data names
// (names[1..26], right-trimmed; "Custom Data " and the letter when empty).
std::vector<GridColumn> Catalogue(const std::array<std::string, 27>& customNames);

class SpreadEditLogic {
public:
    // Reads the tests (1-based order of the tagged rows) from the main
    // database into the sheet. A test that is not found leaves its row empty.
    SpreadEditLogic(AppState& state, const std::vector<long>& testIds);

    SheetModel& Grid() { return grid_; }
    const std::vector<GridColumn>& Columns() const { return columns_; }
    long RowTest(int row) const;  // 0: no test in the row
    int RowKind(int row) const;

    // OK. False, with a message, when a cell was refused or the database
    // failed (nothing written then); true when every row was saved.
    bool SaveTests();

private:
    void load();
    void fillRow(int row, long id);
    struct Write {
        Block Part;
        std::string Column;
        sqlite::Value Value;
    };
    // Every row's writes, or false with the first refused cell described.
    bool validate(std::vector<std::vector<Write>>& writes, std::string& problem) const;
    bool cellValue(const GridColumn& c, int row, sqlite::Value& value) const;

    AppState& state_;
    UnitSettings units_;
    std::vector<long> ids_;
    std::vector<int> kinds_;
    std::vector<GridColumn> columns_;
    SheetModel grid_;
};

}  // namespace brantel::SpreadEdit
