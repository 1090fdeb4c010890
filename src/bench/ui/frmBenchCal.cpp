/*
 * The hardware and units setup dialog, a Qt front over BenchCalEditor, which holds the values as
 * text and does the checking, storing and port work. Each tab is built once, except the bench
 * frame, which is rebuilt whenever the bench or calibration set changes. The show functions copy
 * editor values into widgets, and the pull functions copy widget text back. While open, the dialog
 * takes over the link's sensor-port event and hands other clients' events to the callback it
 * replaced. A 100 ms timer drives the editor and, after OK or Cancel, its closing; EditBench runs
 * the dialog modally and deletes it once closing is done.
 */
#include "bench/ui/frmBenchCal.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "bench/BenchCal.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "bench/ui/BenchPorts.h"
#include "model/Units.h"
#include "shell/AppState.h"
#include "shell/ProjectFile.h"
#include "shell/Settings.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"

namespace brantel {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Unit system 2 reads CMM, 3 reads l/s, and any other value reads CFM.
const char* flowUnit(int u) { return u == 2 ? "CMM" : u == 3 ? "l/s" : "CFM"; }

// Caption of a frame box: its own label, or one built from its slot, followed by the unit of its
// kind in parentheses. Positive slots are intake and the rest exhaust. For example, slot -3 on a
// plain frame gives "Exhaust Range 3", while slot 3 on the sonic-flow frame gives "Intake Range
// 2", because that frame numbers its ranges one lower.
std::string boxLabel(const BenchFrameDef& f, const BenchBoxDef& b, int unitSystem)
{
    const UnitSettings u(unitSystem);
    const char* unit = "";
    switch (b.kind) {
    case BoxKind::Flow: unit = flowUnit(unitSystem); break;
    case BoxKind::Temperature: unit = u.AnyMetric() ? "C" : "F"; break;
    case BoxKind::Depression: unit = u.FullMetric() ? "mm" : "In"; break;
    case BoxKind::Length: unit = u.AnyMetric() ? "mm" : "In"; break;
    case BoxKind::Barometer: unit = u.AnyMetric() ? "mm Hg" : "In Hg"; break;
    default: break;
    }
    std::string label = b.label;
    if (label.empty()) {
        const int n = b.slot > 0 ? b.slot : -b.slot;
        const bool sonic = f.id == BenchFrameId::SonicFlow;
        label = std::string(b.slot > 0 ? "Intake " : "Exhaust ") +
                (f.id == BenchFrameId::PitotPipe ? "Diameter " : "Range ") + std::to_string(sonic ? n - 1 : n);
    }
    // Kinds without a unit leave the label bare.
    return *unit == '\0' ? label : label + " (" + unit + ")";
}

// Sensor grid rows: caption and the boxes of low count, high count, low
// value, high value (-1 none).
struct GridRow {
    const char* caption;
    int lowCount, highCount, lowReal, highReal;
};
// Numbers are indexes into grid_ and the editor's Grid. The first three rows have no low-value box
// (-1). highReal also indexes the row's caption in gridCaptions_, which showGrid relabels.
constexpr GridRow kGridRows[] = {
    {"Depression", 0, 2, -1, 1}, {"Flow", 3, 5, -1, 4},     {"Pitot", 6, 8, -1, 7},
    {"Aux", 9, 11, 31, 10},      {"Aux 2", 25, 27, 32, 26}, {"RH", 28, 30, 33, 29},
};

QLineEdit* lineEdit(QWidget* parent, const QString& name, int width = 80)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaximumWidth(width);
    return e;
}

}  // namespace

frmBenchCal::frmBenchCal(AppState& app, SensorLink* link, QWidget* parent) : QDialog(parent), app_(app), link_(link)
{
    setObjectName("frmBenchCal");
    setWindowTitle("Hardware & Units Setup");
    // The editor is built and opened before any tab, because every build and show step below reads
    // it.
    editor_ = std::make_unique<BenchCalEditor>(app_, sensorCalibration(), currentBench(), app_.BenchCalDatabasePath,
                                               link_);
    editor_->Beep = [] { brantel::Beep(); };
    // A unit change renames the curves, then calls each handler registered in
    // UnitSystemChangedHandlers, in order, with the old and new unit codes.
    editor_->UnitSystemChanged = [this](int oldUnit, int newUnit) {
        // The curve names carry the flow unit.
        RenameCurvesForSettings(ScopeOf(app_));
        for (auto& handler : UnitSystemChangedHandlers()) handler(app_, oldUnit, newUnit);
    };
    editor_->Open();

    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabSetup");
    tabs_->addTab(buildGeneral(), "General");
    tabs_->addTab(buildHardware(), "Brantel Hardware");
    tabs_->addTab(buildDepression(), "Depression Control");
    tabs_->addTab(buildComputer(), "Computer ");
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmBenchCal::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmBenchCal::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, &frmBenchCal::tabChanged);

    // Fills all widgets from the editor once; afterwards the frame, grid and readings are shown
    // again whenever the editor changes them.
    showGeneral();
    showFrame();
    showGrid();
    showPorts();
    showMotorControls();
    showReadings();

    // Without a link, the dialog still edits but receives no sensor-port events.
    if (link_) {
        // Events of the other client still go where they went.
        previousCommEvent_ = link_->OnCommEvent;
        link_->OnCommEvent = [this](int client) {
            // Only bench-calibration events reach the editor; after each one, the readings table
            // and the grid are refreshed.
            if (client != kClientBenchCal) {
                if (previousCommEvent_) previousCommEvent_(client);
            } else {
                editor_->OnCommEvent();
                showReadings();
                showGrid();
            }
        };
    }
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] {
        // After OK or Cancel, the same timer stops ticking the editor and polls finishClose until
        // the editor reports that it is done.
        if (closing_) {
            finishClose();
            return;
        }
        editor_->Tick();
    });
    timer_->start(100);
    // Opens on the General tab, whose values tabChanged pulls when it is left.
    tabs_->setCurrentIndex(0);
}

