#pragma once
// frmSpreadEdit ("Edit Selected Tests"): the editing grid over the tests
// tagged in the search window, with OK, Cancel and Re-load. The logic is
// selection/SpreadEdit.h.
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "selection/SpreadEdit.h"

namespace brantel {

struct AppState;
class SheetView;

class frmSpreadEdit : public QDialog {
    Q_OBJECT
public:
    frmSpreadEdit(AppState& state, const std::vector<long>& testIds, QWidget* parent = nullptr);
    ~frmSpreadEdit() override;

    SpreadEdit::SpreadEditLogic& Logic() { return *logic_; }
    // What closed the window: "Re-load" asks the search window to stay open.
    bool Reselect() const { return reselect_; }

    // The buttons.
    void OK();
    void Reload();

    // Shows the grid for the tests, modal, and returns at once (no nested
    // event loop); `closed` is told whether the user chose "Re-load".
    static frmSpreadEdit* EditTests(AppState& state, const std::vector<long>& testIds, QWidget* parent,
                                    std::function<void(bool reselect)> closed);

private:
    std::unique_ptr<SpreadEdit::SpreadEditLogic> logic_;
    SheetView* grid_ = nullptr;
    bool reselect_ = false;
};

}  // namespace brantel
