#pragma once
// The report setup windows. ReportSetup ("Report Setup"): the General tab
// (date, time, comments, 80 columns, printout heading, the six legend
// fields and widths) and one tab per report kind showing one definition at
// a time. It works on a copy of the sixty definitions; OK stores them and
// the settings, Cancel drops them. frmIE_ReportSetup ("Intake / Exhaust
// Report") chooses the tests, lifts and columns of that report. The rules
// live in reports/ReportSetupLogic.h.
#include <QDialog>

#include "reports/ReportSetupLogic.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QStackedWidget;

namespace brantel {

class ReportSetup : public QDialog {
    Q_OBJECT
public:
    explicit ReportSetup(AppState& state, QWidget* parent = nullptr);

    // The tab shown (0 General, 1..6 the report kinds).
    void ShowTab(int tab);
    int CurrentTab() const;
    const ReportDefinitions& WorkingDefinitions() const { return defs_; }
    QLineEdit* XBox(int i) const { return xBoxes_[size_t(i)]; }
    QComboBox* ColumnBox(int i) const { return columns_[size_t(i)]; }
    QComboBox* ReportNumberBox() const { return cmbReport_; }
    QComboBox* XModeBox() const { return cmbXMode_; }
    QPlainTextEdit* HeadingBox() const { return txtHeading_; }
    QPushButton* InsertButton() const { return cmdInsert_; }
    QPushButton* DeleteButton() const { return cmdDelete_; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGeneral();
    QWidget* buildReportPage();
    QWidget* buildXPoints();
    void loadGeneral();
    void storeGeneral();
    int kind() const { return CurrentTab() - 1; }
    void enterKind();
    void showDefinition();
    void storeDefinition();
    void layOutXBoxes();
    void xModeChanged();
    void insertOrDelete(bool insert);
    void reportNumberChosen(int index);

    AppState& state_;
    ReportDefinitions defs_;
    std::array<int, kReportKinds> lastEdited_{};
    int shownKind_ = -1;
    int chosenBox_ = -1;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QCheckBox* chkDate_ = nullptr;
    QCheckBox* chkTime_ = nullptr;
    QCheckBox* chkComments_ = nullptr;
    QCheckBox* chkCol80_ = nullptr;
    QPlainTextEdit* txtHeading_ = nullptr;
    std::array<QComboBox*, 6> legend_{};
    std::array<QLineEdit*, 6> legendWidth_{};
    QComboBox* cmbReport_ = nullptr;
    QLineEdit* txtTitle_ = nullptr;
    QComboBox* cmbXMode_ = nullptr;
    std::array<QComboBox*, 8> columns_{};
    QCheckBox* chkAverage_ = nullptr;
    QCheckBox* chkNotes_ = nullptr;
    QGroupBox* fraXPoints_ = nullptr;
    std::array<QLineEdit*, 24> xBoxes_{};
    std::array<QLabel*, 24> xLabels_{};
    QPushButton* cmdInsert_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    std::vector<SetupChoice> columnChoices_;
};

class frmIE_ReportSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmIE_ReportSetup(AppState& state, QWidget* parent = nullptr);

    // Shows the window modally: -1 when "Make Report" was pressed (the
    // choices are then stored), 0 for "Cancel".
    static int ConfigureIE_Report(AppState& state, QWidget* parent);

    QComboBox* TestBox(int slot) const { return tests_[size_t(slot)]; }
    QLineEdit* LiftBox(int i) const { return lifts_[size_t(i)]; }
    QCheckBox* ColumnFlag(int i) const { return flags_[size_t(i)]; }
    // "Make Report": stores the choices and closes with -1.
    void MakeReport();

private:
    AppState& state_;
    std::vector<SetupChoice> choices_;
    std::array<QComboBox*, 4> tests_{};
    std::array<QLineEdit*, 12> lifts_{};
    std::array<QCheckBox*, 6> flags_{};
};

}  // namespace brantel
