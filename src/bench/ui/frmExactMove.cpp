/*
 * Builds one modal dialog that does two jobs: entering an exact valve lift to move to, or entering
 * a depression setpoint with an optional power-level switch. The constructor lays out the widgets
 * and fills them by mode, from ExactMoveDialog statics or from an owned SetpointDialog. accept()
 * hands the typed text to that same logic; in setpoint mode the dialog closes only when the text
 * is taken. The two static helpers build the dialog on the stack, run it with exec() and report
 * whether OK closed it.
 */
#include "bench/ui/frmExactMove.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bench/Motion.h"
#include "shell/AppState.h"
#include "shell/Beep.h"

namespace brantel {

// allowed matters only in setpoint mode, where it goes to SetpointDialog and enables the power
// box; Move mode ignores it.
frmExactMove::frmExactMove(AppState& app, Mode mode, bool allowed, QWidget* parent)
    : QDialog(parent), app_(app), mode_(mode)
{
    setObjectName("frmExactMove");
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    prompt_ = new QLabel(this);
    text_ = new QLineEdit(this);
    text_->setObjectName("txtValue");
    row->addWidget(prompt_);
    row->addWidget(text_);
    v->addLayout(row);
    power_ = new QCheckBox("Use Power Level", this);
    power_->setObjectName("chkPowerLevel");
    v->addWidget(power_);
    error_ = new QLabel(this);
    error_->setStyleSheet("color: red");
    v->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Making OK the default button lets Enter in the text box reach accept().
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    v->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmExactMove::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmExactMove::reject);

    if (mode == Mode::Move) {
        setWindowTitle(ExactMoveDialog::kTitle);
        prompt_->setText(ExactMoveDialog::kPrompt);
        text_->setText(QString::fromStdString(ExactMoveDialog::InitialText(motorState(), app_.UnitSystem)));
        // The power box is for setpoints only, so Move mode hides it.
        power_->hide();
    } else {
        setWindowTitle(SetpointDialog::kTitle);
        // setpoint_ exists only in setpoint mode, and accept() dereferences it only in that
        // branch.
        setpoint_ = std::make_unique<SetpointDialog>(app_.Prj, allowed, app_.UnitSystem);
        power_->setEnabled(allowed);
        power_->setChecked(setpoint_->Checked());
        prompt_->setText(QString::fromStdString(setpoint_->Prompt()));
        text_->setText(QString::fromStdString(setpoint_->Text()));
        connect(power_, &QCheckBox::toggled, this, [this](bool on) {
            // The typed text goes along with the new state; prompt and text are then refilled from
            // setpoint_, and the old error is cleared because it belonged to the previous form.
            setpoint_->SetChecked(on, text_->text().toStdString());
            prompt_->setText(QString::fromStdString(setpoint_->Prompt()));
            text_->setText(QString::fromStdString(setpoint_->Text()));
            error_->clear();
        });
    }
    // Selecting the initial value lets the first keystroke replace it.
    text_->selectAll();
}

void frmExactMove::accept()
{
    const std::string typed = text_->text().toStdString();
    if (mode_ == Mode::Move) {
        ExactMoveDialog::Accept(typed, app_.UnitSystem, motorState());
    } else if (!setpoint_->Accept(typed, app_.Prj)) {
        Beep();
        error_->setText(QString::fromStdString(setpoint_->Error()));
        return;
    }
    QDialog::accept();
}

bool frmExactMove::ExactMoveTarget(AppState& app, QWidget* parent)
{
    frmExactMove d(app, Mode::Move, false, parent);
    return d.exec() == QDialog::Accepted;
}

bool frmExactMove::DepressionSetpoint(AppState& app, bool allowed, QWidget* parent)
{
    frmExactMove d(app, Mode::Setpoint, allowed, parent);
    return d.exec() == QDialog::Accepted;
}

}  // namespace brantel
