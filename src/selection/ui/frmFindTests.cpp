/*
 * Builds the search window around FindTestsLogic: a row of main buttons, a red banner with a
 * progress bar, a stack whose page 0 is the result list and pages 1 to 3 the Filter, Sort and
 * Columns panels, and a read-only notes box. Widgets and the logic's SearchSpec are copied both
 * ways: controlsFromSpec fills the widgets, and specFromControls writes them back before every
 * settings save, search or close. Opening a panel disables the main buttons. The panel's OK
 * searches, its Cancel restores the saved settings, and both return to the list through
 * afterSearch. Long actions run synchronously and report through the banner and bar callbacks
 * built by progress().
 */
#include "selection/ui/frmFindTests.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "acquisition/TestLifeCycle.h"
#include "acquisition/ui/SheetView.h"
#include "database/SetupTransfer.h"
#include "selection/ui/frmSpreadEdit.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"
#include "shell/ui/frmMain.h"

namespace brantel {

using namespace TestSearch;

namespace {

constexpr int kHelpTopic = 23;
// Relation captions by index; fieldChosen offers the first three, or all four when the chosen
// filter field allows the last one.
const char* const kRelations[] = {"equals", "is less than", "is greater than", "includes"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A date that is not ok shows as today rather than as an invalid QDate.
QDate ToQDate(std::chrono::year_month_day d)
{
    return d.ok() ? QDate(int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))) : QDate::currentDate();
}

std::chrono::year_month_day FromQDate(const QDate& d)
{
    return std::chrono::year{d.year()} / std::chrono::month{unsigned(d.month())} / std::chrono::day{unsigned(d.day())};
}

// Items keep the order given, so a combo's index is the index into `items`; the spec stores these
// indexes.
QComboBox* Combo(QWidget* parent, const QString& name, const std::vector<std::string>& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const auto& i : items) c->addItem(Q(i));
    return c;
}

std::vector<std::string> DisplayNames(const FieldLists& lists)
{
    std::vector<std::string> names;
    for (const auto& f : lists.Display) names.push_back(f.Name);
    return names;
}

// Returns 0, the first item, when the name is absent, so a stored operator or customer no longer
// among the choices shows as the first choice.
int IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    return 0;
}

}  // namespace

