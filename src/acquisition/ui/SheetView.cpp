/*
 * A Qt table view that draws a SheetModel and passes all input back to it. SheetTableModel shifts
 * the model's 1-based grid by one so that title row 0 and tag column 0 become Qt's headers.
 * SheetView registers itself as the model's observer and follows its notices: cell changes, layout
 * resets, cursor moves and edit start and end. It keeps Qt's current index, the column widths and
 * the floating QLineEdit editor in step with the model. Keys, clicks, header drags and resizes are
 * translated into model calls, and the model decides what they mean.
 */
#include "acquisition/ui/SheetView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <optional>

namespace brantel {

namespace {

// Unpacks a packed colour with red in the low byte, then green, then blue; the top byte is
// ignored.
QColor Qc(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QString Qs(const std::string& s) { return QString::fromStdString(s); }

// Only these keys reach SheetModel::HandleKey; any other key returns nullopt and is treated as
// typed text by forwardKey. Shift+Tab may arrive either as Tab with Shift or as Key_Backtab, so
// both map to BackTab.
std::optional<SheetKey> MapKey(const QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Left: return SheetKey::Left;
    case Qt::Key_Right: return SheetKey::Right;
    case Qt::Key_Up: return SheetKey::Up;
    case Qt::Key_Down: return SheetKey::Down;
    case Qt::Key_Home: return ctrl ? SheetKey::CtrlHome : SheetKey::Home;
    case Qt::Key_End: return ctrl ? SheetKey::CtrlEnd : SheetKey::End;
    case Qt::Key_PageUp: return SheetKey::PageUp;
    case Qt::Key_PageDown: return SheetKey::PageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter: return shift ? SheetKey::ShiftEnter : SheetKey::Enter;
    case Qt::Key_Tab: return shift ? SheetKey::BackTab : SheetKey::Tab;
    case Qt::Key_Backtab: return SheetKey::BackTab;
    case Qt::Key_Escape: return SheetKey::Escape;
    case Qt::Key_F2: return SheetKey::F2;
    case Qt::Key_Delete: return SheetKey::Delete;
    case Qt::Key_Backspace: return SheetKey::Backspace;
    case Qt::Key_F1: return SheetKey::F1;
    default: return std::nullopt;
    }
}

// Decimals of a format ("#0.000" -> 3), for the width a value needs.
int FormatDecimals(const std::string& f)
{
    const auto dot = f.find('.');
    // A format with no dot gives 0, and so does a trailing dot ("0." -> 0).
    return dot == std::string::npos ? 0 : int(f.size() - dot - 1);
}

}  // namespace

// The table model Qt's view reads: data rows 1.. and display columns 1..;
// row 0 goes to the column header, column 0 to the row header.
class SheetTableModel : public QAbstractTableModel {
public:
    explicit SheetTableModel(SheetModel& s, QObject* parent) : QAbstractTableModel(parent), s_(s) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Model row 0 is the title row and is shown in the header, so a model with 10 rows shows 9
        // data rows. A model with no rows gives 0, not -1.
        return parent.isValid() ? 0 : std::max(0, s_.RowCount() - 1);
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max(0, s_.ColCount() - 1);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const int row = index.row() + 1, col = index.column() + 1;
        switch (role) {
        case Qt::DisplayRole: return Qs(s_.CellText(col, row));
        case Qt::TextAlignmentRole: {
            const int kind = s_.ColEntryKind(col);
            // A column alignment of 1 forces left alignment. Otherwise range, venturi and letter
            // entries are centred and everything else, numbers included, sits on the right.
            if (s_.ColAlign(col) == 1) return int(Qt::AlignLeft | Qt::AlignVCenter);
            if (kind == EntryKind::RangeNumber || kind == EntryKind::RangeLetter || kind == EntryKind::Venturi ||
                kind == EntryKind::Letter)
                return int(Qt::AlignHCenter | Qt::AlignVCenter);
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        case Qt::BackgroundRole:
            // The cursor cell wins over its row, and the cursor row wins over the editable/plain
            // colouring. This is why syncCurrent repaints the whole viewport after each cursor
            // move.
            if (row == s_.Row() && col == s_.Col()) return QBrush(Qc(s_.BackColorFocusHL));
            if (row == s_.Row()) return QBrush(Qc(s_.BackColorHL));
            return QBrush(Qc(s_.ColEditable(col) ? s_.BackColorEditable : s_.BackColor));
        case Qt::ForegroundRole: return QBrush(Qt::black);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal) {
            const int col = section + 1;
            if (role == Qt::DisplayRole) {
                const QString title = Qs(s_.CellText(col, 0)).trimmed();
                // A header is two lines: the trimmed title, then the unit.
                return title + "\n" + Qs(s_.ColUnit(col));
            }
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            return {};
        }
        const int row = section + 1;
        if (role == Qt::DisplayRole) {
            QString t = Qs(s_.CellText(0, row));
            // The tag prefix is added after the mark prefix, so it ends up in front of it.
            if (s_.RowMark(row)) t = "* " + t;
            if (s_.RowTag(row)) t = QString::fromUtf8("\xE2\x9C\x93 ") + t;
            return t;
        }
        if (role == Qt::DecorationRole && s_.RowHasColor(row)) return Qc(s_.RowColor(row));
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Cells are enabled but never selectable or editable through Qt; editing only happens
        // through this view's own QLineEdit.
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

    void resetAll()
    {
        beginResetModel();
        endResetModel();
    }
    // Maps a model cell to its Qt counterpart. Row 0 goes to the column header and column 0 to the
    // row header. The corner (0,0) has no counterpart and sends nothing.
    void cellChanged(int col, int row)
    {
        if (row == 0) {
            if (col >= 1) emit headerDataChanged(Qt::Horizontal, col - 1, col - 1);
            return;
        }
        if (col == 0) {
            emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
            return;
        }
        const QModelIndex i = index(row - 1, col - 1);
        emit dataChanged(i, i);
    }

private:
    SheetModel& s_;
};

SheetView::SheetView(SheetModel& sheet, QWidget* parent) : QTableView(parent), sheet_(sheet)
{
    setObjectName("Sheet");
    table_ = new SheetTableModel(sheet_, this);
    setModel(table_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAlternatingRowColors(false);
    setGridStyle(Qt::SolidLine);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    QFont f = font();
    // The model's font size plus one, but never below 8 points. Row heights and the minimum header
    // width below are measured in this font.
    f.setPointSize(std::max(8, sheet_.FontSize + 1));
    setFont(f);
    horizontalHeader()->setFont(f);
    verticalHeader()->setFont(f);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance("000") + 12);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    setStyleSheet(QString("QTableView { gridline-color: %1; }").arg(Qc(sheet_.GridColor).name()));

    // The editor is a child of the viewport so it can be laid over a cell. Its event filter sends
    // keys to forwardKey before QLineEdit handles them.
    editor_ = new QLineEdit(viewport());
    editor_->setObjectName("SheetEditor");
    editor_->setFrame(false);
    editor_->hide();
    editor_->installEventFilter(this);
    // Only user edits are copied into the model. textEdited does not fire on setText, so
    // EditChanged can write the model's text back without a loop.
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& t) { sheet_.SetEditText(t.toStdString()); });

