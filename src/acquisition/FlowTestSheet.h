#pragma once
// Binds one FlowTest to a sheet (SheetModel) for display and entry.
//
// Keyboard entry uses it with typing allowed and RealTimeTest false; the
// measuring window uses it read-only with RealTimeTest true and pushes each
// accepted reading in with FillRow and AddPitot.
//
// The sheet shows up to 29 column kinds (ColumnKind below), chosen by test
// kind, bench kind and unit system, in the user's saved order (project file
// "KBD", "Col<n>Ord": kind n's preferred position). Column 0 shows the row
// number. Rows 1..40 are the readings (more for a longer stored test).
//
// Cells hold display texts in the display units; the test holds internal
// units. A cell whose text is still the display of the stored value counts
// as that stored value, so untouched cells never lose precision to
// rounding, and computed flows are stored as computed, not as shown.
//
// Lifetime: the owner creates it over a sheet, binds a test (SetTest), then
// calls ConfigureSheet and FillSheet. The object handles the sheet's
// CellChange and ColumnMove events itself; the owner forwards DataChange.
// The destructor keeps the column order (CaptureColumnOrder) and releases
// the sheet's events. The test must outlive its binding.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/SheetModel.h"
#include "model/FlowTest.h"
#include "model/Units.h"

namespace brantel {

struct AppState;

// One averaged reading of the bench, as the measuring window writes it into
// a row. Internal units; Lift is inches.
struct MeasuredReading {
    float Lift = 0;
    float TestDepression = 0;
    float ActualDepression = 0;
    float Temperature1 = 0;
    float Temperature2 = 0;
    float MeterReading = 0;
    float ACFM = 0;
    float CCFM = 0;
    float PitotDepression = 0;
    float PitotAirSpeed = 0;
    float Swirl = 0;
    float Booster = 0;
    float Extra = 0;
    std::int16_t Range = 0;
    std::int32_t Venturi = 0;
    float Aux2 = 0;
    float TumbleLeft = 0;
    float TumbleRight = 0;
};

// Column kinds 1..29.
namespace ColumnKind {
constexpr int No = 1, Lift = 2, Depr = 3, Temp = 4, Temp2 = 5, Range = 6, Meter = 7, ACFM = 8, CCFM = 9,
              ActualDepr = 10, Extra = 11, Swirl = 12, Vel1 = 13, Vel12 = 24, Booster = 25, Venturi = 26, RH = 27,
              TumbleL = 28, TumbleR = 29;
constexpr int Count = 29;
}  // namespace ColumnKind

// What the sheet reads from the program's settings (taken from the
// application state by the AppState constructor).
struct SheetSettings {
    UnitSettings Units;
    int FontSize = 9;
    std::string AuxName;  // the extra column's title; "EXTRA" when empty
    // Saved display order: element k = preferred position (1..29) of column
    // kind k; element 0 unused. An array that is not an order of 1..29 counts
    // as the identity. Null: a private identity order.
    std::array<std::int16_t, 30>* ColumnOrder = nullptr;
    // Live-printout selection by curve code (0..77); null: none selected.
    const std::array<bool, 78>* PrintoutCurves = nullptr;
};

// Range text of a stored range number: I for positive, E otherwise, then the
// magnitude; the letter alone on benches that have one range per direction.
std::string SheetRangeText(float range, int benchKind);
// Range entry parsing (trimmed, upper-cased): the whole number in
// characters 2..10 (1 when 0 or above 20), negative after E, positive after
// I, 0 for anything else.
int ParseRangeText(const std::string& text);
// The canonical text of an entry: letter from the sign, a magnitude outside
// 1..maxRange written as 1.
std::string CanonicalRangeText(const std::string& entry, int maxRange, int benchKind);
// Venturi positions: LF/FRONT/F/FR 1, RF 2, LR/REAR/R 3, RR 4, else 0.
int ParseVenturiText(const std::string& text);
std::string VenturiText(int venturi, int venturiCount);

class FlowTestSheet {
public:
    // Rows of a sheet: 40 readings may be typed; a stored test of more is
    // shown whole (the sheet grows to its readings, up to what a test holds).
    static constexpr int kRows = 40;
    static constexpr int kMaxRows = 32767;

