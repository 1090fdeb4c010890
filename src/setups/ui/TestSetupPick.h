#pragma once
// The form TestSetupPick: the setup catalogue editor ("Pick & Edit Test
// Setups") and, for one test, "Edit Test Details", with the three choosing
// modes the details reach the catalogue (the master list) through. The
// logic is SetupCatalogueEditor and TestDetailsLogic; this window binds
// widgets to them and converts values to and from the display units.
//
// Widgets carry object names ("txtName", "cmbKind", "txtLift1", "cmdNewSetup",
// "flxSetups", ...) by which tests find them.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/FlowTest.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace brantel {

struct AppState;
class TestDetailsLogic;
namespace TestSetupPick {
class SetupCatalogueEditor;
}

class TestSetupPickWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Editor, Details, ReplaceMasterSetup, ReplaceMasterHead, TakeMasterHead };

    // The catalogue editor on the main test database.
    explicit TestSetupPickWindow(AppState& app, QWidget* parent = nullptr);
    // The details of one test (testNo: its row in its loaded list, 0 while
    // it is in its entry window).
    TestSetupPickWindow(AppState& app, FlowTest& test, int testNo, QWidget* parent = nullptr);
    ~TestSetupPickWindow() override;

    // The modal entry points (TestSetupPick.EditTestSetup and EditTestDetails).
    static void EditTestSetup(AppState& app, QWidget* parent);
    static bool EditTestDetails(AppState& app, FlowTest& test, int testNo, QWidget* parent);

    Mode mode() const { return mode_; }
    TestSetupPick::SetupCatalogueEditor* editor() { return editor_.get(); }
    TestDetailsLogic* details() { return details_.get(); }
    QTabWidget* tabs() const { return tabs_; }
    // The text of the transient warning shown last ("" once hidden).
    QString warningText() const;

    // The master-list commands of the details (choosing modes), and the
    // chooser's answer.
    void copyToMasterSetups();
    void copyToMasterHeads();
    void copyHeadFromMaster();
    void chooserOK();
    void chooserCancel();

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A line edit bound to a value of a condition: shown in display units,
    // written back only when its text changed (the shown text is rounded).
    struct Bound {
        QLineEdit* edit = nullptr;
        std::function<float()> get;
        std::function<void(float)> set;
        std::function<std::string(float)> format;
        std::function<float(const std::string&)> parse;
        QString shown;
    };
    enum class Unit { Plain, Length, Lift, Flow, Depression, CarbDepression, Area, Temperature, Whole };

    void build();
    QWidget* buildSetupPage();
    QWidget* buildSetupList();
    QWidget* buildSetupOptions();
    void addAdjustmentRows(QGridLayout* g);
    QGroupBox* buildLiftFrame();
    QGroupBox* buildMapFrame();
    QGroupBox* buildCarbFrame();
    QGroupBox* buildCalculator();
    QWidget* buildCustomPage();
    QWidget* buildHeadPage();
    QWidget* buildHeadList();
    QWidget* buildHeadFields();
    QWidget* buildConditionsPage();
    QGroupBox* buildWeatherFrame();
    void addDateTimeNotes(QGridLayout* g);
    QWidget* buildBenchPage();
    QWidget* buildChooserPage();
    QWidget* buildButtons();
    void setUpEditor();
    void setUpDetails();
    void arrangeDetailsTabs();

    Bound bind(QLineEdit* edit, Unit unit, int decimals, std::function<float()> get, std::function<void(float)> set);
    std::string formatValue(Unit unit, int decimals, float value) const;
    float parseValue(Unit unit, const std::string& text) const;
    void showBound(std::vector<Bound>& group);
    void pullBound(std::vector<Bound>& group);
    QString unitName(Unit unit) const;

    TestCondition& setupCond();
    TestCondition& headCond();
    void showSetup();
    void pullSetup();
    void showHead();
    void pullHead();
    void adjustForTestKind();
    void showLiftCaption();
    void showMapCaptions(int plane);
    void fillSetupList();
    void fillHeadLists();
    void refreshListRows();
    void setupRowChanged(int row);
    void headRowChanged(int row);
    void kindChosen(int index);
    void tabChanged(int index);
    void runSetupCommand(void (TestSetupPick::SetupCatalogueEditor::*command)());
    void runHeadCommand(void (TestSetupPick::SetupCatalogueEditor::*command)());
    void showWarning(const std::string& text);
    void calculate();
    void showConditions();
    void pullConditions();
    void showWeather();
    void showBenchFrame();
    void pullBenchFrame();
    void chooseColour();
    void enterChooser(Mode mode);
    void leaveChooser();
    void keepColumnWidths();

    AppState& app_;
    FlowTest* test_ = nullptr;
    Mode mode_ = Mode::Editor;
    std::unique_ptr<TestSetupPick::SetupCatalogueEditor> editor_;
    std::unique_ptr<TestDetailsLogic> details_;
    bool sized_ = false;
    bool filling_ = false;  // lists being filled: row changes are not commands
    bool headShowsIntake_ = true;
    int lastTab_ = 0;
    int mapPlane_ = 1;  // the plane whose captions are shown

    std::vector<Bound> setupFields_, liftFields_, carbFields_, headFields_, calcFields_;

    QStackedWidget* stack_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* setupPage_ = nullptr;
    QWidget* customPage_ = nullptr;
    QWidget* headPage_ = nullptr;
    QWidget* conditionsPage_ = nullptr;
    QWidget* benchPage_ = nullptr;
    QLabel* lblName_ = nullptr;
    QLineEdit* txtName_ = nullptr;
    QComboBox* cmbKind_ = nullptr;
    QTableWidget* flxSetups_ = nullptr;
    QWidget* setupListPane_ = nullptr;
    QComboBox* cmbHead_ = nullptr;
    QLabel* lblHead_ = nullptr;
    QComboBox* cmbStdFlow_ = nullptr;
    QRadioButton* optIntake_ = nullptr;
    QRadioButton* optExhaust_ = nullptr;
    QLabel* lblCylinder_ = nullptr;
    QSpinBox* spnCylinder_ = nullptr;
    QCheckBox* chkWeather_ = nullptr;
    QGroupBox* fraSwirl_ = nullptr;
    QButtonGroup* swirlGroup_ = nullptr;
    QLabel* lblPitot_ = nullptr;
    QSpinBox* spnPitot_ = nullptr;
    QCheckBox* chkLDRatio_ = nullptr;
    QGroupBox* fraLifts_ = nullptr;
    QGroupBox* fraMap_ = nullptr;
    QGroupBox* fraCarb_ = nullptr;
    QGroupBox* fraCalc_ = nullptr;
    QLabel* lblAdjustment_ = nullptr;
    QPushButton* cmdCalc_ = nullptr;
    QCheckBox* chkJetNumber_ = nullptr;
    QSpinBox* spnVenturis_ = nullptr;
    std::vector<QComboBox*> planeKinds_;
    std::vector<QSpinBox*> planeRows_, planeCols_;
    QLabel* lblRows_ = nullptr;
    QLabel* lblCols_ = nullptr;
    QLabel* lblRows2_ = nullptr;
    QLabel* lblCols2_ = nullptr;
    std::vector<QLineEdit*> customBoxes_;
    std::vector<QLabel*> liftLabels_;
    std::vector<QLabel*> unitLabels_;
    QLineEdit* txtHeadTexts_[4] = {};
    QLineEdit* txtCarbTexts_[4] = {};
    QTableWidget* flxHeads_ = nullptr;
    QWidget* headListPane_ = nullptr;
    QRadioButton* optShowIntake_ = nullptr;
    QRadioButton* optShowExhaust_ = nullptr;
    QPushButton* cmdCopyToMasterSetups_ = nullptr;
    QPushButton* cmdCopyToMasterHeads_ = nullptr;
    QPushButton* cmdCopyHeadFromMaster_ = nullptr;
    // Conditions page.
    QComboBox* cmbOperator_ = nullptr;
    QComboBox* cmbCustomer_ = nullptr;
    QRadioButton* optRH_ = nullptr;
    QRadioButton* optWetBulb_ = nullptr;
    QLineEdit* txtHumidity_ = nullptr;
    QLineEdit* txtWetBulb_ = nullptr;
    QLineEdit* txtDryBulb_ = nullptr;
    QLineEdit* txtBarometer_ = nullptr;
    QLineEdit* txtTime_ = nullptr;
    QDateEdit* dtpDate_ = nullptr;
    QPlainTextEdit* txtNotes_ = nullptr;
    QLabel* lblColour_ = nullptr;
    // Bench page.
    QListWidget* lstBench_ = nullptr;
    QGroupBox* fraBench_ = nullptr;
    std::vector<QLineEdit*> benchBoxes_;
    // Chooser page.
    QLabel* lblChooser_ = nullptr;
    QTableWidget* flxChooser_ = nullptr;
    QPushButton* cmdChooserNew_ = nullptr;
    // Transient warning.
    QLabel* lblWarning_ = nullptr;
    QTimer* warningTimer_ = nullptr;
};

}  // namespace brantel