    // The drag is undone in the header at once, so visual and logical column indices always stay
    // equal. Only the model gets the move, as 1-based columns. movingSection_ stops the undo from
    // running this handler again.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        if (movingSection_) return;
        movingSection_ = true;
        horizontalHeader()->moveSection(newVisual, oldVisual);
        movingSection_ = false;
        sheet_.MoveColumn(oldVisual + 1, newVisual + 1);
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (settingWidths_) return;
        const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
        // Pixels go back to twips (1440 per inch). For example, 96 px at 96 dpi gives 1440 twips.
        // Resizes made by applyWidths are skipped through settingWidths_.
        sheet_.ResizeColumn(logical + 1, int(std::lround(size * 1440.0 / dpi)));
    });
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int logical) {
        // A press on the row header is a click in column 0 of that row, with Ctrl passed on for
        // the model to interpret.
        sheet_.Click(logical + 1, 0, QApplication::keyboardModifiers() & Qt::ControlModifier);
        setFocus();
    });

    sheet_.SetObserver(this);
    LayoutChanged();
}

SheetView::~SheetView()
{
    // The observer is only cleared if it is still this view, so a view registered later is not
    // unhooked.
    if (sheet_.Observer() == this) sheet_.SetObserver(nullptr);
}

void SheetView::setTagColumnVisible(bool on) { verticalHeader()->setVisible(on); }

QLineEdit* SheetView::editor() const { return editor_->isVisible() ? editor_ : nullptr; }

int SheetView::twipsToPixels(int twips) const
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    // For example, 1000 twips at 96 dpi is 66.67 px, rounded to 67.
    return int(std::lround(twips * dpi / 1440.0));
}

// ---------------------------------------------------------------------------
// Observer

void SheetView::CellChanged(int col, int row) { table_->cellChanged(col, row); }

