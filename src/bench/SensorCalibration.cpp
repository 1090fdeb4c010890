/*
 * Turns raw sensor counts into flow, temperature and FlowCom range values, tracks zero drift on an
 * idle bench, and reads and writes the sensor calibration profile. Counts are scaled linearly
 * between two calibration points; some bench kinds and probes then read a piecewise-linear table.
 * ZeroTracker shifts the low and high counts together when an idle bench reads steady. The file
 * layer drives both reading and writing from the single key table in fileKeys. A read builds a
 * copy that replaces the record only at the end, a write stores only values that differ from the
 * defaults, and bridge resistances and gains are re-derived after both.
 */
#include "bench/SensorCalibration.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "bench/SensorReading.h"
#include "model/BenchKind.h"
#include "platform/Messages.h"
#include "platform/Profile.h"
#include "shell/ErrorTrace.h"
#include "shell/Startup.h"

#include <filesystem>
#include <system_error>
#include <variant>

namespace brantel {

namespace {

struct Table {
    std::vector<double> x;
    std::vector<double> y;
};

const Table& standardTable()
{
    // x is the point index 0..21, so this table is read at a scaled count that the caller clamps
    // to 21.
    static const Table table = [] {
        Table t;
        t.y = {0,    22.5,  33.5, 39.5, 45, 50.1, 55,    59.5,  63.6, 67.5,   71,
               74.4, 77.75, 81,   84.1, 87, 89.8, 92.55, 95.28, 98,   100.67, 103.28};
        for (size_t i = 0; i < t.y.size(); ++i) t.x.push_back(double(i));
        return t;
    }();
    return table;
}

const Table& sf110FlowTable()
{
    // The caller clamps x to this table's last point, 9.23735.
    static const Table t{
        {0, .125, .25, .5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5, 8.6875, 8.79747, 9.23735},
        {0,    12,   18,   25,   34,   42,   48.3, 54,   59,  63.6,  67.9,  71.8,
         75.9, 79.5, 83.1, 86.4, 89.6, 92.8, 95.9, 98.7, 100, 100.7, 103.28}};
    return t;
}

struct Thermistor {
    std::vector<double> celsius;
    std::vector<double> ohms;
};

const Thermistor& thermistorTable()
{
    // Ohms fall as temperature rises: one point per degree from 0 to 90 C, then 95, 100 and 105,
    // giving 94 ohm values for 94 temperatures.
    static const Thermistor table = [] {
        Thermistor t;
        t.ohms = {7352.9,  6988.42, 6643.38, 6317.41, 6009.39, 5718.10, 5442.68, 5182.12, 4935.54, 4702.12, 4481.09,
                  4271.72, 4073.33, 3885.28, 3706.99, 3537.9,  3377.47, 3225.23, 3080.7,  2943.46, 2813.11, 2689.26,
                  2571.54, 2459.64, 2353.22, 2252.00, 2155.69, 2064.02, 1976.76, 1893.67, 1814.51, 1739.09, 1667.22,
                  1598.51, 1533.2,  1470.89, 1411.58, 1354.91, 1300.77, 1249.08, 1199.72, 1152.57, 1107.52, 1064.47,
                  1023.3,  983.97,  946.02,  909.99,  875.92,  842.96,  811.42,  780.92,  752.29,  724.59,  698.03,
                  672.58,  648.23,  624.83,  602.45,  580.9,   560.34,  540.56,  521.58,  503.35,  485.85,  469.05,
                  452.92,  437.42,  422.52,  408.21,  394.47,  381.22,  368.5,   356.27,  344.5,   333.13,  324.24,
                  311.74,  301.7,   292.02,  282.64,  273.65,  265,     256.67,  248.61,  240.91,  233.35,  226.14,
                  219.27,  212.58,  206.13,  177.12,  152.78,  132.28};
        for (int c = 0; c <= 90; ++c) t.celsius.push_back(c);
        for (int c : {95, 100, 105}) t.celsius.push_back(c);
        return t;
    }();
    return table;
}

// Breakpoints by range number; flowComRangeTable reads between index n and n+1, so entry 0 is
// never read and entry 16 is only an upper end.
constexpr std::array<double, 17> kFlowComRange = {0,   0,      15.77,  32.19,  45.46, 58.95,  68,     78.53, 89.06,
                                                  100, 111.67, 124.68, 139.82, 158.7, 185.05, 231.62, 288.97};

double round2(double v) { return std::nearbyint(v * 100) / 100; }

}  // namespace

SensorCalibration& sensorCalibration()
{
    // One record for the whole process, made on first use.
    static SensorCalibration cal;
    return cal;
}

double scaleTwoPoint(double count, double lowCount, double highCount, double highValue)
{
    // Zero at lowCount and highValue at highCount. Equal counts give 0 instead of a division by
    // zero. Example: count 1100 with counts 100 and 2100 and value 50 gives 1000*50/2000 = 25.
    if (highCount == lowCount) return 0;
    return (count - lowCount) * highValue / (highCount - lowCount);
}

double scaleTwoPoint(double count, double lowCount, double highCount, double lowValue, double highValue)
{
    if (highCount == lowCount) return 0;
    return lowValue + (count - lowCount) * (highValue - lowValue) / (highCount - lowCount);
}

double flowTableLookup(int table, double x)
{
    const Table& t = table == 0 ? sf110FlowTable() : standardTable();
    // The search starts at the second point so that the first segment covers
    // the values from 0 up: a flow count at its low count reads 0 percent.
    double y = 0;
    // Example in the standard table: x = 2.5 stops at i = 3 and gives 33.5 + 0.5*(39.5-33.5) =
    // 36.5. A negative x extrapolates the first segment below 0 and then reads 0. An x past the
    // last point finds no segment and also reads 0.
    for (size_t i = 1; i < t.x.size(); ++i) {
        if (t.x[i] >= x) {
            y = t.y[i - 1] + (x - t.x[i - 1]) * (t.y[i] - t.y[i - 1]) / (t.x[i] - t.x[i - 1]);
            break;
        }
    }
    y = round2(y);
    return y < 0.9 ? 0 : y;
}

double FlowCntToPercentOrInches(SensorCalibration& cal, double count, int benchKind)
{
    auto scale = [&](double h) { return scaleTwoPoint(count, cal.FlowLowCount, cal.FlowHiCount, h); };
    const double hv = cal.FlowHiReal;
    switch (benchKind) {
    case BenchKind::FlowCom:
    case BenchKind::FlowDataRegular:
    case BenchKind::FlowDataLarge:
    case BenchKind::FlowDataLSQFit:
    case BenchKind::FlowDataHighFlow:
    case BenchKind::JKMStandard:
    case BenchKind::FlowData2Temp:
    case BenchKind::MeriamLFE: {
        // Scaling by hv*100000, rounding, then dividing by 100000 gives the value rounded to five
        // decimals, clamped at 0.
        double v = std::nearbyint(scale(hv * 100000)) / 100000;
        return v < 0 ? 0 : v;
    }
    case BenchKind::IdealOrifice:
    case BenchKind::FD375KD:
    case BenchKind::SonicFlow:
    case BenchKind::PitotAndPipe:
    case BenchKind::IntAero:
    case BenchKind::DwyerDS: {
        double v = scale(hv);
        return v < 0 ? 0 : v;
    }
    // A negative scaled value is taken as 0 before the square root.
    case BenchKind::AirSpeed: return 4004.4 * std::sqrt(std::max(0.0, scale(hv)));
    case BenchKind::RR105: {
        double v = std::nearbyint(scale(hv * 100)) / 100;
        return v < 0.9 ? 0 : v;
    }
    // The counts are scaled to 0..1, and the square root of that fraction is multiplied by the
    // high value.
    case BenchKind::FMA: return std::sqrt(std::max(0.0, scale(1))) * hv;
    default: break;
    }
    // A flow high value of 0 would divide by zero: no flow element reading.
    if (hv == 0) return 0;
    // The counts are scaled so that the high count reads 1975/hv table units, then clamped to the
    // table's last x.
    if (benchKind == BenchKind::SF110) return flowTableLookup(0, std::min(scale(1975 / hv), 9.23735));
    // The scale lambda reads cal by reference, so the 3200 written into the record is used by the
    // lookup below and stays in the calibration.
    if (cal.FlowHiCount == 0) cal.FlowHiCount = 3200;
    return flowTableLookup(1, std::min(scale(1975 / hv), 21.0));
}

double thermistorFahrenheit(double r)
{
    const Thermistor& t = thermistorTable();
    const size_t n = t.ohms.size();
    // Walks from the hot end to the first point whose resistance is still at or above r. Example:
    // r = 4000 stops at 12 C (4073.33 ohm) and gives c = 12 + 73.33/188.05 = 12.39, which is 54.3
    // F.
    for (size_t i = n; i-- > 0;) {
        if (t.ohms[i] >= r) {
            // Interpolate towards the hotter neighbour; at the hot end itself
            // the last segment is carried on.
            size_t a = i + 1 < n ? i : n - 2;
            size_t b = a + 1;
            double c = t.celsius[a] + (t.ohms[a] - r) * (t.celsius[b] - t.celsius[a]) / (t.ohms[a] - t.ohms[b]);
            return 32 + 1.8 * c;
        }
    }
    // A resistance above the 0 C entry scales linearly to 32 F at 7352.9 ohm; TemperatureFromCount
    // clamps r so that this point is the highest it passes.
    return r * 32 / 7352.9;
}

double TemperatureFromCount(const SensorCalibration& cal, double count, int channel)
{
    const bool one = channel == 1;
    const double adjust = one ? cal.Temp1Adjust : cal.Temp2Adjust;
    const int kind = one ? cal.Temp1Kind : cal.Temp2Kind;
    const double brRes = one ? cal.BrRes1 : cal.BrRes2;
    const double gain = one ? cal.RtdGain1 : cal.RtdGain2;
    const int hw = cal.HardwareVer;
    const bool bridge = hw == 3 || hw == 4 || hw == 7 || hw == 9 || hw == 11;
    double r;
    // Bridge electronics with a probe kind other than 0 read resistance from the bridge ratio,
    // using the gain and bridge resistor. A zero gain or a degenerate ratio leaves r at 1000 ohm.
    if (bridge && kind != 0) {
        r = 1000;
        if (gain != 0) {
            double f = count / (gain * 4096) + 0.5;
            if (f != 0 && 1 / f - 1 != 0) r = brRes / (1 / f - 1);
        }
    } else if (hw == 2 || bridge) {
        // Divider reading: count 1365 gives r = brRes*1365/2730 = brRes/2. A count at or above
        // 4095 reads 100000 ohm, which the clamp below cuts to 7352.9. Other hardware leaves r at
        // 0.
        r = count >= 4095 ? 100000 : count * brRes / (4095 - count);
    } else {
        r = 0;
    }
    if (r > 7352.9) r = 7352.9;
    // Kind 1 is linear: 1000 ohm reads 32 F, and each 3.85 ohm is one degree C. Every other kind
    // uses the thermistor table.
    double t = kind == 1 ? ((r - 1000) / 3.85) * 1.8 + 32 : thermistorFahrenheit(r);
    double tenths = 10 * (t + adjust);
    // Results that are not finite, or whose tenths would not fit a 32-bit integer, read 0. The
    // others are rounded to tenths.
    if (!std::isfinite(tenths) || std::fabs(tenths) > double(std::numeric_limits<int32_t>::max())) return 0;
    return std::nearbyint(tenths) / 10;
}

double flowComRangeTable(int n, double c)
{
    if (n < 1) return 0;
    if (n > 15) return kFlowComRange[16];
    // Index n covers the span from its own entry up to the next one, so the
    // reading runs on without a jump from one index to the next and meets
    // the last entry, which is what an index above 15 reads.
    return kFlowComRange[n] + c / 4095 * (kFlowComRange[n + 1] - kFlowComRange[n]);
}

void deriveBridgeValues(SensorCalibration& cal, bool reading)
{
    const int hw = cal.HardwareVer;
    // Versions 4 and 7 always derive their values from the calibration counts, and version 3 does
    // so only when a file is read.
    const bool measured = hw == 4 || hw == 7 || (reading && hw == 3);
    // Versions 9 and 11 keep their stored values, but the stored defaults
    // (2210 ohm, gain 10.77) put a bridge-read probe at 598 F or more for any
    // count: a probe channel still at both defaults takes the values its
    // calibration counts give, as on versions 4 and 7.
    const SensorCalibration def;
    auto unusable = [&](int32_t kind, float brRes, float gain) {
        return (hw == 9 || hw == 11) && kind != 0 && brRes == def.BrRes1 && gain == def.RtdGain1;
    };
    const bool first = measured || unusable(cal.Temp1Kind, cal.BrRes1, cal.RtdGain1);
    const bool second = measured || unusable(cal.Temp2Kind, cal.BrRes2, cal.RtdGain2);
    auto derive = [&](int32_t tCount, int32_t rCount, float& brRes, float& gain) {
        // Example: tCount 1365 with TCalResistor 1000 gives brRes = 2730*1000/1365 = 2000. A zero
        // count keeps the stored resistance, and a zero denominator or zero bridge term keeps the
        // stored gain.
        if (tCount != 0) brRes = float((4095.0 - tCount) * cal.TCalResistor / tCount);
        double denom = double(cal.RCalResistor) + brRes;
        if (denom == 0) return;
        double e = 4096 * (cal.RCalResistor / denom - 0.5);
        if (e != 0) gain = float(rCount / e);
    };
    if (first) derive(cal.T1CalCount, cal.R1CalCount, cal.BrRes1, cal.RtdGain1);
    if (second) derive(cal.T2CalCount, cal.R2CalCount, cal.BrRes2, cal.RtdGain2);
}

bool ZeroTracker::update(const SensorReading& r, double now, bool idle, SensorCalibration& cal)
{
    const int hw = cal.HardwareVer;
    // Each of these versions, or a bench that is not idle, drops any run collected so far.
    if (hw == 0 || hw == 5 || hw == 6 || hw == 8 || hw == 10 || !idle) {
        count_ = 0;
        return false;
    }
    const int32_t limit = hw == 11 ? 330 : 1200;
    // A reading above the limit means flow or depression is present, so it is not zero drift and
    // the run is dropped.
    if (r.FlowCount > limit || r.DeprCount > limit) {
        count_ = 0;
        return false;
    }
    if (count_ == 0) {
        start_ = now;
        flowMin_ = flowMax_ = r.FlowCount;
        deprMin_ = deprMax_ = r.DeprCount;
        count_ = 1;
        return false;
    }
    flowMin_ = std::min(flowMin_, r.FlowCount);
    flowMax_ = std::max(flowMax_, r.FlowCount);
    deprMin_ = std::min(deprMin_, r.DeprCount);
    deprMax_ = std::max(deprMax_, r.DeprCount);
    // The run must stay within a spread of 4 counts on both channels.
    if (flowMax_ - flowMin_ >= 5 || deprMax_ - deprMin_ >= 5) {
        // Start over from this reading: it is inside the limits.
        count_ = 0;
        return update(r, now, idle, cal);
    }
    ++count_;
    double elapsed = now - start_;
    if (elapsed < 0) elapsed += 86400;  // past midnight
    // Both conditions are needed: at least 20 steady readings and more than 20 seconds since the
    // run began.
    if (count_ < 20 || elapsed <= 20) return false;
    bool changed = false;
    // Half the sum plus one, rounded down: min 100 and max 103 give 102. The high count moves by
    // the same amount, so the calibrated span is kept.
    int32_t flowLow = (flowMax_ + flowMin_ + 2) / 2;
    if (flowLow != cal.FlowLowCount) {
        cal.FlowHiCount += flowLow - cal.FlowLowCount;
        cal.FlowLowCount = flowLow;
        changed = true;
    }
    int32_t deprLow = (deprMax_ + deprMin_ + 2) / 2;
    if (deprLow != cal.DeprLowCount) {
        cal.DeprHiCount += deprLow - cal.DeprLowCount;
        cal.DeprLowCount = deprLow;
        changed = true;
    }
    // After each full run the tracker starts a new one, so later drift is followed as well.
    count_ = 0;
    return changed;
}

// ---- the sensor calibration file ------------------------------------------

namespace {

using Field = std::variant<int32_t SensorCalibration::*, int16_t SensorCalibration::*, float SensorCalibration::*>;

// A pointer to a member of one of three widths, so that one table picks the right profile accessor
// for both reading and writing.
struct FileKey {
    const char* key;
    Field field;
};

// The keys in file order. `HardwareVer` and `DCVer` keep their names as keys.
const std::vector<FileKey>& fileKeys()
{
    using C = SensorCalibration;
    static const std::vector<FileKey> keys = {
        {"Depression Low Count", &C::DeprLowCount},
        {"Depression Hi Count", &C::DeprHiCount},
        {"Depression Hi Real", &C::DeprHiReal},
        {"Flow Low Count", &C::FlowLowCount},
        {"Flow Hi Count", &C::FlowHiCount},
        {"Flow Hi Real", &C::FlowHiReal},
        {"Pitot Low Count", &C::PitotLowCount},
        {"Pitot Hi Count", &C::PitotHiCount},
        {"Pitot Hi Real", &C::PitotHiReal},
        {"Aux Low Count", &C::AuxLowCount},
        {"Aux Hi Count", &C::AuxHiCount},
        {"Aux Lo Real", &C::AuxLoReal},
        {"Aux Hi Real", &C::AuxHiReal},
        {"Aux2 Low Count", &C::Aux2LowCount},
        {"Aux2 Hi Count", &C::Aux2HiCount},
        {"Aux2 Lo Real", &C::Aux2LoReal},
        {"Aux2 Hi Real", &C::Aux2HiReal},
        {"RH Low Count", &C::RHLowCount},
        {"RH Hi Count", &C::RHHiCount},
        {"RH Lo Real", &C::RHLoReal},
        {"RH Hi Real", &C::RHHiReal},
        {"Temperature 1 Adjust", &C::Temp1Adjust},
        {"Temperature 2 Adjust", &C::Temp2Adjust},
        {"Temperature 1 Kind", &C::Temp1Kind},
        {"Temperature 2 Kind", &C::Temp2Kind},
        {"DLG Kind", &C::DLGKind},
        {"T Cal Resistor", &C::TCalResistor},
        {"R Cal Resistor", &C::RCalResistor},
        {"BrRes1", &C::BrRes1},
        {"BrRes2", &C::BrRes2},
        {"T1 Cal Count", &C::T1CalCount},
        {"T2 Cal Count", &C::T2CalCount},
        {"R1 Cal Count", &C::R1CalCount},
        {"R2 Cal Count", &C::R2CalCount},
        {"RtdGain1", &C::RtdGain1},
        {"RtdGain2", &C::RtdGain2},
        {"BrRatio1", &C::BrRatio1},
        {"BrRatio2", &C::BrRatio2},
        {"P Gain", &C::PGain},
        {"D Gain", &C::DGain},
        {"Y Gain", &C::YGain},
        {"Sensor Port", &C::SensorPort},
        {"Swirl Port", &C::SwirlPort},
        {"DC Port", &C::DCPort},
        {"Tmb Port", &C::TmbPort},
        {"HardwareVer", &C::HardwareVer},
        {"DCVer", &C::DCVer},
        {"Stabilize Time", &C::StabilizeTime},
        {"Sample Time", &C::SampleTime},
    };
    return keys;
}

bool readFile(const std::string& path, bool startUp, SensorCalibration& cal, const std::string& note)
{
    ProfileFile file = ProfileFile::Load(path);
    // A file whose purpose entry does not match is refused with a warning, and cal is not touched.
    if (file.Section(kSensorCalIdSection).Text("Purpose") != kSensorCalPurpose) {
        std::string text = startUp ? SensorCalMissingStartupText(path) : SensorCalForeignText(path);
        WarningBox(text + note);
        return false;
    }
    ProfileSection data = file.Section(kSensorCalDataSection);
    const SensorCalibration def;
    // Work on a copy: an exception or early return before the final assignment leaves the record
    // as it was.
    SensorCalibration next = cal;
    for (const FileKey& k : fileKeys()) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(next.*member)>;
                // A key that is missing from the file takes the default value, not the value the
                // record held before.
                if constexpr (std::is_same_v<T, float>) next.*member = float(data.Real(k.key, def.*member));
                else if constexpr (std::is_same_v<T, int16_t>) next.*member = data.Int16(k.key, def.*member);
                else next.*member = data.Int32(k.key, def.*member);
            },
            k.field);
    }
    // Files of older programs carry only "HasDC"; the motor control kind
    // follows from it and the electronics.
    next.DCVer = data.Int32("DCVer", 99);
    if (next.DCVer < 0 || next.DCVer > 2) {
        bool hasDC = data.Bool("HasDC", false);
        int hw = next.HardwareVer;
        next.DCVer = !hasDC ? 0 : (hw == 5 || hw == 6 || hw == 10) ? 2 : 1;
    }
    deriveBridgeValues(next, true);
    cal = next;
    return true;
}