frmBenchCal::~frmBenchCal()
{
    // Restores the sensor-port callback taken over in the constructor, so the other client keeps
    // its events after the dialog is gone.
    if (link_) link_->OnCommEvent = previousCommEvent_;
}

// Process-wide list of unit-change listeners; as a function-local static, it exists on first use
// from any file.
std::vector<std::function<void(AppState&, int, int)>>& frmBenchCal::UnitSystemChangedHandlers()
{
    static std::vector<std::function<void(AppState&, int, int)>> handlers;
    return handlers;
}

void frmBenchCal::EditBench(AppState& app, QWidget* parent)
{
    ETracker trk("frmBenchCal", "EditBench");
    try {
        auto* dialog = new frmBenchCal(app, benchPorts().Link, parent);
        // The dialog is deleted by hand rather than by Qt on close, because it may have to outlive
        // exec().
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->exec();
        // The window may still owe the port a stop command: it goes when
        // the queue has drained.
        if (dialog->editor().FinishClose()) {
            delete dialog;
        } else {
            auto* t = new QTimer(qApp);
            QObject::connect(t, &QTimer::timeout, [t, dialog] {
                if (dialog->editor().FinishClose()) {
                    t->stop();
                    t->deleteLater();
                    delete dialog;
                }
            });
            t->start(50);
        }
    } catch (...) {
        // Any exception is reported through the tracker and goes no further.
        ErrorTrace().Report(trk);
    }
}

// ---- General ----------------------------------------------------------------------

QWidget* frmBenchCal::buildGeneral()
{
    // Holds the unit system, the carburetor depression unit, the display precision boxes and the
    // refresh interval. The unit choice, depression unit and refresh text are read back only by
    // pullGeneral, while the check boxes write to the editor at once.
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* units = new QGroupBox("Measurement System", page);
    auto* uv = new QVBoxLayout(units);
    const char* captions[4] = {"English", "Half Metric", "Full Metric (CMM)", "Full Metric (l/s)"};
    for (int i = 0; i < 4; ++i) {
        optUnits_[size_t(i)] = new QRadioButton(captions[i], units);
        optUnits_[size_t(i)]->setObjectName(QString("optUnits%1").arg(i));
        uv->addWidget(optUnits_[size_t(i)]);
    }
    v->addWidget(units);
    auto* carb = new QGroupBox("Carburetor Depression", page);
    auto* cv = new QVBoxLayout(carb);
    optMercury_ = new QRadioButton("Inches / mm of Mercury", carb);
    optWater_ = new QRadioButton("Inches / mm of Water", carb);
    cv->addWidget(optMercury_);
    cv->addWidget(optWater_);
    cv->addWidget(new QLabel("NOTE:   1.5 In Hg = 20.4 In Water", carb));
    cv->addWidget(new QLabel("2.5 In Hg = 34.0 In Water", carb));
    v->addWidget(carb);
    auto* disp = new QGroupBox("Display", page);
    auto* dv = new QVBoxLayout(disp);
    chkFlowFine_ = new QCheckBox("Show Flow to 0.1 CFM (0.001 CMM)", disp);
    chkFlowHalves_ = new QCheckBox("Show Flow to 0.5 CFM (0.05 CMM)", disp);
    chkDeprFine_ = new QCheckBox("Show Depression to 0.01 IN (1 mm)", disp);
    chkDeprHalves_ = new QCheckBox("Show Depression to 0.05 IN (5 mm) ", disp);
    for (auto* c : {chkFlowFine_, chkFlowHalves_, chkDeprFine_, chkDeprHalves_}) dv->addWidget(c);
    // Each precision box is passed to the editor at once, and then all four boxes are reloaded, so
    // any change the setter makes to the others shows immediately.
    connect(chkFlowFine_, &QCheckBox::clicked, this, [this](bool on) {
        editor_->SetFlowFine(on);
        showGeneral();
    });
    connect(chkFlowHalves_, &QCheckBox::clicked, this, [this](bool on) {
        editor_->SetFlowHalves(on);
        showGeneral();
    });
    connect(chkDeprFine_, &QCheckBox::clicked, this, [this](bool on) {
        editor_->SetDeprFine(on);
        showGeneral();
    });
    connect(chkDeprHalves_, &QCheckBox::clicked, this, [this](bool on) {
        editor_->SetDeprHalves(on);
        showGeneral();
    });
    auto* refresh = new QHBoxLayout;
    refresh->addWidget(new QLabel("Maximum Refresh Interval", disp));
    txtRefresh_ = lineEdit(disp, "txtRefresh", 60);
    refresh->addWidget(txtRefresh_);
    refresh->addStretch();
    dv->addLayout(refresh);
    v->addWidget(disp);
    v->addStretch();
    return page;
}

