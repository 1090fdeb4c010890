/*
 * Builds the bench-calibration editor on top of static frame definitions, which tie each bench
 * model in the list to the boxes it edits and to the calibration slot of the table row that each
 * box holds. The editor loads the bench table and converts box and grid text between display units
 * and stored values. It also drives live sensor readings, motors and register transfers over the
 * sensor link, and on OK or Cancel it either commits everything or puts it back. Open must run
 * first: it keeps the snapshot for Cancel, reads the table, picks the bench and fills the boxes
 * and the grid. Typed text reaches table_ and cal_ only through StoreBoxes and takeBackGrid. OK
 * saves the table before it applies anything else, and closing holds the port until queued output
 * has gone.
 */
#include "bench/BenchCalEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bench/FrameFormats.h"
#include "bench/Motion.h"
#include "bench/SensorLink.h"
#include "model/BenchKind.h"
#include "model/Error.h"
#include "model/Units.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"

namespace brantel {

// ---- frames and the bench list ------------------------------------------------

namespace {

// Makes count unlabeled boxes on consecutive slots. A positive firstSlot counts up and a negative
// one counts down, so ranges(3, -1, ...) gives slots -1, -2, -3. That matches slotRef, where
// positive slots are intake values and negative slots are exhaust values.
std::vector<BenchBoxDef> ranges(int count, int firstSlot, BoxKind kind, int width, int decimals)
{
    std::vector<BenchBoxDef> v;
    for (int i = 0; i < count; ++i)
        v.push_back({"", firstSlot > 0 ? firstSlot + i : firstSlot - i, kind, width, decimals});
    return v;
}

// Intake boxes on slots 1..count come first and exhaust boxes on -1..-count follow. With count 6
// there are 12 boxes, and box i is intake exactly when i < count.
std::vector<BenchBoxDef> intakeExhaust(int count, BoxKind kind, int width, int decimals)
{
    auto v = ranges(count, 1, kind, width, decimals);
    auto e = ranges(count, -1, kind, width, decimals);
    v.insert(v.end(), e.begin(), e.end());
    return v;
}

// Adds two boxes to the n intake and n exhaust boxes: slot 11 (I11) and slot -11 (E11). With n = 8
// that makes 18 boxes, in this order.
BenchFrameDef flowData(BenchFrameId id, const char* caption, int n)
{
    BenchFrameDef f{id, caption, intakeExhaust(n, BoxKind::Plain, 2, 2)};
    f.boxes.push_back({"Gross LFE", 11, BoxKind::Plain, 4, 5});
    f.boxes.push_back({"Depression", -11, BoxKind::Depression, 3, 2});
    return f;
}

}  // namespace

// The position of an entry in this list is the list index that benchIndex_ and ChooseBench use.
// Several entries share one frame. The list is built once, on the first call, as a function-local
// static.
const std::vector<BenchListEntry>& BenchModelList()
{
    using F = BenchFrameId;
    static const std::vector<BenchListEntry> list{
        {"Superflow: SF110", BenchKind::SF110, F::SF110},
        {"Superflow: SF300", BenchKind::SF300, F::SF300},
        {"Superflow: SF600", BenchKind::SF600, F::SF300},
        {"Superflow: SF600 - Pink", BenchKind::SF600Pink, F::SF300},
        {"Superflow: SF1200", BenchKind::SF1200, F::SF1200},
        {"Superflow: SF1020", BenchKind::SF1020, F::SF1020},
        {"Superflow: Flow Com", BenchKind::FlowCom, F::SF1020},
        {"JKM: Standard", BenchKind::JKMStandard, F::JKM},
        {"Flow Data: Regular", BenchKind::FlowDataRegular, F::FlowDataStandard},
        {"Flow Data: Large", BenchKind::FlowDataLarge, F::FlowDataLarge},
        {"Flow Data: LSQ Fit", BenchKind::FlowDataLSQFit, F::FlowDataLSQ},
        {"Flow Data: 2 Temperature", BenchKind::FlowData2Temp, F::FlowData2Temp},
        {"Racers Research: R-105", BenchKind::RR105, F::SF110},
        {"Custom: Sonic Flow", BenchKind::SonicFlow, F::SonicFlow},
        {"Custom: Ideal Orifice", BenchKind::IdealOrifice, F::IdealOrifice},
        {"Custom: Air Speed", BenchKind::AirSpeed, F::AirSpeed},
        {"Custom: Pitot & Pipe", BenchKind::PitotAndPipe, F::PitotPipe},
        {"Custom: Int Aero", BenchKind::IntAero, F::IntAero},
        {"Custom: Dwyer DS", BenchKind::DwyerDS, F::Dwyer},
        {"Custom: Meriam LFE", BenchKind::MeriamLFE, F::Meriam},
        {"Mirado: J-600", BenchKind::MiradoJ, F::Mirado},
        {"Brantel!", BenchKind::Brantel, F::Brantel},
    };
    return list;
}

// Matches the list by bench kind rather than by code, so every calibration-set code of one kind
// finds the same entry; it returns -1 when the kind has no entry.
int BenchListIndexOfCode(int code)
{
    const int kind = BenchKindOfCode(code);
    const auto& list = BenchModelList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].code == kind) return int(i);
    return -1;
}

