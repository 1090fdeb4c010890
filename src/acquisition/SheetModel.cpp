/*
 * Holds a text grid without widgets: cells stored column by column, settings per column, flags per
 * row, a cursor and one in-place editor. Row 0 is the header row, and column 0 is a row-header
 * column whenever there is more than one column, so the cursor keeps off both. Typing, Backspace
 * or F2 open the editor; FinishEdit checks the text against the column's entry kind before writing
 * the cell and raising DataChange, and every cursor move must first get an open entry accepted.
 * The observer hears about changes only while redraw is on, and each callback is called only when
 * it is set.
 */
#include "acquisition/SheetModel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "model/Units.h"

namespace brantel {

namespace {

// CellText returns this for cells outside the grid, so callers always get a reference that
// outlives the call.
const std::string kEmpty;

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// True only when strtod uses up the whole trimmed text, fractions included: "12.5" gives 12.5,
// while "12x" and "" are refused.
bool ParseWholeNumber(const std::string& text, double& value)
{
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end && *end == '\0';
}

// The cast through unsigned char keeps toupper defined for negative char values.
char Upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

// SetColCount runs first, so the column vectors already exist when SetRowCount sizes them.
SheetModel::SheetModel()
{
    SetColCount(2);
    SetRowCount(2);
}

// ---------------------------------------------------------------------------
// Sizes

void SheetModel::SetRowCount(int n)
{
    // At least one row is kept. Rows added come in empty, and rows dropped lose their text.
    rowCount_ = std::max(1, n);
    for (auto& c : cells_) c.resize(size_t(rowCount_));
    rows_.resize(size_t(rowCount_));
    // For example, with 5 rows and the cursor on row 7, the cursor moves to row 4.
    if (row_ >= rowCount_) row_ = std::max(1, rowCount_ - 1);
    if (editing_ && row_ >= rowCount_) CancelEdit();
    notifyLayout();
}

void SheetModel::SetColCount(int n)
{
    // New columns get one empty cell per existing row. The cursor column is then pulled into the
    // data columns.
    colCount_ = std::max(1, n);
    cells_.resize(size_t(colCount_));
    for (auto& c : cells_) c.resize(size_t(rowCount_));
    columns_.resize(size_t(colCount_));
    if (col_ >= colCount_) col_ = lastDataCol();
    if (col_ < firstDataCol()) col_ = firstDataCol();
    notifyLayout();
}

void SheetModel::ClearAll()
{
    // Sizes and cursor stay as they are. An open entry is dropped without a DataChange.
    editing_ = false;
    editText_.clear();
    for (auto& c : cells_)
        for (auto& t : c) t.clear();
    for (auto& c : columns_) c = Column{};
    for (auto& r : rows_) r = RowInfo{};
    notifyLayout();
}

// ---------------------------------------------------------------------------
// Cells

bool SheetModel::validCell(int col, int row) const
{
    return col >= 0 && col < colCount_ && row >= 0 && row < rowCount_;
}

// Unchecked; callers must pass validCell first.
std::string& SheetModel::cell(int col, int row) { return cells_[size_t(col)][size_t(row)]; }

const std::string& SheetModel::CellText(int col, int row) const
{
    if (!validCell(col, row)) return kEmpty;
    return cells_[size_t(col)][size_t(row)];
}

// Cells outside the grid are ignored, and an unchanged text sends no notice. DataChange is raised
// only by edits, not by this setter.
void SheetModel::SetCellText(int col, int row, const std::string& text)
{
    if (!validCell(col, row)) return;
    if (cell(col, row) == text) return;
    cell(col, row) = text;
    notifyCell(col, row);
}

double SheetModel::CellValue(int col, int row) const
{
    double v = 0;
    // Empty or unparseable text reads as 0, so "" and "0" give the same value.
    return ParseWholeNumber(CellText(col, row), v) ? v : 0.0;
}

void SheetModel::SetCellValue(int col, int row, double value)
{
    // Goes through SetCellText, so a value that formats to the cell's current text changes
    // nothing.
    SetCellText(col, row, FormatValue(value, ColFormat(col)));
}

std::string SheetModel::FormatValue(double value, const std::string& format)
{
    // Decimals are the '0' or '#' characters right after the dot: "0.00" gives 2, "#.#" gives 1,
    // "0" gives 0. A format with no '0' or '#' at all, such as "", uses 6 decimals and then strips
    // trailing zeros and a bare dot. So a text of "2.500000" ends as "2.5", and "3.000000" ends as
    // "3". The value passes through float first.
    const bool hasDigits = format.find_first_of("#0") != std::string::npos;
    int decimals = 0;
    if (const auto dot = format.find('.'); dot != std::string::npos)
        for (size_t i = dot + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i) ++decimals;
    if (!hasDigits) decimals = 6;
    std::string t = Trim(FormatNumber(float(value), 1, decimals));
    if (!hasDigits && t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    return t;
}

// ---------------------------------------------------------------------------
// Columns and rows

SheetModel::Column& SheetModel::column(int col)
{
    // Out-of-range columns get this reset scratch copy, so setters on a bad index change no real
    // column.
    static Column scratch;
    if (col < 0 || col >= colCount_) {
        scratch = Column{};
        return scratch;
    }
    return columns_[size_t(col)];
}

const SheetModel::Column& SheetModel::column(int col) const
{
    // Unknown columns read as a default Column.
    static const Column none;
    if (col < 0 || col >= colCount_) return none;
    return columns_[size_t(col)];
}

SheetModel::RowInfo& SheetModel::rowInfo(int row)
{
    // As with columns, out-of-range rows read defaults and setters write into a scratch copy that
    // is thrown away.
    static RowInfo scratch;
    if (row < 0 || row >= rowCount_) {
        scratch = RowInfo{};
        return scratch;
    }
    return rows_[size_t(row)];
}

const SheetModel::RowInfo& SheetModel::rowInfo(int row) const
{
    static const RowInfo none;
    if (row < 0 || row >= rowCount_) return none;
    return rows_[size_t(row)];
}

const std::string& SheetModel::ColFormat(int col) const { return column(col).Format; }
void SheetModel::SetColFormat(int col, const std::string& format)
{
    column(col).Format = format;
    notifyLayout();
}
int SheetModel::ColEntryKind(int col) const { return column(col).EntryKind; }
void SheetModel::SetColEntryKind(int col, int kind) { column(col).EntryKind = kind; }
bool SheetModel::ColEditable(int col) const { return column(col).Editable; }
void SheetModel::SetColEditable(int col, bool on)
{
    column(col).Editable = on;
    notifyLayout();
}
int SheetModel::ColAlign(int col) const { return column(col).Align; }
void SheetModel::SetColAlign(int col, int align)
{
    column(col).Align = align;
    notifyLayout();
}
int SheetModel::ColWidth(int col) const { return column(col).Width; }
void SheetModel::SetColWidth(int col, int twips)
{
    column(col).Width = std::max(0, twips);
    notifyLayout();
}
const std::string& SheetModel::ColUnit(int col) const { return column(col).Unit; }
void SheetModel::SetColUnit(int col, const std::string& unit)
{
    column(col).Unit = unit;
    notifyLayout();
}
bool SheetModel::ColSkipOnEnter(int col) const { return column(col).SkipOnEnter; }
void SheetModel::SetColSkipOnEnter(int col, bool on) { column(col).SkipOnEnter = on; }

bool SheetModel::RowTag(int row) const { return rowInfo(row).Tag; }
void SheetModel::SetRowTag(int row, bool on)
{
    // Row flags redraw only column 0 of their row.
    rowInfo(row).Tag = on;
    notifyCell(0, row);
}
bool SheetModel::RowMark(int row) const { return rowInfo(row).Mark; }
void SheetModel::SetRowMark(int row, bool on)
{
    rowInfo(row).Mark = on;
    notifyCell(0, row);
}
std::uint32_t SheetModel::RowColor(int row) const { return rowInfo(row).Color; }
void SheetModel::SetRowColor(int row, std::uint32_t colour)
{
    rowInfo(row).Color = colour;
    // HasColor is kept apart from the colour, so a colour of 0 still differs from having no
    // colour.
    rowInfo(row).HasColor = true;
    notifyCell(0, row);
}
bool SheetModel::RowHasColor(int row) const { return rowInfo(row).HasColor; }
void SheetModel::ClearRowColor(int row)
{
    rowInfo(row).HasColor = false;
    notifyCell(0, row);
}

// ---------------------------------------------------------------------------
// Drawing

void SheetModel::notifyCell(int col, int row)
{
    // Each notify helper drops its notice while redraw is off or no observer is set. Nothing is
    // queued up, so SetRedraw sends a layout and a cursor notice when it turns redraw back on.
    if (redraw_ && observer_) observer_->CellChanged(col, row);
}
void SheetModel::notifyLayout()
{
    if (redraw_ && observer_) observer_->LayoutChanged();
}
void SheetModel::notifyCursor()
{
    if (redraw_ && observer_) observer_->CursorChanged();
}
void SheetModel::notifyEdit()
{
    if (redraw_ && observer_) observer_->EditChanged();
}

void SheetModel::SetRedraw(bool on)
{
    if (redraw_ == on) return;
    redraw_ = on;
    if (on) {
        notifyLayout();
        notifyCursor();
    }
}

void SheetModel::RefreshCell(int col, int row) { notifyCell(col, row); }
void SheetModel::Refresh() { notifyLayout(); }
void SheetModel::ShowRow()
{
    if (redraw_ && observer_) observer_->ShowRowRequested(row_);
}

// ---------------------------------------------------------------------------
// Cursor

int SheetModel::firstDataCol() const { return colCount_ > 1 ? 1 : 0; }
// With more than one column, column 0 is never a cursor column. With only one column, column 0 is.
int SheetModel::lastDataCol() const { return colCount_ - 1; }

void SheetModel::SetRow(int row)
{
    // Unlike MoveCursor, this places the cursor without finishing an entry and without raising
    // CellChange or RowChange.
    row_ = std::clamp(row, std::min(1, rowCount_ - 1), std::max(0, rowCount_ - 1));
    notifyCursor();
}

void SheetModel::SetCol(int col)
{
    col_ = std::clamp(col, firstDataCol(), std::max(firstDataCol(), lastDataCol()));
    notifyCursor();
}

bool SheetModel::MoveCursor(int row, int col)
{
    // A refused entry blocks the move, and false is returned. Moving to the cell the cursor is
    // already on raises no events.
    if (editing_ && !FinishEdit()) return false;
    row = std::clamp(row, std::min(1, rowCount_ - 1), std::max(0, rowCount_ - 1));
    col = std::clamp(col, firstDataCol(), std::max(firstDataCol(), lastDataCol()));
    if (row == row_ && col == col_) return true;
    const int oldRow = row_, oldCol = col_;
    row_ = row;
    col_ = col;
    // The observer sees the new cursor before CellChange and RowChange run, and is told again
    // after them.
    notifyCursor();
    if (CellChange) CellChange(oldRow, oldCol, row, col);
    if (row_ != oldRow && RowChange) RowChange(row_);
    notifyCursor();
    ShowRow();
    return true;
}

int SheetModel::nextEditableCol(int from, int step, bool enterPath) const
{
    // When no data column is editable, every column counts, so Tab still walks the row. Returns -1
    // once the walk leaves the data columns. For example, with columns 2 and 4 editable, going
    // from 2 with step +1 gives 4; on the Enter path, if column 4 is SkipOnEnter, it gives -1.
    bool anyEditable = false;
    for (int c = firstDataCol(); c <= lastDataCol(); ++c)
        if (ColEditable(c)) anyEditable = true;
    for (int c = from + step; c >= firstDataCol() && c <= lastDataCol(); c += step) {
        if (!anyEditable) return c;
        if (ColEditable(c) && !(enterPath && ColSkipOnEnter(c))) return c;
    }
    return -1;
}

bool SheetModel::moveAlong(int step, bool enterPath)
{
    const int c = nextEditableCol(col_, step, enterPath);
    if (c >= 0) return MoveCursor(row_, c);
    // Past the row's end, the walk wraps to the next row, starting one beyond the edge column. It
    // wraps to the previous row when going back. At the first or last data row the cursor stays,
    // and only an open entry is finished. If the new row has no qualifying column, the current
    // column is kept.
    const int r = row_ + step;
    if (r < 1 || r >= rowCount_) return editing_ ? FinishEdit() : true;
    const int edge = step > 0 ? firstDataCol() - 1 : lastDataCol() + 1;
    int c2 = nextEditableCol(edge, step, enterPath);
    if (c2 < 0) c2 = col_;
    return MoveCursor(r, c2);
}

// ---------------------------------------------------------------------------
// Typing

void SheetModel::openEditor(const std::string& text, bool editMode)
{
    editing_ = true;
    editMode_ = editMode;
    editText_ = text;
    notifyEdit();
}

bool SheetModel::BeginEdit()
{
    if (editing_) return true;
    // Editing starts in edit mode with the cell's own text. Typing instead opens an empty editor
    // in entry mode, where arrow keys leave the cell.
    if (!ColEditable(col_) || row_ < 1) return false;
    openEditor(CellText(col_, row_), true);
    return true;
}

void SheetModel::SetEditText(const std::string& text)
{
    if (!editing_) return;
    editText_ = text;
}

bool SheetModel::FinishEdit()
{
    // The trimmed text is what gets checked and stored. A refused entry keeps the editor open and
    // returns false. DataChange takes the row first, then the column.
    if (!editing_) return true;
    const std::string text = Trim(editText_);
    if (!EntryAcceptable(ColEntryKind(col_), ColFormat(col_), text)) return false;
    editing_ = false;
    editMode_ = false;
    editText_.clear();
    notifyEdit();
    if (validCell(col_, row_)) cell(col_, row_) = text;
    notifyCell(col_, row_);
    if (DataChange) DataChange(row_, col_);
    return true;
}

void SheetModel::CancelEdit()
{
    // Throws the entry away; the cell and DataChange are untouched.
    if (!editing_) return;
    editing_ = false;
    editMode_ = false;
    editText_.clear();
    notifyEdit();
}

bool SheetModel::CharAcceptable(int entryKind, const std::string& format, char c)
{
    // Checks one keystroke. Letter columns use their format string as the list of allowed
    // characters. Number columns accept ',' because TypeText turns it into '.'.
    const char u = Upper(c);
    switch (entryKind) {
    case EntryKind::Number:
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == ',';
    case EntryKind::RangeNumber:
    case EntryKind::RangeLetter: return u == 'I' || u == 'E' || std::isdigit(static_cast<unsigned char>(c)) || c == ' ';
    case EntryKind::Venturi: return std::isalpha(static_cast<unsigned char>(c)) || c == ' ';
    case EntryKind::Letter: return format.find(c) != std::string::npos;
    default: return std::isprint(static_cast<unsigned char>(c)) != 0;
    }
}

bool SheetModel::EntryAcceptable(int entryKind, const std::string& format, const std::string& text)
{
    const std::string t = Trim(text);
    // An empty entry is always accepted, which clears the cell.
    if (t.empty()) return true;
    switch (entryKind) {
    case EntryKind::Number: {
        double v = 0;
        return ParseWholeNumber(t, v);
    }
    case EntryKind::RangeNumber:
    case EntryKind::RangeLetter: {
        size_t i = 0;
        if (Upper(t[0]) == 'I' || Upper(t[0]) == 'E') i = 1;
        for (; i < t.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(t[i])) && t[i] != ' ') return false;
        return true;
    }
    case EntryKind::Venturi:
        return std::all_of(t.begin(), t.end(),
                           [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == ' '; });
    // Exactly one character, and it must be one of the format's characters.
    case EntryKind::Letter: return t.size() == 1 && format.find(t[0]) != std::string::npos;
    default: return true;
    }
}

bool SheetModel::TypeText(const std::string& text)
{
    for (char c : text) {
        // Each character is checked on its own, and the first refused one returns false. The
        // characters before it stay in the editor.
        if (c == ',' && ColEntryKind(col_) == EntryKind::Number) c = '.';
        if (!ColEditable(col_) || row_ < 1) return false;
        if (!CharAcceptable(ColEntryKind(col_), ColFormat(col_), c)) return false;
        if (!editing_) {
            // The first accepted character opens an empty editor in entry mode, replacing the
            // cell's text once the entry is finished.
            openEditor("", false);
        }
        // A Letter column keeps only the last character typed.
        if (ColEntryKind(col_) == EntryKind::Letter) editText_.clear();
        editText_ += c;
        notifyEdit();
    }
    return true;
}

bool SheetModel::HandleKey(SheetKey key)
{
    // F1 goes to KeyKeyDown even while the editor is open. Returning false leaves the key to the
    // editor.
    if (key == SheetKey::F1) {
        int k = kKeyF1;
        if (KeyKeyDown) KeyKeyDown(k);
        return true;
    }
    if (editing_) {
        switch (key) {
        case SheetKey::Escape: CancelEdit(); return true;
        case SheetKey::F2: editMode_ = !editMode_; return true;
        case SheetKey::Left:
        case SheetKey::Right:
        case SheetKey::Home:
        case SheetKey::End:
            if (editMode_) return false;  // the editor moves its caret
            break;
        case SheetKey::Backspace:
        case SheetKey::Delete: return false;  // the editor's own
        default: break;
        }
        // Every other key ends the entry first; a refused entry keeps the editor.
        if (!FinishEdit()) return true;
    }
    switch (key) {
    case SheetKey::Left: return MoveCursor(row_, col_ - 1), true;
    case SheetKey::Right: return MoveCursor(row_, col_ + 1), true;
    case SheetKey::Up: return MoveCursor(row_ - 1, col_), true;
    case SheetKey::Down: return MoveCursor(row_ + 1, col_), true;
    case SheetKey::Home: return MoveCursor(row_, firstDataCol()), true;
    case SheetKey::End: return MoveCursor(row_, lastDataCol()), true;
    case SheetKey::CtrlHome: return MoveCursor(1, firstDataCol()), true;
    case SheetKey::CtrlEnd: {
        // Finds the last row that has text in any data column, or row 1 when every data cell is
        // empty.
        int last = 1;
        for (int r = 1; r < rowCount_; ++r)
            for (int c = 1; c < colCount_; ++c)
                if (!CellText(c, r).empty()) last = r;
        return MoveCursor(last, lastDataCol()), true;
    }
    // PageRows counts as at least 1.
    case SheetKey::PageUp: return MoveCursor(row_ - std::max(1, PageRows), col_), true;
    case SheetKey::PageDown: return MoveCursor(row_ + std::max(1, PageRows), col_), true;
    case SheetKey::Enter:
        // EnterAsDownArrow makes Enter and Shift+Enter plain vertical moves. Otherwise they walk
        // the editable columns, skipping SkipOnEnter ones.
        if (EnterAsDownArrow) return MoveCursor(row_ + 1, col_), true;
        return moveAlong(+1, true), true;
    case SheetKey::ShiftEnter:
        if (EnterAsDownArrow) return MoveCursor(row_ - 1, col_), true;
        return moveAlong(-1, true), true;
    case SheetKey::Tab: return moveAlong(+1, false), true;
    case SheetKey::BackTab: return moveAlong(-1, false), true;
    case SheetKey::F2: return BeginEdit();
    case SheetKey::Delete:
        if (!ColEditable(col_) || row_ < 1) return false;
        // Clears the cell without opening the editor. DataChange is raised only when the cell had
        // text.
        if (!CellText(col_, row_).empty()) {
            cell(col_, row_).clear();
            notifyCell(col_, row_);
            if (DataChange) DataChange(row_, col_);
        }
        return true;
    case SheetKey::Backspace:
        if (!ColEditable(col_) || row_ < 1) return false;
        // Opens an empty editor; the cell keeps its text until the entry is finished.
        openEditor("", false);
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Mouse and columns

void SheetModel::ToggleTag(int row)
{
    if (row < 0 || row >= rowCount_) return;
    // Toggling row 0 sets every row to the opposite of the header row's tag and redraws the whole
    // layout. TagChange is raised once, with row 0.
    const bool state = !RowTag(row);
    if (row == 0) {
        for (int r = 0; r < rowCount_; ++r) rows_[size_t(r)].Tag = state;
        notifyLayout();
    } else {
        rows_[size_t(row)].Tag = state;
        notifyCell(0, row);
    }
    if (TagChange) TagChange(row, state);
}

void SheetModel::Click(int row, int col, bool ctrl)
{
    // A click on the header only toggles all tags, and only on the tag column. A ctrl-click goes
    // to CtrlClick without moving the cursor. A click on the row-header column keeps the current
    // column.
    if (row == 0) {
        if (col == tagColumn_ && tagColumn_ >= 0) ToggleTag(0);
        return;
    }
    if (row < 0 || row >= rowCount_) return;
    if (ctrl) {
        if (CtrlClick) CtrlClick(row);
        return;
    }
    if ((TagOnClick || (col == tagColumn_ && tagColumn_ >= 0))) ToggleTag(row);
    MoveCursor(row, col < firstDataCol() ? col_ : col);
}

void SheetModel::DoubleClick(int row, int col)
{
    // The editor opens only when the move was accepted. BeginEdit still refuses a column that is
    // not editable.
    if (MoveCursor(row, col)) BeginEdit();
}

void SheetModel::RightClickAt(int row)
{
    // A refused entry swallows the right click.
    if (editing_ && !FinishEdit()) return;
    if (RightClick) RightClick(row);
}

void SheetModel::MoveColumn(int from, int to)
{
    if (!MoveableColumns) return;
    // Column 0 never moves. For example, moving 1 to 3 turns columns b,c,d into c,d,b. The cursor
    // column goes through ApplyColumnMove with the same from and to.
    if (from < 1 || to < 1 || from >= colCount_ || to >= colCount_ || from == to) return;
    if (editing_ && !FinishEdit()) return;
    auto rotate = [&](auto& v) {
        if (from < to) std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
        else std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    };
    rotate(cells_);
    rotate(columns_);
    std::array<int, 1> cur{col_};
    ApplyColumnMove(cur, from, to);
    col_ = cur[0];
    notifyLayout();
    notifyCursor();
    if (ColumnMove) ColumnMove(from, to);
}

void SheetModel::ResizeColumn(int col, int twips)
{
    if (col < 0 || col >= colCount_) return;
    // Unlike SetColWidth, this sends no layout notice; only ColumnResize is told.
    columns_[size_t(col)].Width = std::max(0, twips);
    if (ColumnResize) ColumnResize();
}

bool SheetModel::FocusLeaving()
{
    // Validater may set cancel to keep the focus. True means the focus may leave. An open entry is
    // left as it is.
    bool cancel = false;
    if (Validater) Validater(cancel);
    return !cancel;
}

}  // namespace brantel