void frmBenchCal::showGeneral()
{
    // The choice is clamped to 0..3 so that one radio button is always checked; for example, a
    // stored 5 shows Full Metric (l/s).
    optUnits_[size_t(std::clamp(editor_->UnitSystemChoice, 0, 3))]->setChecked(true);
    (editor_->CarbInMercury ? optMercury_ : optWater_)->setChecked(true);
    chkFlowFine_->setChecked(editor_->FlowFine);
    chkFlowHalves_->setChecked(editor_->FlowHalves);
    chkDeprFine_->setChecked(editor_->DeprFine);
    chkDeprHalves_->setChecked(editor_->DeprHalves);
    txtRefresh_->setText(qs(editor_->RefreshText));
}

void frmBenchCal::pullGeneral()
{
    // Only a checked button writes, so with none checked the editor keeps its choice.
    for (int i = 0; i < 4; ++i)
        if (optUnits_[size_t(i)]->isChecked()) editor_->UnitSystemChoice = i;
    editor_->CarbInMercury = optMercury_->isChecked();
    editor_->RefreshText = ss(txtRefresh_->text());
}

// ---- Brantel Hardware -----------------------------------------------------------------

QWidget* frmBenchCal::buildHardware()
{
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    // When the bench table is not editable, a red notice gives the editor's reason, and the bench
    // list and frame below are disabled.
    if (!editor_->BenchTableEditable()) {
        // Said again where the greyed boxes are, for as long as the window is open.
        auto* problem = new QLabel(qs("The bench calibration file could not be read (" + editor_->TableProblem() +
                                      "). The calibrations below are those in use; they cannot be changed or saved "
                                      "until the file can be read."),
                                   page);
        problem->setObjectName("lblTableProblem");
        problem->setWordWrap(true);
        problem->setStyleSheet("color: #b00000;");
        outer->addWidget(problem);
    }
    auto* h = new QHBoxLayout;
    outer->addLayout(h, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Bench Model:", page));
    lstBench_ = new QListWidget(page);
    lstBench_->setObjectName("lstBench");
    for (const auto& e : BenchModelList()) lstBench_->addItem(qs(e.caption));
    // List rows follow BenchModelList order, which is the order of the editor's BenchIndex.
    lstBench_->setCurrentRow(editor_->BenchIndex());
    lstBench_->setMinimumWidth(200);
    left->addWidget(lstBench_);
    h->addLayout(left);
    connect(lstBench_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 (no selection) and choosing the current bench again are ignored. Otherwise, the
        // shown boxes are saved into the editor before it switches benches, and then the frame and
        // grid are rebuilt for the new bench.
        if (row < 0 || row == editor_->BenchIndex()) return;
        pullFrame();
        editor_->ChooseBench(row);
        showFrame();
        showGrid();
    });
    fraBench_ = new QGroupBox(page);
    fraBench_->setObjectName("fraBench");
    fraLayout_ = new QGridLayout(fraBench_);
    h->addWidget(fraBench_, 1);
    lstBench_->setEnabled(editor_->BenchTableEditable());
    fraBench_->setEnabled(editor_->BenchTableEditable());
    return page;
}

void frmBenchCal::showFrame()
{
    // Rebuilds the whole bench frame from the editor: boxes, then options, then results, each
    // starting at the row the previous step left free.
    clearFrame();
    const BenchFrameDef& f = editor_->Frame();
    // A group box title reads "&" as a shortcut mark: "Pitot & Pipe" needs it doubled.
    fraBench_->setTitle(qs(f.caption).replace("&", "&&"));
    int row = placeFrameBoxes(f);
    row = addFrameOptions(f, row);
    row = addFrameResults(f, row);
    // A frame with neither boxes nor a model list gets an explanatory label instead.
    if (f.boxes.empty() && !f.modelList)
        fraLayout_->addWidget(new QLabel("This bench takes its calibration from its electronics.", fraBench_), 0, 0);
    // Stretch below the last row keeps the boxes packed at the top.
    fraLayout_->setRowStretch(row + 1, 1);
}

// Removes the boxes of the bench shown before.
void frmBenchCal::clearFrame()
{
    // Rebuilt for each bench: the frames differ in every box.
    QLayoutItem* item;
    while ((item = fraLayout_->takeAt(0)) != nullptr) {
        // Hidden at once: the deletion waits for the event loop (a box of the
        // old frame may be the one sending editingFinished), and until then
        // the old labels and boxes would show through the new frame.
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        // Deletes only the layout item; the widget goes through deleteLater above.
        delete item;
    }
    // Every pointer into the old frame is reset, so pullFrame and the box handlers skip widgets
    // that are no longer shown.
    frameBoxes_.clear();
    chkScfm_ = chkHumidity_ = nullptr;
    cmbModel_ = nullptr;
    optSets_.fill(nullptr);
    txtCalFlow_ = txtCalFactor_ = nullptr;
}

