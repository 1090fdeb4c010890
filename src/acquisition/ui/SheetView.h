#pragma once
// The Qt view over a SheetModel: draws the titles (row 0, with the unit on a
// second line), the cells and the tag column (column 0, as the row header),
// and hands every key, click, column drag and resize to the model, which
// decides what they mean. The only state of its own is the in-cell editor
// widget, which mirrors the model's editor.
//
// Widths in twips are turned into pixels at the screen's resolution; a
// column is never drawn narrower than its title and a typical value need.
#include <QAbstractTableModel>
#include <QTableView>

#include "acquisition/SheetModel.h"

class QLineEdit;

namespace brantel {

class SheetTableModel;

class SheetView : public QTableView, public SheetObserver {
    Q_OBJECT
public:
    explicit SheetView(SheetModel& sheet, QWidget* parent = nullptr);
    ~SheetView() override;

    SheetModel& sheet() const { return sheet_; }
    // Column 0 (row numbers, tags and colour swatches) shown as the row header.
    void setTagColumnVisible(bool on);
    // The editor while the model is editing (null otherwise).
    QLineEdit* editor() const;
    // Pixels of a twips width on this view's screen.
    int twipsToPixels(int twips) const;

    // SheetObserver
    void CellChanged(int col, int row) override;
    void LayoutChanged() override;
    void CursorChanged() override;
    void EditChanged() override;
    void ShowRowRequested(int row) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool forwardKey(QKeyEvent* event, bool fromEditor);
    void applyWidths();
    void placeEditor();
    void syncCurrent();

    SheetModel& sheet_;
    SheetTableModel* table_;
    QLineEdit* editor_;
    bool settingWidths_ = false;
    bool movingSection_ = false;
};

}  // namespace brantel
