/*
 * One modal dialog edits either the setup and head catalogue through SetupCatalogueEditor or one
 * test's details through TestDetailsLogic. Each box is bound by a Bound record of getter, setter,
 * formatter and parser; the show methods fill boxes from setupCond() or headCond(), both the
 * test's condition in details mode, and the pull methods write back only edited boxes. Tab
 * changes, list row changes, commands and OK pull the page being left before anything else is
 * shown or saved. A second stacked page holds the master-list chooser, and accept and reject route
 * to it while it is shown.
 */
#include "setups/ui/TestSetupPick.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "database/KDDatabase.h"
#include "model/TestKind.h"
#include "model/Units.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "setups/SetupCatalogue.h"
#include "setups/SetupEditor.h"
#include "setups/TestDetails.h"
#include "shell/AppState.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"

namespace brantel {

using TestSetupPick::SetupCatalogueEditor;

namespace {

// The lift frame holds this many boxes, laid out in six rows of four.
constexpr int kLiftBoxes = 24;
// Stored column widths are in twips and converted at 15 per pixel, so 753 twips round to 50
// pixels.
constexpr double kTwipsPerPixel = 15.0;

// Order of the catalogue editor's kind list; each item carries its kind code as data, so lookups
// go by findData, never by position.
const int kKinds[] = {TestKind::ByLiftAuto,   TestKind::ByDepression, TestKind::PortMap,
                      TestKind::ByLiftManual, TestKind::Carburetor,   TestKind::ByLiftKeyedIn};
// The plane-shape list: none, rectangular, open, circular.
const int kPlaneShapeKinds[] = {0, 2, 1, 3};
// Captions in combo order; item i stores kPlaneShapeKinds[i], so "Rect" at item 1 stores 2 and
// "Opn" at item 2 stores 1.
const char* const kPlaneShapes[] = {"--", "Rect", "Opn", "Circ"};

double number(const std::string& text)
{
    // Only leading spaces are skipped; strtod itself would skip tabs too.
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // No number at all (end == s) or a non-finite value gives 0: "abc" and "1e999" both read as 0,
    // "  7.5x" as 7.5.
    return end == s || !std::isfinite(v) ? 0 : v;
}

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

std::string rtrim(std::string t)
{
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

QLineEdit* lineEdit(const QString& name, int width = 64)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setFixedWidth(width);
    return e;
}

// A read-only grid where a click selects a single whole row, with no row header and 20-pixel rows.
QTableWidget* grid(const QString& name, const QStringList& headers)
{
    auto* t = new QTableWidget(0, headers.size());
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(20);
    return t;
}

void setGridRow(QTableWidget* t, int row, const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = t->item(row, c);
        // Missing items are created on demand, so the same call fills new rows and rewrites reused
        // ones.
        if (!item) t->setItem(row, c, item = new QTableWidgetItem);
        item->setText(cells[c]);
    }
}

QPushButton* button(const QString& name, const QString& text)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

TestSetupPickWindow::TestSetupPickWindow(AppState& app, QWidget* parent) : QDialog(parent), app_(app)
{
    mode_ = Mode::Editor;
    editor_ = std::make_unique<SetupCatalogueEditor>(app_.TestDatabasePath);
    // Set before build, so any warning the editor raises while the form is set up goes to the
    // window's banner.
    editor_->ShowWarning = [this](const std::string& text) { showWarning(text); };
    build();
    // setUpEditor runs after build because it fills widgets that build creates.
    setUpEditor();
}

TestSetupPickWindow::TestSetupPickWindow(AppState& app, FlowTest& test, int testNo, QWidget* parent)
    : QDialog(parent), app_(app), test_(&test)
{
    mode_ = Mode::Details;
    // editor_ stays null in this mode, which is what setupCond and headCond test to pick the
    // test's condition.
    details_ = std::make_unique<TestDetailsLogic>(test, testNo, app_);
    build();
    setUpDetails();
}

TestSetupPickWindow::~TestSetupPickWindow() = default;

void TestSetupPickWindow::build()
{
    setObjectName("TestSetupPick");
    setModal(true);
    auto* top = new QHBoxLayout;
    lblName_ = new QLabel("Setup Name");
    txtName_ = lineEdit("txtName", 180);
    // The same 20-character limit applies to setup names and test names.
    txtName_->setMaxLength(20);
    cmbKind_ = new QComboBox;
    cmbKind_->setObjectName("cmbKind");
    top->addWidget(lblName_);
    top->addWidget(txtName_);
    top->addSpacing(16);
    top->addWidget(new QLabel("Test Kind"));
    top->addWidget(cmbKind_);
    top->addStretch();

    tabs_ = new QTabWidget;
    tabs_->setObjectName("tabSetup");
    // The three pages add themselves to tabs_ in this order; the first addTab fires currentChanged
    // while stack_ is not yet made, which tabChanged skips.
    setupPage_ = buildSetupPage();
    customPage_ = buildCustomPage();
    headPage_ = buildHeadPage();

    auto* main = new QWidget;
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(top);
    mainLayout->addWidget(tabs_);
    mainLayout->addWidget(buildButtons());

    // Stack page 0 is the form and page 1 the master-list chooser; enterChooser and leaveChooser
    // switch between them.
    stack_ = new QStackedWidget;
    stack_->addWidget(main);
    stack_->addWidget(buildChooserPage());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stack_);

    // A child label outside every layout, floating over the form, so showWarning sizes and places
    // it itself.
    lblWarning_ = new QLabel(this);
    lblWarning_->setObjectName("lblWarning");
    lblWarning_->setWordWrap(true);
    lblWarning_->setAlignment(Qt::AlignCenter);
    lblWarning_->setStyleSheet("background: #ffffc0; border: 2px solid #c00000; color: #c00000; font-weight: bold;");
    lblWarning_->hide();
    warningTimer_ = new QTimer(this);
    // Single shot: each new warning restarts the 6.5-second countdown rather than adding another.
    warningTimer_->setSingleShot(true);
    connect(warningTimer_, &QTimer::timeout, lblWarning_, [this] {
        lblWarning_->hide();
        lblWarning_->clear();
    });

    // activated fires only on a user's choice, so showSetup setting the index never re-enters
    // kindChosen.
    connect(cmbKind_, qOverload<int>(&QComboBox::activated), this, [this](int i) { kindChosen(i); });
    connect(txtName_, &QLineEdit::editingFinished, this, [this] {
        // In details mode the name is read later by pullSetup instead.
        if (editor_) {
            editor_->SetSetupName(s(txtName_->text()));
            refreshListRows();
        }
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { tabChanged(i); });
}

QWidget* TestSetupPickWindow::buildButtons()
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto* ok = button("cmdOK", "OK");
    auto* cancel = button("cmdCancel", "Cancel");
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    // accept and reject are overridden below, so the buttons pass through the mode checks there.
    connect(ok, &QPushButton::clicked, this, &TestSetupPickWindow::accept);
    connect(cancel, &QPushButton::clicked, this, &TestSetupPickWindow::reject);
    return w;
}

// ---- value binding ------------------------------------------------------------------------

QString TestSetupPickWindow::unitName(Unit unit) const
{
    // Units come from the application state on each call, so the names follow the current
    // settings.
    const UnitSettings u(app_.UnitSystem, app_.CarbDeprInMercury);
    switch (unit) {
    case Unit::Length:
    case Unit::Lift: return u.AnyMetric() ? "mm" : "in";
    // Unit systems 2 and 3 have their own flow unit names; any other value shows CFM.
    case Unit::Flow: return u.UnitSystem == 2 ? "CMM" : u.UnitSystem == 3 ? "l/s" : "CFM";
    case Unit::Depression: return u.FullMetric() ? "mm H2O" : "in H2O";
    case Unit::CarbDepression:
        // The carburettor depression unit can switch to mercury independently of water for other
        // depressions; the metric choice still follows FullMetric.
        if (u.CarbDeprInMercury) return u.FullMetric() ? "mm Hg" : "in Hg";
        return u.FullMetric() ? "mm H2O" : "in H2O";
    case Unit::Area: return u.AnyMetric() ? "sq cm" : "sq in";
    case Unit::Temperature: return u.AnyMetric() ? "°C" : "°F";
    default: return "";
    }
}

std::string TestSetupPickWindow::formatValue(Unit unit, int decimals, float v) const
{
    const UnitSettings u(app_.UnitSystem, app_.CarbDeprInMercury);
    switch (unit) {
    case Unit::Length: return FormatLength(v, 1, decimals, u);
    // A metric lift shows one decimal fewer: 3 decimals in inches become 2 in millimetres.
    case Unit::Lift: return FormatLength(v, 1, u.AnyMetric() ? decimals - 1 : decimals, u);
    case Unit::Flow: return FormatFlow(v, 1, decimals, u);
    case Unit::Depression: return FormatDepression(v, 1, decimals, u);
    case Unit::CarbDepression: return FormatCarbDepression(v, 1, decimals, u);
    case Unit::Area: return FormatArea(v, 1, decimals, u);
    case Unit::Temperature: return FormatTemperature(v, 1, decimals, u);
    // Whole values round to the nearest integer on display: 2.6 shows as "3".
    case Unit::Whole: return std::to_string((long)std::lround(v));
    default: return FormatNumber(v, 1, decimals);
    }
}

float TestSetupPickWindow::parseValue(Unit unit, const std::string& text) const
{
    const UnitSettings u(app_.UnitSystem, app_.CarbDeprInMercury);
    // Text without a number parses as 0 before any unit conversion.
    const float x = float(number(text));
    switch (unit) {
    case Unit::Length:
    case Unit::Lift: return LengthFromDisplay(x, u);
    case Unit::Flow: return FlowFromDisplay(x, u);
    case Unit::Depression: return DepressionFromDisplay(x, u);
    case Unit::CarbDepression: return CarbDepressionFromDisplay(x, u);
    case Unit::Area: return AreaFromDisplay(x, u);
    case Unit::Temperature: return TemperatureFromDisplay(x, u);
    // Whole values round on input too; lround rounds halves away from zero, so "2.5" stores 3.
    case Unit::Whole: return float(std::lround(x));
    default: return x;
    }
}

TestSetupPickWindow::Bound TestSetupPickWindow::bind(QLineEdit* edit, Unit unit, int decimals,
                                                     std::function<float()> get, std::function<void(float)> set)
{
    // The getter and setter reach the condition, while format and parse capture unit and decimals;
    // a caller may replace format and parse afterwards, as the lift boxes do.
    Bound b;
    b.edit = edit;
    b.get = std::move(get);
    b.set = std::move(set);
    b.format = [this, unit, decimals](float v) { return formatValue(unit, decimals, v); };
    b.parse = [this, unit](const std::string& t) { return parseValue(unit, t); };
    // Every bound box gets the select-all-on-focus behaviour of eventFilter.
    edit->installEventFilter(this);
    return b;
}

