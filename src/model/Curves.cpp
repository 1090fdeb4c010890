// The curve catalogue: codes, names, scales, display forms and curve values.
#include "model/Curves.h"

#include "model/FlowCalc.h"
#include "model/FlowTest.h"
#include "model/TestCondition.h"

#include <algorithm>
#include <cmath>

namespace brantel {

namespace {

// Venturis in list order: LF/F, LR/R, RF, RR are groups 1, 3, 2, 4.
constexpr const char* kVenturiPrefix[4] = {"LF/F ", "LR/R ", "RF ", "RR "};
// Maps a venturi slot, (code - 42) % 4 for carburetor codes 42..73, to the group number that
// VenturiRecsFirst and VenturiRecsCount take. For example, code 43 is slot 1, which is "LR/R " and
// group 3. Group 5 is the whole-carburetor group that CarbGroup gives codes 38..41.
constexpr int kVenturiGroup[4] = {1, 3, 2, 4};

// Largest gap between a search value and a record still taken as "at" it, and
// how far beyond the last record of a head curve a value is still given.
constexpr double kAtRecord = 0.00000003;
// Only the last record accepts a value past it. In HeadVal on a non-depression axis, an xs up to
// kOvershoot above the last record's x still yields that record's value, so an x rounded up
// slightly is not lost.
constexpr double kOvershoot = 0.00055;

// Both bounds are inclusive.
bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Depression axes are searched by bracketing neighbouring records rather than by the first record
// at or above the value, and they never interpolate from the origin.
bool IsDepressionAxis(int mode) { return mode == XMode::Depression || mode == XMode::DepressionMercury; }

// Column code of the raw x of a mode: depression, flow or lift.
int XColumnCode(int mode)
{
    // Every mode other than the depression and air flow modes reads the lift column;
    // XModeMultiplier then scales that raw value into the mode's x.
    if (IsDepressionAxis(mode)) return FlowCol::Depression;
    if (mode == XMode::AirFlow) return FlowCol::CCFM;
    return FlowCol::Lift;
}

// Base curve of a carburetor difference curve (39, 40 -> 38; 58..61 and
// 62..65 -> 42..45); the code itself otherwise.
int CarbBase(int code)
{
    // Example: 58 (LF/F CFM difference) maps to 42 and 62 (LF/F percent difference) also maps to
    // 42, so both differences compare the same venturi CFM curve.
    if (code == 39 || code == 40) return 38;
    if (InRange(code, 58, 61)) return code - 16;
    if (InRange(code, 62, 65)) return code - 20;
    return code;
}

// Absolute differences (39, 58..61) use Difference kind 0; the other difference codes use kind 1,
// percent difference.
bool IsCarbDifference(int code) { return code == 39 || code == 40 || InRange(code, 58, 65); }
bool IsCarbAbsoluteDifference(int code) { return code == 39 || InRange(code, 58, 61); }

// Venturi group of a carburetor curve; -1 for codes outside 38..73.
int CarbGroup(int code)
{
    if (InRange(code, 38, 41)) return 5;
    // Difference codes are first reduced to their base, so 59 gives base 43, slot 1 and group 3.
    // Codes 66..73 take the slot directly, so 66 gives group 1.
    if (InRange(code, 42, 73)) {
        const int base = CarbBase(code);
        return kVenturiGroup[(base - 42) % 4];
    }
    return -1;
}

// Column code read by a direct carburetor curve (0 for the computed ones).
int CarbColumnCode(int code)
{
    // Codes 39..41 and 58..65 fall through to 0 because their values are computed, not read.
    // CarbVal treats that 0 as "no curve" except for code 41.
    if (code == 38) return FlowCol::CarbTotalFlow;
    if (InRange(code, 42, 45)) return FlowCol::CCFM;
    if (InRange(code, 46, 49)) return FlowCol::Depression;
    if (InRange(code, 50, 53)) return FlowCol::ActualDepression;
    if (InRange(code, 54, 57)) return FlowCol::Booster;
    if (InRange(code, 66, 69)) return FlowDataCode(FlowCol::Range);
    if (InRange(code, 70, 73)) return FlowDataCode(FlowCol::Meter);
    return 0;
}

// Column code of a direct head curve (0 when computed or unknown): the
// curve codes of the columns are their FlowData codes.
int HeadColumnCode(int code)
{
    // A code in the Lift..Temperature2 span is used directly as the column code. The loop below
    // admits only the FlowData codes of range, meter and the two tumble columns.
    if (InRange(code, FlowCol::Lift, FlowCol::Temperature2)) return code;
    for (int column : {FlowCol::Range, FlowCol::Meter, FlowCol::TumbleLeft, FlowCol::TumbleRight})
        if (code == FlowDataCode(column)) return code;
    return 0;
}

// Difference of a value against the reference value r: absolute, percent
// difference, or percent of.
float Difference(double v, double r, int kind /* 0 abs, 1 pct dif, 2 pct of */, bool atOrigin)
{
    // Example: with v = 110 and r = 100, kind 0 gives 10, kind 1 gives 10 (percent above the
    // reference) and kind 2 gives 110 (percent of the reference).
    if (kind == 0) return StoreFinite(v - r);
    if (r > 0) return StoreFinite(kind == 1 ? v / r * 100 - 100 : v / r * 100);
    // A zero or negative reference gives 0, except for percent-of at the origin, which is 100 so
    // the curve starts at 100 percent.
    return kind == 2 && atOrigin ? 100.0f : 0.0f;
}

// The endpoints are ordered first, so rising and falling neighbours both work, and an xs equal to
// either endpoint counts as inside.
bool Brackets(float a, float b, float xs) { return xs >= std::min(a, b) && xs <= std::max(a, b); }

// Record number of position p (1-based) of a venturi group; 0 when outside.
int GroupRecord(const FlowTest& test, int group, int p)
{
    // Positions run 1..count within the group. Example: with first record 12 and count 5, p = 3
    // gives record 14, while p = 6 or p = 0 gives 0.
    if (p < 1 || p > test.VenturiRecsCount(group)) return 0;
    return test.VenturiRecsFirst(group) + p - 1;
}

// Last point index of a curve: records of a head curve, group size of a
// carburetor curve.
int LastIndex(const FlowTest& test, int code)
{
    // Carburetor curves are indexed 0..group size with 0 as the origin; head curves use record
    // numbers 0..Records(). The max keeps a negative count from giving a negative last index.
    if (IsCarbCurve(code)) return std::max(0, test.VenturiRecsCount(CarbGroup(code)));
    return test.Records();
}

// x of point Index of a curve: the record's for head curves, the group
// record's for carburetor curves (position 0 being the origin).
std::optional<float> PointX(const FlowTest& test, int code, int Index, int mode)
{
    // A port map test has no x values for carburetor curves, and position 0 of a carburetor curve
    // is the origin at x 0.
    if (!IsCarbCurve(code)) return XAxisValue(test, Index, mode);
    if (test.Condition.Kind == TestKind::PortMap) return std::nullopt;
    if (Index == 0) return 0.0f;
    const int rec = GroupRecord(test, CarbGroup(code), Index);
    if (rec == 0) return std::nullopt;
    return XAxisValue(test, rec, mode);
}

std::optional<float> HeadVal(const FlowTest& test, float XAxis, int mode, int code, int& NextPt,
                             const CurveReferences& refs)
{
    // NextPt is reset first so that every early failure leaves it at 0. AreaUnderCurve relies on
    // that.
    NextPt = 0;
    const int n = test.Records();
    if (n <= 0 || test.Condition.Kind == TestKind::PortMap) return std::nullopt;

    // Tumble average and total are built from the right (75) and left (74) curves evaluated at the
    // same x. NextPt follows the left curve.
    if (code == 76 || code == 77) {
        int nRight = 0, nLeft = 0;
        const auto right = HeadVal(test, XAxis, mode, 75, nRight, refs);
        const auto left = HeadVal(test, XAxis, mode, 74, nLeft, refs);
        if (!right || !left) return std::nullopt;
        NextPt = nLeft;
        const double sum = double(*right) + double(*left);
        return StoreFinite(code == 76 ? sum / 2 : sum);
    }

    // Difference curves 33..35 compare this test's C flow (curve 3) against the head reference
    // test at the same x, so they need refs.Head.
    const bool difference = InRange(code, 33, 35);
    const int valueCode = difference ? 3 : HeadColumnCode(code);
    if (valueCode == 0) return std::nullopt;
    if (difference && refs.Head == nullptr) return std::nullopt;

    const int xcode = XColumnCode(mode);
    // xs is the search value converted back into the raw column units that FlowData stores.
    const float xs = NoModeLift(test, XAxis, mode);
    int k = 0;
    if (IsDepressionAxis(mode)) {
        // The search starts with the pair of record 0 and record 1, so an xs between record 0's x
        // and the first record is found at k = 1.
        for (int i = 1; i <= n; ++i) {
            if (Brackets(test.FlowData(i - 1, xcode), test.FlowData(i, xcode), xs)) {
                k = i;
                break;
            }
        }
        // Below the first depression there is nothing to interpolate from.
        if (k == 1 && test.FlowData(1, xcode) != xs) return std::nullopt;
    } else {
        // This takes the first record whose x is at or above xs, within kAtRecord, which assumes x
        // rises with the record number. Only the last record also accepts xs up to kOvershoot
        // beyond it. Example: a last x of 0.3 and xs = 0.3004 give k = n.
        for (int i = 1; i <= n; ++i) {
            const double gap = double(xs) - double(test.FlowData(i, xcode));
            if (gap < kAtRecord || (i == n && gap < kOvershoot)) {
                k = i;
                break;
            }
        }
    }
    // No bracketing pair, or xs beyond the last record by more than the overshoot, gives no value.
    if (k == 0) return std::nullopt;

    const float x1 = test.FlowData(k, xcode);
    const float y1 = test.FlowData(k, valueCode);
    float value;
    // Exactly on a record, or past the last one on a non-depression axis, the record's own value
    // is used. NextPt then names the following record, so a walk moves on from there.
    if (x1 == xs || (k == n && double(xs) > double(x1) && !IsDepressionAxis(mode))) {
        // At the record, or just beyond the last one (an overshoot within the
        // tolerance, from rounding of the x value): the record's value.
        value = y1;
        NextPt = k + 1;
    } else {
        const double x0 = test.FlowData(k - 1, xcode);
        const double y0 = test.FlowData(k - 1, valueCode);
        // This is linear interpolation between records k-1 and k. Example: x0 = 0.1, y0 = 40, x1 =
        // 0.2, y1 = 60 and xs = 0.15 give 50. Two records with equal x give 0 instead of a
        // division by zero. NextPt is k, the upper record.
        value = double(x1) == x0 ? 0.0f : StoreFinite(y0 + (y1 - y0) * (xs - x0) / (x1 - x0));
        NextPt = k;
    }
    if (!difference) return value;

    int refNext = 0;
    // The reference is evaluated at the same display x with empty references, so the recursion
    // stops at one level.
    const auto r = HeadVal(*refs.Head, XAxis, mode, 3, refNext, {});
    if (!r) {
        NextPt = 0;
        return std::nullopt;
    }
    // Passing code - 33 maps 33, 34 and 35 to Difference kinds 0, 1 and 2. atOrigin holds only for
    // an x of exactly 0.
    return Difference(value, *r, code - 33, XAxis == 0);
}

std::optional<float> CarbVal(const FlowTest& test, float XAxis, int mode, int code, int& NextPt,
                             const CurveReferences& refs)
{
    NextPt = 0;
    if (test.Records() <= 0 || test.Condition.Kind == TestKind::PortMap) return std::nullopt;

    // A difference evaluates the base curve on both tests at the same x. NextPt comes from this
    // test's walk, and the reference's walk state is discarded.
    if (IsCarbDifference(code)) {
        if (refs.Carb == nullptr) return std::nullopt;
        const int base = CarbBase(code);
        const auto v = CarbVal(test, XAxis, mode, base, NextPt, refs);
        if (!v) return std::nullopt;
        int refNext = 0;
        const auto r = CarbVal(*refs.Carb, XAxis, mode, base, refNext, {});
        if (!r) {
            NextPt = 0;
            return std::nullopt;
        }
        return Difference(*v, *r, IsCarbAbsoluteDifference(code) ? 0 : 1, false);
    }

    const int group = CarbGroup(code);
    const int column = CarbColumnCode(code);
    // Code 41 has no column, but it is allowed through because its points are computed per group
    // position by yAt.
    if (group < 0 || (column == 0 && code != 41)) return std::nullopt;
    if (code == 41 && refs.Carb == nullptr) return std::nullopt;
    const int count = test.VenturiRecsCount(group);
    if (count <= 0) return std::nullopt;

    // For code 41, FDataAtPoint sends each position to EquivalentJet. For the other codes, each
    // position's group record is read from the curve's column.
    auto yAt = [&](int p) -> std::optional<float> {
        if (code == 41) return FDataAtPoint(test, p, mode, 41, refs);
        return test.FlowData(GroupRecord(test, group, p), column);
    };

    const int xcode = XColumnCode(mode);
    const float xs = NoModeLift(test, XAxis, mode);
    const bool depressionAxis = IsDepressionAxis(mode);
    int found = 0;
    // Group records are taken to be consecutive, so record rec - 1 is the previous position. On
    // the depression axis the first position is bracketed from 0. Other axes take the first
    // position whose x is at or above xs.
    for (int p = 1; p <= count; ++p) {
        const int rec = GroupRecord(test, group, p);
        const float x = test.FlowData(rec, xcode);
        if (depressionAxis) {
            const float prev = p == 1 ? 0.0f : test.FlowData(rec - 1, xcode);
            if (Brackets(prev, x, xs)) {
                found = p;
                break;
            }
        } else if (double(xs) - double(x) < kAtRecord) {
            found = p;
            break;
        }
    }
    if (found == 0) return std::nullopt;

    const int rec = GroupRecord(test, group, found);
    const float x1 = test.FlowData(rec, xcode);
    // NextPt is a record number here, not a group position. AreaUnderCurve checks it against the
    // group's record span.
    if (x1 == xs) {
        const auto y = yAt(found);
        if (!y) return std::nullopt;
        NextPt = rec + 1;
        return y;
    }
    // Below the group's first record: from the origin, except on the
    // depression axis where there is nothing to interpolate from.
    if (found == 1 && depressionAxis) return std::nullopt;
    double x0 = 0, y0 = 0;
    if (found > 1) {
        x0 = test.FlowData(rec - 1, xcode);
        const auto yp = yAt(found - 1);
        if (!yp) return std::nullopt;
        y0 = *yp;
    }
    const auto y1 = yAt(found);
    if (!y1) return std::nullopt;
    NextPt = rec;
    if (double(x1) == x0) return 0.0f;
    return StoreFinite(y0 + (*y1 - y0) * (xs - x0) / (x1 - x0));
}

// Mean booster signal (curves 54..57) of a test at a depression, over the
// venturis that have a value there.
std::optional<double> MeanBooster(const FlowTest& test, float depression)
{
    // This averages only the booster curves 54..57 that give a value at this depression. Venturis
    // with empty groups, or where the depression is outside the bracketed span, are skipped rather
    // than counted as 0.
    double sum = 0;
    int n = 0;
    for (int code = 54; code <= 57; ++code) {
        int next = 0;
        if (const auto v = CarbVal(test, depression, XMode::Depression, code, next, {})) {
            sum += *v;
            ++n;
        }
    }
    if (n == 0) return std::nullopt;
    return sum / n;
}

// Index is a position in group 5, the whole-carburetor group. This test's total flow and mean
// booster at that record's depression are compared with the carburetor reference's, interpolated
// at the same depression.
std::optional<float> EquivalentJet(const FlowTest& test, int Index, const CurveReferences& refs)
{
    if (refs.Carb == nullptr) return std::nullopt;
    const FlowTest& ref = *refs.Carb;
    const int rec = GroupRecord(test, 5, Index);
    if (rec == 0) return std::nullopt;
    const float d = test.FlowData(rec, FlowCol::Depression);
    const double q = test.FlowData(rec, FlowCol::CarbTotalFlow);
    // Each quantity must be positive, so every factor of k is positive and the fourth root is
    // defined.
    if (q <= 0) return std::nullopt;
    const auto s = MeanBooster(test, d);
    if (!s || *s <= 0) return std::nullopt;
    int next = 0;
    const auto qr = CarbVal(ref, d, XMode::Depression, 38, next, {});
    if (!qr || *qr <= 0) return std::nullopt;
    const auto sr = MeanBooster(ref, d);
    if (!sr || *sr <= 0) return std::nullopt;
    // Example: q = 200, s = 4, qr = 100 and sr = 4 give k = 2, so the result is 2^0.25, about
    // 1.19, times the reference's jet diameter.
    const double k = (q / *s) * (*sr / *qr);
    if (k < 0) return std::nullopt;
    return StoreFinite(std::pow(k, 0.25) * ref.Condition.CarbJetDia());
}

std::optional<float> CarbAtPoint(const FlowTest& test, int Index, int mode, int code, const CurveReferences& refs)
{
    // A difference pairs this test's base value at a position with the reference's base curve
    // interpolated at that position's x. This differs from CarbVal, which interpolates both tests.
    if (code == 41) return EquivalentJet(test, Index, refs);
    if (IsCarbDifference(code)) {
        if (refs.Carb == nullptr) return std::nullopt;
        const int base = CarbBase(code);
        const auto v = CarbAtPoint(test, Index, mode, base, refs);
        if (!v) return std::nullopt;
        const auto x = PointX(test, base, Index, mode);
        if (!x) return std::nullopt;
        int next = 0;
        const auto r = CarbVal(*refs.Carb, *x, mode, base, next, {});
        if (!r) return std::nullopt;
        return Difference(*v, *r, IsCarbAbsoluteDifference(code) ? 0 : 1, false);
    }
    const int column = CarbColumnCode(code);
    if (column == 0) return std::nullopt;
    // Position 0 is the origin, which is 0 for every direct carburetor curve.
    if (Index == 0) return 0.0f;  // the origin
    const int rec = GroupRecord(test, CarbGroup(code), Index);
    if (rec == 0) return std::nullopt;
    return test.FlowData(rec, column);
}

}  // namespace

// ---------------------------------------------------------------------------
// Catalogue

bool IsCarbCurve(int code) { return InRange(code, 38, 73); }
// Codes 38..73 are carburetor curves; 1..37 and 74..77 are head curves.
bool IsHeadCurve(int code) { return InRange(code, 1, 37) || InRange(code, 74, 77); }

// Head positions 1..6 give codes 1..6. Positions 7..34 give 8..35, skipping booster code 7.
// Positions 35..38 give the tumble codes 74..77, and 39 and 40 give 36 and 37. Carburetor position
// p gives p + 37, so 1 gives 38. Anything else gives 0.
int CurveCodeForPosition(int position, bool carburetor)
{
    if (carburetor) return InRange(position, 1, kCarbCurvePositions) ? position + 37 : 0;
    if (InRange(position, 1, 6)) return position;
    if (InRange(position, 7, 34)) return position + 1;
    if (InRange(position, 35, 38)) return position + 39;
    if (position == 39) return 36;
    if (position == 40) return 37;
    return 0;
}

std::string FlowUnitName(int unitSystem)
{
    // Any unit system other than 2 or 3 is named CFM.
    if (unitSystem == 2) return "CMM";
    if (unitSystem == 3) return "l/s";
    return "CFM";
}

// u is put into the flow names, and code 30 takes auxName as given. Example: 60 is slot (60 - 42)
// % 4 = 2, "RF ", and block 18 / 4 = 4, so with u = "CFM" it becomes "RF CFM DIF". Unknown codes
// give "".
std::string CurveName(int code, const std::string& u, const std::string& auxName)
{
    switch (code) {
    case 1: return "LIFT";
    case 2: return "A" + u;
    case 3: return "C" + u;
    case 4: return "DEPRESSION";
    case 5: return "ACTUAL DEPR";
    case 6: return "SWIRL";
    case 7: return "BOOSTER";
    case 20: return "POTENTIAL " + u;
    case 21: return "VALVE COEFF";
    case 30: return auxName;
    case 31: return "TEMP 1";
    case 32: return "TEMP 2";
    case 33: return "CFM DIF";
    case 34: return "PERCENT DIF";
    case 35: return "PERCENT OF";
    case 36: return "RANGE";
    case 37: return "METER";
    case 38: return "TOTAL " + u;
    case 39: return "TOTAL " + u + " DIF";
    case 40: return "TOTAL PERCENT DIF";
    case 41: return "EQUIVALENT JET";
    case 74: return "TUMBLE LEFT";
    case 75: return "TUMBLE RIGHT";
    case 76: return "TUMBLE AVERAGE";
    case 77: return "TUMBLE TOTAL";
    default: break;
    }
    if (InRange(code, 8, 19)) return "VELOCITY " + std::to_string(code - 7);
    if (InRange(code, 22, 25)) return "A" + std::to_string(code - 21) + " COEFF";
    if (InRange(code, 26, 29)) return "A" + std::to_string(code - 25) + " VELOCITY";
    if (InRange(code, 42, 73)) {
        const std::string prefix = kVenturiPrefix[(code - 42) % 4];
        switch ((code - 42) / 4) {
        case 0: return prefix + "CFM";
        case 1: return prefix + "DEPRESSION";
        case 2: return prefix + "ACTUAL DEPR";
        case 3: return prefix + "BOOSTER";
        case 4: return prefix + u + " DIF";
        case 5: return prefix + "PERCENT DIF";
        case 6: return prefix + "RANGE";
        default: return prefix + "METER";
        }
    }
    return "";
}

int CurveScale(int code, bool carbDeprInMercury)
{
    switch (code) {
    case 1: return 8;
    case 2:
    case 3:
    case 20: return 1;
    case 4:
    case 5: return 6;
    case 6: return 5;
    case 7: return 11;
    case 21: return 10;
    case 30: return 13;
    case 31:
    case 32: return 12;
    case 33: return 2;
    case 34: return 3;
    case 35: return 4;
    case 38: return 1;
    case 39: return 2;
    case 40: return 3;
    case 41: return 7;
    default: break;
    }
    if (InRange(code, 8, 19) || InRange(code, 26, 29)) return 9;
    if (InRange(code, 22, 25)) return 10;
    if (InRange(code, 74, 77)) return 5;
    if (InRange(code, 42, 45)) return 1;
    if (InRange(code, 46, 53)) return carbDeprInMercury ? 5 : 4;
    if (InRange(code, 54, 57)) return 6;
    if (InRange(code, 58, 61)) return 2;
    if (InRange(code, 62, 65)) return 3;
    return 0;
}

std::uint32_t DefaultCurveColour(int position)
{
    static constexpr std::uint32_t kPalette[7] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080};
    // The double modulo keeps negative positions in 0..6. Example: position 8 gives index 1 and
    // position -1 gives index 6.
    const int n = ((position % 7) + 7) % 7;
    return kPalette[n];
}

