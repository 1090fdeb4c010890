#pragma once
// The sensor calibration: per-sensor two-point calibrations, temperature
// probe settings and the bench electronics' hardware settings, kept in the
// sensor calibration file ("Corvex.cal"). One record serves the whole
// program; the conversions from raw counts to engineering values live here
// too.
#include <cstdint>
#include <string>

namespace brantel {

struct SensorReading;

struct SensorCalibration {
    int32_t DeprLowCount = 990;
    int32_t DeprHiCount = 2200;
    float DeprHiReal = 32;
    int32_t FlowLowCount = 990;
    int32_t FlowHiCount = 3200;
    float FlowHiReal = 100;
    int32_t PitotLowCount = 990;
    int32_t PitotHiCount = 2200;
    float PitotHiReal = 32;
    int32_t AuxLowCount = 1000;
    int32_t AuxHiCount = 2000;
    float AuxLoReal = 0;
    float AuxHiReal = 100;
    int32_t Aux2LowCount = 1000;
    int32_t Aux2HiCount = 2000;
    float Aux2LoReal = 0;
    float Aux2HiReal = 100;
    int32_t RHLowCount = 800;
    int32_t RHHiCount = 4000;
    float RHLoReal = 0;
    float RHHiReal = 100;
    float Temp1Adjust = 0;
    float Temp2Adjust = 0;
    int32_t Temp1Kind = 1;  // 1 platinum resistance probe, other thermistor
    int32_t Temp2Kind = 1;
    int32_t DLGKind = 0;
    float TCalResistor = 442;
    float RCalResistor = 1335;
    float BrRes1 = 2210;
    float BrRes2 = 2210;
    int32_t T1CalCount = 1260;
    int32_t T2CalCount = 1260;
    int32_t R1CalCount = 3122;
    int32_t R2CalCount = 3122;
    float RtdGain1 = 10.772219f;
    float RtdGain2 = 10.772219f;
    float BrRatio1 = 1.447f;
    float BrRatio2 = 1.447f;
    int16_t PGain = 82;
    int16_t DGain = 45;
    int16_t YGain = 42;
    int16_t SensorPort = 0;  // 0-based: COM number minus 1
    int32_t SwirlPort = 1;   // swirl code, see SensorLink
    int16_t DCPort = 2;
    int16_t TmbPort = 1;
    int32_t HardwareVer = 11;
    int32_t DCVer = 0;
    float StabilizeTime = 6;  // seconds
    float SampleTime = 5;     // seconds
};

// The process-wide record.
SensorCalibration& sensorCalibration();

// Two-point scaling: (count - low) x high value / (high - low); 0 when the
// two counts are equal.
double scaleTwoPoint(double count, double lowCount, double highCount, double highValue);
// With a value at the low count.
double scaleTwoPoint(double count, double lowCount, double highCount, double lowValue, double highValue);

// The flow element value of a flow count for a bench kind (bench code
// modulo 1000): percent of full flow, or inches for the differential kinds.
// For the kinds read through the standard table a flow high count of 0 is
// replaced by 3200 in the record first.
double FlowCntToPercentOrInches(SensorCalibration& cal, double count, int benchKind);

// Degrees Fahrenheit of a temperature count on channel 1 or 2.
double TemperatureFromCount(const SensorCalibration& cal, double count, int channel);

// Range table of the FlowCom temperatures: index n, 12-bit count c.
double flowComRangeTable(int n, double c);

// Interpolates a table of x ascending; used by the flow element tables.
// Exposed for tests.
double flowTableLookup(int table, double x);  // table 0: bench kind 0, 1: standard
double thermistorFahrenheit(double ohms);

// Bridge resistors and RTD gains from the calibration counts, for the
// electronics that measure them (versions 4 and 7, and 3 while reading), and
// for a probe channel of versions 9 and 11 still at both stored defaults.
void deriveBridgeValues(SensorCalibration& cal, bool reading);

// Automatic zero tracking of the flow and depression sensors while the
// measuring window is idle.
class ZeroTracker {
public:
    // Feeds one reading taken at `secondsSinceMidnight`. Returns true when
    // the calibration was changed (the caller writes the file).
    bool update(const SensorReading& r, double secondsSinceMidnight, bool idle, SensorCalibration& cal);
    void restart() { count_ = 0; }
    int readings() const { return count_; }

private:
    int count_ = 0;
    double start_ = 0;
    int32_t flowMin_ = 0, flowMax_ = 0, deprMin_ = 0, deprMax_ = 0;
};

// ---- the sensor calibration file ------------------------------------------

inline constexpr const char* kSensorCalPurpose = "Corvex Sensor Calibration File";
inline constexpr const char* kSensorCalIdSection = "IDENTIFICATION";
inline constexpr const char* kSensorCalDataSection = "CALIBRATION DATA";

// Reads (read true) or writes the file at path into or from cal. Reading a
// file that is missing or foreign shows the warning (the start-up wording
// when startUp) and changes nothing. Returns true after a complete pass.
bool SensorCalibrationRW(const std::string& path, bool read, bool startUp,
                         SensorCalibration& cal = sensorCalibration());

// The start-up step. Reads the file; when that fails, an existing file is
// first kept as a backup (named in the warning), then the defaults are set and
// written. Returns true when the file was read.
bool ReadSensorCalibrationAtStartup(const std::string& path, SensorCalibration& cal = sensorCalibration());
// The rest of the start-up step when reading failed: the defaults, written
// to the file (created when missing).
void WriteDefaultSensorCalibration(const std::string& path, SensorCalibration& cal = sensorCalibration());
// The backup name for an unreadable file: path + ".bak", or ".bak2", ".bak3"...
// when that exists already.
std::string SensorCalBackupPath(const std::string& path);
// The warning texts.
std::string SensorCalMissingStartupText(const std::string& path);
std::string SensorCalForeignText(const std::string& path);

}  // namespace brantel