// A code whose kind has no list entry gets the model-list frame at the end of the switch. Each box
// names the slot it edits: positive slots are I1..I12 and negative slots are E1..E12 of the code's
// row.
BenchFrameDef BenchFrameFor(int code)
{
    using F = BenchFrameId;
    const int index = BenchListIndexOfCode(code);
    const F id = index < 0 ? F::Brantel : BenchModelList()[index].frame;
    switch (id) {
    // The five readings live in I10, I11, E10, E11 and E12. The caption depends on the kind
    // because two list entries share this frame, and sf110Results makes showSF110 derive its
    // results from these boxes.
    case F::SF110: {
        BenchFrameDef f{id,
                        BenchKindOfCode(code) == BenchKind::RR105 ? " Racers Research RR105 " : " SF110 ",
                        {{"Upper Temperature", 10, BoxKind::Temperature, 3, 1},
                         {"Lower Temperature", 11, BoxKind::Temperature, 3, 1},
                         {"Depression", -10, BoxKind::Depression, 3, 2},
                         {"Percentage", -11, BoxKind::Plain, 3, 2},
                         {"Standard Flow", -12, BoxKind::Flow, 3, 1}}};
        f.sf110Results = true;
        return f;
    }
    case F::SF300: return {id, " SF300 / SF600 / SF600 Pink ", intakeExhaust(6, BoxKind::Flow, 3, 1)};
    case F::IdealOrifice: return {id, " Ideal Orifice ", intakeExhaust(6, BoxKind::Flow, 3, 1)};
    case F::AirSpeed: return {id, " Area & Air Speed ", intakeExhaust(6, BoxKind::Flow, 3, 1)};
    case F::IntAero: return {id, " Int. Aero ", intakeExhaust(6, BoxKind::Flow, 3, 1)};
    // This frame shows only the intake slots 1..6; the exhaust values of the row are neither shown
    // nor changed.
    case F::SF1200: return {id, "SF1200", ranges(6, 1, BoxKind::Flow, 3, 1)};
    // With no boxes, StoreBoxes writes nothing for this frame, so the row keeps whatever the file
    // held.
    case F::SF1020: return {id, " SF1020 / Flow Com ", {}};
    case F::JKM: return {id, " JKM ", {{"Calibration Constant", 1, BoxKind::Plain, 2, 2}}};
    // With sets on, ChooseSet is allowed and E9 becomes a check box, which is stored as 1243 when
    // checked and 0 when not.
    case F::FlowDataStandard: {
        BenchFrameDef f = flowData(id, " Flow Data Standard", 6);
        f.sets = true;
        return f;
    }
    // Same boxes as the standard frame, but without sets, so there is no set choice and E9 shows
    // as a plain box only.
    case F::FlowData2Temp: return flowData(id, " Flow Data Standard", 6);
    case F::FlowDataLarge: {
        BenchFrameDef f = flowData(id, " Flow Data Large", 8);
        f.sets = true;
        return f;
    }
    case F::FlowDataLSQ: {
        BenchFrameDef f = flowData(id, " Flow Data LSQ ", 8);
        // On top of the 18 flow-data boxes, this frame adds the two fit coefficients in I10 and
        // E10.
        f.boxes.push_back({"LSQ B", 10, BoxKind::Plain, 4, 4});
        f.boxes.push_back({"LSQ C", -10, BoxKind::Plain, 3, 7});
        f.sets = true;
        return f;
    }
    case F::SonicFlow: return {id, " Sonic Flow ", intakeExhaust(11, BoxKind::Flow, 3, 1)};
    case F::PitotPipe: return {id, " Pitot & Pipe Diameter", intakeExhaust(6, BoxKind::Length, 1, 3)};
    case F::Dwyer:
        return {id,
                " Dwyer DS ",
                {{"Dwyer Flow Coefficient", 1, BoxKind::Plain, 2, 4},
                 {"Pipe Diameter", 2, BoxKind::Length, 1, 3},
                 {"Correction Exponent", 3, BoxKind::Plain, 2, 4}}};
    // With meriamChecks on, E9 and I8 are check boxes stored as 1 or 0, and the barometer box
    // converts to mm in any metric unit system.
    case F::Meriam: {
        BenchFrameDef f{id,
                        " Meriam LFE ",
                        {{"Intake B Coefficient", 1, BoxKind::Plain, 3, 6},
                         {"Intake C Coefficient", 2, BoxKind::Plain, 3, 6},
                         {"Exhaust B Coefficient", -1, BoxKind::Plain, 3, 6},
                         {"Exhaust C Coefficient", -2, BoxKind::Plain, 3, 6},
                         {"Standard Barometer", -11, BoxKind::Barometer, 2, 2},
                         {"Standard Temperature", 9, BoxKind::Temperature, 3, 1}}};
        f.meriamChecks = true;
        return f;
    }
    case F::Mirado:
        return {id,
                " Mirado ",
                {{"", 1, BoxKind::Flow, 3, 1},
                 {"", 2, BoxKind::Flow, 3, 1},
                 {"", -1, BoxKind::Flow, 3, 1},
                 {"", -2, BoxKind::Flow, 3, 1}}};
    // With modelList on, the row holds only the model value in I1; StoreBoxes clears every other
    // slot of that row.
    case F::Brantel:
    default: {
        BenchFrameDef f{F::Brantel, " Brantel ", {}};
        f.modelList = true;
        return f;
    }
    }
}

const std::vector<std::string>& BrantelModelList()
{
    static const std::vector<std::string> list{"Rev. D (has pitot)",
                                               "Standard",
                                               "Dual Pipe (2\" and 3\")",
                                               "Dual Pipe (2\" and 4\")",
                                               "High Depression",
                                               "3\" w/ high actual depression",
                                               "Dual 2\" Pipe"};
    return list;
}

// Maps a model-list index to its stored value: index 0 (or less) is stored as 5.0, and index n ≥ 1
// is stored as n - 1, so index 3 becomes 2.0.
float BrantelModelValue(int index) { return index <= 0 ? 5.0f : float(index - 1); }

// Goes back from a stored value to a list index. The value is rounded first; 5 maps to index 0 and
// any other m maps to m + 1 when that lies in 1..size-1, otherwise to 1. For example 2.0 gives 3
// and -3.0 gives 1.
int BrantelModelIndex(float stored)
{
    const int m = int(std::lround(stored));
    if (m == 5) return 0;
    const int index = m + 1;
    return index >= 1 && index < int(BrantelModelList().size()) ? index : 1;
}

// ---- the editor -------------------------------------------------------------------

struct BenchCalEditor::Saved {
    // The snapshot of every setting the editor may change. keepForCancel fills it, Cancel writes
    // all of it back, and OK reads bench and unitSystem from it.
    CurrentBench bench;
    WeatherRecord weather;
    int32_t unitSystem = 0;
    bool carbInMercury = false;
    SensorCalibration cal;
    float dspIntv = 0, liftStep = 0;
    int32_t flwDec = 0, dprDec = 0, tempDec = 0;
};

namespace {

// The number at the start of a text (0 when there is none), as typed
// numbers have always been read.
double val(const std::string& text)
{
    // Skips leading spaces and tabs, then lets strtod take the longest number it can, so "12.5
    // cfm" reads 12.5.
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t') ++s;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Text with no number, an infinity or a NaN all give 0, so callers never see a non-finite
    // value.
    return end == s || !std::isfinite(v) ? 0 : v;
}

// True only when the whole text, apart from spaces around it, is a base-10 integer: "3 " passes,
// while "3a" and "" fail. On failure out is left untouched.
bool wholeNumber(const std::string& text, long& out)
{
    const char* s = text.c_str();
    while (*s == ' ') ++s;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (end == s) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    out = v;
    return true;
}

// Ports are stored zero-based and shown one-based, so stored 0 shows as "1".
std::string portText(int port) { return std::to_string(port + 1); }

// Benches whose flow element reads inches of water (millimetres in full metric).
bool lengthFlow(int benchKind)
{
    return benchKind == BenchKind::FlowDataRegular || benchKind == BenchKind::FlowDataLarge ||
           benchKind == BenchKind::FlowDataLSQFit || benchKind == BenchKind::FlowData2Temp ||
           benchKind == BenchKind::JKMStandard;
}

}  // namespace

// Without a link, no motion link or motors exist, and every motor and reading call returns without
// doing anything. The motors send through the motion link using the raw pointer ml, which belongs
// to motionLink_ and therefore stays valid for as long as this editor lives.
BenchCalEditor::BenchCalEditor(AppState& app, SensorCalibration& cal, CurrentBench& bench, std::string dbPath,
                               SensorLink* link)
    : app_(app), cal_(cal), bench_(bench), dbPath_(std::move(dbPath)), link_(link)
{
    if (link_) {
        motionLink_ = std::make_unique<MotionLink>(*link_, cal_, kClientBenchCal);
        MotionLink* ml = motionLink_.get();
        motors_ = std::make_unique<BenchCalMotors>([ml](const Bytes& b, bool f) { ml->SendBenchCalMotor(b, f); }, cal_,
                                                   app_.Prj);
        motors_->Busy = [ml] { return ml->MotorBusy(); };
    }
}

