#pragma once
// "Hardware & Units Setup": the measurement system and display resolutions,
// the bench model and its calibration values, the sensor calibration with
// live readings and the motor controls, and the serial ports. The logic is
// BenchCalEditor; this window binds its widgets to it.
#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCalEditor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;

namespace brantel {

struct AppState;
class SensorLink;

class frmBenchCal : public QDialog {
    Q_OBJECT
public:
    // link may be null (no live readings).
    frmBenchCal(AppState& app, SensorLink* link, QWidget* parent = nullptr);
    ~frmBenchCal() override;

    // Opens the window modally (the main window's and the measuring window's
    // command).
    static void EditBench(AppState& app, QWidget* parent);

    BenchCalEditor& editor() { return *editor_; }
    // Windows that show values in the measurement system (the head graph's
    // cursor lines and scales) add their conversion here; called after OK
    // changed the system, with the old and the new one.
    static std::vector<std::function<void(AppState&, int oldUnit, int newUnit)>>& UnitSystemChangedHandlers();
    QTabWidget* tabs() const { return tabs_; }
    QRadioButton* unitOption(int system) const { return optUnits_[size_t(system)]; }
    QListWidget* benchList() const { return lstBench_; }
    QLineEdit* benchBox(int i) const
    {
        return i >= 0 && i < int(frameBoxes_.size()) ? frameBoxes_[size_t(i)] : nullptr;
    }
    QLineEdit* gridBox(int i) const { return grid_[size_t(i)]; }

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGeneral();
    QWidget* buildHardware();
    QWidget* buildDepression();
    QGroupBox* buildMotorBox(QWidget* page);
    QGroupBox* buildGainsBox(QWidget* page);
    QGroupBox* buildTimingBox(QWidget* page);
    QGroupBox* buildSensorBox(QWidget* page);
    void connectGridBoxes();
    QHBoxLayout* buildLiveReadings(QWidget* page);
    QWidget* buildComputer();
    void showFrame();
    void clearFrame();
    int placeFrameBoxes(const BenchFrameDef& f);
    int addFrameOptions(const BenchFrameDef& f, int row);
    int addFrameResults(const BenchFrameDef& f, int row);
    void pullFrame();
    void showGeneral();
    void pullGeneral();
    void showGrid();
    void showPorts();
    void showReadings();
    void showMotorControls();
    void tabChanged(int index);
    void finishClose();

    AppState& app_;
    SensorLink* link_;
    std::unique_ptr<BenchCalEditor> editor_;
    QTabWidget* tabs_ = nullptr;
    int lastTab_ = 0;
    // General
    std::array<QRadioButton*, 4> optUnits_{};
    QRadioButton* optMercury_ = nullptr;
    QRadioButton* optWater_ = nullptr;
    QCheckBox* chkFlowFine_ = nullptr;
    QCheckBox* chkFlowHalves_ = nullptr;
    QCheckBox* chkDeprFine_ = nullptr;
    QCheckBox* chkDeprHalves_ = nullptr;
    QLineEdit* txtRefresh_ = nullptr;
    // Hardware
    QListWidget* lstBench_ = nullptr;
    QGroupBox* fraBench_ = nullptr;
    QGridLayout* fraLayout_ = nullptr;
    std::vector<QLineEdit*> frameBoxes_;
    QCheckBox* chkScfm_ = nullptr;
    QCheckBox* chkHumidity_ = nullptr;
    QComboBox* cmbModel_ = nullptr;
    std::array<QRadioButton*, 5> optSets_{};
    QLineEdit* txtCalFlow_ = nullptr;
    QLineEdit* txtCalFactor_ = nullptr;
    // Depression control
    std::array<QLineEdit*, BenchCalEditor::kGridBoxes> grid_{};
    std::array<QLabel*, BenchCalEditor::kGridBoxes> gridCaptions_{};
    QPushButton* cmdMotors_ = nullptr;
    QLabel* lblPower_ = nullptr;
    QToolButton* spinUp_ = nullptr;
    QToolButton* spinDown_ = nullptr;
    QGroupBox* fraGains_ = nullptr;
    QGroupBox* fraSensors_ = nullptr;
    QLabel* lblGainHint_ = nullptr;
    QPushButton* cmdRead_ = nullptr;
    QPushButton* cmdReadCal_ = nullptr;
    QPushButton* cmdSendCal_ = nullptr;
    QTableWidget* readings_ = nullptr;
    QLineEdit* txtStabilize_ = nullptr;
    QLineEdit* txtSample_ = nullptr;
    // Computer
    QLineEdit* txtSensorPort_ = nullptr;
    QLineEdit* txtSwirlPort_ = nullptr;
    QLineEdit* txtDCPort_ = nullptr;
    QCheckBox* chkSwirlNone_ = nullptr;
    QCheckBox* chkDCNone_ = nullptr;

    std::function<void(int)> previousCommEvent_;
    QTimer* timer_ = nullptr;
    bool closing_ = false;
};

}  // namespace brantel
