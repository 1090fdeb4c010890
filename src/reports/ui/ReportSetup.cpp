/*
 * The Report Setup dialog edits a copy of the project's report definitions (defs_) and the last
 * edited definition number of each kind. Only accept writes them back, together with the General
 * tab's settings, so Cancel leaves the project unchanged. All report kinds share one page:
 * entering a tab refills its choices for that kind, and leaving a tab or switching definitions
 * first stores the widgets into the definition that was shown. Insert and Delete act on the X
 * point box that last had the focus, tracked by the focusChanged handler. The intake / exhaust
 * dialog writes its choices straight into the project on Make Report.
 */
#include "reports/ui/ReportSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "reports/TestFields.h"
#include "shell/Beep.h"
#include "shell/ui/frmHelp.h"

namespace brantel {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Each item carries its choice code as data. Stores read currentData back, not the item's index.
void Fill(QComboBox* box, const std::vector<SetupChoice>& choices)
{
    box->clear();
    for (const SetupChoice& c : choices) box->addItem(qs(c.Text), c.Code);
}

// Report tabs store and show one definition; the General tab none.
constexpr int kGeneralTab = 0;

}  // namespace

ReportSetup::ReportSetup(AppState& state, QWidget* parent)
    : QDialog(parent), state_(state), defs_(state.Prj.RepDefs), lastEdited_(LastEditedReports())
{
    setObjectName("ReportSetup");
    setWindowTitle("Report Setup");
    // The copies are checked before anything is shown, so the widgets never display a definition
    // that has not been checked.
    CheckReportDefinitions(defs_, lastEdited_);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("tabReports");
    for (const std::string& t : ReportSetupTabs()) tabs_->addTab(qs(t));
    layout->addWidget(tabs_);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildGeneral());
    pages_->addWidget(buildReportPage());
    layout->addWidget(pages_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* help = new QPushButton("Help", this);
    ok->setDefault(true);
    for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &ReportSetup::accept);
    connect(cancel, &QPushButton::clicked, this, &ReportSetup::reject);
    connect(help, &QPushButton::clicked, this, [this] { frmHelp(state_, this).exec(); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) { ShowTab(tab); });
    // Records which X box has the focus. Insert and Delete take no focus, so clicking them keeps
    // the choice. Focus moving to another window is ignored, while focus leaving the application
    // (now null) clears it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const auto it = std::find(xBoxes_.begin(), xBoxes_.end(), now);
        if (now && now->window() != this) return;
        chosenBox_ = it == xBoxes_.end() ? -1 : int(it - xBoxes_.begin());
        cmdInsert_->setEnabled(chosenBox_ >= 0);
        cmdDelete_->setEnabled(chosenBox_ >= 0);
    });
    loadGeneral();
    ShowTab(kGeneralTab);
}

QWidget* ReportSetup::buildGeneral()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    chkDate_ = new QCheckBox("Include Date on Reports", page);
    chkTime_ = new QCheckBox("Include Time on Reports", page);
    chkComments_ = new QCheckBox("Comments on Printouts", page);
    chkCol80_ = new QCheckBox("Limit on-screen reports to 80 columns ", page);
    grid->addWidget(chkDate_, 0, 0);
    grid->addWidget(chkTime_, 1, 0);
    grid->addWidget(chkComments_, 2, 0);
    grid->addWidget(chkCol80_, 3, 0);
    grid->addWidget(new QLabel("Printout Heading", page), 4, 0);
    txtHeading_ = new QPlainTextEdit(page);
    txtHeading_->setObjectName("txtHeading");
    grid->addWidget(txtHeading_, 5, 0, 1, 3);
    auto* legend = new QGroupBox(" Legend ", page);
    auto* lg = new QGridLayout(legend);
    lg->addWidget(new QLabel("Width", legend), 0, 2);
    // Six legend columns, each with a field choice and a width box.
    for (int i = 0; i < 6; ++i) {
        lg->addWidget(new QLabel(QString("Column %1").arg(i + 1), legend), i + 1, 0);
        legend_[size_t(i)] = new QComboBox(legend);
        Fill(legend_[size_t(i)], LegendChoices(state_.UnitSystem));
        lg->addWidget(legend_[size_t(i)], i + 1, 1);
        legendWidth_[size_t(i)] = new QLineEdit(legend);
        legendWidth_[size_t(i)]->setMaximumWidth(60);
        lg->addWidget(legendWidth_[size_t(i)], i + 1, 2);
    }
    grid->addWidget(legend, 0, 1, 5, 2);
    return page;
}