BenchCalEditor::~BenchCalEditor() = default;

int BenchCalEditor::units() const { return app_.UnitSystem; }

// The order matters. The snapshot must be taken before chooseBench changes
// bench_.CurrentBenchCode, because chooseBench compares against saved_. The table must be read
// before the bench is chosen, because that choice needs the flagged code and tableRead_. fillBoxes
// needs the frame_ that chooseBench sets.
void BenchCalEditor::Open()
{
    ETracker trace("frmBenchCal", "EditBench");
    keepForCancel();
    const int flaggedCode = readBenchTable();
    showDisplayChoices();
    chooseBench(flaggedCode);
    fillBoxes();
    FillGrid();
    showPortChoices();
}

// What Cancel puts back.
void BenchCalEditor::keepForCancel()
{
    // A fresh snapshot replaces the previous one each time the editor opens.
    saved_ = std::make_unique<Saved>();
    saved_->bench = bench_;
    saved_->weather = app_.BenchWeather;
    saved_->unitSystem = app_.UnitSystem;
    saved_->carbInMercury = app_.CarbDeprInMercury;
    saved_->cal = cal_;
    saved_->dspIntv = app_.Prj.DspIntv;
    saved_->liftStep = app_.Prj.LiftStep;
    saved_->flwDec = app_.Prj.FlowDisplayMode;
    saved_->dprDec = app_.Prj.DepressionDisplayMode;
    saved_->tempDec = app_.Prj.TempDec;
}

// The bench calibration file's table; returns the code the file flags as the
// bench in use, or -1. A file that cannot be read leaves the table empty and
// says why in tableProblem_.
int BenchCalEditor::readBenchTable()
{
    // The table is cleared before reading so that nothing from an earlier open survives.
    // tableRead_ becomes true even when the file flags no row.
    table_ = BenchCalTable{};
    tableRead_ = false;
    tableProblem_.clear();
    int flaggedCode = -1;
    try {
        CurrentBench flagged;
        if (dbBenchCal::ReadBenchCalFromFile(dbPath_, table_, flagged)) flaggedCode = flagged.CurrentBenchCode;
        tableRead_ = true;
    } catch (const Error& e) {
        // The read may have filled some rows before it failed, so the table is cleared again. The
        // error goes to the warning in chooseBench rather than to the error trace, which is
        // cleared.
        table_ = BenchCalTable{};
        tableProblem_ = e.Description;
        LastError = e.Description;
        ErrorTrace().Clear();
    }
    return flaggedCode;
}

// Measurement system and display resolutions as the program has them.
void BenchCalEditor::showDisplayChoices()
{
    UnitSystemChoice = app_.UnitSystem;
    CarbInMercury = app_.CarbDeprInMercury;
    // FlowDisplayMode 0 means fine and 2 means halves. Any other value leaves both boxes
    // unchecked, and OK writes that case back as 1; the depression mode follows the same rule.
    FlowFine = app_.Prj.FlowDisplayMode == 0;
    FlowHalves = app_.Prj.FlowDisplayMode == 2;
    DeprFine = app_.Prj.DepressionDisplayMode == 0;
    DeprHalves = app_.Prj.DepressionDisplayMode == 2;
    RefreshText = FormatNumber(app_.Prj.DspIntv, 1, 1);
}

// The bench shown at first: the bench in use, with the calibration set the
// file flags for it.
void BenchCalEditor::chooseBench(int flaggedCode)
{
    // The bench in use is shown (a bench without an entry shows "Brantel!").
    int code = bench_.CurrentBenchCode;
    // The process keeps the bench kind; the file knows its calibration set.
    if (flaggedCode >= 0 && BenchKindOfCode(flaggedCode) == BenchKindOfCode(code)) code = flaggedCode;
    // A code whose kind has no list entry becomes the model-list bench's code, so both benchIndex_
    // and frame_ are always valid.
    if (BenchListIndexOfCode(code) < 0) code = BenchKind::Brantel;
    benchIndex_ = BenchListIndexOfCode(code);
    code_ = code;
    // The bench in use changes here already. OK saves this change, and Cancel puts back the code
    // from the snapshot.
    bench_.CurrentBenchCode = code;
    frame_ = BenchFrameFor(code_);
    if (!tableRead_) {
        // What the program measures with is all that is known: shown, not
        // editable.
        const int index = BenchIndexOfCode(code_);
        // The values of the bench in use are copied into its row only when the chosen code is the
        // one in use at opening; every other row stays zero. This way the read-only boxes show
        // what the program measures with.
        if (index >= 0 && code_ == saved_->bench.CurrentBenchCode) table_[size_t(index)] = bench_.Values;
        WarningBox("The bench calibration file " + dbPath_ + " could not be read:\r\n" + tableProblem_ +
                   "\r\n\r\nThe bench calibrations cannot be changed or saved until the file can be read; the "
                   "bench in use keeps its values. The other settings are saved as usual.");
    }
}

// The serial ports of the sensors, the swirl meter and the depression control.
void BenchCalEditor::showPortChoices()
{
    // A sensor port outside 0..255 falls back to 0, which shows as "1".
    if (cal_.SensorPort < 0 || cal_.SensorPort > 255) cal_.SensorPort = 0;
    SensorPortText = portText(cal_.SensorPort);
    // The swirl port is stored in two ranges: 0..3 shows as 1..4, and 9..260 shows as the stored
    // value minus 4 (stored 12 shows "8"). Any other value, such as the 8 that OK writes for none,
    // checks the none box.
    const int sw = cal_.SwirlPort;
    SwirlNone = false;
    if (sw >= 0 && sw <= 3) SwirlPortText = std::to_string(sw + 1);
    else if (sw >= 9 && sw <= 260) SwirlPortText = std::to_string(sw - 4);
    else {
        SwirlPortText.clear();
        SwirlNone = true;
    }
    // A DC port outside 0..255 becomes 3. Only DCVer 1 has a port box; openDCVer_ is kept so that
    // OK can leave version 2 as it is.
    if (cal_.DCPort < 0 || cal_.DCPort > 255) cal_.DCPort = 3;
    openDCVer_ = cal_.DCVer;
    if (cal_.DCVer == 1) {
        DCNone = false;
        DCPortText = portText(cal_.DCPort);
    } else {
        DCNone = true;
        DCPortText.clear();
    }
    // These are the texts that portOk puts back when a typed port is rejected. openDCPort_ comes
    // from the port itself, even when the DC none box is checked.
    openSensorPort_ = SensorPortText;
    openSwirlPort_ = SwirlPortText;
    openDCPort_ = portText(cal_.DCPort);
}

// ---- "General" ---------------------------------------------------------------------