void TestSetupPickWindow::showBound(std::vector<Bound>& group)
{
    for (auto& b : group) {
        // The exact text shown is kept so pullBound can tell an edited box from one merely rounded
        // for display.
        b.shown = q(b.format(b.get()));
        b.edit->setText(b.shown);
    }
}

void TestSetupPickWindow::pullBound(std::vector<Bound>& group)
{
    // A box left as shown keeps its value: its text is rounded for display.
    for (auto& b : group)
        if (b.edit->text() != b.shown) {
            // Only then is the text parsed and stored; shown is updated so pulling again with the
            // same text writes nothing.
            b.set(b.parse(s(b.edit->text())));
            b.shown = b.edit->text();
        }
}

// In the editor the setup and head are separate conditions; in details mode both name the test's
// condition, so the setup and head pages edit one object.
TestCondition& TestSetupPickWindow::setupCond() { return editor_ ? editor_->Setup : test_->Condition; }
TestCondition& TestSetupPickWindow::headCond() { return editor_ ? editor_->Head : test_->Condition; }

// ---- the setup page -------------------------------------------------------------------------

QWidget* TestSetupPickWindow::buildSetupPage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    // Kept as a member so details mode can hide the setup list.
    setupListPane_ = buildSetupList();
    row->addWidget(setupListPane_);
    auto* right = new QVBoxLayout;
    right->addWidget(buildSetupOptions());
    fraLifts_ = buildLiftFrame();
    fraMap_ = buildMapFrame();
    fraCarb_ = buildCarbFrame();
    // The calculator starts hidden and appears only from the Calc button.
    fraCalc_ = buildCalculator();
    right->addWidget(fraLifts_);
    right->addWidget(fraMap_);
    right->addWidget(fraCarb_);
    right->addWidget(fraCalc_);
    cmdCopyToMasterSetups_ = button("cmdCopyToMasterSetups", "Copy to Master Setups List");
    connect(cmdCopyToMasterSetups_, &QPushButton::clicked, this, [this] { copyToMasterSetups(); });
    right->addWidget(cmdCopyToMasterSetups_, 0, Qt::AlignLeft);
    right->addStretch();
    row->addLayout(right, 1);
    tabs_->addTab(page, " Test Setups");
    return page;
}

QWidget* TestSetupPickWindow::buildSetupList()
{
    auto* pane = new QWidget;
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    flxSetups_ = grid("flxSetups", {"Name", "Kind", "ID", "HeadID", "CarbID", "MapID"});
    for (int c = 2; c <= 5; ++c) flxSetups_->setColumnHidden(c, true);
    // A stored width of 0 or less means none: 753 twips give 50 pixels plus 60, a 110-pixel Name
    // column; keepColumnWidths subtracts the same 60.
    flxSetups_->setColumnWidth(0, int(std::lround((app_.Prj.SUCW0 > 0 ? app_.Prj.SUCW0 : 753) / kTwipsPerPixel)) + 60);
    // The Kind column works the same way with 1275 twips and 30 extra pixels: 85 + 30 = 115
    // pixels.
    flxSetups_->setColumnWidth(1, int(std::lround((app_.Prj.SUCW1 > 0 ? app_.Prj.SUCW1 : 1275) / kTwipsPerPixel)) + 30);
    flxSetups_->setMinimumWidth(flxSetups_->columnWidth(0) + flxSetups_->columnWidth(1) + 24);
    col->addWidget(flxSetups_, 1);
    auto* buttons = new QGridLayout;
    // Each button runs one editor command through runSetupCommand, which pulls the form before the
    // command and redisplays after it.
    const std::pair<const char*, void (SetupCatalogueEditor::*)()> commands[] = {
        {"New Setup", &SetupCatalogueEditor::NewSetup},
        {"Copy", &SetupCatalogueEditor::CopySetup},
        {"Paste", &SetupCatalogueEditor::PasteSetup},
        {"Delete", &SetupCatalogueEditor::DeleteSetup}};
    const char* names[] = {"cmdNewSetup", "cmdCopySetup", "cmdPasteSetup", "cmdDeleteSetup"};
    for (int i = 0; i < 4; ++i) {
        auto* b = button(names[i], commands[i].first);
        auto command = commands[i].second;
        connect(b, &QPushButton::clicked, this, [this, command] { runSetupCommand(command); });
        // Two rows of two buttons: i / 2 gives the row, i % 2 the column.
        buttons->addWidget(b, i / 2, i % 2);
    }
    col->addLayout(buttons);
    // currentCellChanged also fires when fillSetupList sets the row; setupRowChanged ignores those
    // through filling_ and its current-row check.
    connect(flxSetups_, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) { setupRowChanged(r); });
    return pane;
}

QWidget* TestSetupPickWindow::buildSetupOptions()
{
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    lblHead_ = new QLabel("Head");
    cmbHead_ = new QComboBox;
    cmbHead_->setObjectName("cmbHead");
    cmbHead_->setMinimumWidth(260);
    g->addWidget(lblHead_, 0, 0);
    g->addWidget(cmbHead_, 0, 1, 1, 3);
    connect(cmbHead_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        // The head combo is used only in the editor.
        if (!editor_) return;
        // The setup's boxes are pulled before the head changes, then the setup is shown again with
        // the new head.
        pullSetup();
        editor_->ChooseHead(i);
        showSetup();
    });

    cmbStdFlow_ = new QComboBox;
    cmbStdFlow_->setObjectName("cmbStdFlowMethod");
    // The item index is stored directly as StdFlowMethod, so this order must match the stored
    // values.
    cmbStdFlow_->addItems({"Round Pipe", "Wedge Intake", "Hemi & Exhaust", "Orifice"});
    g->addWidget(new QLabel("Std Flow Method"), 1, 0);
    g->addWidget(cmbStdFlow_, 1, 1);
    optIntake_ = new QRadioButton("Intake");
    optIntake_->setObjectName("optIntake");
    optExhaust_ = new QRadioButton("Exhaust");
    optExhaust_->setObjectName("optExhaust");
    auto* side = new QHBoxLayout;
    side->addWidget(optIntake_);
    side->addWidget(optExhaust_);
    lblCylinder_ = new QLabel("Cylinder Number");
    spnCylinder_ = new QSpinBox;
    spnCylinder_->setObjectName("spnCylinder");
    // The range 0..255 matches the byte that pullSetup stores.
    spnCylinder_->setRange(0, 255);
    side->addWidget(lblCylinder_);
    side->addWidget(spnCylinder_);
    side->addStretch();
    g->addLayout(side, 1, 2, 1, 2);
    addAdjustmentRows(g);
    return w;
}

// Flow adjustment, leakage, weather correction, L/D ratio, swirl or tumble and pitot readings.
void TestSetupPickWindow::addAdjustmentRows(QGridLayout* g)
{
    auto* adj = lineEdit("txtFudge");
    // The box shows percent: a stored 0.05 shows as "5.00", and typing "2.5" stores 0.025.
    setupFields_.push_back(bind(
        adj, Unit::Plain, 2, [this] { return setupCond().FudgeFactor * 100.0f; },
        [this](float v) { setupCond().FudgeFactor = v / 100.0f; }));
    cmdCalc_ = button("cmdCalc", "Calc");
    connect(cmdCalc_, &QPushButton::clicked, this, [this] { fraCalc_->show(); });
    auto* adjRow = new QHBoxLayout;
    adjRow->addWidget(adj);
    adjRow->addWidget(new QLabel("%"));
    adjRow->addWidget(cmdCalc_);
    adjRow->addStretch();
    g->addWidget(new QLabel("Flow Adjustment"), 2, 0);
    g->addLayout(adjRow, 2, 1);
    auto* leak = lineEdit("txtLeakage");
    // Leakage is shown in the flow unit with one decimal.
    setupFields_.push_back(bind(
        leak, Unit::Flow, 1, [this] { return setupCond().Leakage; }, [this](float v) { setupCond().Leakage = v; }));
    auto* leakRow = new QHBoxLayout;
    leakRow->addWidget(leak);
    auto* leakUnit = new QLabel(unitName(Unit::Flow));
    // The label text is built from the current unit name when the page is built.
    unitLabels_.push_back(leakUnit);
    leakRow->addWidget(leakUnit);
    leakRow->addStretch();
    g->addWidget(new QLabel("Leakage"), 2, 2);
    g->addLayout(leakRow, 2, 3);

    chkWeather_ = new QCheckBox("Weather Correction");
    chkWeather_->setObjectName("chkWeather");
    g->addWidget(chkWeather_, 3, 0, 1, 2);
    chkLDRatio_ = new QCheckBox("Use Lift/Diameter Ratio");
    chkLDRatio_->setObjectName("chkLDRatio");
    g->addWidget(chkLDRatio_, 3, 2, 1, 2);
    // The lift boxes are pulled in the old meaning before UseLDRatio changes, then shown in the
    // new one; showSetup blocks this signal, so the handler runs only on the user's click.
    connect(chkLDRatio_, &QCheckBox::toggled, this, [this](bool on) {
        pullBound(liftFields_);
        setupCond().UseLDRatio = on;
        showLiftCaption();
        showBound(liftFields_);
    });

    fraSwirl_ = new QGroupBox(" Swirl / Tumble ");
    auto* sw = new QHBoxLayout(fraSwirl_);
    swirlGroup_ = new QButtonGroup(this);
    const char* swirl[] = {"None", "Swirl", "Tumble"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(swirl[i]);
        r->setObjectName(QString("optSwirl%1").arg(i));
        swirlGroup_->addButton(r, i);
        sw->addWidget(r);
    }
    g->addWidget(fraSwirl_, 4, 0, 1, 2);
    lblPitot_ = new QLabel("Pitot Readings per Lift");
    spnPitot_ = new QSpinBox;
    spnPitot_->setObjectName("spnPitot");
    // The spin box allows -2 to 24.
    spnPitot_->setRange(-2, 24);
    auto* pitot = new QHBoxLayout;
    pitot->addWidget(lblPitot_);
    pitot->addWidget(spnPitot_);
    pitot->addStretch();
    g->addLayout(pitot, 4, 2, 1, 2);
}