    FlowTestSheet(SheetModel& sheet, const SheetSettings& settings);
    FlowTestSheet(SheetModel& sheet, AppState& state);
    ~FlowTestSheet();
    FlowTestSheet(const FlowTestSheet&) = delete;
    FlowTestSheet& operator=(const FlowTestSheet&) = delete;

    // --- properties ----------------------------------------------------------------
    FlowTest* ATest() const { return test_; }
    void SetTest(FlowTest* test) { test_ = test; }
    SheetModel& Sheet() const { return sheet_; }
    bool RealTimeTest = false;
    int UsedRows() const { return usedRows_; }
    // Data rows of the sheet: 40, or the readings of a longer stored test.
    int DataRows() const { return dataRows_; }

    // --- operations ----------------------------------------------------------------
    void ConfigureSheet(bool Editable);
    void FillSheet();
    // An entry was finished in the cell (the owner forwards the sheet's
    // DataChange here).
    void DataChange(int CellRow, int CellCol);
    void FillRow(const MeasuredReading& reading, int row);
    void AddPitot(float PitotVelocity, int PitotNumber, int intRecordNo);
    void InsertRow();
    void DeleteRow();
    // Writes the sheet back into the test: the leading complete rows, sorted,
    // become its records (Records = that count).
    void RetreiveSheet();
    // Titles (row 0) and rows 1..UsedRows of the printed columns, in display
    // order: Body[printed column][row].
    void GetPrintoutBody(std::vector<std::vector<std::string>>& Body);
    void AdjustForUseDlgChange();
    void CaptureColumnOrder();

    // --- lookups (for owners and tests) --------------------------------------------
    // Sheet column of a kind, 0 when hidden.
    int ColumnOf(int kind) const { return kind >= 1 && kind <= ColumnKind::Count ? kindToCol_[size_t(kind)] : 0; }
    // Kind of a sheet column, 0 for column 0 or outside.
    int KindOf(int col) const;
    int VisibleColumns() const { return visibleCount_; }
    // The record curve of a kind (1..75), 0 for No.
    static int RecordCurve(int kind, int testKind);
    // Whether every cell the completeness rule looks at is filled.
    bool RowComplete(int row) const;
    // The sheet's cursor handler (also reachable for tests).
    void OnCellChange(int oldRow, int oldCol, int newRow, int newCol);
    void OnColumnMove(int from, int to);

private:
    bool isCarb() const;
    int testKind() const;  // ExchangeLift counts as By Lift (Manual)
    int benchKind() const { return test_ ? test_->BenchKind : 0; }
    bool keyedIn() const;
    bool liftAsRatio() const;
    bool pitotPressureMode() const;
    bool kindVisible(int kind) const;
    int decimals(int kind) const;
    std::string title(int kind) const;
    std::string unit(int kind) const;
    std::string format(int kind) const;
    float toDisplay(int kind, float internal) const;
    float fromDisplay(int kind, float display) const;
    std::string displayText(int kind, float internal) const;
    // A cell for computation: nullopt when empty; the stored value when the
    // text is its display; else the text parsed and converted.
    std::optional<float> readCell(int kind, int row) const;
    void storeCell(int kind, int row);
    void storeValue(int kind, int row, float internal);
    bool computeRow(int row);
    bool cellEmpty(int kind, int row) const;
    int xKind() const;
    void propose(int row, int col);
    std::array<std::int16_t, 30> savedOrder() const;
    void setNumber(int row);
    void growTo(int rows);
    void attach();

    SheetModel& sheet_;
    SheetSettings settings_;
    std::array<std::int16_t, 30> ownOrder_{};
    FlowTest* test_ = nullptr;
    int configuredKind_ = 0;
    int usedRows_ = 0;
    int visibleCount_ = 0;
    std::array<int, 30> kindToCol_{};  // kind -> sheet column (0 hidden)
    std::array<int, 64> colToKind_{};  // sheet column -> kind
    int dataRows_ = kRows;
    std::vector<std::array<float, 30>> retrieved_ = std::vector<std::array<float, 30>>(kRows + 1);  // [row][kind]
    bool inCellChange_ = false;
    bool configured_ = false;
};

}  // namespace brantel