void BenchCalEditor::SetFlowFine(bool on)
{
    // Fine and halves exclude each other; with both unchecked, OK stores the middle mode 1.
    FlowFine = on;
    if (on) FlowHalves = false;
}
void BenchCalEditor::SetFlowHalves(bool on)
{
    FlowHalves = on;
    if (on) FlowFine = false;
}
void BenchCalEditor::SetDeprFine(bool on)
{
    DeprFine = on;
    if (on) DeprHalves = false;
}
void BenchCalEditor::SetDeprHalves(bool on)
{
    DeprHalves = on;
    if (on) DeprFine = false;
}

void BenchCalEditor::LeaveGeneralTab()
{
    // The boxes shown in display units are stored before the unit changes,
    // then shown again in the new one.
    StoreBoxes();
    takeBackGrid();
    // The unit choice is clamped to 0..3, so any value the view sets outside that range still
    // gives a valid unit system.
    app_.UnitSystem = std::clamp(UnitSystemChoice, 0, 3);
    app_.CarbDeprInMercury = CarbInMercury;
    fillBoxes();
    FillGrid();
}

// ---- "Brantel Hardware" -------------------------------------------------------------

float& BenchCalEditor::slotRef(int slot)
{
    // Takes the row of the current code, or row 0 when the code has no table index. Slot n ≥ 1
    // maps to I[n-1] and slot -n maps to E[n-1], so slot -9 is E[8]. Callers must pass only
    // ±1..±12.
    const int index = std::max(BenchIndexOfCode(code_), 0);
    BenchCalRow& row = table_[index];
    return slot > 0 ? row.I[slot - 1] : row.E[-slot - 1];
}

std::string BenchBoxText(const BenchBoxDef& b, float v, int unitSystem)
{
    // Stored values are in inches, °F and CFM, and the unit helpers format them for the given unit
    // system. The barometer box has no helper: in any metric system it shows in mm, one character
    // wider and with one decimal fewer.
    const UnitSettings u(unitSystem);
    switch (b.kind) {
    case BoxKind::Flow: return FormatFlow(v, b.width, b.decimals, u);
    case BoxKind::Temperature: return FormatTemperature(v, b.width, b.decimals, u);
    case BoxKind::Depression: return FormatDepression(v, b.width, b.decimals, u);
    case BoxKind::Length: return FormatLength(v, b.width, b.decimals, u);
    case BoxKind::Barometer:
        return u.AnyMetric() ? FormatNumber(float(v * MmPerInch), b.width + 1, b.decimals - 1)
                             : FormatNumber(v, b.width, b.decimals);
    case BoxKind::Plain:
    default: return FormatNumber(v, b.width, b.decimals);
    }
}

// The inverse of BenchBoxText. The text is read with val, so unreadable text becomes 0 before it
// is converted to stored units.
float BenchBoxValue(const BenchBoxDef& b, const std::string& text, int unitSystem)
{
    const UnitSettings u(unitSystem);
    const float x = float(val(text));
    switch (b.kind) {
    case BoxKind::Flow: return FlowFromDisplay(x, u);
    case BoxKind::Temperature: return TemperatureFromDisplay(x, u);
    case BoxKind::Depression: return DepressionFromDisplay(x, u);
    case BoxKind::Length: return LengthFromDisplay(x, u);
    case BoxKind::Barometer: return u.AnyMetric() ? float(x / MmPerInch) : x;
    case BoxKind::Plain:
    default: return x;
    }
}

std::string BenchCalEditor::boxText(const BenchBoxDef& b, float v) const { return BenchBoxText(b, v, units()); }

float BenchCalEditor::boxValue(const BenchBoxDef& b, const std::string& text) const
{
    return BenchBoxValue(b, text, units());
}

void BenchCalEditor::fillBoxes()
{
    Boxes.clear();
    // shownBoxes_ records the exact text displayed, so StoreBoxes and BoxLostFocus can tell which
    // boxes the user actually changed.
    for (const auto& b : frame_.boxes) Boxes.push_back(boxText(b, slotRef(b.slot)));
    shownBoxes_ = Boxes;
    // The E9 check box is checked only for an exact stored 1243 in frames with sets, or an exact 1
    // in frames with meriamChecks; every other frame has no such box.
    ScfmChecked = frame_.sets ? slotRef(-9) == 1243 : frame_.meriamChecks ? slotRef(-9) == 1 : false;
    HumidityChecked = frame_.meriamChecks && slotRef(8) == 1;
    ModelIndex = frame_.modelList ? BrantelModelIndex(slotRef(1)) : 0;
    showSF110();
}

void BenchCalEditor::StoreBoxes()
{
    // When the table could not be read nothing is written, so the values shown from the bench in
    // use never end up in table_.
    if (!tableRead_) return;
    // A box left as it was shown keeps its stored value: its text is
    // rounded to the display resolution (and may be in another unit).
    for (size_t i = 0; i < frame_.boxes.size() && i < Boxes.size(); ++i)
        if (i >= shownBoxes_.size() || Boxes[i] != shownBoxes_[i])
            slotRef(frame_.boxes[i].slot) = boxValue(frame_.boxes[i], Boxes[i]);
    shownBoxes_ = Boxes;
    // Check boxes overwrite their slots on every store, whether or not they were touched.
    if (frame_.sets) slotRef(-9) = ScfmChecked ? 1243.0f : 0.0f;
    if (frame_.meriamChecks) {
        slotRef(-9) = ScfmChecked ? 1.0f : 0.0f;
        slotRef(8) = HumidityChecked ? 1.0f : 0.0f;
    }
    if (frame_.modelList) {
        // The model-list row is cleared completely and only the model value is kept in I1, so its
        // other 23 slots are saved as zero.
        BenchCalRow& row = table_[std::max(BenchIndexOfCode(code_), 0)];
        row = BenchCalRow{};
        row.I[0] = BrantelModelValue(ModelIndex);
    }
}

void BenchCalEditor::BoxLostFocus(int box)
{
    // Indexes outside the boxes are ignored. Unchanged text is left alone so a stored value is not
    // rounded merely by leaving the box.
    if (box < 0 || box >= int(Boxes.size()) || box >= int(frame_.boxes.size())) return;
    const BenchBoxDef& b = frame_.boxes[box];
    if (box < int(shownBoxes_.size()) && Boxes[box] == shownBoxes_[box]) return;
    // Round-trips the typed text through stored units and formats it again, so "12.345" in a
    // one-decimal flow box shows as "12.3". table_ itself changes only in StoreBoxes.
    Boxes[box] = boxText(b, boxValue(b, Boxes[box]));
    if (frame_.sf110Results) showSF110();
}

// The results come from the box texts rather than from table_, so they follow typing before
// anything is stored. Both texts are cleared first, so every other frame shows them empty.
void BenchCalEditor::showSF110()
{
    CalibrationFlowText.clear();
    CorrectionFactorText.clear();
    if (!frame_.sf110Results || frame_.boxes.size() != Boxes.size()) return;
    double v[5];
    // The first five boxes are, in frame order, the upper and lower temperatures, depression,
    // percentage and standard flow, which is exactly the argument order of CalcSF110Correction.
    for (int i = 0; i < 5; ++i) v[i] = boxValue(frame_.boxes[i], Boxes[i]);
    SF110Correction c = CalcSF110Correction(code_, v[0], v[1], v[2], v[3], v[4]);
    CalibrationFlowText = FormatFlow(float(c.flow), 1, 3, UnitSettings(units()));
    CorrectionFactorText = FormatNumber(float(c.factor), 1, 4);
}