QWidget* ReportSetup::buildReportPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    cmbReport_ = new QComboBox(page);
    cmbReport_->setObjectName("cmbReport");
    // The list's index is the definition number 0..9 used for defs_ and lastEdited_.
    for (int d = 1; d <= kReportDefinitions; ++d) cmbReport_->addItem(QString("Report %1").arg(d));
    txtTitle_ = new QLineEdit(page);
    cmbXMode_ = new QComboBox(page);
    chkAverage_ = new QCheckBox("Column Average", page);
    chkNotes_ = new QCheckBox("Include Notes", page);
    grid->addWidget(cmbReport_, 0, 0);
    grid->addWidget(new QLabel("Report Title:", page), 0, 1);
    grid->addWidget(txtTitle_, 0, 2, 1, 2);
    grid->addWidget(new QLabel("List Data by:", page), 1, 0);
    grid->addWidget(cmbXMode_, 1, 1);
    grid->addWidget(chkAverage_, 1, 2);
    grid->addWidget(chkNotes_, 1, 3);
    auto* cols = new QGroupBox(" Columns ", page);
    auto* cg = new QGridLayout(cols);
    // Eight column boxes in two rows of four, each with its 1-based number above it.
    for (int i = 0; i < 8; ++i) {
        cg->addWidget(new QLabel(QString::number(i + 1), cols), (i / 4) * 2, i % 4);
        columns_[size_t(i)] = new QComboBox(cols);
        cg->addWidget(columns_[size_t(i)], (i / 4) * 2 + 1, i % 4);
    }
    grid->addWidget(cols, 2, 0, 1, 4);
    grid->addWidget(buildXPoints(), 3, 0, 1, 4);
    // activated fires only on user choices, so the program's own setCurrentIndex calls do not
    // store or switch definitions.
    connect(cmbReport_, &QComboBox::activated, this, [this](int index) { reportNumberChosen(index); });
    connect(cmbXMode_, &QComboBox::activated, this, [this] { xModeChanged(); });
    return page;
}

QWidget* ReportSetup::buildXPoints()
{
    fraXPoints_ = new QGroupBox(this);
    auto* g = new QGridLayout(fraXPoints_);
    // 24 X boxes in three rows of eight, each with a label above it. The event filter reformats a
    // box when it loses the focus and turns Enter into a move to the next field.
    for (int i = 0; i < 24; ++i) {
        xLabels_[size_t(i)] = new QLabel(fraXPoints_);
        xBoxes_[size_t(i)] = new QLineEdit(fraXPoints_);
        xBoxes_[size_t(i)]->setObjectName(QString("txtX%1").arg(i));
        xBoxes_[size_t(i)]->setMaximumWidth(80);
        xBoxes_[size_t(i)]->installEventFilter(this);
        g->addWidget(xLabels_[size_t(i)], (i / 8) * 2, i % 8);
        g->addWidget(xBoxes_[size_t(i)], (i / 8) * 2 + 1, i % 8);
    }
    cmdInsert_ = new QPushButton("Insert", fraXPoints_);
    cmdDelete_ = new QPushButton("Delete", fraXPoints_);
    for (QPushButton* b : {cmdInsert_, cmdDelete_}) {
        b->setFocusPolicy(Qt::NoFocus);  // the X box keeps the focus
        // Disabled until an X box has the focus (see the focusChanged handler).
        b->setEnabled(false);
    }
    g->addWidget(cmdInsert_, 6, 6);
    g->addWidget(cmdDelete_, 6, 7);
    connect(cmdInsert_, &QPushButton::clicked, this, [this] { insertOrDelete(true); });
    connect(cmdDelete_, &QPushButton::clicked, this, [this] { insertOrDelete(false); });
    return fraXPoints_;
}