// Entry p - 1 holds position p, so a list index plus one is always the position
// CurveCodeForPosition takes.
std::vector<CurveListEntry> MakeCurveList(bool carburetor, int unitSystem, const std::string& auxName)
{
    const int count = carburetor ? kCarbCurvePositions : kHeadCurvePositions;
    const std::string unit = FlowUnitName(unitSystem);
    std::vector<CurveListEntry> list(count);
    for (int p = 1; p <= count; ++p) {
        CurveListEntry& e = list[p - 1];
        e.Code = CurveCodeForPosition(p, carburetor);
        e.Name = CurveName(e.Code, unit, auxName);
        e.Color = DefaultCurveColour(p);
    }
    return list;
}

void RenameFlowCurves(std::vector<CurveListEntry>& headCurves, std::vector<CurveListEntry>& carbCurves, int unitSystem)
{
    const std::string unit = FlowUnitName(unitSystem);
    // Only the names that contain the flow unit are rebuilt: head positions 2, 3 and 19 (codes 2,
    // 3 and 20) and carburetor positions 1, 2 and 21..24 (codes 38, 39 and 58..61). The size
    // checks keep short lists from being indexed past their end.
    for (int p : {2, 3, 19}) {
        if (p <= int(headCurves.size())) headCurves[p - 1].Name = CurveName(CurveCodeForPosition(p, false), unit);
    }
    for (int p : {1, 2, 21, 22, 23, 24}) {
        if (p <= int(carbCurves.size())) carbCurves[p - 1].Name = CurveName(CurveCodeForPosition(p, true), unit);
    }
}

