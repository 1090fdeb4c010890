#pragma once
// From a bench reading to flows, and the derived columns of a test.
//
// ReadingToFlow is the single place where a reading of the bench becomes an
// actual flow (ACFM) and a corrected flow (CCFM). Its formula is chosen by the
// bench the test was measured on (FlowTest::BenchKind / BenchBrand) and reads
// the range calibration the test carries (IERangeCal). Everything is in the
// internal units: CFM, inches of water, °F, inches of mercury, inches.
//
// Every formula is evaluated in double precision; results are stored as
// single-precision values. No result is ever NaN or infinite: a computation
// that cannot give a finite value gives 0 (see docs/decisions.md for the
// guarded cases).
//
// The FlowTest members ReCalcAll, CalcStdFlowAndDC, CalcAVel and
// Calc_Max_Avg_Cfm are defined in FlowCalc.cpp.

namespace brantel {

class FlowTest;

// Turns one reading into flows. CCFM and ACFM are in and out (ACFM is an
// input on bench kinds 122 and 130, CCFM stays as given on bench kind 60);
// Range is the signed range number (+n intake, -n exhaust). On bench kinds
// 8 and 9 the test's intake calibration 12 is rewritten with the bench mode;
// nothing else of the test changes.
void ReadingToFlow(float& CCFM, float& ACFM, FlowTest& test, int Range, float Meter, float T1, float T2,
                   float Depression, float Aux);

// Weather factor of a corrected flow at temperature T (°F) and barometer B
// (inches of mercury), with the test's humidity ratio. Square root of the
// density ratio on bench brands 4, 6 and 8, a quarter of it plus 3/4 on the
// others; 1 when the density is not positive.
double DensityCorrection(double T, double B, const FlowTest& test);

// 1 + k × (25 − Depression), k = 0.00095 on intake ranges, −0.0008 otherwise.
double TestPressureFactor(double Depression, int Range);

// Range correction of bench kind 120 ("Mirado: J Series"); 0 outside ±1, ±2.
double RangeCorrection(double flow, int Range);

// Flow tables: flow per square inch at 48 inches of water against the lift
// ratio, linear between their points and flat beyond the last one.
double WedgeTable(double ratio);
double HemiTable(double ratio);

// Standard flow of the test's valve(s) at a depression and lift, by the
// condition's StdFlowMethod; and of one cross-section of the given area.
double PotentialFlow(const FlowTest& test, double Depression, double lift);
double AreaFlow(const FlowTest& test, double Depression, double area, double lift);

// Stores a computed value as a single-precision one; anything that is not
// finite as a float (NaN, infinity, overflow) becomes 0.
float StoreFinite(double value);

}  // namespace brantel