QGroupBox* TestSetupPickWindow::buildLiftFrame()
{
    auto* f = new QGroupBox(" Lifts ");
    f->setObjectName("fraLifts");
    auto* g = new QGridLayout(f);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    for (int n = 1; n <= kLiftBoxes; ++n) {
        auto* label = new QLabel(QString::number(n));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = lineEdit(QString("txtLift%1").arg(n), 58);
        // Box n sits in row (n-1) % 6 and column pair (n-1) / 6: box 8 goes to row 1, grid columns
        // 2 and 3.
        const int row = (n - 1) % 6, col = (n - 1) / 6;
        g->addWidget(label, row, col * 2);
        g->addWidget(e, row, col * 2 + 1);
        liftLabels_.push_back(label);
        // Lifts in the length unit, depressions in the pressure unit, L/D
        // ratios as plain numbers: decided when shown, by kind and choice.
        Bound b = bind(
            e, Unit::Plain, 3, [this, n] { return setupCond().Lift(n); },
            [this, n](float v) { setupCond().SetLift(n, v); });
        // Format and parse choose their unit at call time from the current kind and L/D flag, so
        // one set of boxes serves depressions, L/D ratios and lifts.
        b.format = [this](float v) {
            const TestCondition& c = setupCond();
            if (c.Kind == TestKind::ByDepression) return formatValue(Unit::Depression, 1, v);
            if (c.UseLDRatio) return formatValue(Unit::Plain, 3, v);
            return formatValue(Unit::Lift, 3, v);
        };
        b.parse = [this](const std::string& t) {
            const TestCondition& c = setupCond();
            if (c.Kind == TestKind::ByDepression) return parseValue(Unit::Depression, t);
            if (c.UseLDRatio) return parseValue(Unit::Plain, t);
            return parseValue(Unit::Lift, t);
        };
        liftFields_.push_back(std::move(b));
    }
    return f;
}

QGroupBox* TestSetupPickWindow::buildMapFrame()
{
    auto* f = new QGroupBox(" Port Map Planes ");
    f->setObjectName("fraMap");
    auto* g = new QGridLayout(f);
    g->setVerticalSpacing(2);
    lblRows_ = new QLabel("Rows");
    lblCols_ = new QLabel("Columns");
    lblRows2_ = new QLabel("Rows");
    lblCols2_ = new QLabel("Columns");
    for (int half = 0; half < 2; ++half) {
        g->addWidget(new QLabel("Plane"), 0, half * 4);
        g->addWidget(new QLabel("Shape"), 0, half * 4 + 1);
    }
    g->addWidget(lblRows_, 0, 2);
    g->addWidget(lblCols_, 0, 3);
    g->addWidget(lblRows2_, 0, 6);
    g->addWidget(lblCols2_, 0, 7);
    for (int p = 1; p <= TestCondition::kPlanes; ++p) {
        // Plane p goes one row below the header, five planes per block of four columns: plane 7
        // sits in row 2, columns 4 to 7.
        const int row = (p - 1) % 5 + 1, col = (p - 1) / 5 * 4;
        auto* kind = new QComboBox;
        kind->setObjectName(QString("cmbPlaneKind%1").arg(p));
        for (const char* shape : kPlaneShapes) kind->addItem(shape);
        auto* rows = new QSpinBox;
        rows->setObjectName(QString("spnPlaneRows%1").arg(p));
        auto* cols = new QSpinBox;
        cols->setObjectName(QString("spnPlaneCols%1").arg(p));
        g->addWidget(new QLabel(QString::number(p)), row, col);
        g->addWidget(kind, row, col + 1);
        g->addWidget(rows, row, col + 2);
        g->addWidget(cols, row, col + 3);
        planeKinds_.push_back(kind);
        planeRows_.push_back(rows);
        planeCols_.push_back(cols);
        // Choosing a shape re-ranges every plane's number boxes and retitles the header for this
        // plane.
        connect(kind, qOverload<int>(&QComboBox::activated), this, [this, p] { showMapCaptions(p); });
        for (QSpinBox* box : {rows, cols}) {
            box->installEventFilter(this);
            // Changing a plane's numbers makes it the plane whose shape titles the header the next
            // time showSetup calls showMapCaptions.
            connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this, p] { mapPlane_ = p; });
        }
    }
    return f;
}

// The two numbers of the selected plane: captions and limits by its shape.
void TestSetupPickWindow::showMapCaptions(int plane)
{
    // Remembered so that showSetup can pass the same plane back later.
    mapPlane_ = plane;
    for (int p = 1; p <= TestCondition::kPlanes; ++p) {
        // std::max maps a combo with no selection (-1) to its first item, shape 0.
        const int kind = kPlaneShapeKinds[std::max(0, planeKinds_[p - 1]->currentIndex())];
        QSpinBox* rows = planeRows_[p - 1];
        QSpinBox* cols = planeCols_[p - 1];
        // An out-of-range number becomes the nearest limit.
        if (kind == 1 || kind == 2) {
            rows->setRange(1, 8);
            cols->setRange(1, 8);
        } else if (kind == 3) {
            rows->setRange(2, 8);
            cols->setRange(0, 3);
        } else {
            // Shape 0 disables the boxes and gives them the full 16-bit range, so a stored number
            // shows unchanged.
            rows->setRange(-32768, 32767);
            cols->setRange(-32768, 32767);
        }
        rows->setEnabled(kind != 0);
        cols->setEnabled(kind != 0);
    }
    // The header captions follow only the given plane; a circular plane renames the headers of
    // both halves.
    const bool circle = kPlaneShapeKinds[std::max(0, planeKinds_[plane - 1]->currentIndex())] == 3;
    for (QLabel* l : {lblRows_, lblRows2_}) l->setText(circle ? "Wall Regions" : "Rows");
    for (QLabel* l : {lblCols_, lblCols2_}) l->setText(circle ? "Center Regions" : "Columns");
}

QGroupBox* TestSetupPickWindow::buildCarbFrame()
{
    auto* f = new QGroupBox(" Carburetor ");
    f->setObjectName("fraCarb");
    auto* g = new QGridLayout(f);
    g->setVerticalSpacing(2);
    const char* texts[] = {"Description", "Manufacturer", "Model No.", "Serial No."};
    // Maximum lengths for the four carburettor texts, in the order of the captions above.
    const int sizes[] = {25, 20, 20, 20};
    for (int i = 0; i < 4; ++i) {
        txtCarbTexts_[i] = lineEdit(QString("txtCarbText%1").arg(i), 150);
        txtCarbTexts_[i]->setMaxLength(sizes[i]);
        g->addWidget(new QLabel(texts[i]), i, 0);
        g->addWidget(txtCarbTexts_[i], i, 1);
    }
    spnVenturis_ = new QSpinBox;
    spnVenturis_->setObjectName("spnVenturis");
    spnVenturis_->setRange(1, 4);
    g->addWidget(new QLabel("Venturis"), 4, 0);
    g->addWidget(spnVenturis_, 4, 1);
    chkJetNumber_ = new QCheckBox("Jet Size is a Jet Number");
    chkJetNumber_->setObjectName("chkJetNumber");
    g->addWidget(chkJetNumber_, 5, 0, 1, 2);
    using M = float TestCondition::*;
    // Member pointers let one loop bind all eleven carburettor values.
    const std::tuple<const char*, M, Unit> values[] = {
        {"Restrictor", &TestCondition::CarbRestrictor, Unit::Length},
        {"Jet Size", &TestCondition::CarbJetSize, Unit::Plain},
        {"Air Bleed", &TestCondition::CarbAirBleed, Unit::Length},
        {"Primary Venturi", &TestCondition::CarbPrimaryVenturi, Unit::Length},
        {"Primary Body", &TestCondition::CarbPrimaryBody, Unit::Length},
        {"Primary Booster ID", &TestCondition::CarbPrimaryBoosterID, Unit::Length},
        {"Primary Booster OD", &TestCondition::CarbPrimaryBoosterOD, Unit::Length},
        {"Secondary Venturi", &TestCondition::CarbSecondaryVenturi, Unit::Length},
        {"Secondary Body", &TestCondition::CarbSecondaryBody, Unit::Length},
        {"Secondary Booster ID", &TestCondition::CarbSecondaryBoosterID, Unit::Length},
        {"Secondary Booster OD", &TestCondition::CarbSecondaryBoosterOD, Unit::Length}};
    int i = 0;
    for (const auto& [caption, member, unit] : values) {
        auto* e = lineEdit(QString("txtCarb%1").arg(QString(caption).remove(' ')), 64);
        // Value i goes to row i % 6 of column pair 2 + i / 6 * 2: the first six fill columns 2 and
        // 3, the other five columns 4 and 5.
        const int row = i % 6, col = 2 + i / 6 * 2;
        g->addWidget(new QLabel(caption), row, col);
        g->addWidget(e, row, col + 1);
        M m = member;
        carbFields_.push_back(bind(
            e, unit, 4, [this, m] { return setupCond().*m; }, [this, m](float v) { setupCond().*m = v; }));
        ++i;
    }
    auto* deprs = new QHBoxLayout;
    deprs->addWidget(new QLabel("Test Depressions"));
    for (int n = 1; n <= 6; ++n) {
        auto* e = lineEdit(QString("txtCarbDepr%1").arg(n), 52);
        deprs->addWidget(e);
        // The six test depressions use lift slots 1 to 6, the storage the lift boxes also use;
        // pullSetup reads either these or the lift boxes by kind, never both.
        carbFields_.push_back(bind(
            e, Unit::CarbDepression, 1, [this, n] { return setupCond().Lift(n); },
            [this, n](float v) { setupCond().SetLift(n, v); }));
    }
    // The caption is built from the unit settings when the page is built.
    auto* unit = new QLabel(unitName(Unit::CarbDepression));
    deprs->addWidget(unit);
    deprs->addStretch();
    g->addLayout(deprs, 6, 0, 1, 6);
    return f;
}