// This is ignored while the table is unread. The boxes are stored into the old row before code_
// changes, because slotRef follows code_ and would otherwise write into the new bench's row.
void BenchCalEditor::ChooseBench(int listIndex)
{
    const auto& list = BenchModelList();
    if (listIndex < 0 || listIndex >= int(list.size()) || !tableRead_) return;
    StoreBoxes();
    benchIndex_ = listIndex;
    code_ = list[listIndex].code;
    bench_.CurrentBenchCode = code_;
    frame_ = BenchFrameFor(code_);
    fillBoxes();
}

void BenchCalEditor::ChooseSet(int set)
{
    // Only frames with sets take a set, which must be 0..4; the new code is the set's code for the
    // current kind, and the boxes are stored into the old set's row first.
    if (!frame_.sets || set < 0 || set > 4 || !tableRead_) return;
    StoreBoxes();
    code_ = BenchCodeOfSet(BenchKindOfCode(code_), set);
    bench_.CurrentBenchCode = code_;
    fillBoxes();
}

// ---- "Depression Control" -------------------------------------------------------------

namespace {
enum class GridKind { Count, Count4, Depression, FlowReal, AuxReal, Real2, TempDiff, Gain, Power };
struct GridDef {
    GridKind kind;
    bool editable;
};
// Decides which grid boxes may be typed into. Boxes 13, 14, 21..24, 26, 29 and 31..33, and every
// box that has no case (such as 18..20), are read-only; only the editable flag is used in this
// code.
GridDef gridDef(int box)
{
    switch (box) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
    case 25:
    case 27:
    case 28:
    case 30: return {GridKind::Count, true};
    case 1:
    case 7: return {GridKind::Depression, true};
    case 4: return {GridKind::FlowReal, true};
    case 10: return {GridKind::AuxReal, true};
    case 31: return {GridKind::AuxReal, false};
    case 26:
    case 32:
    case 29:
    case 33: return {GridKind::Real2, false};
    case 13:
    case 14: return {GridKind::TempDiff, false};
    case 21:
    case 22:
    case 23:
    case 24: return {GridKind::Count4, false};
    case 15:
    case 16:
    case 17: return {GridKind::Gain, true};
    case 12: return {GridKind::Power, true};
    default: return {GridKind::Count, false};
    }
}
}  // namespace

// Hardware versions 5 and 6 have a depression setpoint instead of a power level. That choice
// drives box 12, PowerText, the captions and whether the gains show.
bool BenchCalEditor::SpinsSetpoint() const { return cal_.HardwareVer == 5 || cal_.HardwareVer == 6; }

std::string BenchCalEditor::PowerText() const
{
    const UnitSettings u(units());
    return SpinsSetpoint() ? FormatDepression(app_.Prj.DeprSetpoint, 2, 1, u) : FormatNumber(app_.Prj.PowerLevel, 3, 2);
}

void BenchCalEditor::FillGrid()
{
    const UnitSettings u(units());
    const int kind = BenchKindOfCode(code_);
    const bool hw7 = cal_.HardwareVer == 7;
    auto count = [](int32_t c) { return FormatNumber(float(c), 5, 0); };
    // Every box is cleared first, so boxes that are never filled (18..20) show empty. Each sensor
    // has a low count, a high real value and a high count (boxes 0, 1 and 2 for depression).
    Grid.fill("");
    Grid[0] = count(cal_.DeprLowCount);
    Grid[2] = count(cal_.DeprHiCount);
    Grid[1] = FormatDepression(cal_.DeprHiReal, 3, 2, u);
    Grid[3] = count(cal_.FlowLowCount);
    Grid[5] = count(cal_.FlowHiCount);
    Grid[4] = lengthFlow(kind) ? FormatLength(cal_.FlowHiReal, 2, 2, u) : FormatNumber(cal_.FlowHiReal, 3, 2);
    Grid[6] = count(cal_.PitotLowCount);
    Grid[8] = count(cal_.PitotHiCount);
    Grid[7] = FormatDepression(cal_.PitotHiReal, 3, 2, u);
    Grid[9] = count(cal_.AuxLowCount);
    Grid[11] = count(cal_.AuxHiCount);
    // On hardware 7 the aux channel is a temperature and is formatted in the display unit; on
    // other hardware it is a plain number with three decimals.
    Grid[31] = hw7 ? FormatTemperature(cal_.AuxLoReal, 4, 2, u) : FormatNumber(cal_.AuxLoReal, 5, 3);
    Grid[10] = hw7 ? FormatTemperature(cal_.AuxHiReal, 4, 2, u) : FormatNumber(cal_.AuxHiReal, 5, 3);
    Grid[25] = count(cal_.Aux2LowCount);
    Grid[27] = count(cal_.Aux2HiCount);
    Grid[32] = FormatNumber(cal_.Aux2LoReal, 3, 2);
    Grid[26] = FormatNumber(cal_.Aux2HiReal, 3, 2);
    Grid[28] = count(cal_.RHLowCount);
    Grid[30] = count(cal_.RHHiCount);
    Grid[33] = FormatNumber(cal_.RHLoReal, 3, 2);
    Grid[29] = FormatNumber(cal_.RHHiReal, 3, 2);
    Grid[13] = FormatTempDifference(cal_.Temp1Adjust, 2, 1, u);
    Grid[14] = FormatTempDifference(cal_.Temp2Adjust, 2, 1, u);
    Grid[21] = FormatNumber(float(cal_.T1CalCount), 4, 0);
    Grid[22] = FormatNumber(float(cal_.T2CalCount), 4, 0);
    Grid[23] = FormatNumber(float(cal_.R1CalCount), 4, 0);
    Grid[24] = FormatNumber(float(cal_.R2CalCount), 4, 0);
    Grid[15] = FormatNumber(cal_.PGain, 2, 0);
    Grid[16] = FormatNumber(cal_.DGain, 2, 0);
    Grid[17] = FormatNumber(cal_.YGain, 2, 0);
    Grid[12] = PowerText();
    // This snapshot is what GridLostFocus and takeBackGrid compare against to find typed changes.
    shownGrid_ = Grid;
}

bool BenchCalEditor::GridEditable(int box) const { return box >= 0 && box < kGridBoxes && gridDef(box).editable; }

std::string BenchCalEditor::GainHint(int box) const
{
    switch (box) {
    case 15: return "Valid Range is 20 to 83";
    case 16: return "Valid Range is 37 to 99";
    case 17: return "Valid Range is 17 to 77";
    default: return "";
    }
}

