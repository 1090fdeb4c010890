#pragma once
// The measuring window ("frmMeasure"): big live numbers, the status line,
// the test's sheet, the valve and motor toolbar and the window's commands,
// bound to a MeasureSession through a MeasureRig. Nothing is decided here:
// readings, timer ticks, Enter and the commands go to the session, and the
// window shows what the session tells its view. The red message panels and
// the pass/fail window are window-modal and never block: their buttons
// report back to the session.
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

#include "acquisition/MeasureRig.h"
#include "shell/AppState.h"

class QAction;
class QDialog;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace brantel {

class MotionKeys;
class MotionToolbar;
class SheetView;
class frmMain;

class frmMeasure : public QWidget, public MeasureView {
    Q_OBJECT
public:
    // link: the program's sensor link (benchPorts().Link), or another one
    // (tests).
    frmMeasure(AppState& state, SensorCalibration& cal, SensorLink& link, QWidget* parent = nullptr);
    ~frmMeasure() override;

    void NewTest();
    void EditOldTest(const TestPtr& test, int testNo);

    MeasureRig& rig() { return *rig_; }
    MeasureSession& session() { return rig_->Session(); }
    QLabel* bigNumber(int i) const { return big_[size_t(i)]; }
    QLabel* statusLine() const { return status_; }
    QDialog* panel() const { return panel_; }

    // MeasureView
    void ShowStatus(const std::string& text) override;
    void ShowFlowCaption(const std::string& text, bool red) override;
    void ShowLive(const LiveDisplay& live) override;
    void ShowCaption(const std::string& caption) override;
    void ShowPanel(const std::string& text, const std::string& button) override;
    void ShowPassFail(bool pass) override;
    void Warning(const std::string& text, const std::string& title) override;
    void Beep() override;
    void CloseWindow() override;

    // The main window asks the window to end measuring instead of closing it.
    Q_INVOKABLE void ExitEdit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void buildMenus(QVBoxLayout* layout);
    void buildNumbers(QVBoxLayout* layout);
    void buildSheet(QVBoxLayout* layout);
    void layoutForTest();
    void tick();
    void printTest();
    void editDetails();

    AppState& state_;
    SensorCalibration& cal_;
    std::unique_ptr<MeasureRig> rig_;
    QTimer timer_;
    MotionToolbar* toolbar_ = nullptr;
    MotionKeys* keys_ = nullptr;
    SheetView* sheetView_ = nullptr;
    std::array<QGroupBox*, 5> frames_{};
    std::array<QLabel*, 5> big_{};
    QLabel* flowPercent_ = nullptr;
    QLabel* target_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* venturi_ = nullptr;
    QAction* mnuNewTest_ = nullptr;
    QAction* mnuStart_ = nullptr;
    QAction* mnuDelete_ = nullptr;
    QDialog* panel_ = nullptr;
    bool closing_ = false;
};

// The open measuring window of the main window, or null.
frmMeasure* FindMeasureWindow(frmMain& main);
// Wires "New &Test via Sensors" and "Edit Highlighted Test via &Sensors".
void InstallMeasureCommands(frmMain& main);

}  // namespace brantel