void ReportSetup::loadGeneral()
{
    const Settings& p = state_.Prj;
    chkDate_->setChecked(p.RepDate);
    chkTime_->setChecked(p.RepTime);
    chkComments_->setChecked(p.UAnn);
    chkCol80_->setChecked(p.Col80);
    // HdLnes + 1 heading lines are shown, clamped to the lines stored; for example, HdLnes 2 shows
    // the first three. Each line is followed by a newline.
    std::vector<std::string> lines(p.Hdng.begin(),
                                   p.Hdng.begin() + std::clamp<long>(p.HdLnes + 1, 0, long(p.Hdng.size())));
    QString heading;
    for (const std::string& l : lines) heading += qs(l) + "\n";
    txtHeading_->setPlainText(heading);
    for (size_t i = 0; i < 6; ++i) {
        // The stored legend code is used directly as the list index, clamped to 0..58.
        legend_[i]->setCurrentIndex(std::clamp(p.Lgnd[i], 0, 58));
        legendWidth_[i]->setText(QString::number(p.LgWd[i]));
    }
}

void ReportSetup::storeGeneral()
{
    Settings& p = state_.Prj;
    p.RepDate = chkDate_->isChecked();
    p.RepTime = chkTime_->isChecked();
    p.UAnn = chkComments_->isChecked();
    p.Col80 = chkCol80_->isChecked();
    SetHeadingLines(p, HeadingLines(ss(txtHeading_->toPlainText())));
    for (size_t i = 0; i < 6; ++i) {
        p.Lgnd[i] = legend_[i]->currentData().toInt();
        // The width is parsed and clamped to 0..32767 so it fits the 16-bit field.
        p.LgWd[i] = std::int16_t(std::clamp<double>(NumberFromText(ss(legendWidth_[i]->text())), 0, 32767));
    }
}

int ReportSetup::CurrentTab() const { return tabs_->currentIndex(); }

void ReportSetup::ShowTab(int tab)
{
    // The shown definition is stored before anything changes. shownKind_ stays -1 on the General
    // tab, so nothing is stored or shown there.
    if (shownKind_ >= 0) storeDefinition();
    shownKind_ = -1;
    if (tabs_->currentIndex() != tab) {
        // Blocked so setting the index does not call ShowTab again through currentChanged.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(tab);
    }
    pages_->setCurrentIndex(tab == kGeneralTab ? 0 : 1);
    if (tab != kGeneralTab) enterKind();
}

void ReportSetup::enterKind()
{
    shownKind_ = kind();
    // The X mode and column choices depend on the kind, so they are refilled each time a report
    // tab is entered.
    Fill(cmbXMode_, XModeChoices(shownKind_));
    columnChoices_ = ColumnChoices(shownKind_, state_);
    for (QComboBox* c : columns_) Fill(c, columnChoices_);
    // The X points are shown only for the compare kinds. One-test rows come from the test's
    // records.
    fraXPoints_->setVisible(IsCompareKind(shownKind_));
    layOutXBoxes();
    cmbReport_->setCurrentIndex(lastEdited_[size_t(shownKind_)]);
    showDefinition();
}

void ReportSetup::layOutXBoxes()
{
    const bool area = IsAreaKind(shownKind_);
    for (int i = 0; i < 24; ++i) {
        const int pair = AreaPairOfBox(i);
        // For area kinds, the first four boxes of each row of eight are labelled with their pair
        // number and the last four "to". Other kinds number the boxes 1..24.
        xLabels_[size_t(i)]->setText(!area ? QString::number(i + 1) : i % 8 < 4 ? QString::number(pair + 1) : "to");
    }
    QWidget* previous = cmbXMode_;
    for (int n = 0; n < 24; ++n) {
        // For area kinds the Tab key alternates between each pair's lower and upper box, so Tab
        // goes from a bound to its partner.
        const int box = !area ? n : n % 2 == 0 ? AreaLowerBox(n / 2) : AreaUpperBox(n / 2);
        QWidget::setTabOrder(previous, xBoxes_[size_t(box)]);
        previous = xBoxes_[size_t(box)];
    }
}