bool BenchCalEditor::GridLostFocus(int box)
{
    // A read-only box, and text still as shown, both count as accepted. Returning true leaves the
    // stored value unrounded.
    if (!GridEditable(box)) return true;
    // Unchanged text: the stored value stays as it is (not rounded to what
    // the box shows).
    if (Grid[box] == shownGrid_[box]) return true;
    const UnitSettings u(units());
    const std::string& t = Grid[box];
    const double v = val(t);
    const int kind = BenchKindOfCode(code_);
    // Counts are rounded to the nearest integer and clamped to the int32 range, so "12.6" gives
    // 13.
    auto toCount = [&](int32_t& c) { c = int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0)); };
    switch (box) {
    case 0: toCount(cal_.DeprLowCount); break;
    case 2: toCount(cal_.DeprHiCount); break;
    case 3: toCount(cal_.FlowLowCount); break;
    case 5: toCount(cal_.FlowHiCount); break;
    case 6: toCount(cal_.PitotLowCount); break;
    case 8: toCount(cal_.PitotHiCount); break;
    case 9: toCount(cal_.AuxLowCount); break;
    case 11: toCount(cal_.AuxHiCount); break;
    case 25: toCount(cal_.Aux2LowCount); break;
    case 27: toCount(cal_.Aux2HiCount); break;
    case 28: toCount(cal_.RHLowCount); break;
    case 30: toCount(cal_.RHHiCount); break;
    case 1: cal_.DeprHiReal = DepressionFromDisplay(float(v), u); break;
    case 7: cal_.PitotHiReal = DepressionFromDisplay(float(v), u); break;
    case 4: cal_.FlowHiReal = lengthFlow(kind) ? LengthFromDisplay(float(v), u) : float(v); break;
    case 10: cal_.AuxHiReal = cal_.HardwareVer == 7 ? TemperatureFromDisplay(float(v), u) : float(v); break;
    case 15:
    case 16:
    case 17: {
        const GainRange r = box == 15 ? kPGainRange : box == 16 ? kDGainRange : kYGainRange;
        int16_t& g = box == 15 ? cal_.PGain : box == 16 ? cal_.DGain : cal_.YGain;
        // The check includes both ends of the range. A rejected gain beeps, shows the stored gain
        // again and marks it as shown, so a later takeBackGrid will not try it again; the false
        // result is the only rejection.
        if (!(v >= r.lo && v <= r.hi)) {
            beep();
            Grid[box] = FormatNumber(g, 2, 0);
            shownGrid_[box] = Grid[box];
            return false;
        }
        g = int16_t(std::nearbyint(v));
        break;
    }
    case 12: {
        // The setpoint is clamped to 0..kMaxDeprSetpoint after conversion, and the power level to
        // 0..100, so "150" becomes 100.
        if (SpinsSetpoint())
            app_.Prj.DeprSetpoint = std::clamp(DepressionFromDisplay(float(v), u), 0.0f, kMaxDeprSetpoint);
        else app_.Prj.PowerLevel = float(std::clamp(v, 0.0, 100.0));
        break;
    }
    default: break;
    }
    // Reformatted as shown.
    std::array<std::string, kGridBoxes> keep = Grid, shown = shownGrid_;
    // FillGrid formats every box again from the stored values. The other boxes then get back their
    // typed text and shown state, so only this box is reformatted and later edits elsewhere are
    // not lost.
    FillGrid();
    for (int i = 0; i < kGridBoxes; ++i)
        if (i != box) {
            Grid[i] = keep[i];
            shownGrid_[i] = shown[i];
        }
    return true;
}

void BenchCalEditor::takeBackGrid()
{
    // Every box from 0..20 and 25..33 goes through GridLostFocus, which stores any typed text;
    // read-only boxes return at once. This must run while the units the grid was typed in are
    // still in effect.
    for (int i = 0; i <= 20; ++i) GridLostFocus(i);
    for (int i = 25; i <= 33; ++i) GridLostFocus(i);
}

std::string BenchCalEditor::GridCaption(int box) const
{
    const bool fullMetric = UnitSettings(units()).FullMetric();
    const int kind = BenchKindOfCode(code_);
    switch (box) {
    // The length-type captions show "(mm)" only in the full metric system and "(Inches)" in every
    // other system.
    case 1: return std::string("Depression ") + (fullMetric ? "(mm)" : "(Inches)");
    case 4:
        if (lengthFlow(kind) || kind == BenchKind::DwyerDS || kind == BenchKind::MeriamLFE)
            return std::string("Flow ") + (fullMetric ? "(mm)" : "(Inches)");
        return "Flow (Percent)";
    case 7: return std::string("Pitot ") + (fullMetric ? "(mm)" : "(Inches)");
    case 10:
        if (cal_.HardwareVer == 7) return "Temperature";
        return "Aux";
    case 26:
        return cal_.HardwareVer == 7 ? std::string("Inlet Pres. ") + (fullMetric ? "(mm Hg)" : "(In Hg)") : "Aux 2";
    // Unit system 0 shows °F and every other system shows °C; boxes with no case get an empty
    // caption.
    case 13: return std::string("Offset (") + (units() == 0 ? "F)" : "C)");
    default: return "";
    }
}

std::string BenchCalEditor::PowerCaption() const { return SpinsSetpoint() ? "Depr" : "Power"; }
bool BenchCalEditor::ShowsGains() const { return !SpinsSetpoint(); }
bool BenchCalEditor::ShowsTransfer() const { return SpinsSetpoint(); }
std::string BenchCalEditor::MotorButtonText() const { return motorState().MotorsOn ? "Stop Motors" : "Start Motors"; }

// ---- "Computer " ------------------------------------------------------------------------

bool BenchCalEditor::portOk(std::string& text, const std::string& opening)
{
    long n = 0;
    // A port must be a whole number from 1 to 256. Anything else beeps and puts back the port
    // shown at opening.
    if (wholeNumber(text, n) && n >= 1 && n <= 256) return true;
    beep();
    text = opening;
    return false;
}

bool BenchCalEditor::SensorPortLostFocus() { return portOk(SensorPortText, openSensorPort_); }
// A port whose none box is checked is not checked at all.
bool BenchCalEditor::SwirlPortLostFocus() { return SwirlNone || portOk(SwirlPortText, openSwirlPort_); }
bool BenchCalEditor::DCPortLostFocus() { return DCNone || portOk(DCPortText, openDCPort_); }

// ---- live readings and motors -------------------------------------------------------------

bool BenchCalEditor::StartReading()
{
    // The link is given the bench code and humidity ratio. The barometer is passed only when it is
    // positive; otherwise the link keeps its own.
    if (!link_) return false;
    link_->Environment().BenchCode = code_;
    if (app_.BenchWeather.Barometer > 0) link_->Environment().Barometer = app_.BenchWeather.Barometer;
    link_->Environment().HRatio = app_.BenchWeather.HRatio;
    if (!link_->OpenSensorComPort(kClientBenchCal, false)) {
        LastError = link_->LastError();
        return false;
    }
    live_ = true;
    ticks_ = 21;
    request();
    return true;
}

void BenchCalEditor::StopReading()
{
    const bool wasOpen = live_ || readPending_ || sendPending_;
    live_ = false;
    readPending_ = sendPending_ = false;
    // The port is closed only if this editor had it open and the motors are not using it.
    if (link_ && wasOpen && !motorState().MotorsOn) link_->CloseSensorComPort(kClientBenchCal);
}