void SheetView::LayoutChanged()
{
    // The full reset rereads row and column counts. Widths, the current cell and the editor
    // position then depend on the new counts, so they must follow in this order.
    table_->resetAll();
    horizontalHeader()->setSectionsMovable(sheet_.MoveableColumns);
    applyWidths();
    syncCurrent();
    placeEditor();
}

void SheetView::CursorChanged()
{
    syncCurrent();
    placeEditor();
}

void SheetView::EditChanged()
{
    if (sheet_.Editing()) {
        const QString t = Qs(sheet_.EditText());
        // Text is only rewritten when it differs, so the model echoing back the user's own edit
        // leaves the caret where it is.
        if (editor_->text() != t) editor_->setText(t);
        const int kind = sheet_.ColEntryKind(sheet_.Col());
        editor_->setAlignment(kind == EntryKind::Number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
        placeEditor();
        if (!editor_->isVisible()) {
            editor_->show();
            // When the editor first appears in edit mode, the caret goes to the end without
            // selecting, so typing continues the existing value.
            if (sheet_.EditMode()) editor_->end(false);
        }
        editor_->setFocus();
    } else if (editor_->isVisible()) {
        // The focus comes back first: hiding a focused widget would pass the
        // focus on with a synthetic Tab, which the sheet would take as a move.
        if (editor_->hasFocus()) setFocus();
        editor_->hide();
    }
}

void SheetView::ShowRowRequested(int row)
{
    // Out-of-range rows and the title row are ignored. The current column is used, clamped to the
    // first data column.
    if (row >= 1 && row - 1 < table_->rowCount()) scrollTo(table_->index(row - 1, std::max(0, sheet_.Col() - 1)));
}

void SheetView::syncCurrent()
{
    // Only runs when the cursor is on a data cell; a cursor on the title row or tag column just
    // repaints.
    const int r = sheet_.Row() - 1, c = sheet_.Col() - 1;
    if (r >= 0 && c >= 0 && r < table_->rowCount() && c < table_->columnCount()) {
        const QModelIndex i = table_->index(r, c);
        if (currentIndex() != i) setCurrentIndex(i);
        // Keep the sheet's left edge in view while the cell fits beside it.
        const int right = columnViewportPosition(c) + horizontalOffset() + columnWidth(c);
        if (right <= viewport()->width()) horizontalScrollBar()->setValue(0);
        scrollTo(i);
    }
    viewport()->update();
}

void SheetView::placeEditor()
{
    if (!sheet_.Editing()) return;
    const QModelIndex i = table_->index(sheet_.Row() - 1, sheet_.Col() - 1);
    QRect r = visualRect(i);
    // Inset by one pixel so the grid lines around the cell stay visible.
    r.adjust(1, 1, -1, -1);
    editor_->setGeometry(r);
    QPalette p = editor_->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 224));
    p.setColor(QPalette::Text, Qt::black);
    editor_->setPalette(p);
    editor_->setFont(font());
}

void SheetView::applyWidths()
{
    settingWidths_ = true;
    const QFontMetrics hm(horizontalHeader()->font());
    const QFontMetrics cm(font());
    // Starts at 1 because column 0 is shown as the row header and has no Qt column.
    for (int c = 1; c < sheet_.ColCount(); ++c) {
        int px = twipsToPixels(sheet_.ColWidth(c));
        // Never narrower than the title, the unit and a typical value.
        const QString title = Qs(sheet_.CellText(c, 0)).trimmed();
        px = std::max(px, hm.horizontalAdvance(title) + 14);
        px = std::max(px, hm.horizontalAdvance(Qs(sheet_.ColUnit(c))) + 14);
        const int kind = sheet_.ColEntryKind(c);
        // Non-number columns are sized for a short sample. Number columns get "-888" plus their
        // decimals, so "#0.00" gives "-888.88". Each candidate width gets 14 px of padding, and
        // the largest wins.
        QString sample = "E10";
        if (kind == EntryKind::Number) {
            const int d = FormatDecimals(sheet_.ColFormat(c));
            sample = "-888" + (d > 0 ? "." + QString(d, '8') : QString());
        }
        px = std::max(px, cm.horizontalAdvance(sample) + 14);
        setColumnWidth(c - 1, px);
    }
    settingWidths_ = false;
}

// ---------------------------------------------------------------------------
// Input

