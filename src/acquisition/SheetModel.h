#pragma once
// The grid behind every sheet and list of the program: the test sheet, the
// graph windows' test and curve lists, the search results, the editing grid
// and the unload/reorder lists.
//
// A plain class: texts, formats, entry checks, the cursor, the in-cell
// editor and the keyboard rules all live here, so a sheet can be typed into
// headless. A window shows it through a view (acquisition/ui/SheetView.h)
// that forwards keys and mouse clicks and repaints what the observer tells
// it.
//
// Cells are addressed (column, row) from 0: row 0 holds the titles, column 0
// is the tag column. Columns are display columns: dragging a column moves
// its cells and attributes, and ColumnMove tells the owner, who keeps its
// own logical-to-display array up to date with ApplyColumnMove.
//
// Colours are 32-bit values with red in the lowest byte. Widths are twips
// (1/1440 inch); the view converts them at the screen's resolution.
//
// Events (std::function members; each has one handler, set by the owner):
//   TagChange(row, state)   a tag toggled; row 0 means every row
//   RowChange(row)          the current row changed
//   CellChange(oldRow, oldCol, newRow, newCol)
//                           the cursor moved (already at the new cell); the
//                           handler may move it again with SetRow/SetCol and
//                           rewrite the new cell
//   DataChange(row, col)    an entry was finished (typed and confirmed, or a
//                           cell cleared with Delete); never for a cancelled
//                           edit or a text set by the program
//   ColumnMove(from, to)    a column was dragged
//   ColumnResize()          a column width changed; read every ColWidth
//   RightClick(row), CtrlClick(row)
//   KeyKeyDown(key)         F1 (112) before the sheet acts; zero the key to
//                           stop the sheet from acting on it
//   Validater(cancel)       the focus leaves the sheet; set cancel to keep it
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace brantel {

// Entry kinds (ColEntryKind).
namespace EntryKind {
constexpr int Number = 0;
constexpr int RangeNumber = 1;  // I or E with a number
constexpr int RangeLetter = 2;  // I or E alone
constexpr int Venturi = 3;      // a venturi position (LF, RF, LR, RR, F, R, ALL ...)
constexpr int Letter = 4;       // one letter of ColFormat
}  // namespace EntryKind

// Keys the sheet acts on. Printable characters come through TypeText.
enum class SheetKey {
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    CtrlHome,
    CtrlEnd,
    PageUp,
    PageDown,
    Enter,
    ShiftEnter,
    Tab,
    BackTab,
    Escape,
    F2,
    Delete,
    Backspace,
    F1,
};

// Key code of F1 as KeyKeyDown reports it.
inline constexpr int kKeyF1 = 112;

// The sheet's default colours.
inline constexpr std::uint32_t kSheetTitleBack = 16777215;       // white
inline constexpr std::uint32_t kSheetHighlight = 12632064;       // current row
inline constexpr std::uint32_t kSheetFocusHighlight = 16776960;  // current cell
inline constexpr std::uint32_t kSheetTitleGrid = 12632256;
inline constexpr std::uint32_t kSheetColumnMoveBack = 16711680;
inline constexpr std::uint32_t kSheetGrid = 8421504;
inline constexpr std::uint32_t kSheetFaceBack = 15790320;      // the usual window face grey
inline constexpr std::uint32_t kSheetEditableBack = 16777215;  // cells that take typing

// Told about changes so a view can repaint. Nothing is told while Redraw is
// off; turning it on tells LayoutChanged.
class SheetObserver {
public:
    virtual ~SheetObserver() = default;
    virtual void CellChanged(int col, int row) = 0;  // text or look of one cell
    virtual void LayoutChanged() = 0;                // sizes, columns, attributes
    virtual void CursorChanged() = 0;                // Row/Col
    virtual void EditChanged() = 0;                  // editor opened, closed or its text set
    virtual void ShowRowRequested(int row) = 0;      // scroll a row into view
};

class SheetModel {
public:
    SheetModel();

    // --- sizes (title row and column 0 included) ------------------------------
    int RowCount() const { return rowCount_; }
    void SetRowCount(int n);
    int ColCount() const { return colCount_; }
    void SetColCount(int n);
    // Empties every cell (titles included) and resets every column attribute.
    void ClearAll();

    // --- cells ------------------------------------------------------------------
    const std::string& CellText(int col, int row) const;
    void SetCellText(int col, int row, const std::string& text);
    // The cell as a number (0 when empty or not a number).
    double CellValue(int col, int row) const;
    // Writes the number through the column's format.
    void SetCellValue(int col, int row, double value);
    // The text a value gets through a format ("#0", "#0.00", "0.000"); the
    // number as plain text when the format has no digits.
    static std::string FormatValue(double value, const std::string& format);

    // --- columns ----------------------------------------------------------------
    const std::string& ColFormat(int col) const;
    void SetColFormat(int col, const std::string& format);
    int ColEntryKind(int col) const;
    void SetColEntryKind(int col, int kind);
    bool ColEditable(int col) const;
    void SetColEditable(int col, bool on);
    int ColAlign(int col) const;  // 1 left-aligned text; anything else right
    void SetColAlign(int col, int align);
    int ColWidth(int col) const;  // twips
    void SetColWidth(int col, int twips);
    // A second title line for the unit (the view shows it under row 0's text).
    const std::string& ColUnit(int col) const;
    void SetColUnit(int col, const std::string& unit);
    // Enter passes over this column when it moves along a row (Tab and the
    // arrows still reach it).
    bool ColSkipOnEnter(int col) const;
    void SetColSkipOnEnter(int col, bool on);

    // --- rows -------------------------------------------------------------------
    bool RowTag(int row) const;
    void SetRowTag(int row, bool on);
    bool RowMark(int row) const;
    void SetRowMark(int row, bool on);
    std::uint32_t RowColor(int row) const;
    void SetRowColor(int row, std::uint32_t colour);
    bool RowHasColor(int row) const;
    void ClearRowColor(int row);
    int TagColumn() const { return tagColumn_; }
    void SetTagColumn(int col) { tagColumn_ = col; }

    // --- settings -----------------------------------------------------------------
    int FontSize = 9;
    bool EnterAsDownArrow = false;
    bool TagOnClick = false;
    bool MoveableColumns = true;
    std::uint32_t BackColorTitle = kSheetTitleBack;
    std::uint32_t BackColorHL = kSheetHighlight;
    std::uint32_t BackColorFocusHL = kSheetFocusHighlight;
    std::uint32_t BackColor = kSheetFaceBack;
    std::uint32_t BackColorEditable = kSheetEditableBack;
    std::uint32_t GridColorTitle = kSheetTitleGrid;
    std::uint32_t BackColorColMove = kSheetColumnMoveBack;
    std::uint32_t GridColor = kSheetGrid;

    // Off during bulk changes: the view is told nothing until it is on again.
    bool Redraw() const { return redraw_; }
    void SetRedraw(bool on);
    void RefreshCell(int col, int row);
    void Refresh();
    void ShowRow();

    // --- cursor -------------------------------------------------------------------
    int Row() const { return row_; }
    int Col() const { return col_; }
    // Set by the program: no events (CellChange handlers use these to
    // redirect a move). Clamped to the data area.
    void SetRow(int row);
    void SetCol(int col);
    // A move asked for by the user (keys, clicks): finishes an open entry
    // (DataChange), moves, then raises CellChange and RowChange. Returns false
    // when the open entry was refused and the cursor stayed.
    bool MoveCursor(int row, int col);

    // --- typing ---------------------------------------------------------------------
    bool Editing() const { return editing_; }
    // True while the editor was opened with F2 (arrows move the caret, not
    // the cursor).
    bool EditMode() const { return editMode_; }
    const std::string& EditText() const { return editText_; }
    // The view's editor changed its text.
    void SetEditText(const std::string& text);
    // Acts on a key; returns true when the sheet used it.
    bool HandleKey(SheetKey key);
    // Printable characters. The first one on a cell that is not being edited
    // opens the editor with an empty text (typing replaces the cell).
    // Characters the column's entry kind cannot take are refused (false).
    bool TypeText(const std::string& text);
    // Opens the editor on the current cell with its text (F2, double click).
    bool BeginEdit();
    // Ends the entry: the text goes into the cell and DataChange is raised.
    // False (and the editor stays open) when the column's check refuses it.
    bool FinishEdit();
    void CancelEdit();
    // The text an entry kind accepts as a finished entry (empty always is).
    static bool EntryAcceptable(int entryKind, const std::string& format, const std::string& text);
    // A character the entry kind can take while typing.
    static bool CharAcceptable(int entryKind, const std::string& format, char c);
    // Rows PageUp/PageDown move (the view sets it from its height).
    int PageRows = 10;

    // --- mouse (called by the view) -------------------------------------------------
    void Click(int row, int col, bool ctrl);
    void DoubleClick(int row, int col);
    void RightClickAt(int row);
    // Toggles a row's tag (row 0: every row to the new state of row 0's tag).
    void ToggleTag(int row);
    // Moves display column `from` to `to` (both 1..ColCount-1): its cells and
    // attributes go along, the columns between shift; then ColumnMove.
    void MoveColumn(int from, int to);
    // Width set by the user dragging a border; then ColumnResize.
    void ResizeColumn(int col, int twips);
    // The focus is leaving; returns false when a handler cancelled.
    bool FocusLeaving();

    // Updates an array that maps logical columns to display columns after
    // the control moved display column `from` to `to`.
    template <class Array>
    static void ApplyColumnMove(Array& order, int from, int to)
    {
        for (auto& c : order) {
            using T = std::remove_reference_t<decltype(c)>;
            const int v = int(c);
            if (v == from) c = T(to);
            else if (from < to && v > from && v <= to) c = T(v - 1);
            else if (to < from && v >= to && v < from) c = T(v + 1);
        }
    }

    // --- events ---------------------------------------------------------------------
    std::function<void(int row, bool state)> TagChange;
    std::function<void(int row)> RowChange;
    std::function<void(int oldRow, int oldCol, int newRow, int newCol)> CellChange;
    std::function<void(int row, int col)> DataChange;
    std::function<void(int from, int to)> ColumnMove;
    std::function<void()> ColumnResize;
    std::function<void(int row)> RightClick;
    std::function<void(int row)> CtrlClick;
    std::function<void(int& key)> KeyKeyDown;
    std::function<void(bool& cancel)> Validater;

    void SetObserver(SheetObserver* observer) { observer_ = observer; }
    SheetObserver* Observer() const { return observer_; }

private:
    struct Column {
        std::string Format;
        std::string Unit;
        int EntryKind = EntryKind::Number;
        bool Editable = false;
        int Align = 0;
        int Width = 1000;
        bool SkipOnEnter = false;
    };
    struct RowInfo {
        bool Tag = false;
        bool Mark = false;
        bool HasColor = false;
        std::uint32_t Color = 0;
    };

    bool validCell(int col, int row) const;
    std::string& cell(int col, int row);
    Column& column(int col);
    const Column& column(int col) const;
    RowInfo& rowInfo(int row);
    const RowInfo& rowInfo(int row) const;
    int firstDataCol() const;
    int lastDataCol() const;
    int nextEditableCol(int from, int step, bool enterPath) const;
    bool moveAlong(int step, bool enterPath);
    void notifyCell(int col, int row);
    void notifyLayout();
    void notifyCursor();
    void notifyEdit();
    void openEditor(const std::string& text, bool editMode);

    int rowCount_ = 2;
    int colCount_ = 2;
    std::vector<std::vector<std::string>> cells_;  // [col][row]
    std::vector<Column> columns_;
    std::vector<RowInfo> rows_;
    int tagColumn_ = 0;
    int row_ = 1;
    int col_ = 1;
    bool redraw_ = true;
    bool editing_ = false;
    bool editMode_ = false;
    std::string editText_;
    SheetObserver* observer_ = nullptr;
};

}  // namespace brantel