// The frame's boxes with their labels; returns the first free row below them.
int frmBenchCal::placeFrameBoxes(const BenchFrameDef& f)
{
    // More than 8 boxes split into two columns. For example, 11 boxes give 6 per column: rows 0-5
    // on the left and rows 0-4 on the right.
    const int n = int(f.boxes.size());
    const bool twoColumns = n > 8;
    const int perColumn = twoColumns ? (n + 1) / 2 : n;
    // Intake ranges (or diameters) down the left, exhaust down the right, the
    // bench's other values below them; a frame without ranges fills its
    // columns in order.
    int intakeRows = 0, exhaustRows = 0;
    // Unlabelled boxes are the ranges: a positive slot counts as intake, and zero or negative as
    // exhaust.
    for (const auto& b : f.boxes) {
        if (!b.label.empty()) continue;
        if (b.slot > 0) ++intakeRows;
        else ++exhaustRows;
    }
    const bool ranged = intakeRows + exhaustRows > 0;
    // Labelled extras start below the longer range column and fill two per row, left then right.
    // For example, 4 intake, 3 exhaust and 3 extras put the extras at rows 4, 4 and 5, so usedRows
    // becomes 6.
    const int extrasFrom = std::max(intakeRows, exhaustRows);
    int usedRows = ranged ? extrasFrom : perColumn;
    int intakeAt = 0, exhaustAt = 0, extraAt = 0;
    for (int i = 0; i < n; ++i) {
        const BenchBoxDef& def = f.boxes[size_t(i)];
        auto* label = new QLabel(qs(boxLabel(f, def, app_.UnitSystem)), fraBench_);
        auto* box = lineEdit(fraBench_, QString("txtBench%1").arg(i), 110);
        // The editor's Boxes holds one text per frame box by index, and the object name
        // txtBench<i> uses the same index.
        box->setText(qs(editor_->Boxes[size_t(i)]));
        int row = i % perColumn, col = i / perColumn * 2;
        if (ranged) {
            if (def.label.empty() && def.slot > 0) {
                row = intakeAt++;
                col = 0;
            } else if (def.label.empty()) {
                row = exhaustAt++;
                col = 2;
            } else {
                row = extrasFrom + extraAt / 2;
                col = extraAt % 2 * 2;
                ++extraAt;
                usedRows = std::max(usedRows, row + 1);
            }
        }
        fraLayout_->addWidget(label, row, col);
        fraLayout_->addWidget(box, row, col + 1);
        frameBoxes_.push_back(box);
        // The index is checked because a box of a replaced frame can still finish editing after
        // clearFrame has emptied frameBoxes_. After the editor checks the text, the box shows the
        // editor's version, and the SF110 results are refreshed when they are shown.
        connect(box, &QLineEdit::editingFinished, this, [this, i] {
            if (i >= int(frameBoxes_.size())) return;
            editor_->Boxes[size_t(i)] = ss(frameBoxes_[size_t(i)]->text());
            editor_->BoxLostFocus(i);
            frameBoxes_[size_t(i)]->setText(qs(editor_->Boxes[size_t(i)]));
            if (txtCalFlow_) {
                txtCalFlow_->setText(qs(editor_->CalibrationFlowText));
                txtCalFactor_->setText(qs(editor_->CorrectionFactorText));
            }
        });
    }
    return usedRows;
}

// The correction check boxes and the calibration set buttons from `row` on;
// returns the next free row.
int frmBenchCal::addFrameOptions(const BenchFrameDef& f, int row)
{
    // Correct to SCFM appears for frames with sets or meriamChecks; the humidity box appears only
    // with meriamChecks.
    if (f.sets || f.meriamChecks) {
        chkScfm_ = new QCheckBox("Correct to SCFM", fraBench_);
        chkScfm_->setChecked(editor_->ScfmChecked);
        fraLayout_->addWidget(chkScfm_, row++, 0, 1, 2);
    }
    if (f.meriamChecks) {
        chkHumidity_ = new QCheckBox("Humidity Sensor", fraBench_);
        chkHumidity_->setChecked(editor_->HumidityChecked);
        fraLayout_->addWidget(chkHumidity_, row++, 0, 1, 2);
    }
    if (f.sets) {
        auto* sets = new QWidget(fraBench_);
        auto* sh = new QHBoxLayout(sets);
        sh->setContentsMargins(0, 0, 0, 0);
        for (int s = 0; s < 5; ++s) {
            // Sets are labelled A to E for indexes 0 to 4.
            auto* o = new QRadioButton(QString("Set %1").arg(QChar('A' + s)), sets);
            o->setObjectName(QString("optSet%1").arg(s));
            o->setChecked(editor_->CalibrationSet() == s);
            optSets_[size_t(s)] = o;
            sh->addWidget(o);
            connect(o, &QRadioButton::clicked, this, [this, s] {
                // Clicking the current set does nothing. Otherwise, the shown boxes are saved
                // before the editor changes sets.
                if (editor_->CalibrationSet() == s) return;
                pullFrame();
                editor_->ChooseSet(s);
                // The rebuild is deferred to the event loop, so the frame, including the clicked
                // button, is replaced after this click handler has returned.
                QTimer::singleShot(0, this, [this] { showFrame(); });
            });
        }
        fraLayout_->addWidget(sets, row++, 0, 1, 4);
    }
    return row;
}

