#pragma once
// The logic of "Hardware & Units Setup": what every box of its four tabs
// shows, how a typed value is checked, converted and stored, the working
// table of bench calibrations, live readings as client 2 of the sensor link,
// the calibration transfer, OK and Cancel. The window (bench/ui/frmBenchCal)
// only binds widgets to this class; tests drive it directly.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchCal.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorReading.h"
#include "model/BenchKind.h"

namespace brantel {

struct AppState;
class SensorLink;
class MotionLink;
class BenchCalMotors;
struct WeatherRecord;

// How a bench frame box shows and takes its value.
enum class BoxKind { Flow, Temperature, Depression, Length, Plain, Barometer };

struct BenchBoxDef {
    std::string label;  // caption beside the box ("" for the numbered range boxes)
    int slot = 0;       // 1..12 intake slot, -1..-12 exhaust slot
    BoxKind kind = BoxKind::Plain;
    int width = 3;
    int decimals = 1;
};

enum class BenchFrameId {
    SF110,
    SF300,
    SF1200,
    SF1020,
    JKM,
    FlowDataStandard,
    FlowDataLarge,
    FlowDataLSQ,
    FlowData2Temp,
    SonicFlow,
    IdealOrifice,
    AirSpeed,
    PitotPipe,
    IntAero,
    Dwyer,
    Meriam,
    Mirado,
    Brantel
};

struct BenchFrameDef {
    BenchFrameId id;
    std::string caption;
    std::vector<BenchBoxDef> boxes;
    bool sets = false;          // "Set A" ... "Set E" and "Correct to SCFM" (E9 = 1243)
    bool meriamChecks = false;  // "Correct to SCFM" (E9 1/0) and "Humidity Sensor" (I8 1/0)
    bool modelList = false;     // the "Brantel" model list in I1
    bool sf110Results = false;  // "Calibration Flow" and "Correction Factor"
};

struct BenchListEntry {
    std::string caption;
    int code;  // set A code for the Flow Data kinds
    BenchFrameId frame;
};

// The "Bench Model:" list (22 entries) and the frame of a bench code.
const std::vector<BenchListEntry>& BenchModelList();
// The list index of a bench code (its kind for the Flow Data sets); -1 when
// the code has no entry.
int BenchListIndexOfCode(int code);
BenchFrameDef BenchFrameFor(int code);
// The "Model" list of the "Brantel" frame and its stored values.
const std::vector<std::string>& BrantelModelList();
float BrantelModelValue(int listIndex);
int BrantelModelIndex(float stored);

// A frame box's text for a stored value, and the stored value of a typed
// text, in the unit system's display units (the test details dialog keeps
// its own per-brand table with the same boxes).
std::string BenchBoxText(const BenchBoxDef& box, float value, int unitSystem);
float BenchBoxValue(const BenchBoxDef& box, const std::string& text, int unitSystem);

class BenchCalEditor {
public:
    // The editor works on the application state (units, weather, display
    // settings), the sensor calibration and the bench in use; link may be
    // null (no live readings).
    BenchCalEditor(AppState& app, SensorCalibration& cal, CurrentBench& bench, std::string dbPath,
                   SensorLink* link = nullptr);
    ~BenchCalEditor();

    // Opening: copies for Cancel, the table read, every box filled.
    void Open();

    // ---- "General" ---------------------------------------------------------------
    int UnitSystemChoice = 0;  // 0..3
    bool CarbInMercury = false;
    bool FlowFine = false, FlowHalves = false;  // 0.1 / 0.5 CFM
    bool DeprFine = false, DeprHalves = false;  // 0.01 / 0.05 IN
    std::string RefreshText;                    // "Maximum Refresh Interval"
    // Checking one box of a pair clears the other.
    void SetFlowFine(bool on);
    void SetFlowHalves(bool on);
    void SetDeprFine(bool on);
    void SetDeprHalves(bool on);
    // Leaving the tab: the measurement system applies at once.
    void LeaveGeneralTab();

    // ---- "Brantel Hardware" ---------------------------------------------------------
    int BenchIndex() const { return benchIndex_; }
    int Code() const { return code_; }
    int CalibrationSet() const { return code_ >= kCalibrationSetStep ? code_ / kCalibrationSetStep : 0; }
    const BenchFrameDef& Frame() const { return frame_; }
    std::vector<std::string> Boxes;  // one text per frame box
    bool ScfmChecked = false;
    bool HumidityChecked = false;
    int ModelIndex = 0;
    std::string CalibrationFlowText, CorrectionFactorText;
    void ChooseBench(int listIndex);
    void ChooseSet(int set);     // 0..4 ("Set A" .. "Set E")
    void BoxLostFocus(int box);  // reformats the text
    void StoreBoxes();           // boxes into the working table
    const BenchCalTable& Table() const { return table_; }
    // False when the table could not be read on opening: the bench list and
    // the boxes take nothing, and OK keeps the file and the bench in use (a
    // table never read would save zeros over every calibration).
    bool BenchTableEditable() const { return tableRead_; }
    // Why the table could not be read ("" when it was).
    const std::string& TableProblem() const { return tableProblem_; }

