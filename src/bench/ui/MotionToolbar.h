#pragma once
// The valve and motor buttons of the measuring window's toolbar and its F2 /
// F3 hold-to-move keys, as thin wiring over MotionControl: a button press
// starts a hold state, the release ends it; a function key held down (no
// Shift, Ctrl or Alt) moves until it is let go. The measuring window adds
// the toolbar and installs the key filter on itself.
#include <QObject>
#include <QToolBar>

#include <functional>
#include <map>
#include <string>

class QToolButton;

namespace brantel {

class MotionControl;

class MotionToolbar : public QToolBar {
    Q_OBJECT
public:
    MotionToolbar(MotionControl& control, int hardwareVer, QWidget* parent = nullptr);

    // Buttons by key: "Extend", "Retract", "StepExtend", "StepRetract",
    // "MoveTo", "StopValve", "PowerUp", "PowerDn".
    QToolButton* button(const std::string& key) const;
    // Enabled states and visibility from the machine (call after each step).
    void Refresh();

    // "MoveTo": the caller shows the move dialog and calls MoveTo.
    std::function<void()> MoveToRequested;

private:
    QToolButton* add(const std::string& key, const QString& text, const QString& tip);
    MotionControl& control_;
    std::map<std::string, QToolButton*> buttons_;
};

// Key filter for F2 / F3 held down; install on the measuring window.
class MotionKeys : public QObject {
    Q_OBJECT
public:
    explicit MotionKeys(MotionControl& control, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MotionControl& control_;
};

}  // namespace brantel