// The model list and the SF110's computed results from `row` on; returns the
// next free row.
int frmBenchCal::addFrameResults(const BenchFrameDef& f, int row)
{
    if (f.modelList) {
        fraLayout_->addWidget(new QLabel("Model", fraBench_), row, 0);
        cmbModel_ = new QComboBox(fraBench_);
        cmbModel_->setObjectName("cmbModel");
        for (const auto& m : BrantelModelList()) cmbModel_->addItem(qs(m));
        // ModelIndex is the row in BrantelModelList.
        cmbModel_->setCurrentIndex(editor_->ModelIndex);
        fraLayout_->addWidget(cmbModel_, row++, 1);
    }
    // Read-only results that the box handlers refresh whenever an edit changes them.
    if (f.sf110Results) {
        fraLayout_->addWidget(new QLabel("Calibration Flow", fraBench_), row, 0);
        txtCalFlow_ = lineEdit(fraBench_, "txtCalFlow", 110);
        txtCalFlow_->setReadOnly(true);
        txtCalFlow_->setText(qs(editor_->CalibrationFlowText));
        fraLayout_->addWidget(txtCalFlow_, row++, 1);
        fraLayout_->addWidget(new QLabel("Correction Factor", fraBench_), row, 0);
        txtCalFactor_ = lineEdit(fraBench_, "txtCalFactor", 110);
        txtCalFactor_->setReadOnly(true);
        txtCalFactor_->setText(qs(editor_->CorrectionFactorText));
        fraLayout_->addWidget(txtCalFactor_, row++, 1);
    }
    return row;
}

void frmBenchCal::pullFrame()
{
    // Copies only as many texts as both lists hold; options the current frame lacks are null and
    // leave the editor's values as they are.
    for (size_t i = 0; i < frameBoxes_.size() && i < editor_->Boxes.size(); ++i)
        editor_->Boxes[i] = ss(frameBoxes_[i]->text());
    if (chkScfm_) editor_->ScfmChecked = chkScfm_->isChecked();
    if (chkHumidity_) editor_->HumidityChecked = chkHumidity_->isChecked();
    if (cmbModel_) editor_->ModelIndex = cmbModel_->currentIndex();
}

// ---- Depression Control ------------------------------------------------------------------

QWidget* frmBenchCal::buildDepression()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(buildMotorBox(page));
    top->addWidget(buildGainsBox(page));
    top->addWidget(buildTimingBox(page));
    top->addStretch();
    v->addLayout(top);
    QGroupBox* sensors = buildSensorBox(page);
    // connectGridBoxes must run after the motor, gains and sensor boxes are built, because it
    // wires every grid_ box they created, including 12 and 15 to 17.
    connectGridBoxes();
    v->addWidget(sensors);
    v->addLayout(buildLiveReadings(page));
    return page;
}

// Motors on and off, and the motor power with its spin buttons.
QGroupBox* frmBenchCal::buildMotorBox(QWidget* page)
{
    auto* motor = new QGroupBox("Motors", page);
    auto* mg = new QGridLayout(motor);
    cmdMotors_ = new QPushButton(motor);
    cmdMotors_->setObjectName("cmdMotors");
    mg->addWidget(cmdMotors_, 0, 0, 1, 3);
    lblPower_ = new QLabel(motor);
    mg->addWidget(lblPower_, 1, 0);
    // Grid box 12 holds the value the spin buttons change through the editor's SpinPower.
    grid_[12] = lineEdit(motor, "txtGrid12", 70);
    mg->addWidget(grid_[12], 1, 1);
    auto* spin = new QVBoxLayout;
    spinUp_ = new QToolButton(motor);
    spinUp_->setArrowType(Qt::UpArrow);
    spinDown_ = new QToolButton(motor);
    spinDown_->setArrowType(Qt::DownArrow);
    for (auto* b : {spinUp_, spinDown_}) {
        // Steps once, then after 0.5 s every 50 ms while held.
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(500);
        b->setAutoRepeatInterval(50);
        spin->addWidget(b);
    }
    mg->addLayout(spin, 1, 2);
    // Auto-repeat emits clicked on each repeat, so a held arrow steps the value through the editor
    // every 50 ms.
    connect(spinUp_, &QToolButton::clicked, this, [this] {
        editor_->SpinPower(true);
        grid_[12]->setText(qs(editor_->Grid[12]));
    });
    connect(spinDown_, &QToolButton::clicked, this, [this] {
        editor_->SpinPower(false);
        grid_[12]->setText(qs(editor_->Grid[12]));
    });
    // The motor button's caption depends on the editor's motor state, so the controls are shown
    // again after each toggle.
    connect(cmdMotors_, &QPushButton::clicked, this, [this] {
        editor_->ToggleMotors();
        showMotorControls();
    });
    return motor;
}

// The controller's P, D and Y gains.
QGroupBox* frmBenchCal::buildGainsBox(QWidget* page)
{
    fraGains_ = new QGroupBox("Controller Gains", page);
    auto* gg = new QGridLayout(fraGains_);
    const char* gains[3] = {"P Gain", "D Gain", "Y Gain"};
    for (int i = 0; i < 3; ++i) {
        gg->addWidget(new QLabel(gains[i], fraGains_), i, 0);
        // The gains sit in grid boxes 15, 16 and 17; eventFilter fills their hint label on focus.
        grid_[size_t(15 + i)] = lineEdit(fraGains_, QString("txtGrid%1").arg(15 + i), 50);
        gg->addWidget(grid_[size_t(15 + i)], i, 1);
    }
    lblGainHint_ = new QLabel(fraGains_);
    gg->addWidget(lblGainHint_, 3, 0, 1, 2);
    return fraGains_;
}

