#pragma once
// The logic of the small move and setpoint dialog (frmExactMove): what it
// shows, what ticking "Use Power Level" does, and what OK stores.
#include <string>

namespace brantel {

struct Settings;
struct MotorState;

// "Move To": the target lift.
struct ExactMoveDialog {
    static constexpr const char* kTitle = "Move To";
    static constexpr const char* kPrompt = "Open Valve to :";
    // The text shown for the last target.
    static std::string InitialText(const MotorState& m, int unitSystem);
    // OK: the typed lift in display units becomes MoveTarget.
    static void Accept(const std::string& text, int unitSystem, MotorState& m);
};

// "Depression Setpoint": works on copies of the setpoint and the power level.
class SetpointDialog {
public:
    static constexpr const char* kTitle = "Depression Setpoint";
    static constexpr const char* kTooHigh = "Depression Is Too High";

    SetpointDialog(const Settings& prj, bool powerLevelAllowed, int unitSystem);

    bool PowerAllowed() const { return allowed_; }
    bool Checked() const { return checked_; }
    const std::string& Prompt() const { return prompt_; }
    const std::string& Text() const { return text_; }
    // Ticking or clearing "Use Power Level" with the number typed so far.
    void SetChecked(bool checked, const std::string& typed);
    // OK with the typed number: false (the dialog beeps, shows kTooHigh and
    // stays open) for a depression above 210; else the settings are stored.
    bool Accept(const std::string& typed, Settings& prj);
    const std::string& Error() const { return error_; }

private:
    void show();
    bool allowed_;
    bool checked_;
    int units_;
    float setpoint_, power_;
    std::string prompt_, text_, error_;
};

}  // namespace brantel
