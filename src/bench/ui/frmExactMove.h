#pragma once
// The small modal dialog of "Move Valve to Exact Lift" and "Depression
// Control Setpoint": a text box, the "Use Power Level" box, OK and Cancel.
// Logic: ExactMoveDialog and SetpointDialog.
#include <QDialog>

#include <memory>

#include "bench/MotionDialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace brantel {

struct AppState;

class frmExactMove : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Move, Setpoint };
    frmExactMove(AppState& app, Mode mode, bool powerLevelAllowed, QWidget* parent = nullptr);

    // Shows the move dialog; false when cancelled (MoveTarget then stays).
    static bool ExactMoveTarget(AppState& app, QWidget* parent);
    // Shows the setpoint dialog; false when cancelled.
    static bool DepressionSetpoint(AppState& app, bool powerLevelAllowed, QWidget* parent);

    QLineEdit* textBox() const { return text_; }
    QCheckBox* powerBox() const { return power_; }
    QLabel* errorLabel() const { return error_; }

public slots:
    void accept() override;

private:
    AppState& app_;
    Mode mode_;
    std::unique_ptr<SetpointDialog> setpoint_;
    QLabel* prompt_ = nullptr;
    QLineEdit* text_ = nullptr;
    QCheckBox* power_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace brantel