QGroupBox* TestSetupPickWindow::buildCalculator()
{
    auto* f = new QGroupBox(" Flow Adjustment Calculator ");
    f->setObjectName("fraCalc");
    auto* g = new QGridLayout(f);
    auto* text = new QLabel("Use this calculator to find the Adjustment Factor to convert flow at one depression to "
                            "flow at another depression.");
    text->setWordWrap(true);
    g->addWidget(text, 0, 0, 1, 6);
    auto* from = lineEdit("txtCalcFrom");
    auto* to = lineEdit("txtCalcTo");
    lblAdjustment_ = new QLabel;
    lblAdjustment_->setObjectName("lblAdjustment");
    lblAdjustment_->setMinimumWidth(60);
    lblAdjustment_->setFrameShape(QFrame::Panel);
    lblAdjustment_->setFrameShadow(QFrame::Sunken);
    auto* close = button("cmdCalcClose", "CLOSE");
    g->addWidget(new QLabel("FROM"), 1, 0);
    g->addWidget(from, 1, 1);
    g->addWidget(new QLabel("TO"), 1, 2);
    g->addWidget(to, 1, 3);
    g->addWidget(new QLabel("ADJUSTMENT"), 1, 4);
    g->addWidget(lblAdjustment_, 1, 5);
    g->addWidget(close, 2, 5);
    // textEdited fires on each keystroke, so the adjustment follows typing rather than waiting for
    // the box to be left.
    for (QLineEdit* e : {from, to}) connect(e, &QLineEdit::textEdited, this, [this] { calculate(); });
    connect(close, &QPushButton::clicked, f, &QWidget::hide);
    f->hide();
    return f;
}

void TestSetupPickWindow::calculate()
{
    auto* from = fraCalc_->findChild<QLineEdit*>("txtCalcFrom");
    auto* to = fraCalc_->findChild<QLineEdit*>("txtCalcTo");
    // CalcFlowAdjustment decides the text and whether to beep; the window only shows the result.
    const auto r = TestSetupPick::CalcFlowAdjustment(s(from->text()), s(to->text()));
    if (r.Beep) Beep();
    lblAdjustment_->setText(q(r.Text));
}

// ---- custom data and head pages -----------------------------------------------------------

QWidget* TestSetupPickWindow::buildCustomPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    g->setVerticalSpacing(3);
    for (int n = 1; n <= TestCondition::kCustomData; ++n) {
        auto* label = new QLabel(q(KDDatabase::CustomDataCaption(n)));
        // Boxes are named by letter: box 1 is "txtCustomA", box 3 "txtCustomC".
        auto* e = lineEdit(QString("txtCustom%1").arg(QChar('A' + n - 1)), 120);
        e->setMaxLength(12);
        e->installEventFilter(this);
        // Thirteen rows per column pair: box 14 starts the second pair at row 0.
        const int row = (n - 1) % 13, col = (n - 1) / 13 * 2;
        g->addWidget(label, row, col, Qt::AlignRight);
        g->addWidget(e, row, col + 1);
        customBoxes_.push_back(e);
    }
    g->setColumnStretch(4, 1);
    g->setRowStretch(13, 1);
    tabs_->addTab(page, " Custom Details");
    return page;
}

QWidget* TestSetupPickWindow::buildHeadPage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    headListPane_ = buildHeadList();
    row->addWidget(headListPane_);
    row->addWidget(buildHeadFields(), 1);
    tabs_->addTab(page, " Head Setups");
    return page;
}

QWidget* TestSetupPickWindow::buildHeadList()
{
    auto* pane = new QWidget;
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    flxHeads_ = grid("flxHeads", {"Description", "Model No.", "ID"});
    flxHeads_->setColumnHidden(2, true);
    // Same twips-to-pixels rule as the setup list, with 60 extra pixels.
    flxHeads_->setColumnWidth(0, int(std::lround((app_.Prj.HdCW0 > 0 ? app_.Prj.HdCW0 : 753) / kTwipsPerPixel)) + 60);
    // No extra pixels here, which keepColumnWidths mirrors by subtracting none for this column.
    flxHeads_->setColumnWidth(1, int(std::lround((app_.Prj.HdCW1 > 0 ? app_.Prj.HdCW1 : 1275) / kTwipsPerPixel)));
    flxHeads_->setMinimumWidth(flxHeads_->columnWidth(0) + flxHeads_->columnWidth(1) + 24);
    col->addWidget(flxHeads_, 1);
    auto* buttons = new QGridLayout;
    const std::pair<const char*, void (SetupCatalogueEditor::*)()> commands[] = {
        {"New Head", &SetupCatalogueEditor::NewHead},
        {"Copy", &SetupCatalogueEditor::CopyHead},
        {"Paste", &SetupCatalogueEditor::PasteHead},
        {"Delete", &SetupCatalogueEditor::DeleteHead}};
    const char* names[] = {"cmdNewHead", "cmdCopyHead", "cmdPasteHead", "cmdDeleteHead"};
    for (int i = 0; i < 4; ++i) {
        auto* b = button(names[i], commands[i].first);
        auto command = commands[i].second;
        connect(b, &QPushButton::clicked, this, [this, command] { runHeadCommand(command); });
        buttons->addWidget(b, i / 2, i % 2);
    }
    col->addLayout(buttons);
    connect(flxHeads_, &QTableWidget::currentCellChanged, this, [this](int r, int, int, int) { headRowChanged(r); });
    return pane;
}

namespace {

// One value of a valve block, by side.
struct ValveField {
    const char* caption;
    const char* name;
    // Pointers to the intake member and the exhaust member, so one box edits whichever side the
    // head page shows.
    float TestCondition::*intake;
    float TestCondition::*exhaust;
    int unit;  // 0 plain, 1 length, 2 area, 3 whole
    int decimals;
};

using TC = TestCondition;
// Table order is the order of the boxes on the head page.
const ValveField kValveFields[] = {
    {"Valve Diameter", "VDia", &TC::HeadIntakeVDia, &TC::HeadExhaustVDia, 1, 4},
    {"Stem Diameter", "StemDia", &TC::HeadIntakeStemDia, &TC::HeadExhaustStemDia, 1, 4},
    {"Throat Diameter", "InnerDia", &TC::HeadIntakeInnerDia, &TC::HeadExhaustInnerDia, 1, 4},
    {"Seat Angle", "SeatAngle", &TC::HeadIntakeSeatAngle, &TC::HeadExhaustSeatAngle, 0, 1},
    {"Seat Width", "SeatWidth", &TC::HeadIntakeSeatWidth, &TC::HeadExhaustSeatWidth, 1, 4},
    {"Profile Diameter", "ProfileDia", &TC::HeadIntakeProfileDia, &TC::HeadExhaustProfileDia, 1, 4},
    {"Profile Length", "ProfileLength", &TC::HeadIntakeProfileLength, &TC::HeadExhaustProfileLength, 1, 4},
    {"Profile Taper", "ProfileTaper", &TC::HeadIntakeProfileTaper, &TC::HeadExhaustProfileTaper, 0, 2},
    {"Edge Radius", "EdgeRadius", &TC::HeadIntakeEdgeRadius, &TC::HeadExhaustEdgeRadius, 1, 4},
    {"Backcut Width", "BackcutWidth", &TC::HeadIntakeBackcutWidth, &TC::HeadExhaustBackcutWidth, 1, 4},
    {"Backcut Angle", "BackcutAngle", &TC::HeadIntakeBackcutAngle, &TC::HeadExhaustBackcutAngle, 0, 1},
    {"Margin", "Margin", &TC::HeadIntakeMargin, &TC::HeadExhaustMargin, 1, 4},
    {"Back Angle", "BackAngle", &TC::HeadIntakeBackAngle, &TC::HeadExhaustBackAngle, 0, 1},
    {"Back Radius", "BackRadius", &TC::HeadIntakeBackRadius, &TC::HeadExhaustBackRadius, 1, 4},
    {"Port Area 1", "XArea1", &TC::HeadIntakeXArea1, &TC::HeadExhaustXArea1, 2, 3},
    {"Port Area 2", "XArea2", &TC::HeadIntakeXArea2, &TC::HeadExhaustXArea2, 2, 3},
    {"Port Area 3", "XArea3", &TC::HeadIntakeXArea3, &TC::HeadExhaustXArea3, 2, 3},
    {"Port Area 4", "XArea4", &TC::HeadIntakeXArea4, &TC::HeadExhaustXArea4, 2, 3},
};

}  // namespace

QWidget* TestSetupPickWindow::buildHeadFields()
{
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->setVerticalSpacing(2);
    const char* texts[] = {"Description", "Manufacturer", "Model No.", "Serial No."};
    const int sizes[] = {25, 20, 20, 20};
    for (int i = 0; i < 4; ++i) {
        txtHeadTexts_[i] = lineEdit(QString("txtHeadText%1").arg(i), 180);
        txtHeadTexts_[i]->setMaxLength(sizes[i]);
        txtHeadTexts_[i]->installEventFilter(this);
        g->addWidget(new QLabel(texts[i]), i, 0);
        g->addWidget(txtHeadTexts_[i], i, 1, 1, 3);
    }
    optShowIntake_ = new QRadioButton("Show Intake");
    optShowIntake_->setObjectName("optShowIntake");
    optShowExhaust_ = new QRadioButton("Show Exhaust");
    optShowExhaust_->setObjectName("optShowExhaust");
    // The starting side; setUpDetails may change headShowsIntake_, and showHead checks the
    // matching button.
    optShowIntake_->setChecked(true);
    auto* sides = new QHBoxLayout;
    sides->addWidget(optShowIntake_);
    sides->addWidget(optShowExhaust_);
    sides->addStretch();
    g->addLayout(sides, 4, 0, 1, 4);
    connect(optShowIntake_, &QRadioButton::toggled, this, [this](bool intake) {
        // Nothing happens when the flag already matches; otherwise the side shown is pulled before
        // the flag switches, since every bound getter and setter picks its member through
        // headShowsIntake_.
        if (intake == headShowsIntake_) return;
        pullHead();  // only the side shown is read from the form
        headShowsIntake_ = intake;
        showHead();
    });

    // Valves per port: 1..3 (0 or less becomes 1, 4 or more 3).
    auto* per = lineEdit("txtHeadPer", 64);
    g->addWidget(new QLabel("Valves per Port"), 5, 0);
    g->addWidget(per, 5, 1);
    headFields_.push_back(bind(
        per, Unit::Whole, 0,
        [this] { return float(headShowsIntake_ ? headCond().HeadIntakePer : headCond().HeadExhaustPer); },
        [this](float v) {
            // An out-of-range count is clamped and beeps: "5" stores 3, "0" stores 1.
            const auto n = (std::uint8_t)std::clamp((int)v, 1, 3);
            if (int(v) < 1 || int(v) > 3) Beep();
            (headShowsIntake_ ? headCond().HeadIntakePer : headCond().HeadExhaustPer) = n;
        }));
    auto* edge = lineEdit("txtHeadEdge", 64);
    g->addWidget(new QLabel("Edge (0 sharp, 1 break, 2 radius)"), 5, 2);
    g->addWidget(edge, 5, 3);
    headFields_.push_back(bind(
        edge, Unit::Whole, 0,
        [this] { return float(headShowsIntake_ ? headCond().HeadIntakeEdge : headCond().HeadExhaustEdge); },
        [this](float v) {
            (headShowsIntake_ ? headCond().HeadIntakeEdge
                              : headCond().HeadExhaustEdge) = (std::uint8_t)std::clamp((int)v, 0, 255);
        }));
    int i = 0;
    for (const ValveField& f : kValveFields) {
        auto* e = lineEdit(QString("txtHead%1").arg(f.name), 64);
        // Unit code 1 maps to length and 2 to area; any other code shows a plain number.
        const Unit unit = f.unit == 1 ? Unit::Length : f.unit == 2 ? Unit::Area : Unit::Plain;
        // Row 6 + i % 9 and column pair i / 9: the eighteen table entries fill rows 6 to 14 in two
        // pairs, leaving row 15 for the master buttons.
        const int row = 6 + i % 9, col = i / 9 * 2;
        // Plain values get no unit in their caption.
        auto* label = new QLabel(QString(f.caption) + (unit == Unit::Plain ? "" : " (" + unitName(unit) + ")"));
        g->addWidget(label, row, col);
        g->addWidget(e, row, col + 1);
        // A pointer into the static table, which outlives the window and its lambdas.
        const ValveField* vf = &f;
        headFields_.push_back(bind(
            e, unit, f.decimals, [this, vf] { return headCond().*(headShowsIntake_ ? vf->intake : vf->exhaust); },
            [this, vf](float v) { headCond().*(headShowsIntake_ ? vf->intake : vf->exhaust) = v; }));
        ++i;
    }
    auto* master = new QHBoxLayout;
    cmdCopyToMasterHeads_ = button("cmdCopyToMasterHeads", "Copy to Master Head List");
    cmdCopyHeadFromMaster_ = button("cmdCopyHeadFromMaster", "Copy Head  from Master List");
    connect(cmdCopyToMasterHeads_, &QPushButton::clicked, this, [this] { copyToMasterHeads(); });
    connect(cmdCopyHeadFromMaster_, &QPushButton::clicked, this, [this] { copyHeadFromMaster(); });
    master->addWidget(cmdCopyToMasterHeads_);
    master->addWidget(cmdCopyHeadFromMaster_);
    master->addStretch();
    g->addLayout(master, 15, 0, 1, 4);
    g->setRowStretch(16, 1);
    g->setColumnStretch(4, 1);  // the space left goes to the right, not between label and box
    return w;
}