// Stabilize and sample times, as the sensor calibration has them.
QGroupBox* frmBenchCal::buildTimingBox(QWidget* page)
{
    auto* times = new QGroupBox("Timing", page);
    auto* tg = new QGridLayout(times);
    tg->addWidget(new QLabel("Stabilize Time", times), 0, 0);
    txtStabilize_ = lineEdit(times, "txtStabilize", 60);
    // Read-only: both values come from the sensor calibration and are only shown here.
    txtStabilize_->setReadOnly(true);
    tg->addWidget(txtStabilize_, 0, 1);
    tg->addWidget(new QLabel("Sample Time", times), 1, 0);
    txtSample_ = lineEdit(times, "txtSample", 60);
    txtSample_->setReadOnly(true);
    tg->addWidget(txtSample_, 1, 1);
    txtStabilize_->setText(qs(FormatNumber(sensorCalibration().StabilizeTime, 2, 1)));
    txtSample_->setText(qs(FormatNumber(sensorCalibration().SampleTime, 2, 1)));
    return times;
}

// The sensor calibration grid: counts and values of each sensor, the two
// temperatures' offsets and calibrations.
QGroupBox* frmBenchCal::buildSensorBox(QWidget* page)
{
    auto* sensors = new QGroupBox("Sensor Calibration", page);
    fraSensors_ = sensors;
    sensors->setObjectName("fraSensors");
    auto* sg = new QGridLayout(sensors);
    const char* heads[5] = {"", "Low Count", "High Count", "Low Value", "High Value"};
    for (int c = 0; c < 5; ++c) sg->addWidget(new QLabel(heads[c], sensors), 0, c);
    int r = 1;
    for (const auto& row : kGridRows) {
        auto* caption = new QLabel(row.caption, sensors);
        sg->addWidget(caption, r, 0);
        // A box index of -1 is skipped, which leaves that cell empty.
        const int boxes[4] = {row.lowCount, row.highCount, row.lowReal, row.highReal};
        for (int c = 0; c < 4; ++c) {
            if (boxes[c] < 0) continue;
            auto* e = lineEdit(sensors, QString("txtGrid%1").arg(boxes[c]), 80);
            grid_[size_t(boxes[c])] = e;
            sg->addWidget(e, r, c + 1);
        }
        // The caption is stored under the row's high-value index, so showGrid can relabel it by
        // that index.
        gridCaptions_[size_t(row.highReal)] = caption;
        ++r;
    }
    const char* temps[2] = {"Temperature 1", "Temperature 2"};
    for (int t = 0; t < 2; ++t) {
        sg->addWidget(new QLabel(temps[t], sensors), r, 0);
        // Each temperature row holds boxes 13+t, 21+t and 23+t, under the offset, T Cal and R Cal
        // captions placed below.
        grid_[size_t(13 + t)] = lineEdit(sensors, QString("txtGrid%1").arg(13 + t), 80);
        grid_[size_t(21 + t)] = lineEdit(sensors, QString("txtGrid%1").arg(21 + t), 80);
        grid_[size_t(23 + t)] = lineEdit(sensors, QString("txtGrid%1").arg(23 + t), 80);
        sg->addWidget(grid_[size_t(13 + t)], r, 1);
        sg->addWidget(grid_[size_t(21 + t)], r, 2);
        sg->addWidget(grid_[size_t(23 + t)], r, 3);
        ++r;
    }
    // The offset is a temperature difference: its caption names the unit.
    gridCaptions_[13] = new QLabel(qs(editor_->GridCaption(13)), sensors);
    gridCaptions_[13]->setObjectName("lblOffset");
    // The caption row goes under the two temperature rows and names their three columns.
    sg->addWidget(gridCaptions_[13], r, 1);
    sg->addWidget(new QLabel("T Cal", sensors), r, 2);
    sg->addWidget(new QLabel("R Cal", sensors), r, 3);
    return sensors;
}

// Every grid box checks and stores its value when it loses the focus.
void frmBenchCal::connectGridBoxes()
{
    for (int i = 0; i < BenchCalEditor::kGridBoxes; ++i) {
        QLineEdit* e = grid_[size_t(i)];
        if (!e) continue;
        // Boxes that the editor marks as not editable are read-only for the current hardware.
        e->setReadOnly(!editor_->GridEditable(i));
        connect(e, &QLineEdit::editingFinished, this, [this, i] {
            editor_->Grid[size_t(i)] = ss(grid_[size_t(i)]->text());
            const bool ok = editor_->GridLostFocus(i);
            grid_[size_t(i)]->setText(qs(editor_->Grid[size_t(i)]));
            // When a value is rejected, the box shows the editor's text, and the focus is given
            // back to it once the current focus change has finished.
            if (!ok) QTimer::singleShot(0, grid_[size_t(i)], [e = grid_[size_t(i)]] { e->setFocus(); });
        });
    }
    // The gain boxes are watched so that eventFilter can show the gain hint while one of them has
    // the focus.
    for (int g = 15; g <= 17; ++g) grid_[size_t(g)]->installEventFilter(this);
}

