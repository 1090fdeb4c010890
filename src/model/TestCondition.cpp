/*
 * Holds the accessors and comparison of a test's conditions. The side-following properties read
 * and write the intake or the exhaust field that IsIntake selects, so IsIntake must be set before
 * them. The indexed accessors check lift, custom-data, plane and region numbers: a read outside
 * the range gives 0 or an empty string, and a write outside it changes nothing. The derived values
 * combine stored fields through the humidity helpers of Units.h. SameAs compares the plane data
 * field by field and then the scalar fields.
 */
#include "model/TestCondition.h"

#include <algorithm>
#include <cmath>

#include "model/Units.h"

namespace brantel {

namespace {

// Clamps instead of wrapping, so 300 stores as 255 and -1 stores as 0.
std::uint8_t toByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
// Same clamping for the signed 16-bit plane counters: 40000 stores as 32767.
std::int16_t toShort(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// A function-local static is built once, on first use. Plane() can therefore return a reference
// that stays valid for a bad plane number, and that reference reads as an all-default plane.
const PlaneRecord& emptyPlane()
{
    static const PlaneRecord empty;
    return empty;
}

// Plane and region numbers index the arrays directly, so both ranges start at 1.
bool validPlane(int n) { return n >= 1 && n <= TestCondition::kPlanes; }
bool validRegion(int r) { return r >= 1 && r <= PlaneRecord::kRegions; }

}  // namespace

// --- Side-following properties ------------------------------------------------

int TestCondition::NumValves() const { return IsIntake ? HeadIntakePer : HeadExhaustPer; }
// The target is chosen by IsIntake at the moment of the call. If IsIntake is flipped afterwards,
// NumValves reads the other side's count.
void TestCondition::SetNumValves(int v) { (IsIntake ? HeadIntakePer : HeadExhaustPer) = toByte(v); }

// Each use defines a getter and a setter that pick the intake or exhaust field by IsIntake. The
// setter narrows the double to float with no clamping.
#define BRANTEL_SIDE_PROPERTY(Prop, Intake, Exhaust)                                                                   \
    float TestCondition::Prop() const { return IsIntake ? (Intake) : (Exhaust); }                                      \
    void TestCondition::Set##Prop(double v) { (IsIntake ? (Intake) : (Exhaust)) = static_cast<float>(v); }

BRANTEL_SIDE_PROPERTY(ValveDiameter, HeadIntakeVDia, HeadExhaustVDia)
BRANTEL_SIDE_PROPERTY(StemDiameter, HeadIntakeStemDia, HeadExhaustStemDia)
BRANTEL_SIDE_PROPERTY(SeatDiameter, HeadIntakeInnerDia, HeadExhaustInnerDia)
BRANTEL_SIDE_PROPERTY(SeatAngle, HeadIntakeSeatAngle, HeadExhaustSeatAngle)
BRANTEL_SIDE_PROPERTY(ProfileDia, HeadIntakeProfileDia, HeadExhaustProfileDia)
BRANTEL_SIDE_PROPERTY(ProfileLength, HeadIntakeProfileLength, HeadExhaustProfileLength)
BRANTEL_SIDE_PROPERTY(ProfileTaper, HeadIntakeProfileTaper, HeadExhaustProfileTaper)
BRANTEL_SIDE_PROPERTY(BackcutWidth, HeadIntakeBackcutWidth, HeadExhaustBackcutWidth)
BRANTEL_SIDE_PROPERTY(BackcutAngle, HeadIntakeBackcutAngle, HeadExhaustBackcutAngle)
BRANTEL_SIDE_PROPERTY(BackAngle, HeadIntakeBackAngle, HeadExhaustBackAngle)
BRANTEL_SIDE_PROPERTY(BackRadius, HeadIntakeBackRadius, HeadExhaustBackRadius)
BRANTEL_SIDE_PROPERTY(Margin, HeadIntakeMargin, HeadExhaustMargin)
BRANTEL_SIDE_PROPERTY(EdgeRadius, HeadIntakeEdgeRadius, HeadExhaustEdgeRadius)
BRANTEL_SIDE_PROPERTY(SeatWidth, HeadIntakeSeatWidth, HeadExhaustSeatWidth)

#undef BRANTEL_SIDE_PROPERTY

int TestCondition::edge() const { return IsIntake ? HeadIntakeEdge : HeadExhaustEdge; }
// The edge value is clamped to a byte, like the valve count.
void TestCondition::SetEdge(int v) { (IsIntake ? HeadIntakeEdge : HeadExhaustEdge) = toByte(v); }

// --- Indexed properties ---------------------------------------------------------

float TestCondition::XArea(int i) const
{
    // The sign of the index chooses the side, independently of IsIntake: 1..4 are the intake
    // areas, -1..-4 the exhaust areas, and any other index reads 0.
    switch (i) {
    case 1: return HeadIntakeXArea1;
    case 2: return HeadIntakeXArea2;
    case 3: return HeadIntakeXArea3;
    case 4: return HeadIntakeXArea4;
    case -1: return HeadExhaustXArea1;
    case -2: return HeadExhaustXArea2;
    case -3: return HeadExhaustXArea3;
    case -4: return HeadExhaustXArea4;
    default: return 0.0f;
    }
}

// The pointer is set only for the eight valid indices, and the default case returns before the
// write.
void TestCondition::SetXArea(int i, double v)
{
    float* p = nullptr;
    switch (i) {
    case 1: p = &HeadIntakeXArea1; break;
    case 2: p = &HeadIntakeXArea2; break;
    case 3: p = &HeadIntakeXArea3; break;
    case 4: p = &HeadIntakeXArea4; break;
    case -1: p = &HeadExhaustXArea1; break;
    case -2: p = &HeadExhaustXArea2; break;
    case -3: p = &HeadExhaustXArea3; break;
    case -4: p = &HeadExhaustXArea4; break;
    default: return;
    }
    *p = static_cast<float>(v);
}

// Lift numbers run from 1 to kLifts.
float TestCondition::Lift(int intNo) const { return (intNo >= 1 && intNo <= kLifts) ? lifts_[intNo] : 0.0f; }

void TestCondition::SetLift(int intNo, double v)
{
    if (intNo >= 1 && intNo <= kLifts) lifts_[intNo] = static_cast<float>(v);
}

// Returns a copy of the stored string, or an empty string outside 1..kCustomData.
std::string TestCondition::CustomData(int i) const
{
    return (i >= 1 && i <= kCustomData) ? customData_[i] : std::string();
}

void TestCondition::SetCustomData(int i, std::string v)
{
    if (i >= 1 && i <= kCustomData) customData_[i] = std::move(v);
}

int TestCondition::PlaneKind(int Number) const { return validPlane(Number) ? planes_[Number].PlaneKind : 0; }
void TestCondition::SetPlaneKind(int Number, int v)
{
    if (validPlane(Number)) planes_[Number].PlaneKind = v;
}

float TestCondition::PlaneTemperature(int Number) const
{
    return validPlane(Number) ? planes_[Number].PlaneTemperature : 0.0f;
}
void TestCondition::SetPlaneTemperature(int Number, double v)
{
    if (validPlane(Number)) planes_[Number].PlaneTemperature = static_cast<float>(v);
}

float TestCondition::PlaneDepression(int Number) const
{
    return validPlane(Number) ? planes_[Number].PlaneDepression : 0.0f;
}
void TestCondition::SetPlaneDepression(int Number, double v)
{
    if (validPlane(Number)) planes_[Number].PlaneDepression = static_cast<float>(v);
}

float TestCondition::PlaneInches(int PlaneNo, int Region) const
{
    return (validPlane(PlaneNo) && validRegion(Region)) ? planes_[PlaneNo].PlaneInches[Region] : 0.0f;
}
void TestCondition::SetPlaneInches(int PlaneNo, int Region, double v)
{
    if (validPlane(PlaneNo) && validRegion(Region)) planes_[PlaneNo].PlaneInches[Region] = static_cast<float>(v);
}

float TestCondition::PlaneVelocity(int PlaneNo, int Region) const
{
    return (validPlane(PlaneNo) && validRegion(Region)) ? planes_[PlaneNo].PlaneVelocity[Region] : 0.0f;
}
void TestCondition::SetPlaneVelocity(int PlaneNo, int Region, double v)
{
    if (validPlane(PlaneNo) && validRegion(Region)) planes_[PlaneNo].PlaneVelocity[Region] = static_cast<float>(v);
}

// Callers are expected to pass 1..10; an out-of-range plane is still checked so
// a bad number cannot write outside the planes.
int TestCondition::PlaneWallRow(int Number) const { return validPlane(Number) ? planes_[Number].PlaneWallRow : 0; }
// Writes the counter and its copy together. SameAs compares the copies for kind-3 planes and the
// counters for kinds 1 and 2, so both must hold the same value.
void TestCondition::SetPlaneWallRow(int Number, int v)
{
    if (!validPlane(Number)) return;
    planes_[Number].PlaneWallRow = toShort(v);
    planes_[Number].PlaneWallRowCopy = toShort(v);
}

int TestCondition::PlaneCenterCol(int Number) const { return validPlane(Number) ? planes_[Number].PlaneCenterCol : 0; }
void TestCondition::SetPlaneCenterCol(int Number, int v)
{
    if (!validPlane(Number)) return;
    planes_[Number].PlaneCenterCol = toShort(v);
    planes_[Number].PlaneCenterColCopy = toShort(v);
}

const PlaneRecord& TestCondition::Plane(int Number) const
{
    return validPlane(Number) ? planes_[Number] : emptyPlane();
}

// The count depends on the plane kind. With 5 rows and 4 columns, kind 1 gives 20 − 3×2 = 14, the
// cells of the grid's outer ring. Kind 3 gives 5 + 4 = 9, and any other nonzero kind gives all 20.
// When either side is 2 or less, kind 1 gives rows × cols, since every cell lies on the ring.
int TestCondition::PlaneRegionCnt(int intPlaneNo) const
{
    // The result is not limited to kRegions. MaxAirSpeed and MinAirSpeed clamp it with min before
    // they index regions.
    if (!validPlane(intPlaneNo)) return 0;
    const PlaneRecord& p = planes_[intPlaneNo];
    const int rows = p.PlaneWallRow;
    const int cols = p.PlaneCenterCol;
    switch (p.PlaneKind) {
    case 0: return 0;
    case 3: return rows + cols;
    case 1:
        if (rows > 2 && cols > 2) return rows * cols - (rows - 2) * (cols - 2);
        return rows * cols;
    default: return rows * cols;
    }
}

// --- Derived values ----------------------------------------------------------------

std::string TestCondition::IntExhCylinderNo() const
{
    // Intake cylinder 3 gives "I3". The cast makes CylinderNo print as a number.
    return std::string(IsIntake ? "I" : "E") + std::to_string(static_cast<int>(CylinderNo));
}

int TestCondition::FullTestKind() const
{
    // The averaged and totaled flags each add their own offset to the base kind. A test with both
    // flags set carries both offsets.
    return Kind + (AveragedTest ? TestKind::AveragedOffset : 0) + (TotaledTest ? TestKind::TotaledOffset : 0);
}

// Uses the current DryBulb, WetBulb and Barometer, so any of them set later leaves HRatio stale
// until this is called again.
void TestCondition::SetHRatio() { HRatio = HumidityRatio(DryBulb, WetBulb, Barometer); }

void TestCondition::CalcHumidity()
{
    // HumidityMethod chooses which value is the input. When it is set, relative humidity is given
    // and the wet bulb is derived from it; otherwise the wet bulb is given and the humidity is
    // derived. Call this before SetHRatio when humidity is the input, since SetHRatio reads
    // WetBulb.
    if (HumidityMethod) WetBulb = WetBulbFromHumidity(Humidity, DryBulb, Barometer);
    else Humidity = RelativeHumidity(WetBulb, DryBulb, Barometer);
}

double TestCondition::CarbJetDia() const
{
    // With CarbJetMethod set, the size is a number converted to a diameter as
    // 0.0185·e^(0.0193·size). Size 0 gives 0.0185 and size 50 gives about 0.0486. Without the
    // flag, the size is the diameter itself.
    if (CarbJetMethod) return 0.0185 * std::pow(2.718281828, static_cast<double>(CarbJetSize) * 0.0193);
    return CarbJetSize;
}

// --- Copy and compare -------------------------------------------------------------------

void TestCondition::Clone(const TestCondition& OldOne)
{
    // Guards against self-assignment.
    if (this != &OldOne) *this = OldOne;
}

bool TestCondition::SameAs(const TestCondition& Reference) const
{
    const TestCondition& r = Reference;
    // The kind and both flags are compared first, because they decide what the remaining data
    // means.
    if (Kind != r.Kind || AveragedTest != r.AveragedTest || TotaledTest != r.TotaledTest) return false;

    for (int n = 1; n <= kPlanes; ++n) {
        const PlaneRecord& a = planes_[n];
        const PlaneRecord& b = r.planes_[n];
        if (a.PlaneKind != b.PlaneKind) return false;
        // Kind 3 compares the counter copies, kinds 1 and 2 compare the counters themselves, and
        // kind 0 compares neither.
        if (a.PlaneKind == 3) {
            if (a.PlaneWallRowCopy != b.PlaneWallRowCopy || a.PlaneCenterColCopy != b.PlaneCenterColCopy) return false;
        } else if (a.PlaneKind == 1 || a.PlaneKind == 2) {
            if (a.PlaneWallRow != b.PlaneWallRow || a.PlaneCenterCol != b.PlaneCenterCol) return false;
        }
        // Depression, temperature and the reserved field are compared for every plane, whatever
        // its kind.
        if (a.PlaneDepression != b.PlaneDepression || a.PlaneTemperature != b.PlaneTemperature ||
            a.Reserved != b.Reserved)
            return false;
        // Every region: planes of more than 16 regions are stored and exchanged,
        // so a change anywhere in a plane is a change of the test.
        for (int g = 1; g <= PlaneRecord::kRegions; ++g)
            if (a.PlaneInches[g] != b.PlaneInches[g] || a.PlaneVelocity[g] != b.PlaneVelocity[g]) return false;
    }

    // Lifts and areas are compared as exact floats, so any change at all, however small, makes the
    // conditions differ.
    for (int i = 1; i <= kLifts; ++i)
        if (lifts_[i] != r.lifts_[i]) return false;
    // Both sides' areas are compared through XArea, 1..4 and -1..-4.
    for (int i = 1; i <= 4; ++i)
        if (XArea(i) != r.XArea(i) || XArea(-i) != r.XArea(-i)) return false;

    if (UseLDRatio != r.UseLDRatio || SwirlTumble != r.SwirlTumble || WeatherCorrection != r.WeatherCorrection ||
        StdFlowMethod != r.StdFlowMethod || PitotPerLift != r.PitotPerLift || ValveArea != r.ValveArea ||
        SeatArea != r.SeatArea || FudgeFactor != r.FudgeFactor || TheDate != r.TheDate || TheTime != r.TheTime ||
        Name != r.Name || Leakage != r.Leakage || Barometer != r.Barometer || WetBulb != r.WetBulb ||
        DryBulb != r.DryBulb || Humidity != r.Humidity || HRatio != r.HRatio || HumidityMethod != r.HumidityMethod)
        return false;

    if (HeadDescription != r.HeadDescription || HeadMfg != r.HeadMfg || HeadModelNo != r.HeadModelNo ||
        HeadSerialNo != r.HeadSerialNo || IsIntake != r.IsIntake || CylinderNo != r.CylinderNo ||
        HeadIntakePer != r.HeadIntakePer)
        return false;

    if (HeadIntakeVDia != r.HeadIntakeVDia || HeadIntakeStemDia != r.HeadIntakeStemDia ||
        HeadIntakeProfileDia != r.HeadIntakeProfileDia || HeadIntakeSeatAngle != r.HeadIntakeSeatAngle ||
        HeadIntakeInnerDia != r.HeadIntakeInnerDia)
        return false;

    if (HeadExhaustPer != r.HeadExhaustPer || HeadExhaustVDia != r.HeadExhaustVDia ||
        HeadExhaustStemDia != r.HeadExhaustStemDia || HeadExhaustProfileDia != r.HeadExhaustProfileDia ||
        HeadExhaustSeatAngle != r.HeadExhaustSeatAngle || HeadExhaustInnerDia != r.HeadExhaustInnerDia)
        return false;

    // The carburetor fields are compared last, whatever the test kind.
    return CarbVenturis == r.CarbVenturis && CarbRestrictor == r.CarbRestrictor && CarbJetSize == r.CarbJetSize &&
           CarbJetMethod == r.CarbJetMethod && CarbAirBleed == r.CarbAirBleed &&
           CarbPrimaryVenturi == r.CarbPrimaryVenturi && CarbPrimaryBody == r.CarbPrimaryBody &&
           CarbPrimaryBoosterID == r.CarbPrimaryBoosterID && CarbPrimaryBoosterOD == r.CarbPrimaryBoosterOD &&
           CarbSecondaryVenturi == r.CarbSecondaryVenturi && CarbSecondaryBody == r.CarbSecondaryBody &&
           CarbSecondaryBoosterID == r.CarbSecondaryBoosterID && CarbSecondaryBoosterOD == r.CarbSecondaryBoosterOD;
}

}  // namespace brantel
