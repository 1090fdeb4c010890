#pragma once
// One flow test: its conditions, its reading table, the bench range
// calibration in force when it was measured, notes and bookkeeping.
//
// The reading table has rows 0..Records() and columns 1..37. Row 0 is the
// origin: no reading is stored in it, only the recomputation writes its flow
// and coefficient columns. Head tests (lift and depression kinds):
//   1 lift (planned depression for By Depression)   2 ACFM   3 CCFM
//   4 test depression   5 actual depression   6 swirl   7 unused
//   8-19 pitot readings 1-12 (air speeds)   20 potential flow
//   21 valve coefficient   22-25 coefficients on A1-A4   26-29 air speeds in A1-A4
//   30 auxiliary   31, 32 temperatures   33 signed range   34 flow-meter reading
//   35 unused   36, 37 tumble left and right
// Carburetor tests: column 1 is the venturi number 0-4, column 7 the booster
// signal and column 19 the total flow of the carburetor.
//
// Values are single precision. Index checks are silent: a read outside the
// valid range gives 0 and a write outside it is ignored. No stored value is
// NaN or infinite: a non-finite value written to the table or to the range
// calibration is stored as 0.
//
// Port maps keep their readings in the condition's planes (regions 1..64),
// not in the reading table. Every region of a plane counts: comparison
// (SameAs) and recomputation (ReCalcAll) cover regions 1..64, since the
// database and the exchange files store planes of more than 16 regions.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/TestCondition.h"

namespace brantel {

// The columns of the reading table, one name each; the layout above says
// what they hold. FlowData and SetFlowData take FlowDataCode(column).
namespace FlowCol {
inline constexpr int Lift = 1;       // head tests (the planned depression for By Depression)
inline constexpr int VenturiID = 1;  // carburetor tests: venturi number 0-4
inline constexpr int ACFM = 2;
inline constexpr int CCFM = 3;
inline constexpr int Depression = 4;  // test depression
inline constexpr int ActualDepression = 5;
inline constexpr int Swirl = 6;
inline constexpr int Booster = 7;  // carburetor tests
inline constexpr int kPitots = 12;
constexpr int Pitot(int n) { return 7 + n; }  // pitot air speed n, 1..12: columns 8-19
inline constexpr int CarbTotalFlow = 19;      // carburetor tests (SortCarbTestRecords)
inline constexpr int Potential = 20;
inline constexpr int ValveCoeff = 21;
constexpr int AreaCoeff(int j) { return 21 + j; }     // coefficient on area Aj, 1..4: columns 22-25
constexpr int AreaVelocity(int j) { return 25 + j; }  // air speed in area Aj, 1..4: columns 26-29
inline constexpr int Aux = 30;
inline constexpr int Temperature1 = 31;
inline constexpr int Temperature2 = 32;
inline constexpr int Range = 33;  // signed range number (+n intake, -n exhaust)
inline constexpr int Meter = 34;  // flow-meter reading of that range
inline constexpr int Unused35 = 35;
inline constexpr int TumbleLeft = 36;
inline constexpr int TumbleRight = 37;
}  // namespace FlowCol

// The FlowData code of a column: the column itself, except that the range,
// the meter reading and the tumble columns keep the codes of the curves that
// show them (36, 37, 74, 75).
constexpr int FlowDataCode(int column)
{
    switch (column) {
    case FlowCol::Range: return 36;
    case FlowCol::Meter: return 37;
    case FlowCol::TumbleLeft: return 74;
    case FlowCol::TumbleRight: return 75;
    default: return column;
    }
}

// Records of one venturi of a carburetor test: first record and count.
struct VenturiGroup {
    std::int16_t First = 0;
    std::int16_t Count = 0;
    bool operator==(const VenturiGroup&) const = default;
};

class FlowTest {
public:
    static constexpr int kColumns = 37;
    static constexpr int kRangeCals = 12;
    static constexpr int kNoteLines = 9;
    static constexpr int kNoteLineLength = 57;

    FlowTest();

    // --- Public members -----------------------------------------------------
    TestCondition Condition;
    std::int32_t BenchKind = 0;
    std::string BenchFileName;
    bool BeingEdited = false;  // open in an entry window (not copied or compared)
    bool InDB = false;
    std::int32_t TestID = 0;
    std::int32_t CustomerID = 0;
    std::string Operator;
    float AvgCfm = 0;
    float MaxCfm = 0;
    std::int32_t PlotColor = 0;  // red in the lowest byte

    // --- Reading table --------------------------------------------------------
    int Records() const { return records_; }
    // Resizes the table to rows 0..n keeping existing values (n clamped to 0..32767).
    void SetRecords(int n);