// The live sensor readings and the buttons that read them and exchange the
// calibration with a Flow Com.
QHBoxLayout* frmBenchCal::buildLiveReadings(QWidget* page)
{
    auto* live = new QHBoxLayout;
    // Six rows to start; showReadings resizes the table to the editor's rows.
    readings_ = new QTableWidget(6, 3, page);
    readings_->setObjectName("grdReadings");
    readings_->setHorizontalHeaderLabels({"Sensor Readings", "Value", "Count"});
    readings_->verticalHeader()->hide();
    readings_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    readings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readings_->setMinimumHeight(200);
    live->addWidget(readings_, 1);
    auto* liveButtons = new QVBoxLayout;
    cmdRead_ = new QPushButton(page);
    cmdRead_->setObjectName("cmdRead");
    connect(cmdRead_, &QPushButton::clicked, this, [this] {
        // One button toggles live reading, and its caption follows the editor's reading state.
        if (editor_->Reading()) editor_->StopReading();
        else editor_->StartReading();
        cmdRead_->setText(qs(editor_->ReadButtonText()));
    });
    liveButtons->addWidget(cmdRead_);
    cmdReadCal_ = new QPushButton("Read Calibration From Flow Com", page);
    cmdSendCal_ = new QPushButton("Send Calibration To Flow Com", page);
    connect(cmdReadCal_, &QPushButton::clicked, this, [this] { editor_->ReadCalibrationFromFlowCom(); });
    connect(cmdSendCal_, &QPushButton::clicked, this, [this] { editor_->SendCalibrationToFlowCom(); });
    liveButtons->addWidget(cmdReadCal_);
    liveButtons->addWidget(cmdSendCal_);
    liveButtons->addStretch();
    live->addLayout(liveButtons);
    return live;
}

void frmBenchCal::showGrid()
{
    // A box being edited is not overwritten, so a reading that arrives mid-edit keeps what the
    // user is typing.
    for (int i = 0; i < BenchCalEditor::kGridBoxes; ++i)
        if (grid_[size_t(i)] && !grid_[size_t(i)]->hasFocus()) grid_[size_t(i)]->setText(qs(editor_->Grid[size_t(i)]));
    const int hw = sensorCalibration().HardwareVer;
    // The captions of value boxes 1, 4, 7, 10, 13 and 26 come from the editor; an empty caption
    // keeps the current text.
    for (int box : {1, 4, 7, 10, 13, 26}) {
        if (!gridCaptions_[size_t(box)]) continue;
        std::string c = editor_->GridCaption(box);
        if (!c.empty()) gridCaptions_[size_t(box)]->setText(qs(c));
    }
    // The RH row is there only for the electronics that measure humidity.
    if (gridCaptions_[29]) gridCaptions_[29]->setVisible(hw == 7);
    // All four RH boxes follow the same hardware version 7 test as their caption.
    for (int box : {28, 30, 33, 29})
        if (grid_[size_t(box)]) grid_[size_t(box)]->setVisible(hw == 7);
}

void frmBenchCal::showMotorControls()
{
    cmdMotors_->setText(qs(editor_->MotorButtonText()));
    // The motors button works only when a depression control version is set (DCVer non-zero).
    cmdMotors_->setEnabled(sensorCalibration().DCVer != 0);
    const bool depr = editor_->SpinsSetpoint();
    const UnitSettings u(app_.UnitSystem);
    // When the spin buttons move a depression setpoint, the label names its unit (mm for full
    // metric, Inch otherwise); otherwise it reads as a power percent.
    lblPower_->setText(depr ? QString("Depr (%1)").arg(u.FullMetric() ? "mm" : "Inch") : QString("Power (%)"));
    fraGains_->setVisible(editor_->ShowsGains());
    // Version 8 has no sensor electronics: nothing to calibrate or read live.
    const bool sensorsFitted = sensorCalibration().HardwareVer != 8;
    fraSensors_->setVisible(sensorsFitted);
    readings_->setVisible(sensorsFitted);
    cmdRead_->setVisible(sensorsFitted);
    cmdReadCal_->setVisible(editor_->ShowsTransfer());
    cmdSendCal_->setVisible(editor_->ShowsTransfer());
    cmdRead_->setText(qs(editor_->ReadButtonText()));
}

void frmBenchCal::showReadings()
{
    // The table is refilled from scratch on each reading, and its row count follows the editor.
    auto rows = editor_->ReadingRows();
    readings_->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        readings_->setItem(i, 0, new QTableWidgetItem(qs(rows[size_t(i)].caption)));
        readings_->setItem(i, 1, new QTableWidgetItem(qs(rows[size_t(i)].value)));
        readings_->setItem(i, 2, new QTableWidgetItem(qs(rows[size_t(i)].count)));
    }
}

// ---- Computer -------------------------------------------------------------------------------