void BenchCalEditor::request()
{
    if (!link_) return;
    link_->SendXmitRequest(0, kClientBenchCal);
    // The counter is preset by hardware version, and Tick requests again once it reaches 21. So
    // version 2 waits 11 ticks, versions 3, 6 and 8 wait 5, version 5 waits 21, and every other
    // version waits 3.
    switch (cal_.HardwareVer) {
    case 2: ticks_ = 10; break;
    case 3:
    case 6:
    case 8: ticks_ = 16; break;
    case 5: ticks_ = 0; break;
    default: ticks_ = 18; break;
    }
}

void BenchCalEditor::Tick()
{
    // The motors are flushed on every tick, even while nothing is being read.
    if (motors_) motors_->Flush();
    if (!link_ || !(live_ || readPending_ || sendPending_)) return;
    link_->Tick();
    if (++ticks_ >= 21) request();
}

void BenchCalEditor::OnCommEvent()
{
    if (!link_) return;
    link_->ReadSensors(reading_);
    // A status of 0 means no reading; then the values and the pending read or send are left for a
    // later event.
    if (reading_.Status != 0) {
        haveReading_ = true;
        if (motors_) {
            motors_->DepressionExponent = reading_.DepressionExponent;
            motors_->FullScaleDepression = reading_.FullScaleDepression;
        }
        const int hw = cal_.HardwareVer;
        // Except on hardware 5 and 6, each of the nine channels is replaced by the mean of its
        // last nine values, so readings 10, 11 and 12 show 11. Each channel is either a float
        // reading or a count, and the counts and the aux channel (6) are rounded.
        if (hw != 5 && hw != 6) {
            float* ch[9] = {&reading_.Depression,  nullptr, &reading_.MeterReading, nullptr,
                            &reading_.AirSpeed,    nullptr, &reading_.AuxCount,     &reading_.Temperature1,
                            &reading_.Temperature2};
            int32_t* counts[9] = {nullptr, &reading_.DeprCount,  nullptr, &reading_.FlowCount,
                                  nullptr, &reading_.PitotCount, nullptr, nullptr,
                                  nullptr};
            for (int i = 0; i < 9; ++i) {
                double v = ch[i] ? double(*ch[i]) : double(*counts[i]);
                auto& ring = ring_[i];
                ring.push_back(v);
                if (ring.size() > 9) ring.erase(ring.begin());
                double mean = 0;
                for (double x : ring) mean += x;
                mean /= double(ring.size());
                if (ch[i]) *ch[i] = float(i == 6 ? std::nearbyint(mean) : mean);
                else *counts[i] = int32_t(std::nearbyint(mean));
            }
        }
        // A pending read or send is served on the first reading that follows. A read copies the
        // latest frame's calibration into cal_ and refills the grid; a send writes each register
        // using the command form that the frame's zizozivaz flag selects.
        if (readPending_ || sendPending_) {
            if (auto f = link_->LatestFlowComFrame()) {
                if (readPending_) {
                    calibrationFromFrame(*f, cal_);
                    FillGrid();
                } else {
                    for (const RegisterWrite& w : calibrationRegisters(*f, cal_)) {
                        if (f->zizozivaz) {
                            for (const Bytes& m : zizozivazRegisterCommand(w)) link_->ComPort().send(m);
                        } else {
                            link_->ComPort().send(flowComRegisterCommand(w));
                        }
                    }
                }
            }
            // Both pending flags are cleared even when the link has no frame, so a request that
            // gets no frame is dropped.
            readPending_ = sendPending_ = false;
            if (!live_ && !motorState().MotorsOn) link_->CloseSensorComPort(kClientBenchCal);
        }
    }
    // While live, the next request goes out at once, but only when the link names this editor as
    // the routine to call.
    if (live_ && link_->RoutineToCall() == kClientBenchCal) request();
}

std::vector<BenchCalEditor::ReadingRow> BenchCalEditor::ReadingRows() const
{
    const UnitSettings u(units());
    const SensorReading& r = reading_;
    const int kind = BenchKindOfCode(code_);
    auto count = [](double c) { return FormatNumber(float(c), 5, 0); };
    std::vector<ReadingRow> rows;
    // Before the first reading, only the captions show, and which captions depend on whether the
    // hardware is version 7.
    if (!haveReading_) {
        // Nothing read yet: the captions only.
        for (const char* c : {"Depr", "Flow", "Pitot"}) rows.push_back({c, "", ""});
        if (cal_.HardwareVer == 7)
            for (const char* c : {"Tempr.", "I. P.", "RH"}) rows.push_back({c, "", ""});
        else
            for (const char* c : {"Aux", "Temp. 1", "Temp. 2"}) rows.push_back({c, "", ""});
        return rows;
    }
    rows.push_back({"Depr", FormatDepression(r.Depression, 2, 2, u), count(r.DeprCount)});
    rows.push_back({"Flow",
                    lengthFlow(kind) ? FormatLength(r.MeterReading, 2, 2, u) : FormatNumber(r.MeterReading, 3, 2),
                    count(r.FlowCount)});
    rows.push_back({"Pitot", FormatVelocity(r.AirSpeed, 3, 1, u), count(r.PitotCount)});
    if (cal_.HardwareVer == 7) {
        rows.push_back({"Tempr.", FormatTemperature(r.Temperature1, 3, 1, u), count(r.AuxCount)});
        rows.push_back({"I. P.", FormatNumber(r.Aux2, 3, 2), count(r.Aux2Count)});
        rows.push_back({"RH", FormatNumber(r.RH, 3, 1), count(r.RHCount)});
    } else {
        // On hardware other than 7, the aux value is scaled from its count through the two
        // calibration points of the grid, so edits to those points change this row at once.
        const double aux = scaleTwoPoint(r.AuxCount, cal_.AuxLowCount, cal_.AuxHiCount, cal_.AuxLoReal, cal_.AuxHiReal);
        rows.push_back({"Aux", FormatNumber(float(aux), 3, 3), count(r.AuxCount)});
        rows.push_back({"Temp. 1", FormatTemperature(r.Temperature1, 3, 1, u), count(r.Temp1Count)});
        rows.push_back({"Temp. 2", FormatTemperature(r.Temperature2, 3, 1, u), count(r.Temp2Count)});
    }
    return rows;
}

void BenchCalEditor::ToggleMotors()
{
    if (!motors_) return;
    // The motors are given the current unit system before each start or stop.
    motors_->UnitSystem = units();
    if (motorState().MotorsOn) {
        motors_->Stop();
        // Stopping the motors closes the port unless live readings still need it.
        if (!live_ && link_) link_->CloseSensorComPort(kClientBenchCal);
        return;
    }
    // Starting needs a non-zero DCVer and a port that opens; a failure leaves the motors off with
    // the reason in LastError.
    if (cal_.DCVer == 0) return;
    if (!link_->OpenSensorComPort(kClientBenchCal, false)) {
        LastError = link_->LastError();
        return;
    }
    motors_->Start();
}