// ---------------------------------------------------------------------------
// Display

float CurveValueToDisplay(float value, int code, bool carburetor, const UnitSettings& u)
{
    // The carburetor flag picks carburetor depression units for codes 4, 5 and 46..53. Codes not
    // listed here, such as coefficients, percentages and tumble, are returned unchanged.
    switch (code) {
    case 1: return LiftToDisplay(value, u);
    case 2:
    case 3:
    case 20:
    case 33:
    case 38:
    case 39: return FlowToDisplay(value, u);
    case 4:
    case 5: return carburetor ? CarbDepressionToDisplay(value, u) : DepressionToDisplay(value, u);
    case 7: return CarbDepressionToDisplay(value, u);
    case 31:
    case 32: return TemperatureToDisplay(value, u);
    default: break;
    }
    if (InRange(code, 8, 19) || InRange(code, 26, 29)) return VelocityToDisplay(value, u);
    if (InRange(code, 42, 45) || InRange(code, 58, 61)) return FlowToDisplay(value, u);
    if (InRange(code, 46, 53)) return carburetor ? CarbDepressionToDisplay(value, u) : DepressionToDisplay(value, u);
    if (InRange(code, 54, 57)) return CarbDepressionToDisplay(value, u);
    return value;
}

std::string RangeText(float range)
{
    // The sign picks the letter and the magnitude is rounded. Example: -3.4 gives "E3", 2.6 gives
    // "I3" and 0 gives "I0".
    const long n = std::lround(std::fabs(double(range)));
    return (range < 0 ? "E" : "I") + std::to_string(n);
}