    // ---- "Depression Control" ---------------------------------------------------------
    static constexpr int kGridBoxes = 34;
    std::array<std::string, kGridBoxes> Grid;
    std::string GridCaption(int box) const;  // the row caption of a real value (units)
    bool GridEditable(int box) const;
    // False (with a beep and the stored value put back) for a refused gain.
    bool GridLostFocus(int box);
    std::string GainHint(int box) const;  // "Valid Range is ..." while a gain box has the focus
    void FillGrid();
    bool SpinsSetpoint() const;
    std::string PowerCaption() const;  // "Power" or "Depr"
    bool ShowsGains() const;
    bool ShowsTransfer() const;  // "Read/Send Calibration ..." buttons
    std::string MotorButtonText() const;

    // ---- "Computer " ------------------------------------------------------------------
    std::string SensorPortText, SwirlPortText, DCPortText;
    bool SwirlNone = false, DCNone = false;
    bool SwirlEnabled() const { return !SwirlNone; }
    bool DCEnabled() const { return !DCNone; }
    // A port box takes 1..256; anything else beeps and shows the opening value.
    bool SensorPortLostFocus();
    bool SwirlPortLostFocus();
    bool DCPortLostFocus();

    // ---- live readings and motors -------------------------------------------------------
    bool Reading() const { return live_; }
    std::string ReadButtonText() const { return live_ ? "Stop Reading" : "Read Sensors"; }
    bool StartReading();
    void StopReading();
    // The 100 ms timer.
    void Tick();
    // A complete frame on the sensor port (routed here while reading).
    void OnCommEvent();
    // Rows of "Sensor Readings": caption, value, count.
    struct ReadingRow {
        std::string caption, value, count;
    };
    std::vector<ReadingRow> ReadingRows() const;
    const SensorReading& LatestReading() const { return reading_; }
    void ToggleMotors();
    void SpinPower(bool up);
    std::string PowerText() const;
    void ReadCalibrationFromFlowCom();
    void SendCalibrationToFlowCom();

    // ---- closing ------------------------------------------------------------------------
    // OK: ports, units, the bench table saved, the grid taken back, the
    // sensor calibration file written. sensorCalPath empty: not written.
    // False when the bench table could not be saved: the user was told, nothing
    // is applied and the window stays open (OK again, or Cancel).
    bool OK(const std::string& sensorCalPath);
    void Cancel();
    // Closing in any way: motors stopped, readings stopped. The port is
    // released once its queued bytes are out: while FinishClose() returns
    // false, call it again from a timer.
    void Close();
    bool FinishClose();
    bool OutputPending() const;

    // Called on OK when the measurement system changed (old, new): the head
    // graph converts its cursor lines and redraws.
    std::function<void(int oldUnit, int newUnit)> UnitSystemChanged;
    // A beep for refused input.
    std::function<void()> Beep;
    std::string LastError;

private:
    void fillBoxes();
    void keepForCancel();
    int readBenchTable();
    void showDisplayChoices();
    void chooseBench(int flaggedCode);
    void showPortChoices();
    std::string boxText(const BenchBoxDef& b, float v) const;
    float boxValue(const BenchBoxDef& b, const std::string& text) const;
    float& slotRef(int slot);
    void showSF110();
    int units() const;
    bool portOk(std::string& text, const std::string& opening);
    void takeBackGrid();
    void request();
    void beep()
    {
        if (Beep) Beep();
    }

    AppState& app_;
    SensorCalibration& cal_;
    CurrentBench& bench_;
    std::string dbPath_;
    SensorLink* link_;
    BenchCalTable table_{};
    bool tableRead_ = false;
    std::string tableProblem_;
    int benchIndex_ = 0;
    int code_ = 130;
    BenchFrameDef frame_;
    std::vector<std::string> shownBoxes_;
    std::array<std::string, kGridBoxes> shownGrid_;
    // Copies for Cancel.
    struct Saved;
    std::unique_ptr<Saved> saved_;
    std::string openSensorPort_, openSwirlPort_, openDCPort_;
    int openDCVer_ = 0;
    // Live readings.
    SensorReading reading_;
    bool haveReading_ = false;
    bool live_ = false, readPending_ = false, sendPending_ = false, releaseDue_ = false;
    int ticks_ = 0;
    std::array<std::vector<double>, 9> ring_;
    std::unique_ptr<MotionLink> motionLink_;
    std::unique_ptr<BenchCalMotors> motors_;
};

}  // namespace brantel