frmFindTests::frmFindTests(AppState& state, FindMode mode, const std::string& listedPath, QWidget* parent)
    : QDialog(parent), state_(state), logic_(state, mode, listedPath)
{
    setObjectName("frmFindTests");
    setWindowTitle(Q(logic_.Caption()));
    // Saved sizes are in twips, 15 to a pixel (done() stores them that way): a DBLdWm1 of 9000
    // gives 9000 / 15 + 120 = 720 pixels wide. A zero or negative saved value falls back to 572 by
    // 420.
    resize(state.Prj.DBLdWm1 > 0 ? state.Prj.DBLdWm1 / 15 + 120 : 572,
           state.Prj.DBLdWm2 > 0 ? state.Prj.DBLdWm2 / 15 : 420);
    auto* layout = new QVBoxLayout(this);

    auto* buttons = new QHBoxLayout;
    // Every main button goes into mainButtons_ so the panels can disable them as a group;
    // autoDefault off keeps a focused button from becoming the one Enter presses.
    auto addButton = [&](const char* name, const QString& caption, auto slot) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        mainButtons_.push_back(b);
        return b;
    };
    addButton("cmdHelp", "Help", [] {
        if (auto& h = EntryWindowHooks().ShowHelp) h(kHelpTopic);
    });
    addButton("cmdFilter", "Filter", [this] { ShowPanel(1); });
    addButton("cmdSort", "Sort", [this] { ShowPanel(2); });
    addButton("cmdColumns", "Columns", [this] { ShowPanel(3); });
    addButton("cmdCancel", "Cancel", [this] { reject(); });
    // The logic's caption may carry CR-LF breaks, and a button breaks lines only on a plain
    // newline.
    cmdOpen_ = addButton("cmdOpen", Q(logic_.ActionCaption()).replace("\r\n", "\n"), [this] { RunAction(); });
    // The button states are recomputed from ActionEnabled after the export, whatever it changed.
    cmdKD2_ = addButton("cmdKD2", "Export To\nKD ver. 2", [this] {
        RunReported("frmFindTests", "cmdKD2_Click", [this] { logic_.RunKD2(); });
        updateActionButtons();
    });
    cmdKD2_->setVisible(logic_.ShowsKD2());
    layout->addLayout(buttons);

    // Hidden until an action runs or a structure message is shown; the bar appears only during
    // RunAction.
    banner_ = new QLabel(this);
    banner_->setObjectName("txtProgress");
    banner_->setStyleSheet("QLabel { background: #c00000; color: white; font-weight: bold; padding: 3px; }");
    banner_->hide();
    bar_ = new QProgressBar(this);
    bar_->setObjectName("prgProgress");
    bar_->setRange(0, 100);
    bar_->hide();
    layout->addWidget(banner_);
    layout->addWidget(bar_);

    // The page order matters: ShowPanel's 1 Filter, 2 Sort, 3 Columns and afterSearch's 0 are
    // indexes into this stack.
    stack_ = new QStackedWidget(this);
    list_ = new SheetView(logic_.List(), stack_);
    list_->setObjectName("lstTestShow");
    stack_->addWidget(list_);
    stack_->addWidget(buildFilterPanel());
    stack_->addWidget(buildSortPanel());
    stack_->addWidget(buildColumnsPanel());
    layout->addWidget(stack_, 1);

    layout->addWidget(new QLabel("Notes:", this));
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName("txtNotes");
    notes_->setReadOnly(true);
    notes_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Five lines of the fixed font plus a margin.
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 5 + 12);
    layout->addWidget(notes_);

    // Columns 0 to 6 start from the saved widths, 900 when none is saved, and column 7 gets no
    // width; fitColumns later widens columns 2 to 6.
    SheetModel& sheet = logic_.List();
    for (int c = 0; c <= 6; ++c)
        sheet.SetColWidth(c, state.Prj.DBLdW[size_t(c)] > 0 ? state.Prj.DBLdW[size_t(c)] : 900);
    sheet.SetColWidth(7, 0);
    // Tagging or untagging a row can turn the action buttons on or off.
    sheet.TagChange = [this](int, bool) { updateActionButtons(); };
    // The grid is a window of its own: the search window stays open until it
    // closes, and closes with it unless the user chose "Re-load".
    logic_.EditTests = [this](const std::vector<long>& ids) {
        // mblnReselect is true while the grid is open and takes the grid's answer when it closes.
        logic_.mblnReselect = true;
        frmSpreadEdit::EditTests(state_, ids, this, [this](bool reselect) {
            logic_.mblnReselect = reselect;
            if (!reselect) accept();
        });
    };
    // Moving to another row shows that row's notes.
    sheet.RowChange = [this](int) { showNotes(); };

    // The controls are filled before the first search because PanelOK reads them back into the
    // spec.
    controlsFromSpec();
    PanelOK();  // the first search
}

// The list's view goes before the logic that owns its sheet.
frmFindTests::~frmFindTests() { delete list_; }