    // Values per record in the exchange layout.
    int RecordLength() const { return recordLength_; }
    // From the condition's kind; for a port map also sets Records to the number
    // of used planes.
    void SetRecordLength();

    // Raw access by column code: 1..32 columns 1..32 (reading also 33..35),
    // 36 column 33, 37 column 34, 74 column 36, 75 column 37. Other codes, an
    // Index outside 0..Records, or a port-map test: reads 0, writes nothing.
    float FlowData(int Index, int code) const;
    void SetFlowData(int Index, int code, double value);
    // The raw cell, column 1..37, row 0..Records (0 outside).
    float FDataForClone(int column, int row) const;
    // Writes the raw cell (any column, any kind), for readers of whole tables;
    // a non-finite value is stored as 0.
    void SetFDataForClone(int column, int row, double value);

    // --- Notes ------------------------------------------------------------------
    // Nine lines, each without trailing blanks and ended by CR LF.
    std::string Notes() const;
    // The nine lines without trailing blanks.
    std::vector<std::string> NoteLines() const;
    // Wraps text into nine lines of 57 characters (not bytes: UTF-8) at word
    // boundaries; a CR, CR LF or LF ends a line. Text beyond nine lines is
    // dropped. FullLineNotes then holds the nine lines padded to 57
    // characters each.
    void SetNotes(const std::string& text);
    const std::string& FullLineNotes() const { return fullLineNotes_; }
    void SetFullLineNotes(std::string raw) { fullLineNotes_ = std::move(raw); }

    // The condition's Name; setting trims blanks.
    const std::string& Name() const { return Condition.Name; }
    void SetName(const std::string& name);

    const std::string& PathFile() const { return pathFile_; }
    void SetPathFile(std::string path) { pathFile_ = std::move(path); }

    // --- Bench ----------------------------------------------------------------
    int BenchBrand() const;
    // Number of flow ranges of the bench. Bench kind 90 reads it from intake
    // calibration 10, which is first reset to 1 when negative or above 3.
    int MaxRange();

    // 1..12 intake calibration, -1..-12 exhaust calibration.
    float IERangeCal(int i) const;
    void SetIERangeCal(int i, double v);
    float IntakeRangeCal(int i) const;  // 1..12
    void SetIntakeRangeCal(int i, double v);
    float ExhaustRangeCal(int i) const;  // 1..12
    void SetExhaustRangeCal(int i, double v);

    // --- Carburetor venturi groups (0..5; 5 carries the total flow) ------------
    int VenturiRecsFirst(int intVentNo) const;
    int VenturiRecsCount(int intVentNo) const;
    // Orders the records by venturi and depression, rebuilds the groups and
    // writes the total flow (column 19) into the records of group 5.
    void SortCarbTestRecords();

    // --- Record operations --------------------------------------------------------
    // 1..Records: the new row at RowToInsert starts as a copy of the row there.
    void InsertRow(int RowToInsert);
    // 1..Records: later rows move up.
    void DeleteRow(int RowToDelete);

    double AverageDepression() const;
    double MaxAirSpeed() const;
    double MinAirSpeed() const;

    // Copies everything except BeingEdited.
    void Clone(const FlowTest& OldOne);
    bool SameAs(const FlowTest& Reference) const;

    // --- Flow computation: defined in model/FlowCalc.cpp ----------------------
    // Recomputes the flows of every record (the velocities of a port map,
    // regions 1..64 of every plane).
    void ReCalcAll();
    // Columns 20-29 of every row of a lift test.
    void CalcStdFlowAndDC();
    // Columns 26-29 of record intJ.
    void CalcAVel(int intJ);
    // MaxCfm and AvgCfm.
    void Calc_Max_Avg_Cfm();

    // The curve values (FDataVal, FDataAtPoint, XAxisValue, MakePlotData, ...)
    // read a test through FlowData and the condition; see model/Curves.h.

private:
    using Row = std::array<float, kColumns + 1>;  // slot 0 unused

    float& cell(int row, int column) { return table_[row][column]; }
    float cell(int row, int column) const { return table_[row][column]; }
    bool carbFlowAtDepression(int group, double depression, double& flow) const;

    std::vector<Row> table_;  // rows 0..records_
    std::int16_t records_ = 0;
    std::int16_t recordLength_ = 0;
    std::array<float, kRangeCals + 1> intakeCal_{};   // slot 0 unused
    std::array<float, kRangeCals + 1> exhaustCal_{};  // slot 0 unused
    std::array<VenturiGroup, 6> groups_{};
    std::string fullLineNotes_;
    std::string pathFile_;
};

}  // namespace brantel
