/*
 * Builds the valve and vacuum-motor toolbar buttons and wires each to a MotionControl call; a key
 * filter does the same for F2 and F3. Buttons are kept in a map by key so that Refresh and callers
 * can find them again. The hold buttons map press and release to the start and end of a move; the
 * step, stop and move-to buttons act on a click. Refresh rereads the control's state to enable the
 * move buttons and to show or hide the power buttons.
 */
#include "bench/ui/MotionToolbar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>

#include "bench/Motion.h"

namespace brantel {

MotionToolbar::MotionToolbar(MotionControl& control, int hardwareVer, QWidget* parent)
    : QToolBar(parent), control_(control)
{
    setObjectName("tbMotion");
    // Hardware version 9 drives a fuel valve: only the extend and retract buttons are relabelled,
    // and the others keep their captions.
    const bool fuel = hardwareVer == 9;
    QToolButton* extend = add("Extend", fuel ? "Open Fuel Valve" : "Extend", fuel ? "Open Fuel Valve" : "Open Valve");
    QToolButton* retract = add("Retract", fuel ? "Close Fuel Valve" : "Retract",
                               fuel ? "Close Fuel Valve" : "Close Valve");
    add("StepExtend", "Step Open", "Open Valve 1 Step");
    add("StepRetract", "Step Close", "Close Valve 1 Step");
    add("MoveTo", "Move To", "Move Valve to Exact Lift");
    add("StopValve", "Stop", "Cancel Valve Movement");
    QToolButton* up = add("PowerUp", "Power +", "Increase Power to Vacuum Motors");
    QToolButton* down = add("PowerDn", "Power -", "Reduce Power  to Vacuum Motors");
    // Holds start on the press and end on the release (a click would only
    // report the release).
    connect(extend, &QToolButton::pressed, this, [this] { control_.PressExtend(); });
    connect(retract, &QToolButton::pressed, this, [this] { control_.PressRetract(); });
    connect(up, &QToolButton::pressed, this, [this] { control_.PressPowerUp(); });
    connect(down, &QToolButton::pressed, this, [this] { control_.PressPowerDown(); });
    // All four hold buttons end their hold through the same ReleaseButton call, whichever one
    // started it.
    for (QToolButton* b : {extend, retract, up, down})
        connect(b, &QToolButton::released, this, [this] { control_.ReleaseButton(); });
    connect(button("StepExtend"), &QToolButton::clicked, this, [this] { control_.StepOpen(); });
    connect(button("StepRetract"), &QToolButton::clicked, this, [this] { control_.StepClose(); });
    connect(button("StopValve"), &QToolButton::clicked, this, [this] { control_.CancelMovement(); });
    connect(button("MoveTo"), &QToolButton::clicked, this, [this] {
        if (MoveToRequested) MoveToRequested();
    });
    Refresh();
}

QToolButton* MotionToolbar::add(const std::string& key, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromStdString(key));
    b->setText(text);
    b->setToolTip(tip);
    addWidget(b);
    // Keys must be unique: a second add with the same key would replace the map entry, and
    // button() could no longer find the first button.
    buttons_[key] = b;
    return b;
}

QToolButton* MotionToolbar::button(const std::string& key) const
{
    auto it = buttons_.find(key);
    return it == buttons_.end() ? nullptr : it->second;
}

void MotionToolbar::Refresh()
{
    const bool moves = control_.MoveCommandsEnabled();
    // button() returns nullptr for an unknown key; every key used here is added by the
    // constructor, so these lookups find their buttons.
    for (const char* k : {"StepExtend", "StepRetract", "MoveTo"}) button(k)->setEnabled(moves);
    button("StopValve")->setEnabled(control_.State() != 0);
    const bool power = control_.PowerButtonsShown();
    // QToolBar hides the action that holds the widget, not the widget.
    for (QAction* a : actions()) {
        QWidget* w = widgetForAction(a);
        if (w == button("PowerUp") || w == button("PowerDn")) a->setVisible(power);
    }
}

MotionKeys::MotionKeys(MotionControl& control, QObject* parent) : QObject(parent), control_(control) {}

bool MotionKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() != Qt::Key_F2 && k->key() != Qt::Key_F3) return false;
    // Held keys repeat; swallowing the repeats keeps them from reaching the window and from
    // starting the move again.
    if (k->isAutoRepeat()) return true;  // the hold is one press and one release
    const bool open = k->key() == Qt::Key_F2;
    if (event->type() == QEvent::KeyPress) {
        // A modified F2 or F3 press is passed on to the window unhandled; its release still
        // reaches KeyUp below.
        if (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
        open ? control_.OpenValve(true) : control_.CloseValve(true);
    } else {
        control_.KeyUp(open ? HoldSource::F2 : HoldSource::F3);
    }
    return true;
}

}  // namespace brantel
