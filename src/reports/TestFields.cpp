/*
 * Builds the report catalogue of test fields. Codes 1..31 are fixed fields titled from a table,
 * codes kTestFieldFirstCustom..57 are custom data captioned by the database, and 58..60 are
 * average depression and maximum and minimum air speed. TestFieldTitle and TestFieldRawValue map a
 * code to its heading and its text. TestFieldValue right-aligns that text to the heading's width
 * so values line up under their titles. A static initializer at start-up gives
 * SetTestFieldTitleLength the title length of each code.
 */
#include "reports/TestFields.h"

#include <cstdio>

#include "database/KDDatabase.h"
#include "model/Curves.h"
#include "shell/ProjectFile.h"

namespace brantel {

namespace {

// Titles of the fixed fields 1..31 (8 and 9 name the flow unit).
const char* const kTitles[32] = {"",
                                 "      Date",
                                 "    Time",
                                 "             Test Type",
                                 "           Test Name",
                                 " Test No.",
                                 "                      Customer",
                                 "       Operator",
                                 "Max ",
                                 "Avg ",
                                 "             Manufacturer",
                                 "               Model",
                                 "          Serial No.",
                                 "Cylinder",
                                 "              Description",
                                 "Int/Exh",
                                 "Valves Per Cyl",
                                 "Valve Dia.",
                                 "Stem Dia.",
                                 "Profile Dia.",
                                 "Profile Length",
                                 "Profile Taper",
                                 "Backcut Width",
                                 "Backcut Angle",
                                 "Back Angle",
                                 "Back Radius",
                                 " Margin",
                                 "  Edge",
                                 "Edge Radius",
                                 "Seat Dia.",
                                 "Seat Angle",
                                 "Seat Width"};

// A length field: width and decimals of the catalogue.
struct LengthField {
    int Code;
    // Member function pointer called on the test's condition to read the stored value.
    float (TestCondition::*Get)() const;
    int Width;
};

// Searched in order by code; each width goes with 4 decimals to FormatLength in NumberOrLength.
const LengthField kLengthFields[] = {
    {17, &TestCondition::ValveDiameter, 5}, {18, &TestCondition::StemDiameter, 4},
    {19, &TestCondition::ProfileDia, 7},    {20, &TestCondition::ProfileLength, 9},
    {22, &TestCondition::BackcutWidth, 8},  {25, &TestCondition::BackRadius, 6},
    {26, &TestCondition::Margin, 2},        {28, &TestCondition::EdgeRadius, 6},
    {29, &TestCondition::SeatDiameter, 4},  {31, &TestCondition::SeatWidth, 5},
};

// Angles are shown as they are stored (degrees in every unit system).
const LengthField kAngleFields[] = {
    {21, &TestCondition::ProfileTaper, 8},
    {23, &TestCondition::BackcutAngle, 8},
    {24, &TestCondition::BackAngle, 5},
};

std::string EdgeName(int edge)
{
    // Edge code 0 is Sharp and 2 is Radius; any other value, 1 included, is Break.
    if (edge == 0) return "Sharp";
    if (edge == 2) return "Radius";
    return "Break";
}

// Air speeds are shown for a manual lift test that measured pitots and for
// a port map; the maximum also for pitot air speeds typed per record (-2).
std::string AirSpeed(const FlowTest& test, bool maximum, const UnitSettings& u)
{
    const TestCondition& c = test.Condition;
    // Code -2 counts only for the maximum; the minimum needs a positive pitot count.
    const bool pitots = c.PitotPerLift > 0 || (maximum && c.PitotPerLift == -2);
    const bool shown = c.Kind == TestKind::PortMap || (c.Kind == TestKind::ByLiftManual && pitots);
    // Other test kinds give an empty text, which TestFieldValue pads to blanks.
    if (!shown) return "";
    return FormatVelocity(float(maximum ? test.MaxAirSpeed() : test.MinAirSpeed()), 3, 1, u);
}

std::string NumberOrLength(int code, const FlowTest& test, const UnitSettings& u, bool& found)
{
    // found turns false only when no table entry or case matches.
    found = true;
    const TestCondition& c = test.Condition;
    for (const LengthField& f : kLengthFields)
        if (f.Code == code) return FormatLength((c.*f.Get)(), f.Width, 4, u);
    for (const LengthField& f : kAngleFields)
        if (f.Code == code) return FormatNumber((c.*f.Get)(), f.Width, 4);
    switch (code) {
    case 16: return FormatNumber(float(c.NumValves()), 2, 0);
    case 27: return EdgeName(c.edge());
    // The seat angle has 2 decimals, unlike the 4 of the angle table.
    case 30: return FormatNumber(c.SeatAngle(), 7, 2);
    case 58:
        return c.Kind == TestKind::Carburetor ? FormatCarbDepression(float(test.AverageDepression()), 4, 2, u)
                                              : FormatDepression(float(test.AverageDepression()), 4, 2, u);
    case 59: return AirSpeed(test, true, u);
    case 60: return AirSpeed(test, false, u);
    default: break;
    }
    found = false;
    return "";
}

}  // namespace

std::string Trim(const std::string& text)
{
    // Only spaces and tabs are trimmed; an all-blank text gives an empty result.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string RightAlign(const std::string& text, int width)
{
    if (width <= 0) return "";
    // A text as wide as the field or wider keeps only its first width characters, e.g. "Customer"
    // at width 4 gives "Cust".
    if (int(text.size()) >= width) return text.substr(0, size_t(width));
    return std::string(size_t(width) - text.size(), ' ') + text;
}

std::string ReportDateText(TestDate date)
{
    // A date of 0 means none. Otherwise month and day are zero-padded to two digits, e.g. month 3
    // and day 7 give 03/07, followed by the four-digit year.
    if (date == 0) return "";
    int y = 0, m = 0, d = 0;
    YMDFromDate(date, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
    return buf;
}

std::string TestFieldTitle(int code, int unitSystem)
{
    if (code >= 1 && code <= 31) {
        std::string t = kTitles[code];
        // Titles 8 and 9 end in a blank, so the unit name follows after a space.
        if (code == 8 || code == 9) t += FlowUnitName(unitSystem);
        return t;
    }
    // Custom captions count from 1: code kTestFieldFirstCustom asks for caption 1.
    if (code >= kTestFieldFirstCustom && code <= 57)
        return KDDatabase::CustomDataCaption(code - kTestFieldFirstCustom + 1);
    switch (code) {
    case 58: return "Avg Depr";
    case 59: return "Max Air Vel.";
    case 60: return "Min Air Vel.";
    default: return "";
    }
}

std::string TestFieldRawValue(int code, const FlowTest& test, const UnitSettings& u, const CustomerNameFn& customerName)
{
    const TestCondition& c = test.Condition;
    switch (code) {
    case 1: return ReportDateText(c.TheDate);
    case 2: return c.TheTime;
    case 3: return TestKindName(c.Kind);
    case 4: return test.Name();
    case 5: return std::to_string(test.TestID);
    // With no customer function set, the field is empty.
    case 6: return customerName ? customerName(test.CustomerID) : "";
    case 7: return test.Operator;
    case 8: return FormatFlow(test.MaxCfm, 5, 1, u);
    case 9: return FormatFlow(test.AvgCfm, 5, 1, u);
    case 10: return c.HeadMfg;
    case 11: return c.HeadModelNo;
    case 12: return c.HeadSerialNo;
    case 13: return std::to_string(int(c.CylinderNo));
    case 14: return c.HeadDescription;
    case 15: return c.IsIntake ? " Intake" : "Exhaust";
    default: break;
    }
    if (code >= kTestFieldFirstCustom && code <= 57) return c.CustomData(code - kTestFieldFirstCustom + 1);
    bool found = false;
    // Codes not handled above or in the tables give an empty text.
    return NumberOrLength(code, test, u, found);
}

std::string TestFieldValue(int code, const FlowTest& test, const UnitSettings& u, const CustomerNameFn& customerName)
{
    // The width is the title's length in the current unit system, so titles 8 and 9 widen with the
    // unit name. A code without a title has width 0, and RightAlign then gives an empty text.
    const int width = int(TestFieldTitle(code, u.UnitSystem).size());
    return RightAlign(TestFieldRawValue(code, test, u, customerName), width);
}

}  // namespace brantel

namespace brantel {
namespace {

// The legend widths of the project file default to their titles' lengths.
const bool kTitleLengthInstalled = [] {
    // The length is measured with unit system 0, so for codes 8 and 9 it counts that system's flow
    // unit name.
    SetTestFieldTitleLength([](int code) { return int(TestFieldTitle(code, 0).size()); });
    return true;
}();

}  // namespace
}  // namespace brantel