// Range codes 36 and 66..69 are shown as RangeText, and unknown codes give an empty string.
std::string FormatCurveValue(float value, int code, bool carburetor, const UnitSettings& u)
{
    switch (code) {
    case 1: return FormatLift(value, 2, 4, u);
    case 2:
    case 3:
    case 20:
    case 33:
    case 38:
    case 39: return FormatFlow(value, 5, 1, u);
    case 4:
    case 5: return carburetor ? FormatCarbDepression(value, 3, 2, u) : FormatDepression(value, 3, 2, u);
    case 6: return FormatNumber(value, 4, 0);
    case 7: return FormatCarbDepression(value, 3, 2, u);
    case 21: return FormatNumber(value, 2, 3);
    case 30: return FormatNumber(value, 5, 4);
    case 31:
    case 32: return FormatTemperature(value, 3, 1, u);
    case 34:
    case 35:
    case 37:
    case 40: return FormatNumber(value, 3, 2);
    case 36: return RangeText(value);
    case 41: return FormatNumber(value, 3, 3);
    default: break;
    }
    if (InRange(code, 8, 19) || InRange(code, 26, 29)) return FormatVelocity(value, 4, 1, u);
    if (InRange(code, 22, 25)) return FormatNumber(value, 2, 3);
    if (InRange(code, 74, 77)) return FormatNumber(value, 4, 0);
    if (InRange(code, 42, 45) || InRange(code, 58, 61)) return FormatFlow(value, 5, 1, u);
    if (InRange(code, 46, 53))
        return carburetor ? FormatCarbDepression(value, 3, 2, u) : FormatDepression(value, 3, 2, u);
    if (InRange(code, 54, 57)) return FormatCarbDepression(value, 3, 2, u);
    if (InRange(code, 62, 65) || InRange(code, 70, 73)) return FormatNumber(value, 3, 2);
    if (InRange(code, 66, 69)) return RangeText(value);
    return "";
}

