#pragma once
// Bench kinds: the code of the bench model a test was measured on
// (FlowTest::BenchKind). The codes are stored in the test database, the
// exchange files, the bench calibration database and the project file, so a
// value never changes; code by name, never by number.
//
// A bench code of the calibration database may also carry a calibration set
// in its thousands digit (3032 is set C of "Flow Data: Large"); the bench
// kind of a code is BenchKindOfCode(code).

namespace brantel {

namespace BenchKind {
inline constexpr int SF110 = 0;              // "Superflow: SF110"
inline constexpr int SF300 = 1;              // "Superflow: SF300"
inline constexpr int SF600 = 2;              // "Superflow: SF600"
inline constexpr int SF1200 = 3;             // "Superflow: SF1200"
inline constexpr int SF600Pink = 4;          // "Superflow: SF600 - Pink"
inline constexpr int SF1020 = 8;             // "Superflow: SF1020"
inline constexpr int FlowCom = 9;            // "Superflow: Flow Com"
inline constexpr int IdealOrifice = 10;      // "Custom: Ideal Orifice"
inline constexpr int AirSpeed = 20;          // "Custom: Air Speed" (meter is an air speed in ft/min)
inline constexpr int FlowDataRegular = 31;   // "Flow Data: Regular"
inline constexpr int FlowDataLarge = 32;     // "Flow Data: Large"
inline constexpr int FlowDataLSQFit = 33;    // "Flow Data: LSQ Fit"
inline constexpr int FlowDataHighFlow = 34;  // "Flow Data: High Flow Special"
inline constexpr int FD375KD = 35;           // "Flow Data: FD375KD"
inline constexpr int JKMStandard = 40;       // "JKM: Standard"
inline constexpr int FlowData2Temp = 50;     // "Flow Data: 2 Temperature"
inline constexpr int SonicFlow = 60;         // "Custom: Sonic Flow"
inline constexpr int PitotAndPipe = 70;      // "Custom: Pitot & Pipe"
inline constexpr int IntAero = 80;           // "Custom: Int Aero"
inline constexpr int DwyerDS = 90;           // "Custom: Dwyer DS"
inline constexpr int RR105 = 100;            // "Racers Research: R-105"
inline constexpr int MeriamLFE = 110;        // "Custom: Meriam LFE"
inline constexpr int MiradoJ = 120;          // "Mirado: J Series"
inline constexpr int MiradoS = 121;          // "Mirado: S Series"
inline constexpr int MiradoD = 122;          // "Mirado: D Series" (delivers ACFM)
inline constexpr int MiradoK = 123;          // "Mirado: K Series"
inline constexpr int Brantel = 130;          // the product's own bench (delivers ACFM)
inline constexpr int FMA = 140;              // "FMA"
}  // namespace BenchKind

// The maker group of a bench kind (FlowTest::BenchBrand); computed, never stored.
namespace BenchBrand {
inline constexpr int General = 0;        // SF110, the own bench and unknown kinds
inline constexpr int Superflow = 1;      // SF300, SF600, SF1200, SF600 - Pink
inline constexpr int SF1020FlowCom = 2;  // SF1020, Flow Com
inline constexpr int IdealOrifice = 3;
inline constexpr int AirSpeed = 4;
inline constexpr int FlowData = 5;  // 31-35 and 50
inline constexpr int JKM = 6;
inline constexpr int SonicFlow = 7;
inline constexpr int PitotAndPipe = 8;
inline constexpr int IntAero = 9;
inline constexpr int Dwyer = 10;
inline constexpr int RacersResearch = 11;
inline constexpr int Meriam = 12;
inline constexpr int Mirado = 13;  // 120-123
inline constexpr int FMA = 15;
}  // namespace BenchBrand

// One bench kind's brand and number of flow ranges.
struct BenchKindInfo {
    int Kind;
    int Brand;
    int MaxRange;  // Dwyer DS: read from the test's intake calibration 10 instead
};

// Every known bench kind, in code order. A kind missing here has brand
// General and one range.
inline constexpr BenchKindInfo kBenchKinds[] = {
    {BenchKind::SF110, BenchBrand::General, 9},
    {BenchKind::SF300, BenchBrand::Superflow, 6},
    {BenchKind::SF600, BenchBrand::Superflow, 6},
    {BenchKind::SF1200, BenchBrand::Superflow, 6},
    {BenchKind::SF600Pink, BenchBrand::Superflow, 6},
    {BenchKind::SF1020, BenchBrand::SF1020FlowCom, 10},
    {BenchKind::FlowCom, BenchBrand::SF1020FlowCom, 10},
    {BenchKind::IdealOrifice, BenchBrand::IdealOrifice, 9},
    {BenchKind::AirSpeed, BenchBrand::AirSpeed, 6},
    {BenchKind::FlowDataRegular, BenchBrand::FlowData, 1},
    {BenchKind::FlowDataLarge, BenchBrand::FlowData, 1},
    {BenchKind::FlowDataLSQFit, BenchBrand::FlowData, 1},
    {BenchKind::FlowDataHighFlow, BenchBrand::FlowData, 1},
    {BenchKind::FD375KD, BenchBrand::FlowData, 1},
    {BenchKind::JKMStandard, BenchBrand::JKM, 1},
    {BenchKind::FlowData2Temp, BenchBrand::FlowData, 1},
    {BenchKind::SonicFlow, BenchBrand::SonicFlow, 10},
    {BenchKind::PitotAndPipe, BenchBrand::PitotAndPipe, 6},
    {BenchKind::IntAero, BenchBrand::IntAero, 6},
    {BenchKind::DwyerDS, BenchBrand::Dwyer, 1},
    {BenchKind::RR105, BenchBrand::RacersResearch, 9},
    {BenchKind::MeriamLFE, BenchBrand::Meriam, 1},
    {BenchKind::MiradoJ, BenchBrand::Mirado, 2},
    {BenchKind::MiradoS, BenchBrand::Mirado, 6},
    {BenchKind::MiradoD, BenchBrand::Mirado, 8},
    {BenchKind::MiradoK, BenchBrand::Mirado, 4},
    {BenchKind::Brantel, BenchBrand::General, 1},
    {BenchKind::FMA, BenchBrand::FMA, 7},
};

// The table row of a kind, or nullptr for an unknown kind.
constexpr const BenchKindInfo* FindBenchKind(int kind)
{
    for (const BenchKindInfo& b : kBenchKinds)
        if (b.Kind == kind) return &b;
    return nullptr;
}

// The bench calibration database keeps up to five calibration sets (A-E) of
// a Flow Data bench under codes kind + 1000 × set (set A is the plain kind).
inline constexpr int kCalibrationSetStep = 1000;
constexpr int BenchKindOfCode(int code) { return code % kCalibrationSetStep; }
constexpr int BenchCodeOfSet(int kind, int set) { return kind + kCalibrationSetStep * set; }

}  // namespace brantel