void writeFile(const std::string& path, SensorCalibration& cal)
{
    // The existing file is loaded first, so sections other than the two replaced here survive the
    // save.
    ProfileFile file = ProfileFile::Load(path);
    ProfileSectionWriter id;
    id.Text("Purpose", kSensorCalPurpose);
    id.Int("Version", 0);
    file.ReplaceSection(kSensorCalIdSection, id.Entries());
    ProfileSectionWriter data;
    const SensorCalibration def;
    for (const FileKey& k : fileKeys()) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(cal.*member)>;
                // A value equal to the default is left out, and a later read gets it back from the
                // default.
                if (cal.*member == def.*member) return;
                if constexpr (std::is_same_v<T, float>) data.Real(k.key, cal.*member);
                else data.Int(k.key, cal.*member);
            },
            k.field);
    }
    file.ReplaceSection(kSensorCalDataSection, data.Entries());
    file.Save(path);
    // Runs with reading false, so version 3 keeps the values it has in memory.
    deriveBridgeValues(cal, false);
}

}  // namespace

std::string SensorCalMissingStartupText(const std::string& path)
{
    return path + " is missing or is not a Corvex or Brantel sensor calibration file.\rUsing default values";
}

std::string SensorCalForeignText(const std::string& path)
{
    return path + " is not a Corvex or Brantel sensor calibration file.";
}

