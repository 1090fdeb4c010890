/*
 * A live bench-measuring window: a menu bar, a motion toolbar, five large readouts with a status
 * line, and the test's sheet. MeasureRig owns the motion control, the sheet and the port link, and
 * is given this window, whose Show*, Warning and CloseWindow methods update the display.
 * Measurement starts only after NewTest or EditOldTest, which set up the session, lay out the
 * frames, open the port and start a 50 ms tick. Closing asks the session whether it may exit,
 * unless the close was requested through CloseWindow. The main window's two sensor-test commands
 * reuse an open window rather than open a second one.
 */
#include "acquisition/ui/frmMeasure.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "acquisition/KbdEntry.h"
#include "acquisition/ui/SheetView.h"
#include "bench/SensorCalibration.h"
#include "bench/ui/BenchPorts.h"
#include "bench/ui/MotionToolbar.h"
#include "bench/ui/frmBenchCal.h"
#include "bench/ui/frmExactMove.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/MenuTree.h"
#include "platform/Messages.h"
#include "shell/ui/frmMain.h"

namespace brantel {

namespace {

// Big enough to read from across the shop.
constexpr int kBigPoints = 40;
// Indexed 0 to 4 as flow, depression, swirl, air speed and lift. layoutForTest and ShowLive
// retitle the frames by these same indices.
constexpr const char* kFrameTitles[5] = {" Flow ", " Depression ", " Swirl ", " Air Speed  (Pitot) ", " Lift "};

// Shows "----" until the first reading. The monospace font and right alignment keep the digits in
// fixed columns as values change.
QLabel* bigLabel(QWidget* parent)
{
    auto* l = new QLabel("----", parent);
    QFont f = l->font();
    f.setPointSize(kBigPoints);
    f.setBold(true);
    f.setFamily("Monospace");
    f.setStyleHint(QFont::TypeWriter);
    l->setFont(f);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(220);
    return l;
}

}  // namespace

frmMeasure::frmMeasure(AppState& state, SensorCalibration& cal, SensorLink& link, QWidget* parent)
    : QWidget(parent), state_(state), cal_(cal)
{
    setObjectName(windows::kMeasure);
    setFocusPolicy(Qt::StrongFocus);
    // The rig is created first because the toolbar, the sheet view and the motion keys below all
    // take their parts from it.
    rig_ = std::make_unique<MeasureRig>(state, cal, link, *this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildMenus(layout);
    toolbar_ = new MotionToolbar(rig_->Motion(), cal.HardwareVer, this);
    toolbar_->MoveToRequested = [this] {
        // The move only happens if the dialog returns true, and then goes to the target it left in
        // motorState().
        if (frmExactMove::ExactMoveTarget(state_, this)) rig_->Motion().MoveTo(motorState().MoveTarget);
    };
    layout->addWidget(toolbar_);
    buildNumbers(layout);
    buildSheet(layout);
    keys_ = new MotionKeys(rig_->Motion(), this);
    // MotionKeys filters this window's events, so it sees keys before keyPressEvent does.
    installEventFilter(keys_);
    // The timer is only connected here; nothing ticks until NewTest or EditOldTest starts it.
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

frmMeasure::~frmMeasure()
{
    // The timer is stopped before the rig closes, so no tick can reach a closed rig.
    timer_.stop();
    rig_->Close();
}

void frmMeasure::buildMenus(QVBoxLayout* layout)
{
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu("&File");
    mnuNewTest_ = file->addAction("&New Test", this, [this] { session().NewTestCommand(); });
    mnuNewTest_->setShortcut(QKeySequence("Ctrl+N"));
    file->addAction("E&xit Measuring", this, [this] { close(); })->setObjectName("mnuFileExit");
    QMenu* edit = bar->addMenu("&Edit");
    QAction* details = edit->addAction("&Edit this Test's Setup && Conditions", this, [this] { editDetails(); });
    details->setShortcut(QKeySequence("Ctrl+E"));
    mnuDelete_ = edit->addAction("&Delete Highlighted Row", this, [this] { session().DeleteRow(); });
    QAction* bench = edit->addAction("&Bench, Sensors, && Units Setup", this, [this] {
        frmBenchCal::EditBench(state_, this);
        // After the bench setup dialog, the lift gauge is chosen again, since the setup may have
        // changed it.
        rig_->Motion().SelectLiftGauge();
    });
    bench->setShortcut(QKeySequence("Ctrl+B"));
    QMenu* test = bar->addMenu("&Test");
    mnuStart_ = test->addAction("&Start Test", this, [this] { session().StartStop(); });
    mnuStart_->setShortcut(QKeySequence("F8"));
    test->addAction("C&ancel Valve Movement", this, [this] { session().CancelValve(); });
    // The hidden print command.
    auto* print = new QAction("Print", this);
    print->setShortcut(QKeySequence("Ctrl+P"));
    connect(print, &QAction::triggered, this, [this] { printTest(); });
    // Adding the actions to the window itself makes their shortcuts work in this window. The print
    // action is in no menu and can only be reached this way.
    for (QAction* a : {mnuNewTest_, details, bench, mnuStart_, print}) addAction(a);
    layout->setMenuBar(bar);
}

void frmMeasure::buildNumbers(QVBoxLayout* layout)
{
    auto* grid = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        frames_[size_t(i)] = new QGroupBox(kFrameTitles[i], this);
        auto* inner = new QVBoxLayout(frames_[size_t(i)]);
        big_[size_t(i)] = bigLabel(frames_[size_t(i)]);
        inner->addWidget(big_[size_t(i)]);
        grid->addWidget(frames_[size_t(i)], 0, i);
    }
    flowPercent_ = new QLabel(this);
    target_ = new QLabel(this);
    QFont f = flowPercent_->font();
    f.setPointSize(14);
    flowPercent_->setFont(f);
    target_->setFont(f);
    // The flow percentage sits under the flow value and the target under the depression value.
    frames_[0]->layout()->addWidget(flowPercent_);
    frames_[1]->layout()->addWidget(target_);
    layout->addLayout(grid);
    status_ = new QLabel(this);
    QFont s = status_->font();
    s.setPointSize(16);
    s.setBold(true);
    status_->setFont(s);
    status_->setMinimumHeight(32);
    layout->addWidget(status_);
}

void frmMeasure::buildSheet(QVBoxLayout* layout)
{
    sheetView_ = new SheetView(rig_->Sheet(), this);
    // The sheet only takes focus by a click. Each click then hands focus back to the window, so
    // Enter and range keys keep reaching keyPressEvent.
    sheetView_->setFocusPolicy(Qt::ClickFocus);
    connect(sheetView_, &QAbstractItemView::clicked, this, [this] {
        session().RowClicked(rig_->Sheet().Row());
        setFocus();
    });
    layout->addWidget(sheetView_, 1);
}

void frmMeasure::layoutForTest()
{
    const TestPtr& t = session().Test();
    if (!t) return;
    // A carburetor test hides the swirl and pitot frames and renames lift to booster. A
    // swirl/tumble value of 2 retitles frames 2 and 3. Port-map tests hide the sheet, and the
    // target line only shows when DCVer is non-zero.
    const bool carb = t->Condition.Kind == TestKind::Carburetor;
    mnuNewTest_->setVisible(session().IsNewTest());
    frames_[2]->setVisible(!carb);
    frames_[3]->setVisible(!carb);
    frames_[4]->setTitle(carb ? " Booster " : " Lift ");
    if (t->Condition.SwirlTumble == 2) {
        frames_[2]->setTitle(" Tumble Left ");
        frames_[3]->setTitle(" Tumble Right ");
    }
    sheetView_->setVisible(t->Condition.Kind != TestKind::PortMap);
    target_->setVisible(cal_.DCVer != 0);
}

void frmMeasure::NewTest()
{
    // The session must hold the test before layoutForTest reads it. The port opens before the 50
    // ms (20 per second) ticks begin.
    session().NewTest();
    layoutForTest();
    rig_->OpenPort();
    timer_.start(50);
}

void frmMeasure::EditOldTest(const TestPtr& test, int testNo)
{
    session().EditOldTest(test, testNo);
    layoutForTest();
    rig_->OpenPort();
    timer_.start(50);
}

void frmMeasure::tick()
{
    // While paused the rig is not ticked, but the toolbar and menus still refresh.
    if (!session().Paused()) rig_->Tick();
    toolbar_->Refresh();
    const bool idle = session().State() == 0;
    // Deleting a row is only allowed in session state 0.
    mnuDelete_->setEnabled(idle);
    mnuStart_->setText(motorState().MotorsOn ? "&Stop Test" : "&Start Test");
}

void frmMeasure::printTest()
{
    // The live printout goes through the report engine's print sink once it
    // exists; until then the sheet's printout body is what Print would print.
    Beep();
}

void frmMeasure::editDetails()
{
    if (!session().Test()) return;
    // The column order is captured before the details hook may change the test. Afterwards the
    // sheet is reconfigured and refilled from the updated test. With no hook set, only the refresh
    // runs.
    rig_->TestSheet().CaptureColumnOrder();
    if (auto& h = EntryWindowHooks().EditTestDetails) h(*session().Test(), 0);
    rig_->Motion().SelectLiftGauge();
    layoutForTest();
    rig_->TestSheet().ConfigureSheet(false);
    rig_->TestSheet().FillSheet();
}

// ---- the view ---------------------------------------------------------------------

void frmMeasure::ShowStatus(const std::string& text) { status_->setText(QString::fromStdString(text)); }

void frmMeasure::ShowFlowCaption(const std::string& text, bool red)
{
    frames_[0]->setTitle(QString::fromStdString(text));
    // An empty style sheet clears the red.
    frames_[0]->setStyleSheet(red ? "QGroupBox { color: red; }" : "");
}

void frmMeasure::ShowLive(const LiveDisplay& live)
{
    big_[0]->setText(QString::fromStdString(live.Flow));
    flowPercent_->setText(QString::fromStdString(live.FlowPercent));
    big_[1]->setText(QString::fromStdString(live.Depression));
    target_->setText("Target " + QString::fromStdString(live.Target));
    // An empty caption keeps the frame's current title; only the value is replaced.
    if (!live.Caption2.empty()) frames_[2]->setTitle(QString::fromStdString(live.Caption2));
    big_[2]->setText(QString::fromStdString(live.Value2));
    if (!live.Caption3.empty()) frames_[3]->setTitle(QString::fromStdString(live.Caption3));
    big_[3]->setText(QString::fromStdString(live.Value3));
    if (!live.Caption4.empty()) frames_[4]->setTitle(QString::fromStdString(live.Caption4));
    big_[4]->setText(QString::fromStdString(live.Value4));
    big_[4]->setStyleSheet(live.Value4Yellow ? "color: #b8a000;" : "");
}

void frmMeasure::ShowCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

// The dark red panel with one button: window-modal, shown without waiting.
void frmMeasure::ShowPanel(const std::string& text, const std::string& button)
{
    Beep();
    // The panel deletes itself when closed, and panel_ points to it only while it is open. Showing
    // it with open() returns at once, so ticks continue. When it finishes, the session is told and
    // the window is brought back to the front so keys reach it again.
    auto* d = new QDialog(this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    d->setStyleSheet("QDialog { background: #c00000; } QLabel { color: white; font-size: 20pt; }");
    auto* l = new QVBoxLayout(d);
    auto* label = new QLabel(QString::fromStdString(text).replace("\r\n", "\n"), d);
    label->setAlignment(Qt::AlignCenter);
    l->addWidget(label);
    auto* ok = new QPushButton(QString::fromStdString(button), d);
    l->addWidget(ok);
    connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    connect(d, &QDialog::finished, this, [this] {
        panel_ = nullptr;
        session().PanelClosed();
        raise();
        activateWindow();
    });
    panel_ = d;
    d->open();
}

void frmMeasure::ShowPassFail(bool pass)
{
    auto* d = new QDialog(this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    d->setStyleSheet(pass ? "QDialog { background: #00a000; } QLabel { color: white; font-size: 48pt; }"
                          : "QDialog { background: #c00000; } QLabel { color: white; font-size: 48pt; }");
    auto* l = new QVBoxLayout(d);
    l->addWidget(new QLabel(pass ? "PASS" : "FAIL", d), 0, Qt::AlignCenter);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", d);
    auto* quit = new QPushButton("Quit", d);
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    l->addLayout(buttons);
    // Shared by both button handlers and the finished handler. It stays Closed when the dialog
    // ends any other way, such as Escape.
    auto answer = std::make_shared<PassFailAnswer>(PassFailAnswer::Closed);
    connect(ok, &QPushButton::clicked, d, [d, answer] {
        *answer = PassFailAnswer::OK;
        d->accept();
    });
    connect(quit, &QPushButton::clicked, d, [d, answer] {
        *answer = PassFailAnswer::Quit;
        d->accept();
    });
    connect(d, &QDialog::finished, this, [this, answer] { session().PassFailClosed(*answer); });
    d->open();
}

void frmMeasure::Warning(const std::string& text, const std::string& title) { WarningBox(text, title); }

void frmMeasure::Beep() { brantel::Beep(); }

void frmMeasure::CloseWindow()
{
    // Marks the close as requested through CloseWindow, so closeEvent skips asking the session.
    closing_ = true;
    close();
}

// Goes through closeEvent, so the session can still refuse to exit.
void frmMeasure::ExitEdit() { close(); }

// ---- keys and closing ----------------------------------------------------------------

void frmMeasure::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Held Enter is the bench's record button: its repeats are not presses.
        if (!event->isAutoRepeat()) session().EnterDown();
        return;
    }
    // One character, upper-cased ("a" -> "A"), is offered to the motion range keys. It is consumed
    // only if RangeKey accepts it.
    const QString t = event->text().toUpper();
    if (t.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        rig_->Motion().RangeKey(char(t[0].toLatin1())))
        return;
    QWidget::keyPressEvent(event);
}

void frmMeasure::keyReleaseEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        session().EnterUp();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void frmMeasure::focusOutEvent(QFocusEvent* event)
{
    // A release that goes to another window would leave the take running.
    session().EnterUp();
    QWidget::focusOutEvent(event);
}

void frmMeasure::closeEvent(QCloseEvent* event)
{
    ETracker trk("frmMeasure", "Form_QueryUnload");
    if (!closing_) {
        // The timer is stopped while the session decides whether to exit. An exception is reported
        // and the close goes ahead, because ok stays true. A refusal restarts the timer and keeps
        // the window open.
        timer_.stop();
        bool ok = true;
        try {
            ok = session().Exit();
        } catch (...) {
            ErrorTrace().Report(trk);
        }
        if (!ok) {
            timer_.start(50);
            event->ignore();
            return;
        }
    }
    // Both an approved close and a close through CloseWindow stop the motion and close the rig.
    rig_->Motion().WindowClosing();
    rig_->Close();
    event->accept();
}

// ---- the main window's commands ---------------------------------------------------------

frmMeasure* FindMeasureWindow(frmMain& main)
{
    return qobject_cast<frmMeasure*>(main.FindChildWindow(windows::kMeasure));
}

namespace {

frmMeasure* showInMain(frmMain& main, frmMeasure* w)
{
    main.ShowChildWindow(w);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        // Deleting the subwindow on close frees the window. Menus are adjusted once it is shown
        // and focused.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->showMaximized();
    }
    w->setFocus();
    main.AdjustMenus();
    return w;
}

}  // namespace

void InstallMeasureCommands(frmMain& main)
{
    frmMain* m = &main;
    main.setCommandHandler("mnuTestNewSensors", [m] {
        // An open measuring window is brought forward instead of a second one being created.
        if (frmMeasure* w = FindMeasureWindow(*m)) {
            m->ShowChildWindow(w);
            return;
        }
        auto* w = new frmMeasure(m->state(), sensorCalibration(), *benchPorts().Link);
        w->NewTest();
        showInMain(*m, w);
    });
    main.setCommandHandler("mnuTestEditSensors", [m] {
        if (frmMeasure* w = FindMeasureWindow(*m)) {
            m->ShowChildWindow(w);
            return;
        }
        const HighlightedTest h = HighlightedTestForEntry(m->state(), m->ActiveFormName().toStdString());
        // With no highlighted test, nothing opens.
        if (!h.Test) return;
        auto* w = new frmMeasure(m->state(), sensorCalibration(), *benchPorts().Link);
        w->EditOldTest(h.Test, h.Row);
        showInMain(*m, w);
    });
}

}  // namespace brantel
