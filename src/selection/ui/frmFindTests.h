#pragma once
// frmFindTests: the window through which stored tests are picked (open,
// delete, export, import, edit). The logic is selection/FindTests.h; this
// class builds the buttons, the Filter, Sort and Columns panels over the
// list, the red banner with its progress bar, the result list and the notes
// box, and hands every choice to the logic.
#include <QDialog>
#include <array>

#include "selection/FindTests.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace brantel {

struct AppState;
class SheetView;
class frmMain;

class frmFindTests : public QDialog {
    Q_OBJECT
public:
    frmFindTests(AppState& state, FindMode mode, const std::string& listedPath = {}, QWidget* parent = nullptr);
    ~frmFindTests() override;

    FindTestsLogic& Logic() { return logic_; }
    SheetView* List() const { return list_; }
    QPushButton* ActionButton() const { return cmdOpen_; }
    QPlainTextEdit* NotesBox() const { return notes_; }
    QStackedWidget* Panels() const { return stack_; }

    // The panels' buttons, as the user presses them.
    void ShowPanel(int panel);  // 1 Filter, 2 Sort, 3 Columns
    void PanelOK();
    void PanelCancel();
    void RunAction();

    // "Creating Structures.  Please Wait" while a file is prepared.
    void ShowStructureMessage(const QString& text);
    void HideStructureMessage();

protected:
    void done(int result) override;

private:
    QWidget* buildFilterPanel();
    QWidget* buildSortPanel();
    QWidget* buildColumnsPanel();
    void controlsFromSpec();
    void specFromControls();
    void updateOrOptions();
    void fieldChosen(int condition);
    void dateBoxes();
    void afterSearch();
    void fitColumns();
    void updateActionButtons();
    void showNotes();
    SearchActions::Progress progress();

    AppState& state_;
    FindTestsLogic logic_;
    QStackedWidget* stack_ = nullptr;
    SheetView* list_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* banner_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cmdOpen_ = nullptr;
    QPushButton* cmdKD2_ = nullptr;
    std::vector<QPushButton*> mainButtons_;
    // Filter panel
    QCheckBox* chkAnyDate_ = nullptr;
    QCheckBox* chkToday_ = nullptr;
    QDateEdit* dtpFrom_ = nullptr;
    QDateEdit* dtpTo_ = nullptr;
    QComboBox* cmbIntExh_ = nullptr;
    QComboBox* cmbTestType_ = nullptr;
    QComboBox* cmbOperator_ = nullptr;
    QComboBox* cmbCustomer_ = nullptr;
    std::array<QButtonGroup*, 4> optAndOr_{};
    std::array<QComboBox*, 4> cmbField_{};
    std::array<QComboBox*, 4> cmbRelation_{};
    std::array<QLineEdit*, 4> txtValue_{};
    // Sort and Columns panels
    std::array<QComboBox*, 3> cmbSort_{};
    std::array<QComboBox*, 5> cmbColumn_{};
};

// The main window's commands of the search window and the transfers:
// "&Open Tests in Database", "&Delete Tests from Database", the exports and
// imports of tests and setups.
void InstallSearchCommands(frmMain& window);

}  // namespace brantel