QWidget* frmBenchCal::buildComputer()
{
    // COM port numbers of the sensor electronics, the swirl meter and the depression control; the
    // last two can be set to None.
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->addWidget(new QLabel("COM Port Number", page), 0, 1);
    g->addWidget(new QLabel("Sensor Electronics", page), 1, 0);
    txtSensorPort_ = lineEdit(page, "txtSensorPort", 60);
    g->addWidget(txtSensorPort_, 1, 1);
    g->addWidget(new QLabel("Swirl Meter", page), 2, 0);
    txtSwirlPort_ = lineEdit(page, "txtSwirlPort", 60);
    g->addWidget(txtSwirlPort_, 2, 1);
    chkSwirlNone_ = new QCheckBox("None", page);
    g->addWidget(chkSwirlNone_, 2, 2);
    g->addWidget(new QLabel("Depression Control", page), 3, 0);
    txtDCPort_ = lineEdit(page, "txtDCPort", 60);
    g->addWidget(txtDCPort_, 3, 1);
    chkDCNone_ = new QCheckBox("None", page);
    g->addWidget(chkDCNone_, 3, 2);
    g->setRowStretch(4, 1);
    g->setColumnStretch(3, 1);
    // Each port box goes to the editor when editing ends; if the editor rejects the text, the box
    // shows the editor's text instead.
    connect(txtSensorPort_, &QLineEdit::editingFinished, this, [this] {
        editor_->SensorPortText = ss(txtSensorPort_->text());
        if (!editor_->SensorPortLostFocus()) txtSensorPort_->setText(qs(editor_->SensorPortText));
    });
    connect(txtSwirlPort_, &QLineEdit::editingFinished, this, [this] {
        editor_->SwirlPortText = ss(txtSwirlPort_->text());
        if (!editor_->SwirlPortLostFocus()) txtSwirlPort_->setText(qs(editor_->SwirlPortText));
    });
    connect(txtDCPort_, &QLineEdit::editingFinished, this, [this] {
        editor_->DCPortText = ss(txtDCPort_->text());
        if (!editor_->DCPortLostFocus()) txtDCPort_->setText(qs(editor_->DCPortText));
    });
    // None clears and disables the port box; unticking it enables the box again, empty.
    connect(chkSwirlNone_, &QCheckBox::toggled, this, [this](bool on) {
        editor_->SwirlNone = on;
        if (on) txtSwirlPort_->clear();
        txtSwirlPort_->setEnabled(!on);
    });
    connect(chkDCNone_, &QCheckBox::toggled, this, [this](bool on) {
        editor_->DCNone = on;
        if (on) txtDCPort_->clear();
        txtDCPort_->setEnabled(!on);
    });
    return page;
}

void frmBenchCal::showPorts()
{
    txtSensorPort_->setText(qs(editor_->SensorPortText));
    chkSwirlNone_->setChecked(editor_->SwirlNone);
    txtSwirlPort_->setText(qs(editor_->SwirlPortText));
    txtSwirlPort_->setEnabled(!editor_->SwirlNone);
    chkDCNone_->setChecked(editor_->DCNone);
    txtDCPort_->setText(qs(editor_->DCPortText));
    txtDCPort_->setEnabled(!editor_->DCNone);
}

// ---- tabs, OK, Cancel --------------------------------------------------------------------------

void frmBenchCal::tabChanged(int index)
{
    // Leaving General can change the units, and with them captions and the frame, so everything is
    // pulled and shown again. Leaving the hardware tab stores its boxes. The other tabs write
    // their boxes when editing ends.
    if (lastTab_ == 0) {
        pullGeneral();
        pullFrame();
        editor_->LeaveGeneralTab();
        showFrame();
        showGrid();
        showMotorControls();
        showReadings();
    } else if (lastTab_ == 1) {
        pullFrame();
        editor_->StoreBoxes();
    }
    // Remembers the tab now shown, which the next change treats as the one being left.
    lastTab_ = index;
}

void frmBenchCal::accept()
{
    ETracker trk("frmBenchCal", "cmdOK_Click");
    try {
        // Every widget's text is pulled, so text typed into a box that never lost the focus still
        // reaches the editor before OK checks it.
        pullGeneral();
        pullFrame();
        for (int i = 0; i < BenchCalEditor::kGridBoxes; ++i)
            if (grid_[size_t(i)]) editor_->Grid[size_t(i)] = ss(grid_[size_t(i)]->text());
        editor_->SensorPortText = ss(txtSensorPort_->text());
        editor_->SwirlPortText = ss(txtSwirlPort_->text());
        editor_->DCPortText = ss(txtDCPort_->text());
        editor_->SwirlNone = chkSwirlNone_->isChecked();
        editor_->DCNone = chkDCNone_->isChecked();
        // A save that failed was told to the user; the window stays for
        // another OK or Cancel.
        if (!editor_->OK(app_.SensorCalFilePath)) return;
    } catch (...) {
        ErrorTrace().Report(trk);
        return;
    }
    // closing_ makes the timer call finishClose instead of ticking the editor.
    closing_ = true;
    QDialog::accept();
}

void frmBenchCal::reject()
{
    // Cancel goes to the editor, and then the dialog closes the same way as after OK.
    editor_->Cancel();
    closing_ = true;
    QDialog::reject();
}

bool frmBenchCal::eventFilter(QObject* watched, QEvent* event)
{
    // Shows the hint of the gain box that gains the focus and clears it on focus out; the event
    // still goes on to the dialog's normal filtering.
    for (int g = 15; g <= 17; ++g) {
        if (watched != grid_[size_t(g)]) continue;
        if (event->type() == QEvent::FocusIn) lblGainHint_->setText(qs(editor_->GainHint(g)));
        else if (event->type() == QEvent::FocusOut) lblGainHint_->clear();
    }
    return QDialog::eventFilter(watched, event);
}

void frmBenchCal::finishClose()
{
    // Stops the timer once the editor reports nothing left to finish; until then, each tick tries
    // again.
    if (editor_->FinishClose()) timer_->stop();
}

}  // namespace brantel
