/*
 * Shows the editing grid of SpreadEditLogic for the given test IDs, with OK, Cancel and Re-load
 * buttons. OK closes only when the logic saves, and Re-load closes with Reselect set. EditTests
 * opens the window and passes that flag to a callback when it finishes.
 */
#include "selection/ui/frmSpreadEdit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "acquisition/ui/SheetView.h"
#include "shell/ErrorTrace.h"

namespace brantel {

frmSpreadEdit::frmSpreadEdit(AppState& state, const std::vector<long>& testIds, QWidget* parent)
    : QDialog(parent), logic_(std::make_unique<SpreadEdit::SpreadEditLogic>(state, testIds))
{
    setObjectName("frmSpreadEdit");
    setWindowTitle("Edit Selected Tests");
    resize(786, 485);  // 11790 x 7275 twips
    auto* layout = new QVBoxLayout(this);
    grid_ = new SheetView(logic_->Grid(), this);
    grid_->setObjectName("Grid");
    grid_->setTagColumnVisible(false);
    layout->addWidget(grid_, 1);
    auto* frame = new QHBoxLayout;
    frame->addStretch(1);
    auto button = [&](const char* name, const char* caption, auto slot) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumWidth(109);  // 1635 twips
        connect(b, &QPushButton::clicked, this, slot);
        frame->addWidget(b);
        return b;
    };
    button("cmdOK", "OK", [this] { OK(); })->setDefault(true);
    button("cmdCancel", "Cancel", [this] { reject(); });
    button("cmdRefilter", "Re-load", [this] { Reload(); });
    frame->addStretch(1);
    layout->addLayout(frame);
}

// The grid's view goes before the logic that owns its sheet.
frmSpreadEdit::~frmSpreadEdit() { delete grid_; }

void frmSpreadEdit::OK()
{
    bool saved = false;
    // RunReported reports a thrown error, and saved then stays false, so the window stays open.
    RunReported("frmSpreadEdit", "cmdOK_Click", [this, &saved] { saved = logic_->SaveTests(); });
    // A refused cell keeps the window open so the entry can be put right.
    if (saved) accept();
}

void frmSpreadEdit::Reload()
{
    // Set before reject so the finished handler in EditTests reads true.
    reselect_ = true;
    reject();
}

frmSpreadEdit* frmSpreadEdit::EditTests(AppState& state, const std::vector<long>& testIds, QWidget* parent,
                                        std::function<void(bool reselect)> closed)
{
    auto* w = new frmSpreadEdit(state, testIds, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    // finished fires for accept and reject alike, before the deferred delete of WA_DeleteOnClose,
    // so Reselect is still readable.
    connect(w, &QDialog::finished, w, [w, closed] {
        if (closed) closed(w->Reselect());
    });
    w->show();
    return w;
}

}  // namespace brantel