// ---------------------------------------------------------------------------
// Values

float XModeMultiplier(const FlowTest& test, int ADspMode)
{
    // This is the factor that turns a raw column value into the mode's x. A zero valve or seat
    // diameter gives 0 rather than a division by zero.
    const TestCondition& c = test.Condition;
    switch (ADspMode) {
    case XMode::LiftDiameterRatio: {
        const double d = c.ValveDiameter();
        return d == 0 ? 0.0f : StoreFinite(1 / d);
    }
    case XMode::SeatLiftDiameterRatio: {
        const double s = c.SeatDiameter();
        return s == 0 ? 0.0f : StoreFinite(std::cos(0.017453292522222223 * c.SeatAngle()) / s);
    }
    case XMode::CurtainArea: return StoreFinite(6.283185308 * c.SeatDiameter());
    case XMode::DepressionMercury: return float(MercuryPerWater);
    default: return 1.0f;
    }
}

std::optional<float> XAxisValue(const FlowTest& test, int Index, int ThisDspMode)
{
    // Index may run from 0 (the origin row) to Records(); outside that range, or for a port map,
    // there is no value.
    if (test.Condition.Kind == TestKind::PortMap || Index < 0 || Index > test.Records()) return std::nullopt;
    const double raw = test.FlowData(Index, XColumnCode(ThisDspMode));
    return StoreFinite(raw * XModeMultiplier(test, ThisDspMode));
}