QWidget* frmFindTests::buildFilterPanel()
{
    auto* box = new QGroupBox("Filter", this);
    box->setObjectName("fraFilter");
    auto* g = new QGridLayout(box);
    chkAnyDate_ = new QCheckBox("Any Date", box);
    chkToday_ = new QCheckBox("Today", box);
    dtpFrom_ = new QDateEdit(box);
    dtpTo_ = new QDateEdit(box);
    for (auto* d : {dtpFrom_, dtpTo_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
        // Moving a date away from today clears Today, so the box never claims a range it no longer
        // shows.
        connect(d, &QDateEdit::dateChanged, this, [this](const QDate& date) {
            if (date != QDate::currentDate()) chkToday_->setChecked(false);
        });
    }
    // Any Date and Today exclude each other; either one disables the date boxes.
    connect(chkAnyDate_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) chkToday_->setChecked(false);
        dateBoxes();
    });
    // Today pins both dates to the current date.
    connect(chkToday_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            chkAnyDate_->setChecked(false);
            dtpFrom_->setDate(QDate::currentDate());
            dtpTo_->setDate(QDate::currentDate());
        }
        dateBoxes();
    });
    g->addWidget(chkAnyDate_, 0, 0);
    g->addWidget(chkToday_, 0, 1);
    g->addWidget(new QLabel("From", box), 0, 2, Qt::AlignRight);
    g->addWidget(dtpFrom_, 0, 3);
    g->addWidget(new QLabel("To", box), 0, 4, Qt::AlignRight);
    g->addWidget(dtpTo_, 0, 5);
    cmbIntExh_ = Combo(box, "cmbIntExh", {"[ANY]", "Intake", "Exhaust"});
    cmbTestType_ = Combo(box, "cmbTestType", TestTypeNames());
    cmbOperator_ = Combo(box, "cmbOperator", logic_.OperatorChoices());
    cmbCustomer_ = Combo(box, "cmbCustomer", logic_.CustomerChoices());
    g->addWidget(new QLabel("Intake / Exhaust", box), 1, 0);
    g->addWidget(cmbIntExh_, 1, 1);
    g->addWidget(new QLabel("Test Type", box), 1, 2);
    g->addWidget(cmbTestType_, 1, 3, 1, 3);
    g->addWidget(new QLabel("Operator", box), 2, 0);
    g->addWidget(cmbOperator_, 2, 1);
    g->addWidget(new QLabel("Customer", box), 2, 2);
    g->addWidget(cmbCustomer_, 2, 3, 1, 3);
    std::vector<std::string> filterNames;
    for (const auto& f : logic_.Lists().Filter) filterNames.push_back(f.Name);
    // Four condition rows, each with a Not Used/AND/OR group whose button ids 0, 1 and 2 are the
    // AndOr values stored in the spec.
    for (int i = 0; i < 4; ++i) {
        auto* options = new QHBoxLayout;
        optAndOr_[size_t(i)] = new QButtonGroup(box);
        int id = 0;
        for (const char* caption : {"Not Used", "AND", "OR"}) {
            auto* r = new QRadioButton(caption, box);
            optAndOr_[size_t(i)]->addButton(r, id++);
            options->addWidget(r);
        }
        connect(optAndOr_[size_t(i)], &QButtonGroup::idClicked, this, [this] { updateOrOptions(); });
        cmbField_[size_t(i)] = Combo(box, QString("cmbField%1").arg(i), filterNames);
        // The relation list starts empty; fieldChosen fills it for the chosen field.
        cmbRelation_[size_t(i)] = Combo(box, QString("cmbRelation%1").arg(i), {});
        txtValue_[size_t(i)] = new QLineEdit(box);
        txtValue_[size_t(i)]->setObjectName(QString("txtValue%1").arg(i));
        // Choosing a field rebuilds that row's relation list.
        connect(cmbField_[size_t(i)], &QComboBox::currentIndexChanged, this, [this, i] { fieldChosen(i); });
        g->addLayout(options, 3 + i, 0, 1, 2);
        g->addWidget(cmbField_[size_t(i)], 3 + i, 2, 1, 2);
        g->addWidget(cmbRelation_[size_t(i)], 3 + i, 4);
        g->addWidget(txtValue_[size_t(i)], 3 + i, 5);
    }
    auto* ok = new QPushButton("OK", box);
    auto* cancel = new QPushButton("Cancel", box);
    connect(ok, &QPushButton::clicked, this, [this] { PanelOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { PanelCancel(); });
    g->addWidget(ok, 7, 4);
    g->addWidget(cancel, 7, 5);
    return box;
}