// ---- showing and reading the form ---------------------------------------------------------

void TestSetupPickWindow::showSetup()
{
    const bool was = filling_;
    // filling_ is saved and restored rather than reset, so a caller that already set it keeps it
    // afterwards.
    filling_ = true;
    TestCondition& c = setupCond();
    // Catalogue names are shown without trailing spaces; a test name shows as stored.
    txtName_->setText(q(editor_ ? rtrim(c.Name) : c.Name));
    // A kind not in the combo gives -1 and leaves it with nothing selected; setUpDetails selects
    // item 0 afterwards in that case.
    cmbKind_->setCurrentIndex(cmbKind_->findData(c.Kind));
    cmbStdFlow_->setCurrentIndex(std::clamp((int)c.StdFlowMethod, 0, 3));
    (c.IsIntake ? optIntake_ : optExhaust_)->setChecked(true);
    spnCylinder_->setValue(c.CylinderNo);
    chkWeather_->setChecked(c.WeatherCorrection);
    // An out-of-range swirl value selects the nearest button.
    if (auto* b = swirlGroup_->button(std::clamp((int)c.SwirlTumble, 0, 2))) b->setChecked(true);
    spnPitot_->setValue(c.PitotPerLift);
    {
        // Blocked so setting the box does not run its toggled handler, which would pull the lift
        // boxes before they are shown.
        QSignalBlocker block(chkLDRatio_);
        chkLDRatio_->setChecked(c.UseLDRatio);
    }
    showBound(setupFields_);
    showBound(liftFields_);
    showBound(carbFields_);
    // The carburettor texts share the head description fields of the condition.
    const std::string* texts[] = {&c.HeadDescription, &c.HeadMfg, &c.HeadModelNo, &c.HeadSerialNo};
    for (int i = 0; i < 4; ++i) txtCarbTexts_[i]->setText(q(*texts[i]));
    spnVenturis_->setValue(c.CarbVenturis);
    chkJetNumber_->setChecked(c.CarbJetMethod);
    for (int p = 1; p <= TestCondition::kPlanes; ++p) {
        const int shape = int(std::find(std::begin(kPlaneShapeKinds), std::end(kPlaneShapeKinds), c.PlaneKind(p)) -
                              std::begin(kPlaneShapeKinds));
        planeKinds_[p - 1]->setCurrentIndex(shape < 4 ? shape : 0);
        // The full range is set first so setValue does not clip a stored number; showMapCaptions
        // then applies the shape's limits.
        planeRows_[p - 1]->setRange(-32768, 32767);
        planeCols_[p - 1]->setRange(-32768, 32767);
        planeRows_[p - 1]->setValue(c.PlaneWallRow(p));
        planeCols_[p - 1]->setValue(c.PlaneCenterCol(p));
    }
    showMapCaptions(mapPlane_);
    for (int n = 1; n <= TestCondition::kCustomData; ++n) customBoxes_[n - 1]->setText(q(c.CustomData(n)));
    // The head combo is only filled in the editor.
    if (editor_) cmbHead_->setCurrentIndex(editor_->SetupHeadRow());
    adjustForTestKind();
    filling_ = was;
}

void TestSetupPickWindow::pullSetup()
{
    TestCondition& c = setupCond();
    // The editor owns the setup name; in details mode the name goes straight into the test's
    // condition.
    if (editor_) editor_->SetSetupName(s(txtName_->text()));
    else c.Name = s(txtName_->text());
    if (cmbKind_->currentIndex() >= 0) {
        // A lift test read from an exchange file shows as "By Lift (Manual)"
        // and keeps its own kind unless "By Lift (Auto)" is chosen.
        const int kind = cmbKind_->currentData().toInt();
        if (!(kind == TestKind::ByLiftManual && c.Kind == TestKind::ExchangeLift)) c.Kind = kind;
    }
    c.StdFlowMethod = cmbStdFlow_->currentIndex();
    c.IsIntake = optIntake_->isChecked();
    // The cylinder number is read only in details mode; the editor hides its box.
    if (!editor_) c.CylinderNo = (std::uint8_t)spnCylinder_->value();
    c.WeatherCorrection = chkWeather_->isChecked();
    // With no swirl button checked, checkedId gives -1, stored as 0.
    c.SwirlTumble = (std::int16_t)std::max(0, swirlGroup_->checkedId());
    c.PitotPerLift = (std::int16_t)spnPitot_->value();
    c.UseLDRatio = chkLDRatio_->isChecked();
    pullBound(setupFields_);
    // Carburettor and lift boxes share storage, so only the set belonging to the kind is pulled
    // and the other set's stale text cannot overwrite it.
    if (c.Kind == TestKind::Carburetor) {
        pullBound(carbFields_);
        std::string* texts[] = {&c.HeadDescription, &c.HeadMfg, &c.HeadModelNo, &c.HeadSerialNo};
        for (int i = 0; i < 4; ++i) *texts[i] = s(txtCarbTexts_[i]->text());
        c.CarbVenturis = (std::int16_t)spnVenturis_->value();
        c.CarbJetMethod = chkJetNumber_->isChecked();
    } else {
        pullBound(liftFields_);
    }
    // Plane data is read only for a port map test.
    if (c.Kind == TestKind::PortMap) {
        for (int p = 1; p <= TestCondition::kPlanes; ++p) {
            c.SetPlaneKind(p, kPlaneShapeKinds[std::max(0, planeKinds_[p - 1]->currentIndex())]);
            c.SetPlaneWallRow(p, planeRows_[p - 1]->value());
            c.SetPlaneCenterCol(p, planeCols_[p - 1]->value());
        }
    }
    // Custom data is always read, even when the editor has its tab disabled for carburettors.
    for (int n = 1; n <= TestCondition::kCustomData; ++n) c.SetCustomData(n, s(customBoxes_[n - 1]->text()));
}

void TestSetupPickWindow::showHead()
{
    TestCondition& h = headCond();
    const std::string* texts[] = {&h.HeadDescription, &h.HeadMfg, &h.HeadModelNo, &h.HeadSerialNo};
    for (int i = 0; i < 4; ++i) txtHeadTexts_[i]->setText(q(*texts[i]));
    // Blocked so checking a side button does not run its toggled handler.
    QSignalBlocker block(optShowIntake_);
    (headShowsIntake_ ? optShowIntake_ : optShowExhaust_)->setChecked(true);
    showBound(headFields_);
}

void TestSetupPickWindow::pullHead()
{
    TestCondition& h = headCond();
    std::string* texts[] = {&h.HeadDescription, &h.HeadMfg, &h.HeadModelNo, &h.HeadSerialNo};
    for (int i = 0; i < 4; ++i) *texts[i] = s(txtHeadTexts_[i]->text());
    pullBound(headFields_);
}

void TestSetupPickWindow::showLiftCaption()
{
    const TestCondition& c = setupCond();
    if (c.Kind == TestKind::ByDepression) fraLifts_->setTitle(" Depressions  (" + unitName(Unit::Depression) + ")");
    else if (c.UseLDRatio) fraLifts_->setTitle(" L/D Ratios ");
    else fraLifts_->setTitle(" Lifts  (" + unitName(Unit::Lift) + ")");
}

void TestSetupPickWindow::adjustForTestKind()
{
    const int k = setupCond().Kind;
    // An exchange lift test is laid out like a lift test.
    const bool byLift = k == TestKind::ByLiftAuto || k == TestKind::ByLiftManual || k == TestKind::ExchangeLift;
    const bool carb = k == TestKind::Carburetor;
    fraLifts_->setVisible(byLift || k == TestKind::ByDepression);
    showLiftCaption();
    const bool pitot = byLift || k == TestKind::ByLiftKeyedIn;
    lblPitot_->setVisible(pitot);
    spnPitot_->setVisible(pitot);
    chkLDRatio_->setVisible(pitot);
    fraSwirl_->setVisible(pitot || k == TestKind::ByDepression);
    fraMap_->setVisible(k == TestKind::PortMap);
    fraCarb_->setVisible(carb);
    // The head combo appears only in the editor; details mode edits the head on its own tab.
    lblHead_->setVisible(editor_ && !carb);
    cmbHead_->setVisible(editor_ && !carb);
    cmbStdFlow_->setEnabled(!carb);
    optIntake_->setVisible(!carb);
    optExhaust_->setVisible(!carb);
    lblCylinder_->setVisible(!editor_ && !carb);
    spnCylinder_->setVisible(!editor_ && !carb);
    // The editor disables custom data for carburettor setups.
    if (editor_) tabs_->setTabEnabled(tabs_->indexOf(customPage_), !carb);
}