float NoModeLift(const FlowTest& test, float XAxis, int DspMode)
{
    const TestCondition& c = test.Condition;
    const double x = XAxis;
    switch (DspMode) {
    case XMode::LiftDiameterRatio: return StoreFinite(x * c.ValveDiameter());
    case XMode::SeatLiftDiameterRatio: {
        const double cosine = std::cos(0.017453292522222223 * c.SeatAngle());
        // A zero cosine gives 0 instead of dividing by it.
        return cosine == 0 ? 0.0f : StoreFinite(x * c.SeatDiameter() / cosine);
    }
    case XMode::CurtainArea: {
        const double s = c.SeatDiameter();
        return s == 0 ? 0.0f : StoreFinite(x * 0.15915494307111402 / s);
    }
    case XMode::DepressionMercury: return StoreFinite(x * WaterPerMercury);
    default: return XAxis;
    }
}

// This dispatches on the code range. Both paths interpolate at XAxis and set NextPt for walks
// along the curve.
std::optional<float> FDataVal(const FlowTest& test, float XAxis, int ThisDspMode, int CurveNo, int& NextPt,
                              const CurveReferences& refs)
{
    if (IsCarbCurve(CurveNo)) return CarbVal(test, XAxis, ThisDspMode, CurveNo, NextPt, refs);
    return HeadVal(test, XAxis, ThisDspMode, CurveNo, NextPt, refs);
}