void ReportSetup::showDefinition()
{
    const int k = shownKind_;
    const ReportDefinition& d = defs_[size_t(k)][size_t(lastEdited_[size_t(k)])];
    const UnitSettings u(state_.UnitSystem, state_.CarbDeprInMercury);
    for (int i = 0; i < 24; ++i) xBoxes_[size_t(i)]->setText(qs(XPointText(d.Li[size_t(i)], d.XAx, u)));
    for (size_t i = 0; i < 8; ++i) columns_[i]->setCurrentIndex(ChoiceIndex(columnChoices_, d.Co[i]));
    // A mode missing from the choices shows the first choice, since findData gives -1.
    cmbXMode_->setCurrentIndex(std::max(0, cmbXMode_->findData(d.XAx)));
    chkAverage_->setChecked(d.AFt);
    chkNotes_->setChecked(d.Nte);
    txtTitle_->setText(qs(d.Tit));
    fraXPoints_->setTitle(qs(XPointsCaption(k, d.XAx)));
}

void ReportSetup::storeDefinition()
{
    if (shownKind_ < 0) return;
    ReportDefinition& d = defs_[size_t(shownKind_)][size_t(lastEdited_[size_t(shownKind_)])];
    const UnitSettings u(state_.UnitSystem, state_.CarbDeprInMercury);
    // X points are stored only for compare kinds, and are read in the definition's stored X mode
    // before the combo's mode replaces it.
    if (IsCompareKind(shownKind_))
        for (int i = 0; i < 24; ++i) d.Li[size_t(i)] = XPointFromText(ss(xBoxes_[size_t(i)]->text()), d.XAx, u);
    for (size_t i = 0; i < 8; ++i) d.Co[i] = columns_[i]->currentData().toInt();
    d.XAx = cmbXMode_->currentData().toInt();
    d.AFt = chkAverage_->isChecked();
    d.Nte = chkNotes_->isChecked();
    d.Tit = ss(txtTitle_->text());
}

void ReportSetup::reportNumberChosen(int index)
{
    // activated has already moved the list to the new number. It is put back under a signal block,
    // the old definition is stored, and then the new number is recorded and shown.
    const int shown = lastEdited_[size_t(shownKind_)];
    const QSignalBlocker block(cmbReport_);
    cmbReport_->setCurrentIndex(shown);
    storeDefinition();
    lastEdited_[size_t(shownKind_)] = index;
    cmbReport_->setCurrentIndex(index);
    showDefinition();
}

void ReportSetup::xModeChanged()
{
    // Only the caption follows the mode here. The boxes keep their text until they lose the focus
    // or are stored.
    fraXPoints_->setTitle(qs(XPointsCaption(shownKind_, cmbXMode_->currentData().toInt())));
}

void ReportSetup::insertOrDelete(bool insert)
{
    const int box = chosenBox_;
    if (box < 0 || shownKind_ < 0) {
        Beep();
        return;
    }
    // The boxes are stored first so pending edits are kept. The X points are then shifted at the
    // chosen box, redisplayed, and the focus is returned to that box so it stays chosen.
    storeDefinition();
    ReportDefinition& d = defs_[size_t(shownKind_)][size_t(lastEdited_[size_t(shownKind_)])];
    if (insert) InsertXPoint(d.Li, box, IsAreaKind(shownKind_));
    else DeleteXPoint(d.Li, box, IsAreaKind(shownKind_));
    showDefinition();
    xBoxes_[size_t(box)]->setFocus();
}