void TestSetupPickWindow::kindChosen(int index)
{
    // The frames of the old kind are read first, in its units.
    const int kind = cmbKind_->itemData(index).toInt();
    // activated has already moved the combo; setting it back to the stored kind lets pullSetup
    // read the frames under the old kind.
    cmbKind_->setCurrentIndex(cmbKind_->findData(setupCond().Kind));
    pullSetup();
    if (editor_) {
        // The editor applies the new kind itself, and the lists are rebuilt so the setup's row
        // shows it.
        editor_->SetSetupKind(kind);
        refreshListRows();
    } else {
        setupCond().Kind = kind;
    }
    showSetup();
}

// ---- the catalogue editor -------------------------------------------------------------------

void TestSetupPickWindow::setUpEditor()
{
    setWindowTitle("Pick & Edit Test Setups");
    lblName_->setText("Setup Name");
    // Item data holds the kind code for pullSetup and findData.
    for (int kind : kKinds) cmbKind_->addItem(q(TestKindName(kind)), kind);
    for (QWidget* w :
         {(QWidget*)cmdCopyToMasterSetups_, (QWidget*)cmdCopyToMasterHeads_, (QWidget*)cmdCopyHeadFromMaster_})
        w->hide();
    // The editor opens on the current setup before the lists are filled, because fillSetupList
    // reads its current row.
    editor_->Open(app_.CurrentSetupID, app_.CurrentCondition);
    fillHeadLists();
    fillSetupList();
    showSetup();
    showHead();
    tabs_->setCurrentWidget(setupPage_);
}

void TestSetupPickWindow::fillSetupList()
{
    const bool was = filling_;
    filling_ = true;
    const auto& rows = editor_->Setups();
    flxSetups_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& it = rows[size_t(r)];
        setGridRow(flxSetups_, r,
                   {q(rtrim(it.Name)), q(TestKindName(it.Kind)), QString::number(it.ID),
                    QString::number(it.Refs.HeadID), QString::number(it.Refs.CarbID), QString::number(it.Refs.MapID)});
    }
    // The row is set while filling_ is true, so setupRowChanged ignores the signal this fires.
    flxSetups_->setCurrentCell(editor_->CurrentSetup(), 0);
    filling_ = was;
}

void TestSetupPickWindow::fillHeadLists()
{
    const bool was = filling_;
    filling_ = true;
    const auto& rows = editor_->Heads();
    flxHeads_->setRowCount(int(rows.size()));
    cmbHead_->clear();
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& it = rows[size_t(r)];
        setGridRow(flxHeads_, r, {q(it.Description), q(it.ModelNo), QString::number(it.ID)});
        // The grid and the head combo are filled from the same rows, so their indexes match.
        cmbHead_->addItem(q(editor_->HeadChoiceText(r)));
    }
    flxHeads_->setCurrentCell(editor_->CurrentHead(), 0);
    cmbHead_->setCurrentIndex(editor_->SetupHeadRow());
    filling_ = was;
}

void TestSetupPickWindow::refreshListRows()
{
    if (!editor_) return;
    fillSetupList();
    fillHeadLists();
}

void TestSetupPickWindow::setupRowChanged(int row)
{
    // A negative row from a cleared grid, a repeat of the current row and signals fired while
    // filling are ignored.
    if (filling_ || !editor_ || row < 0 || row == editor_->CurrentSetup()) return;
    ETracker trk("TestSetupPick", "flxSetups_RowColChange");
    try {
        // The form goes into the old setup before the selection moves.
        pullSetup();
        editor_->SelectSetup(row);
        refreshListRows();
        showSetup();
    } catch (...) {
        // The error is reported and the window stays open on the old display.
        ErrorTrace().Report(trk);
    }
}