// This is the same call for callers that do not need the walk position.
std::optional<float> FDataVal(const FlowTest& test, float XAxis, int ThisDspMode, int CurveNo,
                              const CurveReferences& refs)
{
    int next = 0;
    return FDataVal(test, XAxis, ThisDspMode, CurveNo, next, refs);
}

// This gives the value at a record (head curves) or a group position (carburetor curves) without
// interpolating this test. Only difference curves interpolate, and they do so on the reference.
std::optional<float> FDataAtPoint(const FlowTest& test, int Index, int DspMode, int CurveNo,
                                  const CurveReferences& refs)
{
    if (test.Condition.Kind == TestKind::PortMap) return std::nullopt;
    if (Index < 0 || Index > test.Records()) return std::nullopt;
    if (IsCarbCurve(CurveNo)) return CarbAtPoint(test, Index, DspMode, CurveNo, refs);

    if (const int col = HeadColumnCode(CurveNo)) return test.FlowData(Index, col);
    if (CurveNo == 76 || CurveNo == 77) {
        const double sum = double(test.FlowData(Index, FlowDataCode(FlowCol::TumbleLeft))) +
                           double(test.FlowData(Index, FlowDataCode(FlowCol::TumbleRight)));
        return StoreFinite(CurveNo == 76 ? sum / 2 : sum);
    }
    // A head difference at a point compares the record's C flow with the reference's C flow curve
    // interpolated at this record's x.
    if (!InRange(CurveNo, 33, 35) || refs.Head == nullptr) return std::nullopt;
    const double v = test.FlowData(Index, FlowCol::CCFM);
    const auto x = XAxisValue(test, Index, DspMode);
    if (!x) return std::nullopt;
    int next = 0;
    const auto r = HeadVal(*refs.Head, *x, DspMode, 3, next, {});
    if (!r) return std::nullopt;
    return Difference(v, *r, CurveNo - 33, Index == 0);
}