bool SensorCalibrationRW(const std::string& path, bool read, bool startUp, SensorCalibration& cal)
{
    ETracker trk("ProjectFile", "SensorCalibrationRW");
    // Any exception is reported through the error trace under this tracker and turns into false.
    try {
        if (read) {
            if (startUp) StartupStatus("READING SENSOR CALIBRATION FILE");
            return readFile(path, startUp, cal, "");
        }
        writeFile(path, cal);
        return true;
    } catch (...) {
        ErrorTrace().Report(trk);
        return false;
    }
}

std::string SensorCalBackupPath(const std::string& path)
{
    std::error_code ec;
    std::string candidate = path + ".bak";
    // Example: "x.ini" becomes "x.ini.bak", or "x.ini.bak2", "x.ini.bak3" and so on when those
    // exist. An error while checking counts as the name being free.
    for (int n = 2; std::filesystem::exists(candidate, ec); ++n) candidate = path + ".bak" + std::to_string(n);
    return candidate;
}

bool ReadSensorCalibrationAtStartup(const std::string& path, SensorCalibration& cal)
{
    ETracker trk("ProjectFile", "SensorCalibrationRW");
    StartupStatus("READING SENSOR CALIBRATION FILE");
    std::error_code ec;
    // A file that does not exist has nothing to keep, so it goes straight to readFile without a
    // backup.
    if (!std::filesystem::exists(path, ec)) return readFile(path, true, cal, "");
    bool readable = true;
    try {
        // This load only checks the purpose entry; a file that loads and matches is read normally.
        ProfileFile file = ProfileFile::Load(path);
        if (file.Section(kSensorCalIdSection).Text("Purpose") == kSensorCalPurpose)
            return readFile(path, true, cal, "");
    } catch (...) {
        ErrorTrace().Clear();  // told in the warning below
        readable = false;
    }
    // The defaults are about to replace a file that could not be used: it is
    // kept aside first (moved when it cannot even be copied), so nothing is lost.
    std::string backup = SensorCalBackupPath(path);
    // If copying fails the file is moved instead; when the move succeeds the error is cleared.
    // When both fail, the message shown is the copy's error.
    std::filesystem::copy_file(path, backup, ec);
    if (ec) {
        std::error_code moved;
        std::filesystem::rename(path, backup, moved);
        if (!moved) ec.clear();
    }
    std::string note = ec ? "\rThe old file could not be kept: " + ec.message()
                          : "\rThe old file was kept as " + backup;
    if (!readable) note = "\rThe file could not be read." + note;
    WarningBox(SensorCalMissingStartupText(path) + note);
    // The record is not changed on this path, so it keeps the values it had before the call.
    return false;
}

void WriteDefaultSensorCalibration(const std::string& path, SensorCalibration& cal)
{
    cal = SensorCalibration{};
    // Every member now equals its default, so the data section is written with no entries. A write
    // failure is only reported through the error trace, since the result is not checked.
    SensorCalibrationRW(path, false, false, cal);
}

}  // namespace brantel