void TestSetupPickWindow::headRowChanged(int row)
{
    if (filling_ || !editor_ || row < 0 || row == editor_->CurrentHead()) return;
    ETracker trk("TestSetupPick", "flxHeads_RowColChange");
    try {
        // The head boxes go into the old head before the selection moves.
        pullHead();
        editor_->SelectHead(row);
        refreshListRows();
        showHead();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

void TestSetupPickWindow::runSetupCommand(void (SetupCatalogueEditor::*command)())
{
    ETracker trk("TestSetupPick", "cmdSetup_Click");
    try {
        pullSetup();
        ((*editor_).*command)();
        refreshListRows();
        showSetup();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

void TestSetupPickWindow::runHeadCommand(void (SetupCatalogueEditor::*command)())
{
    ETracker trk("TestSetupPick", "cmdHead_Click");
    try {
        pullHead();
        ((*editor_).*command)();
        refreshListRows();
        showHead();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

void TestSetupPickWindow::tabChanged(int index)
{
    // Skips signals fired while filling and those that arrive before build has created stack_.
    if (filling_ || stack_ == nullptr) return;
    ETracker trk("TestSetupPick", "tabSetup_Click");
    try {
        // The page left is saved; the page entered shows what it holds now
        // (a head edited on its page reaches the setups that use it).
        QWidget* left = tabs_->widget(lastTab_);
        if (left == setupPage_ || left == customPage_) {
            pullSetup();
            // The editor saves a page on leaving it; details mode keeps changes in memory until
            // OK.
            if (editor_) editor_->SaveSetup();
        } else if (left == headPage_) {
            pullHead();
            if (editor_) editor_->SaveHead();
        } else if (left == conditionsPage_) {
            pullConditions();
        } else if (left == benchPage_) {
            pullBenchFrame();
        }
        lastTab_ = index;
        QWidget* entered = tabs_->widget(index);
        // Lists are rebuilt so names and kinds edited on the page just left show at once.
        if (editor_) refreshListRows();
        if (entered == setupPage_ || entered == customPage_) showSetup();
        else if (entered == headPage_) showHead();
        else if (entered == conditionsPage_) showConditions();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

void TestSetupPickWindow::showWarning(const std::string& text)
{
    // Over the form, 400 twips a line, 1200 twips narrower than a form wider than 2000 twips.
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    const int height = int(lines * 400 / kTwipsPerPixel) + 8;
    const int width = this->width() > 2000 / kTwipsPerPixel ? this->width() - int(1200 / kTwipsPerPixel)
                                                            : this->width();
    QString shown = q(text);
    shown.replace("\r\n", "\n").replace('\r', '\n');
    lblWarning_->setText(shown);
    // Centred across and placed a third of the way down the free height.
    lblWarning_->setGeometry((this->width() - width) / 2, (this->height() - height) / 3, width, height);
    lblWarning_->show();
    lblWarning_->raise();
    Beep();
    // After 6.5 seconds the timer hides and clears the banner.
    warningTimer_->start(6500);
}

// Empty once the banner is hidden, so a warning that has timed out reads as none.
QString TestSetupPickWindow::warningText() const { return lblWarning_->isVisible() ? lblWarning_->text() : QString(); }

void TestSetupPickWindow::keepColumnWidths()
{
    if (!editor_) return;
    // The inverse of buildSetupList: a 110-pixel Name column stores (110 - 60) * 15 = 750 twips.
    app_.Prj.SUCW0 = float((flxSetups_->columnWidth(0) - 60) * kTwipsPerPixel);
    app_.Prj.SUCW1 = float((flxSetups_->columnWidth(1) - 30) * kTwipsPerPixel);
    app_.Prj.HdCW0 = float((flxHeads_->columnWidth(0) - 60) * kTwipsPerPixel);
    app_.Prj.HdCW1 = float(flxHeads_->columnWidth(1) * kTwipsPerPixel);
}

void TestSetupPickWindow::accept()
{
    // Any other mode means the chooser page is showing, so Enter on the default button acts as the
    // chooser's OK.
    if (mode_ != Mode::Editor && mode_ != Mode::Details) {
        chooserOK();
        return;
    }
    ETracker trk("TestSetupPick", "cmdOK_Click");
    try {
        pullSetup();
        if (mode_ == Mode::Editor) {
            pullHead();
            editor_->OK(app_.CurrentSetupID, app_.CurrentCondition);
            keepColumnWidths();
        } else {
            // For a carburettor, pullSetup has just written the carburettor texts into the head
            // description fields; pulling the hidden head page would overwrite them.
            if (setupCond().Kind != TestKind::Carburetor) pullHead();
            // Conditions and bench boxes reach details_ before its OK copies them into the test.
            pullConditions();
            pullBenchFrame();
            details_->OK();
        }
    } catch (...) {
        ErrorTrace().Report(trk);
        return;  // the window stays open: OK again, or Cancel
    }
    QDialog::accept();
}

void TestSetupPickWindow::reject()
{
    // Escape while the chooser shows returns to the form instead of closing.
    if (mode_ != Mode::Editor && mode_ != Mode::Details) {
        chooserCancel();
        return;
    }
    ETracker trk("TestSetupPick", "cmdCancel_Click");
    try {
        // Cancel is applied to whichever of the editor and details_ exists.
        if (editor_) {
            editor_->Cancel();
            keepColumnWidths();
        }
        if (details_) details_->Cancel();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    QDialog::reject();
}

void TestSetupPickWindow::EditTestSetup(AppState& app, QWidget* parent)
{
    ETracker trk("TestSetupPick", "EditTestSetup");
    try {
        // The dialog lives on the stack for the modal run and is destroyed when exec returns.
        TestSetupPickWindow dialog(app, parent);
        dialog.exec();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

bool TestSetupPickWindow::EditTestDetails(AppState& app, FlowTest& test, int testNo, QWidget* parent)
{
    ETracker trk("TestSetupPick", "EditTestDetails");
    try {
        TestSetupPickWindow dialog(app, test, testNo, parent);
        // True when the dialog was accepted.
        return dialog.exec() == QDialog::Accepted;
    } catch (...) {
        ErrorTrace().Report(trk);
        return false;
    }
}

// ---- test details ---------------------------------------------------------------------------

QWidget* TestSetupPickWindow::buildConditionsPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    cmbOperator_ = new QComboBox;
    cmbOperator_->setObjectName("cmbOperator");
    cmbCustomer_ = new QComboBox;
    cmbCustomer_->setObjectName("cmbCustomer");
    for (QComboBox* c : {cmbOperator_, cmbCustomer_}) {
        c->setEditable(true);
        // The combo never inserts typed names; LeaveOperatorText and LeaveCustomerText decide what
        // is added.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(220);
    }
    g->addWidget(new QLabel("Operator"), 0, 0);
    g->addWidget(cmbOperator_, 0, 1, 1, 2);
    g->addWidget(new QLabel("Customer"), 1, 0);
    g->addWidget(cmbCustomer_, 1, 1, 1, 2);
    // Leaving the field: a new name is stored at once.
    connect(cmbOperator_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // A new name is stored at once; the lists are rebuilt and the returned index selected,
        // since adding and sorting can move entries.
        const int i = details_->LeaveOperatorText(s(cmbOperator_->currentText()));
        showConditions();
        cmbOperator_->setCurrentIndex(i);
    });
    connect(cmbCustomer_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const int i = details_->LeaveCustomerText(s(cmbCustomer_->currentText()));
        showConditions();
        cmbCustomer_->setCurrentIndex(i);
    });

    g->addWidget(buildWeatherFrame(), 2, 0, 1, 3);
    addDateTimeNotes(g);
    return page;
}

QGroupBox* TestSetupPickWindow::buildWeatherFrame()
{
    auto* weather = new QGroupBox(" Weather ");
    auto* w = new QGridLayout(weather);
    optRH_ = new QRadioButton("Relative Humidity");
    optRH_->setObjectName("optRH");
    optWetBulb_ = new QRadioButton("Wet Bulb");
    optWetBulb_->setObjectName("optWetBulb");
    txtHumidity_ = lineEdit("txtHumidity");
    txtWetBulb_ = lineEdit("txtWetBulb");
    txtDryBulb_ = lineEdit("txtDryBulb");
    txtBarometer_ = lineEdit("txtBarometer");
    const UnitSettings u(app_.UnitSystem);
    w->addWidget(optRH_, 0, 0);
    w->addWidget(txtHumidity_, 0, 1);
    w->addWidget(new QLabel("%"), 0, 2);
    w->addWidget(optWetBulb_, 1, 0);
    w->addWidget(txtWetBulb_, 1, 1);
    w->addWidget(new QLabel(unitName(Unit::Temperature)), 1, 2);
    w->addWidget(new QLabel("Dry Bulb                   (Ambient Temperature)"), 2, 0);
    w->addWidget(txtDryBulb_, 2, 1);
    w->addWidget(new QLabel(unitName(Unit::Temperature)), 2, 2);
    w->addWidget(new QLabel("Barometer"), 3, 0);
    w->addWidget(txtBarometer_, 3, 1);
    w->addWidget(new QLabel(u.AnyMetric() ? "mm Hg" : "in Hg"), 3, 2);
    using W = TestDetailsLogic::Weather;
    const std::pair<QLineEdit*, W> fields[] = {{txtHumidity_, W::Humidity},
                                               {txtWetBulb_, W::WetBulb},
                                               {txtDryBulb_, W::DryBulb},
                                               {txtBarometer_, W::Barometer}};
    // Every weather box gets the select-all-on-focus filter.
    for (auto [edit, field] : fields) {
        edit->installEventFilter(this);
        QLineEdit* e = edit;
        W f = field;
        // Each box writes on leaving, then all four are shown again because the humidity
        // recomputation can change the others.
        connect(e, &QLineEdit::editingFinished, this, [this, e, f] {
            details_->LeaveWeatherField(f, s(e->text()));
            showWeather();
        });
    }
    // Only the relative-humidity button is connected; choosing wet bulb unchecks it and fires this
    // with false.
    connect(optRH_, &QRadioButton::toggled, this, [this](bool rh) {
        details_->SetHumidityMethod(rh);
        showWeather();
    });
    return weather;
}

void TestSetupPickWindow::addDateTimeNotes(QGridLayout* g)
{
    txtTime_ = lineEdit("txtTime", 100);
    dtpDate_ = new QDateEdit;
    dtpDate_->setObjectName("dtpDate");
    dtpDate_->setCalendarPopup(true);
    dtpDate_->setDisplayFormat("M/d/yyyy");
    g->addWidget(new QLabel("Time"), 3, 0);
    g->addWidget(txtTime_, 3, 1);
    g->addWidget(new QLabel("Date"), 4, 0);
    g->addWidget(dtpDate_, 4, 1);
    txtNotes_ = new QPlainTextEdit;
    txtNotes_->setObjectName("txtNotes");
    g->addWidget(new QLabel("Notes"), 0, 3);
    g->addWidget(txtNotes_, 1, 3, 4, 1);
    auto* colour = button("cmdColor", "Color");
    lblColour_ = new QLabel;
    lblColour_->setFixedSize(40, 20);
    connect(colour, &QPushButton::clicked, this, [this] { chooseColour(); });
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(colour);
    colourRow->addWidget(lblColour_);
    colourRow->addStretch();
    g->addLayout(colourRow, 5, 3);
    g->setColumnStretch(3, 1);
    g->setRowStretch(6, 1);
}

namespace {

QColor colourOf(std::int32_t plotColor)
{
    // Red sits in the lowest byte, then green, then blue: 0x00FF8040 gives red 0x40, green 0x80,
    // blue 0xFF.
    return QColor(plotColor & 0xFF, (plotColor >> 8) & 0xFF, (plotColor >> 16) & 0xFF);
}

}  // namespace

void TestSetupPickWindow::showWeather()
{
    using W = TestDetailsLogic::Weather;
    txtHumidity_->setText(q(details_->WeatherText(W::Humidity)));
    txtWetBulb_->setText(q(details_->WeatherText(W::WetBulb)));
    txtDryBulb_->setText(q(details_->WeatherText(W::DryBulb)));
    txtBarometer_->setText(q(details_->WeatherText(W::Barometer)));
    // The method is read from the test's condition, where SetHumidityMethod writes it.
    const bool rh = test_->Condition.HumidityMethod;
    QSignalBlocker block(optRH_);
    (rh ? optRH_ : optWetBulb_)->setChecked(true);
    // Only the box of the chosen method can be edited.
    txtHumidity_->setEnabled(rh);
    txtWetBulb_->setEnabled(!rh);
}

void TestSetupPickWindow::showConditions()
{
    // Blocked so clearing and refilling the combos fires no handlers.
    QSignalBlocker b1(cmbOperator_);
    QSignalBlocker b2(cmbCustomer_);
    cmbOperator_->clear();
    for (const auto& name : details_->Operators) cmbOperator_->addItem(q(name));
    cmbOperator_->setCurrentIndex(details_->OperatorIndex);
    cmbCustomer_->clear();
    for (const auto& c : details_->Customers) cmbCustomer_->addItem(q(c.Name));
    cmbCustomer_->setCurrentIndex(details_->CustomerIndex);
    showWeather();
    txtTime_->setText(q(details_->TimeText));
    int y = 1980, m = 1, d = 1;
    YMDFromDate(details_->Date, y, m, d);
    dtpDate_->setDate(QDate(y, m, d));
    txtNotes_->setPlainText(q(details_->NotesText));
    lblColour_->setStyleSheet("background: " + colourOf(details_->PlotColor).name() + "; border: 1px solid black;");
}

void TestSetupPickWindow::pullConditions()
{
    if (!details_) return;
    details_->CustomerIndex = cmbCustomer_->currentIndex();
    details_->OperatorIndex = cmbOperator_->currentIndex();
    details_->TimeText = s(txtTime_->text());
    const QDate d = dtpDate_->date();
    // Only the whole day is replaced and the fraction of the old value is kept: an old 10.25 and a
    // new whole day D give D + 0.25.
    details_->Date = DateFromYMD(d.year(), d.month(), d.day()) + (details_->Date - std::floor(details_->Date));
    details_->NotesText = s(txtNotes_->toPlainText());
}

void TestSetupPickWindow::chooseColour()
{
    const QColor chosen = QColorDialog::getColor(colourOf(details_->PlotColor), this, "Color");
    // A cancelled colour dialog returns an invalid colour, which leaves PlotColor unchanged.
    if (!chosen.isValid()) return;
    // Packed in the byte order colourOf unpacks.
    details_->PlotColor = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
    lblColour_->setStyleSheet("background: " + chosen.name() + "; border: 1px solid black;");
}

QWidget* TestSetupPickWindow::buildBenchPage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    lstBench_ = new QListWidget;
    lstBench_->setObjectName("lstBench");
    // Captions in BrandCodes order, so a list row is a brand position.
    for (int i = 0; i < TestDetailsLogic::kBrandCount; ++i) lstBench_->addItem(q(TestDetailsLogic::BrandCaption(i)));
    lstBench_->setFixedWidth(220);
    row->addWidget(lstBench_);
    fraBench_ = new QGroupBox;
    fraBench_->setObjectName("fraBench");
    // The layout starts empty; showBenchFrame fills it for the chosen brand.
    new QGridLayout(fraBench_);
    row->addWidget(fraBench_, 1, Qt::AlignTop);
    connect(lstBench_, &QListWidget::currentRowChanged, this, [this](int r) {
        // Programmatic changes made while filling and a reselection of the current brand are
        // ignored.
        if (filling_ || r < 0 || r == details_->BrandPosition()) return;
        // The texts reach details_->Boxes first so ChooseBrand stores them into the old brand's
        // column.
        pullBenchFrame();
        details_->ChooseBrand(r);
        showBenchFrame();
    });
    return page;
}

void TestSetupPickWindow::showBenchFrame()
{
    auto* g = static_cast<QGridLayout*>(fraBench_->layout());
    // Each rebuild discards the previous frame's labels, boxes and model combo.
    while (QLayoutItem* item = g->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    benchBoxes_.clear();
    const BenchFrameDef& f = details_->Frame();
    fraBench_->setTitle(q(f.caption));
    int numbered = 0;
    for (size_t i = 0; i < f.boxes.size(); ++i) {
        const BenchBoxDef& b = f.boxes[i];
        QString caption = q(b.label);
        // An unlabelled box is named by its slot: slot 2 becomes "Range 2", slot -2 "Exhaust 2".
        if (caption.isEmpty()) caption = QString(b.slot > 0 ? "Range %1" : "Exhaust %1").arg(std::abs(b.slot));
        auto* e = lineEdit(QString("txtBench%1").arg(i), 80);
        e->setText(q(details_->Boxes[i]));
        e->installEventFilter(this);
        // Twelve rows per column pair, labels on the left of each pair.
        const int r = numbered % 12, c = numbered / 12 * 2;
        g->addWidget(new QLabel(caption), r, c);
        g->addWidget(e, r, c + 1);
        benchBoxes_.push_back(e);
        ++numbered;
    }
    if (f.modelList) {
        auto* model = new QComboBox;
        model->setObjectName("cmbBenchModel");
        for (const auto& name : BrantelModelList()) model->addItem(q(name));
        model->setCurrentIndex(details_->ModelIndex);
        // The choice is written to ModelIndex at once; storeBoxes turns it into a calibration
        // value.
        connect(model, qOverload<int>(&QComboBox::activated), this, [this](int i) { details_->ModelIndex = i; });
        g->addWidget(new QLabel("Model"), 0, 0);
        g->addWidget(model, 0, 1);
    }
    // Set while filling_ is true so the row-change handler does not treat it as a new choice.
    filling_ = true;
    lstBench_->setCurrentRow(details_->BrandPosition());
    filling_ = false;
}

void TestSetupPickWindow::pullBenchFrame()
{
    if (!details_) return;
    // benchBoxes_ and Boxes come from the same frame, so index i is the same box in both.
    for (size_t i = 0; i < benchBoxes_.size() && i < details_->Boxes.size(); ++i)
        details_->Boxes[i] = s(benchBoxes_[i]->text());
}

void TestSetupPickWindow::arrangeDetailsTabs()
{
    const bool carb = test_->Condition.Kind == TestKind::Carburetor;
    // filling_ keeps tabChanged idle while tabs are removed and re-added.
    filling_ = true;
    while (tabs_->count() > 0) tabs_->removeTab(0);
    tabs_->addTab(conditionsPage_, "Conditions");
    tabs_->addTab(setupPage_, "Test Setup");
    tabs_->addTab(customPage_, " Custom Details");
    if (carb) {
        tabs_->addTab(benchPage_, " Bench ");
        // A carburettor test gets no head tab; the head page widget is hidden.
        headPage_->hide();
    } else {
        tabs_->addTab(headPage_, "Head");
        tabs_->addTab(benchPage_, " Bench");
    }
    tabs_->setCurrentIndex(0);
    // lastTab_ points at the conditions page, which the next tab change will pull.
    lastTab_ = 0;
    filling_ = false;
}

void TestSetupPickWindow::setUpDetails()
{
    setWindowTitle("Edit Test Details");
    lblName_->setText("Test Name");
    txtName_->setMaxLength(20);
    // The details-only pages are built here, before Open, so the show methods below find their
    // widgets.
    conditionsPage_ = buildConditionsPage();
    benchPage_ = buildBenchPage();
    details_->Open();
    // KindList reads the clone that Open has just taken, so this must follow Open.
    for (int kind : details_->KindList()) cmbKind_->addItem(q(TestKindName(kind)), kind);
    if (cmbKind_->findData(test_->Condition.Kind) < 0)
        cmbKind_->setCurrentIndex(0);  // an exchange-file lift test shows as "By Lift (Manual)"
    setupListPane_->hide();
    headListPane_->hide();
    // The head page shows the side the test was run on.
    headShowsIntake_ = test_->Condition.IsIntake;
    arrangeDetailsTabs();
    showSetup();
    // Selects the first item if showSetup found no match for the test's kind.
    if (cmbKind_->currentIndex() < 0) cmbKind_->setCurrentIndex(0);
    showHead();
    showConditions();
    showBenchFrame();
}

// ---- the master list (choosing modes) -------------------------------------------------------

QWidget* TestSetupPickWindow::buildChooserPage()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    lblChooser_ = new QLabel;
    lblChooser_->setObjectName("lblChooser");
    QFont big = lblChooser_->font();
    big.setPointSize(big.pointSize() + 2);
    big.setBold(true);
    lblChooser_->setFont(big);
    flxChooser_ = grid("flxChooser", {"Name", "Kind", "ID"});
    flxChooser_->setColumnHidden(2, true);
    flxChooser_->horizontalHeader()->setStretchLastSection(true);
    flxChooser_->setColumnWidth(0, 220);
    cmdChooserNew_ = button("cmdChooserNew", "New");
    auto* ok = button("cmdChooserOK", "OK");
    auto* cancel = button("cmdChooserCancel", "Cancel");
    auto* row = new QHBoxLayout;
    row->addWidget(cmdChooserNew_);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    auto* body = new QHBoxLayout;
    body->addWidget(lblChooser_, 0, Qt::AlignTop);
    body->addWidget(flxChooser_, 1);
    col->addLayout(body, 1);
    col->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { chooserOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { chooserCancel(); });
    connect(flxChooser_, &QTableWidget::cellDoubleClicked, this, [this] { chooserOK(); });
    connect(cmdChooserNew_, &QPushButton::clicked, this, [this] {
        ETracker trk("TestSetupPick", "cmdNew_Click");
        try {
            sqlite::Database db(app_.TestDatabasePath);
            TestCondition blank;
            // The mode decides whether a blank setup or a blank head is added.
            if (mode_ == Mode::ReplaceMasterSetup) TestSetupPick::NewBlankSetup(db, 0, blank);
            else TestSetupPick::NewBlankHead(db, blank);
            // The list is reloaded and its last row, where ordering by ID places the highest ID,
            // is selected.
            enterChooser(mode_);
            flxChooser_->setCurrentCell(flxChooser_->rowCount() - 1, 0);
        } catch (...) {
            ErrorTrace().Report(trk);
        }
    });
    return page;
}

void TestSetupPickWindow::enterChooser(Mode mode)
{
    mode_ = mode;
    // Setups are listed only for replacing a master setup; both head modes list heads.
    const bool setups = mode == Mode::ReplaceMasterSetup;
    if (mode == Mode::ReplaceMasterSetup)
        lblChooser_->setText("Replacing setup in Master List\nwith setup in this test.\n\nHighlight the setup you "
                             "want\nto replace, and then click OK");
    else if (mode == Mode::ReplaceMasterHead)
        lblChooser_->setText("Replacing head in Master List\nwith head in this test.\n\nHighlight the head you "
                             "want\nto replace, and then click OK");
    else
        lblChooser_->setText("Replacing this test's head\nwith head from Master List.\n\nHighlight the head you "
                             "want\nto use, and then click OK");
    cmdChooserNew_->setText(setups ? "New Setup" : "New Head");
    // No New button when taking a head from the master list.
    cmdChooserNew_->setVisible(mode != Mode::TakeMasterHead);
    flxChooser_->setHorizontalHeaderLabels({setups ? "Name" : "Description", setups ? "Kind" : "Model No.", "ID"});
    flxChooser_->setRowCount(0);
    sqlite::Database db(app_.TestDatabasePath, sqlite::OpenMode::ReadOnly);
    // Both queries alias their columns to A and B so one loop fills the grid.
    auto st = db.prepare(setups ? "SELECT ID, TestName AS A, TestKind AS B FROM TblTestSetups ORDER BY ID"
                                : "SELECT ID, Description AS A, ModelNo AS B FROM TblHead ORDER BY ID");
    while (st.step()) {
        const int r = flxChooser_->rowCount();
        flxChooser_->setRowCount(r + 1);
        // A row whose kind cannot be read is passed to TestKindName as -100.
        const QString second = setups ? q(TestKindName((int)st.readLong("B", -100))) : q(st.readText("B", ""));
        setGridRow(flxChooser_, r, {q(rtrim(st.readText("A", ""))), second, QString::number(st.readLong("ID", 0))});
    }
    // The first row is selected when none is current.
    if (flxChooser_->rowCount() > 0 && flxChooser_->currentRow() < 0) flxChooser_->setCurrentCell(0, 0);
    stack_->setCurrentIndex(1);
}

void TestSetupPickWindow::leaveChooser()
{
    mode_ = Mode::Details;
    stack_->setCurrentIndex(0);
}

void TestSetupPickWindow::copyToMasterSetups()
{
    pullSetup();
    enterChooser(Mode::ReplaceMasterSetup);
}

void TestSetupPickWindow::copyToMasterHeads()
{
    pullHead();
    enterChooser(Mode::ReplaceMasterHead);
}

void TestSetupPickWindow::copyHeadFromMaster() { enterChooser(Mode::TakeMasterHead); }

void TestSetupPickWindow::chooserOK()
{
    const int row = flxChooser_->currentRow();
    // No selected row means nothing to do.
    if (row < 0) return;
    ETracker trk("TestSetupPick", "cmdOK_Click");
    try {
        // The record's ID comes from the hidden third column.
        const long long id = flxChooser_->item(row, 2)->text().toLongLong();
        // These write to the catalogue directly: the details hold no transaction.
        sqlite::Database db(app_.TestDatabasePath);
        if (mode_ == Mode::ReplaceMasterSetup) {
            TestCondition copy;
            copy.Clone(test_->Condition);
            // The test's condition is cloned into a local copy before it is written to the chosen
            // master setup.
            TestSetupPick::CopyToMasterSetup(db, id, copy);
        } else if (mode_ == Mode::ReplaceMasterHead) {
            TestSetupPick::HeadDataFromConditionToDB(db, id, test_->Condition);
        } else {
            // The chosen head's values are written into the test's condition, which showHead
            // displays next.
            TestSetupPick::HeadDataFromDBtoCondition(db, id, test_->Condition);
        }
    } catch (...) {
        ErrorTrace().Report(trk);
        return;
    }
    // The chooser is left only on success; after an error it stays for another try.
    leaveChooser();
    showHead();
}

void TestSetupPickWindow::chooserCancel() { leaveChooser(); }

void TestSetupPickWindow::showEvent(QShowEvent* event)
{
    // Sized once shown, for the frames of the kind shown rather than for all
    // of them at once.
    if (!sized_) {
        sized_ = true;
        // At least 900 by 600 pixels, otherwise the size the shown frames ask for.
        resize(sizeHint().expandedTo(QSize(900, 600)));
        // Some window systems give a new window their own first size.
        QTimer::singleShot(0, this, [this] { resize(sizeHint().expandedTo(QSize(900, 600))); });
    }
    QDialog::showEvent(event);
}

bool TestSetupPickWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Text boxes select their whole text when they receive the focus.
    if (event->type() == QEvent::FocusIn)
        if (auto* e = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, e, [e] { e->selectAll(); });
    // The event goes on to QDialog unfiltered.
    return QDialog::eventFilter(watched, event);
}

}  // namespace brantel