std::vector<PlotPoint> MakePlotData(const FlowTest& test, int CurveNo, int ThisDspMode, const CurveReferences& refs,
                                    const UnitSettings& u)
{
    // Callers that get nothing to plot receive one default point rather than an empty vector.
    const std::vector<PlotPoint> empty{PlotPoint{}};
    if (test.Records() <= 0) return empty;

    // The display units follow the test's kind, not the curve code, so a head curve on a
    // carburetor test uses carburetor depression units.
    const bool carbForm = test.Condition.Kind == TestKind::Carburetor;
    std::vector<PlotPoint> points;
    auto add = [&](float x, float y) {
        points.push_back({XValueToDisplay(x, ThisDspMode, u), CurveValueToDisplay(y, CurveNo, carbForm, u)});
    };

    // Lift-based curves start at the origin row; coefficients and percent
    // curves (undefined there) and depression axes start at the first record.
    const int first = (IsDepressionAxis(ThisDspMode) || InRange(CurveNo, 21, 25) || CurveNo == 34 || CurveNo == 35) ? 1
                                                                                                                    : 0;
    const int last = LastIndex(test, CurveNo);

    const bool headMerge = InRange(CurveNo, 33, 35);
    // Code 41 merges as well, because it is computed against the carburetor reference.
    const bool carbMerge = InRange(CurveNo, 39, 41) || InRange(CurveNo, 58, 65);
    if (headMerge || carbMerge) {
        const FlowTest* ref = headMerge ? refs.Head : refs.Carb;
        if (ref == nullptr) return empty;
        const int refLast = LastIndex(*ref, CurveNo);
        // Walk both tests' x positions in ascending order so that the curve
        // has a point wherever either test has one.
        int i = first, j = first;
        // Example: test x values {0.1, 0.3} and reference x values {0.2, 0.3}. First 0.1 is
        // plotted from the test's own point. Then 0.2 is interpolated on the test, and then 0.3 is
        // plotted once, advancing both. The walk ends when either side runs out, so x values
        // beyond the shorter test are not plotted.
        while (i <= last && j <= refLast) {
            const auto xi = PointX(test, CurveNo, i, ThisDspMode);
            if (!xi) {
                ++i;
                continue;
            }
            const auto xj = PointX(*ref, CurveNo, j, ThisDspMode);
            if (!xj) {
                ++j;
                continue;
            }
            if (*xi > *xj) {
                if (const auto y = FDataVal(test, *xj, ThisDspMode, CurveNo, refs)) add(*xj, *y);
                ++j;
            } else {
                if (const auto y = FDataAtPoint(test, i, ThisDspMode, CurveNo, refs)) add(*xi, *y);
                if (*xi == *xj) ++j;
                ++i;
            }
        }
    } else {
        // The first position without an x or a value ends the curve, so no points after a gap are
        // plotted.
        for (int i = first; i <= last; ++i) {
            const auto x = PointX(test, CurveNo, i, ThisDspMode);
            if (!x) break;
            const auto y = FDataAtPoint(test, i, ThisDspMode, CurveNo, refs);
            if (!y) break;
            add(*x, *y);
        }
    }
    if (points.empty()) return empty;
    return points;
}

std::optional<float> AreaUnderCurve(const FlowTest& test, float LeftEdge, float RightEdge, int ThisDspMode, int CurveNo,
                                    const CurveReferences& refs)
{
    // Edges that are equal, reversed or NaN give no area.
    if (!(LeftEdge < RightEdge)) return std::nullopt;

    // The area of a difference curve is the Difference of the two base curves' areas, not the area
    // under the difference values.
    if (IsCarbDifference(CurveNo)) {
        if (refs.Carb == nullptr) return std::nullopt;
        const int base = CarbBase(CurveNo);
        const auto a = AreaUnderCurve(test, LeftEdge, RightEdge, ThisDspMode, base, refs);
        const auto ar = AreaUnderCurve(*refs.Carb, LeftEdge, RightEdge, ThisDspMode, base, {});
        if (!a || !ar) return std::nullopt;
        return Difference(*a, *ar, IsCarbAbsoluteDifference(CurveNo) ? 0 : 1, false);
    }

    const int xcode = XColumnCode(ThisDspMode);
    // Record x values are scaled by m so that they can be compared with the display-mode edges.
    const double m = XModeMultiplier(test, ThisDspMode);
    // Records the curve's NextPt may name: the whole table for head curves,
    // the curve's venturi group for carburetor curves.
    int lo = 1, hi = test.Records();
    if (IsCarbCurve(CurveNo)) {
        const int g = CarbGroup(CurveNo);
        lo = test.VenturiRecsFirst(g);
        hi = lo + test.VenturiRecsCount(g) - 1;
    }

    int next = 0;
    const auto first = FDataVal(test, LeftEdge, ThisDspMode, CurveNo, next, refs);
    if (!first) return std::nullopt;
    double x0 = LeftEdge, y0 = *first, area = 0;
    // Each step moves on by at least one record, so the walk ends.
    while (true) {
        // A next record outside the span means that the right edge lies beyond the curve's last
        // record, so no area is given.
        if (next < lo || next > hi) return std::nullopt;  // right edge beyond the last record
        float x = StoreFinite(double(test.FlowData(next, xcode)) * m);
        // The last step is cut at the right edge, so the sum covers exactly LeftEdge..RightEdge.
        if (!(x < RightEdge)) x = RightEdge;
        int after = 0;
        const auto y = FDataVal(test, x, ThisDspMode, CurveNo, after, refs);
        if (!y) return std::nullopt;
        // This is a trapezoid step. Example: x0 = 0.1, y0 = 50, x = 0.2 and y = 70 add 0.1 × 60 =
        // 6.
        area += (double(x) - x0) * (y0 + double(*y)) / 2;
        if (x == RightEdge) return StoreFinite(area);
        x0 = x;
        y0 = *y;
        // The max keeps the walk moving even when the next value's NextPt does not advance.
        next = std::max(after, next + 1);
    }
}

}  // namespace brantel