bool SheetView::forwardKey(QKeyEvent* event, bool fromEditor)
{
    // Named keys always go to the model, whether the editor is open or not.
    if (const auto key = MapKey(event)) {
        const bool wasEditing = sheet_.Editing();
        const std::string typed = wasEditing ? sheet_.EditText() : std::string();
        const bool handled = sheet_.HandleKey(*key);
        // A key meant to finish the entry that left the editor open was
        // refused (the text is not a value of the column): say so, or the
        // operator is left pressing Enter at a cell that does not move.
        const bool finishes = *key != SheetKey::Escape && *key != SheetKey::F2 && *key != SheetKey::F1 &&
                              *key != SheetKey::Delete && *key != SheetKey::Backspace;
        // The check relies on the model leaving both the editor state and its text unchanged when
        // it rejects a value. For example, "12x" in a number column, followed by Enter, still
        // editing with "12x", beeps.
        if (handled && wasEditing && finishes && sheet_.Editing() && sheet_.EditText() == typed) QApplication::beep();
        return handled;
    }
    const QString text = event->text();
    // Keys that produce no printable text, and Ctrl/Alt chords, are not handled here and return
    // false, so they can reach shortcuts and parents.
    if (text.isEmpty() || !text.at(0).isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const std::string s = text.toStdString();
    const int col = sheet_.Col();
    const int kind = sheet_.ColEntryKind(col);
    // Outside the editor, and in letter columns always, the model takes the text itself
    // (TypeText), for example to start an entry. The key counts as handled even when it is
    // refused.
    if (!fromEditor || kind == EntryKind::Letter) {
        if (!sheet_.TypeText(s)) QApplication::beep();
        return true;
    }
    // In the editor: refuse what the column cannot take, let the line edit
    // insert the rest at its caret.
    for (char ch : s) {
        // In a number column a comma becomes a decimal point at the caret. The model is updated by
        // hand, because insert() does not emit textEdited.
        if (ch == ',' && kind == EntryKind::Number) {
            editor_->insert(".");
            sheet_.SetEditText(editor_->text().toStdString());
            return true;
        }
        if (!SheetModel::CharAcceptable(kind, sheet_.ColFormat(col), ch)) {
            QApplication::beep();
            return true;
        }
    }
    // Every character was acceptable, so returning false lets QLineEdit insert them at its caret.
    return false;
}

void SheetView::keyPressEvent(QKeyEvent* event)
{
    if (forwardKey(event, false)) {
        event->accept();
        return;
    }
    // An ignored key goes up to the parent widget.
    event->ignore();
}

bool SheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (!sheet_.Editing()) {
            // The entry is finished but the hidden editor still gets the
            // keys (its window was not active when the focus was handed
            // back, as after a message box): they belong to the sheet, or
            // the next value typed would vanish into the hidden editor.
            setFocus();
            forwardKey(k, false);
            return true;
        }
        if (forwardKey(k, true)) return true;
        return false;
    }
    if (watched == editor_ && event->type() == QEvent::ShortcutOverride) {
        // Keys the sheet needs are not menu shortcuts while typing.
        auto* k = static_cast<QKeyEvent*>(event);
        // Accepting the override makes the mapped key arrive as a KeyPress in the editor instead
        // of firing a shortcut. Ctrl chords are left to the shortcuts.
        if (MapKey(k) && !(k->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void SheetView::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    // The base press handler is not called, so Qt does not move its own current index; the cursor
    // only moves when the model reports CursorChanged. Only the left button is passed on, but any
    // press takes focus.
    const QModelIndex i = indexAt(event->position().toPoint());
    if (!i.isValid()) return;
    if (event->button() == Qt::LeftButton)
        sheet_.Click(i.row() + 1, i.column() + 1, event->modifiers() & Qt::ControlModifier);
}

void SheetView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid() && event->button() == Qt::LeftButton) sheet_.DoubleClick(i.row() + 1, i.column() + 1);
}

void SheetView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex i = indexAt(event->pos());
    if (i.isValid()) sheet_.RightClickAt(i.row() + 1);
}

void SheetView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // Moving focus into the sheet's own editor is not treated as leaving the sheet.
    if (!editor_->hasFocus()) sheet_.FocusLeaving();
}

void SheetView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    const int h = verticalHeader()->defaultSectionSize();
    // Page size is the number of whole rows that fit, less one, and at least 1. For example, a 400
    // px viewport with 28 px rows gives 14 - 1 = 13.
    if (h > 0) sheet_.PageRows = std::max(1, viewport()->height() / h - 1);
    syncCurrent();
    placeEditor();
}

void SheetView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Puts the editor back over its cell's new rectangle after every scroll.
    placeEditor();
}

}  // namespace brantel
