#pragma once
// The bench calibration: the calibration values of every known bench model,
// kept in the bench calibration database ("FlowBenchCal.mdb", table
// "BenchCal"), and the process-wide choice of the bench in use with its 24
// values, which every new test copies.
//
// Every routine names the file it works on, opens it, works and closes it.
#include <array>
#include <cstdint>
#include <string>

#include "model/BenchKind.h"

namespace brantel {

class FlowTest;
struct AppState;

inline constexpr int kBenchCodeCount = 35;
// Bit of "BenchID" that marks the row of the bench in use.
inline constexpr int32_t kBenchInUseFlag = 0x40000000;
inline constexpr const char* kBenchCalTable = "BenchCal";
// The bench a new or unreadable database starts with.
inline constexpr int kDefaultBenchCode = BenchKind::SF600;

// The bench code of table index 0..34 (-1 outside).
int BenchIDNo(int index);
// The table index of a bench code (-1 when unknown).
int BenchIndexOfCode(int code);

// One bench's values: I1..I12 and E1..E12 (index 0 is slot 1).
struct BenchCalRow {
    std::array<float, 12> I{};
    std::array<float, 12> E{};
    bool operator==(const BenchCalRow&) const = default;
};
using BenchCalTable = std::array<BenchCalRow, kBenchCodeCount>;

// The bench in use.
struct CurrentBench {
    int32_t CurrentBenchCode = kDefaultBenchCode;
    BenchCalRow Values;
    // -12..-1 exhaust 12..1, 1..12 intake; 0 for anything else.
    float CurrentRangeCal(int i) const;
    // A new test takes the bench's code and values.
    void CopyTo(FlowTest& test) const;
};
CurrentBench& currentBench();

// The model of the product electronics (version 8) on this bench: its range
// calibration 1, where the hardware setup stores the model chosen.
int BenchModelOf(const CurrentBench& bench);

// The default calibrations (rows of codes 0 ... 120; all others zero).
const BenchCalTable& DefaultBenchCalTable();

// SF110 and RR-105 calibration flow and correction factor from the
// calibration readings (temperatures in °F, depression in inches of water,
// percentage, standard flow in CFM). Both are 0 when the depression is not
// positive or the flow comes out 0 or less.
struct SF110Correction {
    double flow = 0;
    double factor = 0;
};
SF110Correction CalcSF110Correction(int code, double upper, double lower, double depression, double percentage,
                                    double standardFlow);
// Recomputes the range flows I1..I9 (and E1..E9) of the SF110 (code 0) and
// RR-105 (code 100) rows from their calibration readings.
void RecomputeSF110Ranges(int code, BenchCalRow& row);

namespace dbBenchCal {

// Creates the file and its table. Shows the three-line message and returns
// false on failure (an existing file is never overwritten).
bool CreateBenchCalDatabase(const std::string& path);
// Reads the table into `table` (cleared first). True when a row flagged in
// use was found: `bench` then holds its code and values (the last flagged
// row wins). Throws brantel::Error when the file or table cannot be read.
bool ReadBenchCalFromFile(const std::string& path, BenchCalTable& table, CurrentBench& bench);
// Replaces the rows by the defaults in one transaction, the row of code 2
// flagged; `bench` becomes code 2 with its default values.
void UseDefaultBenchCal(const std::string& path, CurrentBench& bench);
// Writes all 35 rows in one transaction, the row of bench.CurrentBenchCode
// flagged, with the SF110 and RR-105 range flows recomputed (also in
// `table`); `bench` then takes the values of its code.
void SaveInputsToFile(const std::string& path, BenchCalTable& table, CurrentBench& bench);
// Start-up: read; when no row is flagged the defaults are written only into
// a missing or empty table (stored calibrations are kept) and code 2 is
// taken. Errors are not shown: the defaults then apply in memory.
void RetriveBenchCalibration(const std::string& path, CurrentBench& bench);
// Start-up when the file does not exist: create it with the defaults.
void CreateDefaultBenchCalibration(const std::string& path, CurrentBench& bench);

}  // namespace dbBenchCal

// The start-up hooks' form.
void RetriveBenchCalibrationAtStartup(AppState& state);
void CreateBenchCalibrationAtStartup(AppState& state);

}  // namespace brantel