QWidget* frmFindTests::buildSortPanel()
{
    auto* box = new QGroupBox("Sort", this);
    box->setObjectName("fraSort");
    auto* g = new QGridLayout(box);
    // The sort and column combos list the display field names, so their indexes are indexes into
    // Lists().Display.
    const auto names = DisplayNames(logic_.Lists());
    const char* captions[] = {"Primary Sort", "Second Sort", "Third Sort"};
    for (int i = 0; i < 3; ++i) {
        cmbSort_[size_t(i)] = Combo(box, QString("cmbSort%1").arg(i), names);
        g->addWidget(new QLabel(captions[i], box), i, 0);
        g->addWidget(cmbSort_[size_t(i)], i, 1);
    }
    auto* ok = new QPushButton("OK", box);
    auto* cancel = new QPushButton("Cancel", box);
    connect(ok, &QPushButton::clicked, this, [this] { PanelOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { PanelCancel(); });
    g->addWidget(ok, 3, 0);
    g->addWidget(cancel, 3, 1);
    g->setRowStretch(4, 1);
    return box;
}

QWidget* frmFindTests::buildColumnsPanel()
{
    auto* box = new QGroupBox("Fields to Display", this);
    box->setObjectName("fraColumns");
    auto* g = new QGridLayout(box);
    const auto names = DisplayNames(logic_.Lists());
    const char* captions[] = {"First Column", "Second Column", "Third Column", "Fourth Column", "Fifth Column"};
    for (int i = 0; i < 5; ++i) {
        cmbColumn_[size_t(i)] = Combo(box, QString("cmbColumn%1").arg(i), names);
        g->addWidget(new QLabel(captions[i], box), i, 0);
        g->addWidget(cmbColumn_[size_t(i)], i, 1);
    }
    auto* ok = new QPushButton("OK", box);
    auto* cancel = new QPushButton("Cancel", box);
    connect(ok, &QPushButton::clicked, this, [this] { PanelOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { PanelCancel(); });
    g->addWidget(ok, 5, 0);
    g->addWidget(cancel, 5, 1);
    g->setRowStretch(6, 1);
    return box;
}

void frmFindTests::controlsFromSpec()
{
    const SearchSpec& s = logic_.Spec();
    chkAnyDate_->setChecked(s.AnyDate);
    // Today is checked only when the spec does not ask for any date and the project remembered
    // Today. The dates are set afterwards, and a spec date other than today then clears Today
    // through the dateChanged handler.
    chkToday_->setChecked(!s.AnyDate && state_.Prj.LdTdy);
    dtpFrom_->setDate(ToQDate(s.FromDate));
    dtpTo_->setDate(ToQDate(s.ToDate));
    dateBoxes();
    cmbIntExh_->setCurrentIndex(s.IntExh);
    cmbTestType_->setCurrentIndex(s.TestType);
    cmbOperator_->setCurrentIndex(IndexOf(logic_.OperatorChoices(), s.Operator));
    cmbCustomer_->setCurrentIndex(IndexOf(logic_.CustomerChoices(), s.Customer));
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = s.Conditions[i];
        txtValue_[i]->setText(Q(c.Value));
        // button(c.AndOr) needs a value from 0 to 2, choosing Not Used, AND or OR.
        optAndOr_[i]->button(c.AndOr)->setChecked(true);
        cmbField_[i]->setCurrentIndex(c.Field);
        // fieldChosen is called directly because setting an unchanged index emits no signal. The
        // relation is then clamped to the list just built, so a stored 3 (includes) on a field
        // without it becomes 2.
        fieldChosen(int(i));
        cmbRelation_[i]->setCurrentIndex(std::min(c.Relation, cmbRelation_[i]->count() - 1));
    }
    // Run once after all four rows are set, since each row's OR depends on the rows above it.
    updateOrOptions();
    for (size_t i = 0; i < 3; ++i) cmbSort_[i]->setCurrentIndex(s.Sort[i]);
    for (size_t i = 0; i < 5; ++i) cmbColumn_[i]->setCurrentIndex(s.Column[i]);
}

void frmFindTests::specFromControls()
{
    SearchSpec& s = logic_.Spec();
    s.AnyDate = chkAnyDate_->isChecked();
    // Today is kept in the project settings, not in the spec.
    state_.Prj.LdTdy = chkToday_->isChecked();
    s.FromDate = FromQDate(dtpFrom_->date());
    s.ToDate = FromQDate(dtpTo_->date());
    s.IntExh = cmbIntExh_->currentIndex();
    s.TestType = cmbTestType_->currentIndex();
    s.Operator = cmbOperator_->currentText().toStdString();
    s.Customer = cmbCustomer_->currentText().toStdString();
    for (size_t i = 0; i < 4; ++i) {
        // checkedId is -1 when no button of the group is checked, and that is stored as 0, Not
        // Used.
        s.Conditions[i] = {optAndOr_[i]->checkedId() < 0 ? 0 : optAndOr_[i]->checkedId(), cmbField_[i]->currentIndex(),
                           cmbRelation_[i]->currentIndex(), txtValue_[i]->text().toStdString()};
    }
    for (size_t i = 0; i < 3; ++i) s.Sort[i] = cmbSort_[i]->currentIndex();
    for (size_t i = 0; i < 5; ++i) s.Column[i] = cmbColumn_[i]->currentIndex();
}

void frmFindTests::dateBoxes()
{
    const bool fixed = chkAnyDate_->isChecked() || chkToday_->isChecked();
    dtpFrom_->setEnabled(!fixed);
    dtpTo_->setEnabled(!fixed);
}

// OR is offered on a row only when some earlier row is AND or OR, so the first row can never start
// with OR. A row's field, relation and value are enabled only while the row is used. For rows Not
// Used, AND, Not Used, Not Used, OR is disabled on rows 0 and 1 and enabled on rows 2 and 3.
void frmFindTests::updateOrOptions()
{
    bool earlierUsed = false;
    for (size_t i = 0; i < 4; ++i) {
        optAndOr_[i]->button(2)->setEnabled(earlierUsed);
        const bool used = optAndOr_[i]->checkedId() > 0;
        cmbField_[i]->setEnabled(used);
        cmbRelation_[i]->setEnabled(used);
        txtValue_[i]->setEnabled(used);
        earlierUsed = earlierUsed || used;
    }
}

// Rebuilds the relation list with signals blocked, so refilling it fires no change handler. The
// old choice is kept, except that includes on a field without it falls back to kRelLess. field >=
// 0 covers an empty field combo, whose index is -1.
void frmFindTests::fieldChosen(int condition)
{
    QComboBox* rel = cmbRelation_[size_t(condition)];
    const int was = rel->currentIndex();
    const int field = cmbField_[size_t(condition)]->currentIndex();
    const bool includes = field >= 0 && logic_.Lists().Filter[size_t(field)].AllowsIncludes;
    rel->blockSignals(true);
    rel->clear();
    for (int r = 0; r < (includes ? 4 : 3); ++r) rel->addItem(kRelations[r]);
    rel->setCurrentIndex(was == kRelIncludes && !includes ? kRelLess : std::max(was, 0));
    rel->blockSignals(false);
}

// Saving here gives PanelCancel something to restore: Cancel returns to the spec as it was when
// the panel opened. The main buttons stay off until afterSearch.
void frmFindTests::ShowPanel(int panel)
{
    specFromControls();
    logic_.SaveSettings();
    for (auto* b : mainButtons_) b->setEnabled(false);
    stack_->setCurrentIndex(panel);
}

// The search runs through RunReported, so a failing search is reported and the window still
// returns to the list.
void frmFindTests::PanelOK()
{
    specFromControls();
    logic_.SaveSettings();
    RunReported("frmFindTests", "cmdFind_Click", [this] { logic_.Search(); });
    afterSearch();
}

// No new search: the saved settings and the controls are put back, and the list is shown as it
// was.
void frmFindTests::PanelCancel()
{
    logic_.RestoreSettings();
    controlsFromSpec();
    afterSearch();
}

// Shared end of OK and Cancel: back to page 0 with the main buttons on again.
void frmFindTests::afterSearch()
{
    fitColumns();
    stack_->setCurrentIndex(0);
    for (auto* b : mainButtons_) b->setEnabled(true);
    updateActionButtons();
    showNotes();
}

// The saved widths, widened to show the longest text of a column (a date, a
// kind name) whole; the test number column only identifies the row.
void frmFindTests::fitColumns()
{
    SheetModel& sheet = logic_.List();
    const QFontMetrics fm(list_->font());
    for (int c = 2; c <= 6; ++c) {
        int px = 0;
        // Only the first 500 rows are measured. Widths are in twips: a longest text of 100 pixels
        // gives (100 + 16) * 15 = 1740, which replaces a saved 900; the saved width is never
        // narrowed.
        for (int row = 0; row < std::min(sheet.RowCount(), 500); ++row)
            px = std::max(px, fm.horizontalAdvance(Q(sheet.CellText(c, row))));
        const int saved = state_.Prj.DBLdW[size_t(c)] > 0 ? state_.Prj.DBLdW[size_t(c)] : 900;
        sheet.SetColWidth(c, std::max(saved, (px + 16) * 15));
    }
    // Column 6 is sized like the others but stays hidden.
    list_->setColumnHidden(6, true);
}

// Open and KD2 follow one rule, ActionEnabled from the logic.
void frmFindTests::updateActionButtons()
{
    const bool any = logic_.ActionEnabled();
    cmdOpen_->setEnabled(any);
    cmdKD2_->setEnabled(any);
}

void frmFindTests::showNotes() { notes_->setPlainText(Q(logic_.Notes()).replace("\r\n", "\n").trimmed()); }

// repaint draws at once, since the action runs on the GUI thread with no event-loop turn between
// progress steps.
SearchActions::Progress frmFindTests::progress()
{
    SearchActions::Progress p;
    p.Banner = [this](const std::string& text) {
        banner_->setText(Q(text));
        banner_->repaint();
    };
    p.Percent = [this](int percent) {
        bar_->setValue(percent);
        bar_->repaint();
    };
    return p;
}

// Does nothing unless ActionEnabled. Shows the banner and bar for the action's progress and hides
// them afterwards. Closes the window when the logic asks for it, or when RunReported returns
// false.
void frmFindTests::RunAction()
{
    if (!logic_.ActionEnabled()) return;
    banner_->setText("");
    bar_->setValue(0);
    banner_->show();
    bar_->show();
    bool close = false;
    const bool ok = RunReported("frmFindTests", "cmdOpen_Click",
                                [this, &close] { close = logic_.RunAction(progress()); });
    banner_->hide();
    bar_->hide();
    updateActionButtons();
    showNotes();
    if (close || !ok) accept();
}

// Uses the banner alone, without the progress bar.
void frmFindTests::ShowStructureMessage(const QString& text)
{
    banner_->setText(text);
    banner_->show();
    banner_->repaint();
}

void frmFindTests::HideStructureMessage() { banner_->hide(); }

// Every close, by accept or reject, passes here: the spec and settings are saved and the size is
// stored in twips, clamped to fit the 16-bit field. A width of 2500 pixels gives 37500, stored as
// 32767.
void frmFindTests::done(int result)
{
    specFromControls();
    logic_.SaveSettings();
    state_.Prj.DBLdWm1 = std::int16_t(std::min(32767, width() * 15));
    state_.Prj.DBLdWm2 = std::int16_t(std::min(32767, height() * 15));
    QDialog::done(result);
}

namespace {

// Shows the window without a nested event loop (show, not exec), modal to the whole application;
// WA_DeleteOnClose frees it when it closes.
void ShowFind(AppState& state, FindMode mode, QWidget* parent, const std::string& listed = {})
{
    auto* w = new frmFindTests(state, mode, listed, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
}

}  // namespace

void InstallSearchCommands(frmMain& window)
{
    frmMain* m = &window;
    // The database file rules are installed before any of these commands can run.
    SetupTransfer::InstallDatabaseFileRules();
    window.setCommandHandler("mnuFileOpen", [m] { ShowFind(m->state(), FindMode::Open, m); });
    window.setCommandHandler("mnuFileDelete", [m] { ShowFind(m->state(), FindMode::Delete, m); });
    window.setCommandHandler("mnuExportDos", [m] { ShowFind(m->state(), FindMode::ExportExchange, m); });
    window.setCommandHandler("mnuExportWin", [m] { ShowFind(m->state(), FindMode::ExportDatabase, m); });
    window.setCommandHandler("mnuEditSelected", [m] { ShowFind(m->state(), FindMode::Edit, m); });
    // Import first asks for the source file. When GetFileName returns false nothing opens;
    // otherwise the path is remembered in NwTstFW and the window lists that file.
    window.setCommandHandler("mnuImportWin", [m] {
        bool cancelled = false;
        std::string path = m->state().Prj.NwTstFW;
        if (!GetFileName(kFileImportTestsSource, cancelled, path)) return;
        m->state().Prj.NwTstFW = path;
        ShowFind(m->state(), FindMode::ImportDatabase, m, path);
    });
    // Setup export and import share one remembered path, NwTstStp.
    window.setCommandHandler("mnuExportSetups", [m] {
        bool cancelled = false;
        std::string path = m->state().Prj.NwTstStp;
        if (!GetFileName(kFileExportSetupsDestination, cancelled, path)) return;
        m->state().Prj.NwTstStp = path;
        SetupTransfer::ExportSetups(m->state(), path);
    });
    window.setCommandHandler("mnuImportSetups", [m] {
        bool cancelled = false;
        std::string path = m->state().Prj.NwTstStp;
        if (!GetFileName(kFileImportSetupsSource, cancelled, path)) return;
        m->state().Prj.NwTstStp = path;
        SetupTransfer::ImportSetups(m->state(), path);
    });
}

}  // namespace brantel