bool ReportSetup::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = std::find(xBoxes_.begin(), xBoxes_.end(), watched);
    if (it != xBoxes_.end() && shownKind_ >= 0) {
        if (event->type() == QEvent::FocusOut) {
            // Leaving a box writes it again in the definition's X format.
            const int mode = cmbXMode_->currentData().toInt();
            const UnitSettings u(state_.UnitSystem, state_.CarbDeprInMercury);
            (*it)->setText(qs(XPointText(XPointFromText(ss((*it)->text()), mode, u), mode, u)));
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                focusNextChild();
                // Enter is consumed after moving the focus, so it does not press the default OK
                // button.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportSetup::accept()
{
    // The shown definition is stored into the copies before they replace the project's
    // definitions.
    storeDefinition();
    state_.Prj.RepDefs = defs_;
    LastEditedReports() = lastEdited_;
    storeGeneral();
    QDialog::accept();
}

// ---------------------------------------------------------------------------

frmIE_ReportSetup::frmIE_ReportSetup(AppState& state, QWidget* parent)
    : QDialog(parent), state_(state), choices_(IETestChoices(state))
{
    setObjectName("frmIE_ReportSetup");
    setWindowTitle("Intake / Exhaust Report");
    auto* grid = new QGridLayout(this);
    const char* const names[4] = {"Intake 1", "Intake 2", "Exhaust 1", "Exhaust 2"};
    // The four stored test ids choose each list's starting item through IETestIndex.
    const std::int32_t ids[4] = {state.Prj.IER_I1, state.Prj.IER_I2, state.Prj.IER_E1, state.Prj.IER_E2};
    for (int s = 0; s < 4; ++s) {
        grid->addWidget(new QLabel(names[s], this), s, 0);
        tests_[size_t(s)] = new QComboBox(this);
        Fill(tests_[size_t(s)], choices_);
        tests_[size_t(s)]->setCurrentIndex(IETestIndex(choices_, ids[s]));
        grid->addWidget(tests_[size_t(s)], s, 1, 1, 3);
    }
    auto* lifts = new QGroupBox(" Lifts ", this);
    auto* lg = new QGridLayout(lifts);
    const UnitSettings u(state.UnitSystem, state.CarbDeprInMercury);
    for (int i = 0; i < 12; ++i) {
        // IER_Lft is read from index 1, so its 12 lifts are IER_Lft[1..12].
        lifts_[size_t(i)] = new QLineEdit(qs(IELiftText(state.Prj.IER_Lft[size_t(i + 1)], u)), lifts);
        lg->addWidget(lifts_[size_t(i)], i / 6, i % 6);
    }
    grid->addWidget(lifts, 4, 0, 1, 4);
    const char* const flags[6] = {"Intake % Change",     "Intake Flow Change",      "Exhaust % Change",
                                  "Exhaust Flow Change", "Exhaust 1 % of Intake 1", "Exhaust 2 % of Intake 2"};
    for (int i = 0; i < 6; ++i) {
        flags_[size_t(i)] = new QCheckBox(flags[i], this);
        // The six flags are IER_Col[1..6], in the order of the labels.
        flags_[size_t(i)]->setChecked(state.Prj.IER_Col[size_t(i + 1)]);
        grid->addWidget(flags_[size_t(i)], 5 + i / 2, (i % 2) * 2, 1, 2);
    }
    auto* make = new QPushButton("Make Report", this);
    auto* cancel = new QPushButton("Cancel", this);
    make->setDefault(true);
    grid->addWidget(make, 8, 2);
    grid->addWidget(cancel, 8, 3);
    connect(make, &QPushButton::clicked, this, &frmIE_ReportSetup::MakeReport);
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

void frmIE_ReportSetup::MakeReport()
{
    Settings& p = state_.Prj;
    std::int32_t* ids[4] = {&p.IER_I1, &p.IER_I2, &p.IER_E1, &p.IER_E2};
    for (size_t s = 0; s < 4; ++s) *ids[s] = tests_[s]->currentData().toInt();
    const UnitSettings u(state_.UnitSystem, state_.CarbDeprInMercury);
    for (size_t i = 0; i < 12; ++i) p.IER_Lft[i + 1] = IELiftFromText(ss(lifts_[i]->text()), u);
    for (size_t i = 0; i < 6; ++i) p.IER_Col[i + 1] = flags_[i]->isChecked();
    // -1 is the result ConfigureIE_Report checks for. Cancel ends the dialog with 0.
    done(-1);
}

int frmIE_ReportSetup::ConfigureIE_Report(AppState& state, QWidget* parent)
{
    frmIE_ReportSetup dialog(state, parent);
    // Any other ending, including closing the dialog or Escape, gives 0, and no report is made.
    return dialog.exec() == -1 ? -1 : 0;
}

}  // namespace brantel
