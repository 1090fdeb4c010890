/*
 * Implements the move-to and setpoint dialogs. Typed text is parsed by typedNumber and converted
 * from display units, then stored into MotorState or Settings when OK is pressed. SetpointDialog
 * works on its own copies of the setpoint and the power level. Ticking or clearing the box saves
 * the typed text into the copy for the mode being left, and show rebuilds the prompt and text for
 * the current mode.
 */
#include "bench/MotionDialogs.h"

#include <cmath>
#include <cstdlib>

#include "bench/Motion.h"
#include "model/Units.h"
#include "shell/Settings.h"

namespace brantel {

namespace {
// Leading spaces are skipped and anything after the number is ignored, so "1.5in" reads 1.5. Text
// with no number at its start, or an infinite or NaN result, reads 0.
float typedNumber(const std::string& text)
{
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    return end == s || !std::isfinite(v) ? 0.0f : float(v);
}
}  // namespace

std::string ExactMoveDialog::InitialText(const MotorState& m, int unitSystem)
{
    return FormatLift(m.MoveTarget, 1, 3, UnitSettings(unitSystem));
}

void ExactMoveDialog::Accept(const std::string& text, int unitSystem, MotorState& m)
{
    m.MoveTarget = LiftFromDisplay(typedNumber(text), UnitSettings(unitSystem));
}

SetpointDialog::SetpointDialog(const Settings& prj, bool allowed, int unitSystem)
    : allowed_(allowed), checked_(allowed && prj.UsePowerLevel), units_(unitSystem), setpoint_(prj.DeprSetpoint),
      power_(prj.PowerLevel)
{
    show();
}

void SetpointDialog::show()
{
    if (checked_) {
        prompt_ = "Level (%) = ";
        text_ = FormatNumber(power_, 3, 1);
    } else {
        prompt_ = "Setpoint = ";
        text_ = FormatDepression(setpoint_, 2, 1, UnitSettings(units_));
    }
}

void SetpointDialog::SetChecked(bool checked, const std::string& typed)
{
    if (!allowed_ || checked == checked_) return;
    // The typed text belongs to the mode being left: ticking keeps it as the setpoint copy in
    // inches of water, and clearing keeps it as the power copy.
    if (checked) setpoint_ = DepressionFromDisplay(typedNumber(typed), UnitSettings(units_));
    else power_ = typedNumber(typed);
    checked_ = checked;
    error_.clear();
    show();
}

bool SetpointDialog::Accept(const std::string& typed, Settings& prj)
{
    // In power mode the typed number is the power level and the setpoint copy is stored unchanged;
    // the 210 limit applies only to a typed depression.
    if (checked_) {
        if (allowed_) prj.UsePowerLevel = true;
        prj.DeprSetpoint = setpoint_;
        prj.PowerLevel = typedNumber(typed);
        return true;
    }
    const float d = DepressionFromDisplay(typedNumber(typed), UnitSettings(units_));
    if (d > kMaxDeprSetpoint) {
        error_ = kTooHigh;
        return false;
    }
    prj.DeprSetpoint = d;
    prj.PowerLevel = power_;
    if (allowed_) prj.UsePowerLevel = false;
    return true;
}

}  // namespace brantel