void BenchCalEditor::SpinPower(bool up)
{
    if (motors_) {
        motors_->UnitSystem = units();
        motors_->SpinStep(up);
    } else {
        // Without motors, a temporary BenchCalMotors whose sender discards the bytes takes the
        // step.
        BenchCalMotors m([](const Bytes&, bool) {}, cal_, app_.Prj);
        m.UnitSystem = units();
        m.SpinStep(up);
    }
    // Box 12 is marked as shown so that takeBackGrid does not read the formatted text back in
    // again.
    Grid[12] = PowerText();
    shownGrid_[12] = Grid[12];
}

void BenchCalEditor::ReadCalibrationFromFlowCom()
{
    if (!link_) return;
    // The flag is set before the port opens and cleared when opening fails. When not live, a
    // single request makes a reading arrive so that OnCommEvent can serve the read.
    readPending_ = true;
    if (!link_->OpenSensorComPort(kClientBenchCal, false)) {
        readPending_ = false;
        LastError = link_->LastError();
        return;
    }
    if (!live_) request();
}

void BenchCalEditor::SendCalibrationToFlowCom()
{
    if (!link_) return;
    // Same as the read: when the port cannot open the send is dropped, and otherwise it is served
    // by the next reading in OnCommEvent.
    sendPending_ = true;
    if (!link_->OpenSensorComPort(kClientBenchCal, true)) {
        sendPending_ = false;
        return;
    }
    if (!live_) request();
}

// ---- closing -----------------------------------------------------------------------------

bool BenchCalEditor::OK(const std::string& sensorCalPath)
{
    ETracker trace("frmBenchCal", "cmdOK_Click");
    // 1. Ports.
    long n = 0;
    // The port is stored zero-based and clamped to 0..32767, so text that is not a number gives
    // port 0.
    cal_.SensorPort = int16_t(wholeNumber(SensorPortText, n) ? std::clamp(n - 1, 0L, 32767L) : 0);
    // The inverse of showPortChoices: "2" is stored as 1 and "6" as 10, while none, unreadable
    // text or a number outside 1..256 is stored as 8.
    if (SwirlNone || !wholeNumber(SwirlPortText, n)) cal_.SwirlPort = 8;
    else if (n >= 1 && n <= 4) cal_.SwirlPort = int32_t(n - 1);
    else if (n >= 5 && n <= 256) cal_.SwirlPort = int32_t(n + 4);
    else cal_.SwirlPort = 8;
    // Only a DC port in 1..256 gives version 1. With the none box checked, version 2 survives and
    // every other version becomes 0.
    if (DCNone) {
        // Motor control inside the electronics has no box here: it stays.
        cal_.DCVer = openDCVer_ == 2 ? 2 : 0;
    } else if (wholeNumber(DCPortText, n) && n >= 1 && n <= 256) {
        cal_.DCVer = 1;
        cal_.DCPort = int16_t(n - 1);
    } else {
        cal_.DCVer = 0;
    }
    // The boxes and the grid were typed in the units they show.
    StoreBoxes();
    takeBackGrid();
    // 3. The bench table, saved before anything else is applied: when it
    // fails the window stays open with nothing changed, so the user can mend
    // the cause and press OK again, or Cancel.
    if (tableRead_) {
        // The bench as it was is kept so a failed save can restore it, leaving the bench in use
        // untouched.
        const CurrentBench before = bench_;
        // The saver flags the row of this code, so the chosen set's row is the one marked in use.
        bench_.CurrentBenchCode = code_;
        try {
            dbBenchCal::SaveInputsToFile(dbPath_, table_, bench_);
        } catch (...) {
            long number = 0;
            std::string description;
            DescribeException(std::current_exception(), number, description);
            ErrorTrace().Clear();
            bench_ = before;
            LastError = description;
            WarningBox("The bench calibrations were not saved.\r\n\r\nError (" + std::to_string(number) + ")    " +
                       description +
                       "\r\n\r\nThe window stays open: correct the cause and press OK again, "
                       "or Cancel to leave every setting as it was.");
            return false;
        }
        // After saving, the process keeps only the kind; the set code stays in the file, and the
        // next chooseBench recovers it from the flagged row.
        bench_.CurrentBenchCode = BenchKindOfCode(code_);
    } else if (saved_) {
        // Never read, never saved: the bench in use stays as it was.
        bench_ = saved_->bench;
    }
    // 2. Units.
    const int oldUnit = saved_ ? saved_->unitSystem : app_.UnitSystem;
    app_.UnitSystem = std::clamp(UnitSystemChoice, 0, 3);
    app_.CarbDeprInMercury = CarbInMercury;
    app_.Prj.FlowDisplayMode = FlowFine ? 0 : FlowHalves ? 2 : 1;
    app_.Prj.DepressionDisplayMode = DeprFine ? 0 : DeprHalves ? 2 : 1;
    // Unreadable refresh text stores 0.
    app_.Prj.DspIntv = float(val(RefreshText));
    // 4. The grid shown again from what was stored.
    FillGrid();
    // 5. The sensor calibration file.
    if (!sensorCalPath.empty()) SensorCalibrationRW(sensorCalPath, false, false, cal_);
    // The callback runs only when one is set and the unit differs from the one at opening.
    if (oldUnit != app_.UnitSystem && UnitSystemChanged) UnitSystemChanged(oldUnit, app_.UnitSystem);
    Close();
    return true;
}

void BenchCalEditor::Cancel()
{
    // Without a snapshot, which means Open never ran, Cancel only closes.
    if (saved_) {
        bench_ = saved_->bench;
        app_.BenchWeather = saved_->weather;
        app_.UnitSystem = saved_->unitSystem;
        app_.CarbDeprInMercury = saved_->carbInMercury;
        cal_ = saved_->cal;
        app_.Prj.DspIntv = saved_->dspIntv;
        app_.Prj.LiftStep = saved_->liftStep;
        app_.Prj.FlowDisplayMode = saved_->flwDec;
        app_.Prj.DepressionDisplayMode = saved_->dprDec;
        app_.Prj.TempDec = saved_->tempDec;
    }
    Close();
}

void BenchCalEditor::Close()
{
    // The motors stop first so that their stop command is queued before the port is released.
    if (motorState().MotorsOn && motors_) motors_->Stop();
    live_ = false;
    readPending_ = sendPending_ = false;
    // Closing a port drops what is still queued on it: the stop command must
    // go out first.
    releaseDue_ = true;
    // When output is still queued, releaseDue_ stays set, and FinishClose must be called again
    // until it returns true.
    FinishClose();
}

bool BenchCalEditor::OutputPending() const
{
    // Output queued on either the sensor port or the DC port holds the release back.
    return link_ && (link_->ComPort().sendPending() || link_->DCPort().sendPending());
}

bool BenchCalEditor::FinishClose()
{
    // Returns true when there is nothing to release or once the port has been released, and false
    // while output is still queued. The port is closed only if this client does not already have
    // it closed.
    if (!releaseDue_) return true;
    if (OutputPending()) return false;
    releaseDue_ = false;
    if (link_ && link_->ClientState(kClientBenchCal) != kClientClosed) link_->CloseSensorComPort(kClientBenchCal);
    return true;
}

}  // namespace brantel
