#pragma once
// The curve catalogue: how graphs, reports, lists and sheets read a test.
//
// Nothing outside the model reads the reading table by column; it asks for a
// curve by its code (1..77), at a record or at any x position, and gets a
// value interpolated, compared with the reference test where the curve is a
// difference, then converted and formatted for display.
//
// Codes below 38 and 74..77 are head curves; 38..73 are carburetor curves.
// Difference curves (33..35 against the head reference; 39, 40, 41 and 58..65
// against the carburetor reference) are computed against the reference tests
// passed in a CurveReferences; nothing here reads global state.
//
// X positions are in the unit of the x-axis mode (XMode in model/Units.h):
// lift, lift/diameter ratio, seat lift/diameter ratio, depression, curtain
// area, flow, depression in inches of mercury; values are internal units
// except where a function says "display".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Units.h"

namespace brantel {

class FlowTest;

// The reference tests differences are taken against (the head and the
// carburetor list's reference); either may be absent.
struct CurveReferences {
    const FlowTest* Head = nullptr;
    const FlowTest* Carb = nullptr;
};

// ---------------------------------------------------------------------------
// Catalogue

constexpr int kHeadCurvePositions = 38;  // list positions 1..38 (39, 40: reports only)
constexpr int kCarbCurvePositions = 28;  // list positions 1..28

bool IsCarbCurve(int code);  // 38..73
bool IsHeadCurve(int code);  // 1..37, 74..77

// Curve code of a list position (the form report definitions store):
// carburetor: position + 37; head: 1-6 same, 7-34 position + 1, 35-38 ->
// 74-77, 39 -> 36 (range), 40 -> 37 (flow-meter reading). 0 outside.
int CurveCodeForPosition(int position, bool carburetor);

// "CFM", "CMM" (unit system 2) or "l/s" (3).
std::string FlowUnitName(int unitSystem);

// Name of a curve code with the given flow unit and auxiliary name (the
// project's "AuxName"). Empty for an unknown code.
std::string CurveName(int code, const std::string& flowUnit = "CFM", const std::string& auxName = "EXTRA");

// Graph y-scale of a curve: head scales 1..13, carburetor scales 1..7;
// 0 for the report-only codes (36, 37, 66..73) and unknown codes.
int CurveScale(int code, bool carbDeprInMercury = false);

// One entry of a curve list (same layout as a loaded-test entry).
struct CurveListEntry {
    bool Tag = false;                        // shown on the graph
    std::int32_t Code = 0;                   // curve code
    std::string Name;                        // curve name
    std::int32_t GraphField[3] = {0, 0, 0};  // bookkeeping of the graph windows
    std::uint32_t Color = 0;                 // red in the lowest byte
};

// Default colour of a list position: the classic 16-colour palette entry
// position mod 7 (black, dark blue, dark green, dark cyan, dark red, dark
// magenta, dark yellow).
std::uint32_t DefaultCurveColour(int position);

// A fresh list: element i is list position i + 1 (38 head, 28 carburetor
// entries), untagged, with default colours and names in the given unit system.
std::vector<CurveListEntry> MakeCurveList(bool carburetor, int unitSystem = 0, const std::string& auxName = "EXTRA");

// Renames the flow-unit curves (head positions 2, 3, 19; carburetor positions
// 1, 2, 21..24) for the unit system. Either list may be shorter than full.
void RenameFlowCurves(std::vector<CurveListEntry>& headCurves, std::vector<CurveListEntry>& carbCurves, int unitSystem);

// ---------------------------------------------------------------------------
// Display

// The curve's display conversion; "carburetor" picks the carburetor form of
// depressions for codes 4, 5 and 46..53. Unknown codes convert to themselves.
float CurveValueToDisplay(float value, int code, bool carburetor, const UnitSettings& u);
// The curve's display text from an internal value; "" for unknown codes.
std::string FormatCurveValue(float value, int code, bool carburetor, const UnitSettings& u);
// "I3" for range 3, "E2" for range -2.
std::string RangeText(float range);

// ---------------------------------------------------------------------------
// Values

// Factor from the raw x of a record (lift, depression or flow) to the mode's
// x: 1/valve diameter, cos(seat angle)/seat diameter, 2π × seat diameter,
// inches of mercury per inch of water, else 1 (0 for a zero diameter).
float XModeMultiplier(const FlowTest& test, int ADspMode);

// The mode's x of record Index; nothing for a port map or an index outside
// 0..Records.
std::optional<float> XAxisValue(const FlowTest& test, int Index, int ThisDspMode);

// The raw x (lift, depression or flow) of a mode's x value.
float NoModeLift(const FlowTest& test, float XAxis, int DspMode);

// The curve's value at x. NextPt receives the record at or after x (one past
// it when x hits a record exactly), 0 when there is no value.
std::optional<float> FDataVal(const FlowTest& test, float XAxis, int ThisDspMode, int CurveNo, int& NextPt,
                              const CurveReferences& refs = {});
std::optional<float> FDataVal(const FlowTest& test, float XAxis, int ThisDspMode, int CurveNo,
                              const CurveReferences& refs = {});

// The curve's value at one record: the record number for head curves, the
// position within the curve's venturi group for carburetor curves (1 = the
// group's first record, 0 = the origin). Nothing for a port map or an index
// outside 0..Records.
std::optional<float> FDataAtPoint(const FlowTest& test, int Index, int DspMode, int CurveNo,
                                  const CurveReferences& refs = {});

// One plotted point in display units.
struct PlotPoint {
    float X = 0;
    float Y = 0;
};

// The curve's points in display units (carburetor forms for a carburetor
// test). Never empty: a curve without points gives the single empty point
// (0, 0).
std::vector<PlotPoint> MakePlotData(const FlowTest& test, int CurveNo, int ThisDspMode, const CurveReferences& refs,
                                    const UnitSettings& u);

// Trapezoid area under the curve between two x positions (mode units,
// internal values). Nothing when LeftEdge >= RightEdge, when the curve has no
// value at an edge or between them, when the right edge lies beyond the last
// record, or when a difference curve has no reference.
std::optional<float> AreaUnderCurve(const FlowTest& test, float LeftEdge, float RightEdge, int ThisDspMode, int CurveNo,
                                    const CurveReferences& refs = {});

}  // namespace brantel
