/*
 * Converts a FlowTest to and from a JSON object and its text form. A single table of member
 * pointers drives both writing and reading of the condition's scalar members. Its arrays (Lifts,
 * CustomData, Planes) and the test's own members are handled by hand. Reading is strict: each
 * value is checked for type and range by helpers that throw TestJsonError, prefixed with the
 * member's path such as "Condition.Lifts[2]". Unknown members fail, and absent members keep the
 * FlowTest's own values. Singles go through JsonSingle, so a written float reads back as the same
 * float. After reading, Records and ReadingTable are reconciled, the record length is set and
 * carburetor tests are sorted.
 */
#include "shell/TestJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <variant>
#include <vector>

namespace brantel {

namespace {

using json::Value;

// The day serials of 0100-01-01 and 9999-12-31, the years the text form of
// a date holds.
const double kFirstDateSerial = DateFromYMD(100, 1, 1);
// The reader uses this plus one as an exclusive end, so any time of day on 9999-12-31 is still
// accepted.
const double kLastDateSerial = DateFromYMD(9999, 12, 31);

// --- Field tables: one list drives both the writer and the reader -------------

using CondField = std::variant<float TestCondition::*, bool TestCondition::*, std::int32_t TestCondition::*,
                               std::int16_t TestCondition::*, std::uint8_t TestCondition::*,
                               std::string TestCondition::*, TestDate TestCondition::*>;

// Pairs the JSON member name with a pointer to the condition's member. The variant's alternative
// decides how the value is converted in each direction.
struct NamedField {
    const char* name;
    CondField field;
};

// The member's C++ name is stringized and used as its JSON name, so renaming a member of
// TestCondition changes the file format and makes older files fail as "unknown member".
#define F(member)                                                                                                      \
    NamedField { #member, &TestCondition::member }

// In the order the condition's members are documented.
const std::vector<NamedField>& conditionFields()
{
    // Built once on first use. The writer emits the members in this order; the reader looks each
    // key up by name, so member order in a file does not matter. A member left out of this list is
    // neither written nor read.
    static const std::vector<NamedField> fields = {
        F(Kind),
        F(Name),
        F(AveragedTest),
        F(TotaledTest),
        F(UseLDRatio),
        F(SwirlTumble),
        F(WeatherCorrection),
        F(StdFlowMethod),
        F(PitotPerLift),
        F(ValveArea),
        F(SeatArea),
        F(FudgeFactor),
        F(TheDate),
        F(TheTime),
        F(Leakage),
        F(Barometer),
        F(WetBulb),
        F(DryBulb),
        F(Humidity),
        F(HRatio),
        F(HumidityMethod),
        F(HeadDescription),
        F(HeadMfg),
        F(HeadModelNo),
        F(HeadSerialNo),
        F(IsIntake),
        F(CylinderNo),
        F(HeadIntakePer),
        F(HeadExhaustPer),
        F(HeadIntakeVDia),
        F(HeadExhaustVDia),
        F(HeadIntakeStemDia),
        F(HeadExhaustStemDia),
        F(HeadIntakeProfileDia),
        F(HeadExhaustProfileDia),
        F(HeadIntakeSeatAngle),
        F(HeadExhaustSeatAngle),
        F(HeadIntakeInnerDia),
        F(HeadExhaustInnerDia),
        F(HeadIntakeXArea1),
        F(HeadIntakeXArea2),
        F(HeadIntakeXArea3),
        F(HeadIntakeXArea4),
        F(HeadExhaustXArea1),
        F(HeadExhaustXArea2),
        F(HeadExhaustXArea3),
        F(HeadExhaustXArea4),
        F(HeadIntakeProfileLength),
        F(HeadExhaustProfileLength),
        F(HeadIntakeEdgeRadius),
        F(HeadExhaustEdgeRadius),
        F(HeadIntakeEdge),
        F(HeadExhaustEdge),
        F(HeadIntakeBackcutWidth),
        F(HeadExhaustBackcutWidth),
        F(HeadIntakeBackcutAngle),
        F(HeadExhaustBackcutAngle),
        F(HeadIntakeProfileTaper),
        F(HeadExhaustProfileTaper),
        F(HeadIntakeMargin),
        F(HeadExhaustMargin),
        F(HeadIntakeBackAngle),
        F(HeadExhaustBackAngle),
        F(HeadIntakeBackRadius),
        F(HeadExhaustBackRadius),
        F(HeadIntakeSeatWidth),
        F(HeadExhaustSeatWidth),
        F(CarbVenturis),
        F(CarbRestrictor),
        F(CarbJetSize),
        F(CarbJetMethod),
        F(CarbAirBleed),
        F(CarbPrimaryVenturi),
        F(CarbSecondaryVenturi),
        F(CarbPrimaryBody),
        F(CarbSecondaryBody),
        F(CarbPrimaryBoosterID),
        F(CarbPrimaryBoosterOD),
        F(CarbSecondaryBoosterID),
        F(CarbSecondaryBoosterOD),
    };
    return fields;
}

#undef F

// --- Reading helpers: every failure names the member ------------------------------

[[noreturn]] void fail(const std::string& path, const std::string& what) { throw TestJsonError(path + ": " + what); }

// Only checks that the value is a number; range checks are left to the callers.
double number(const Value& v, const std::string& path)
{
    if (!v.isNumber()) fail(path, "expected a number");
    return v.asNumber();
}

// Rejects NaN, infinity and magnitudes above float's maximum, so the cast can never produce
// infinity. For example, 1e39 fails, while 1e-50 is accepted and rounds toward zero.
float single(const Value& v, const std::string& path)
{
    const double d = number(v, path);
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        fail(path, "number out of the single-precision range");
    return static_cast<float>(d);
}

// The checks run on the double: 3.0 passes as 3, while 2.5, 1e300 or a value below lo fails. The
// message is built first because both failures report the same range.
long long whole(const Value& v, const std::string& path, long long lo, long long hi)
{
    const std::string expected = "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!v.isNumber()) fail(path, expected);
    const double d = v.asNumber();
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
        fail(path, expected);
    return static_cast<long long>(d);
}

// A day serial number as the text form can carry it: dates from 0100-01-01
// to 9999-12-31 (what DateFromIsoText reads), to the whole second (what
// DateToIsoText writes), so the test reads back the same once written.
TestDate dayNumber(const Value& v, const std::string& path)
{
    // The date range is exclusive at the top, so only values at or after midnight following
    // 9999-12-31 are rejected.
    const double end = kLastDateSerial + 1;
    const double d = number(v, path);
    const std::string expected = "expected a date from 0100-01-01 to 9999-12-31 (day serial " +
                                 std::to_string(long(kFirstDateSerial)) + " to " +
                                 std::to_string(long(kLastDateSerial)) + ")";
    if (!std::isfinite(d) || d < kFirstDateSerial || d >= end) fail(path, expected);
    // Rounded to the second, the finest the text form carries.
    const double day = std::floor(d);
    // The fraction of the day is rounded to whole seconds. For example, 45000.999999 gives
    // 86399.91 s, which rounds to 86400, so the result becomes 45001. When that carries past the
    // last day, the check below rejects it.
    const double rounded = day + static_cast<double>(std::lround((d - day) * 86400.0)) / 86400.0;
    if (rounded >= end) fail(path, expected);
    return rounded;
}

bool boolean(const Value& v, const std::string& path)
{
    // JSON true/false, or the numbers 0, -1 and 1; any other number, such as 2, fails.
    if (v.isBool()) return v.asBool();
    // The program's own files store booleans as -1 and 0.
    if (v.isNumber() && (v.asNumber() == 0 || v.asNumber() == -1 || v.asNumber() == 1)) return v.asNumber() != 0;
    // fail never returns, so no return value is needed here.
    fail(path, "expected true or false");
}

const std::string& text(const Value& v, const std::string& path)
{
    if (!v.isString()) fail(path, "expected a text");
    return v.asString();
}

// Only an upper bound is enforced: a shorter array sets its leading entries and leaves the rest as
// they were.
const json::Array& array(const Value& v, const std::string& path, size_t maxSize)
{
    if (!v.isArray()) fail(path, "expected an array");
    const auto& a = v.asArray();
    if (a.size() > maxSize)
        fail(path, "expected at most " + std::to_string(maxSize) + " entries, found " + std::to_string(a.size()));
    return a;
}

const json::Object& object(const Value& v, const std::string& path)
{
    if (!v.isObject()) fail(path, "expected an object");
    return v.asObject();
}

// Path builders for messages: at gives "Lifts[3]"; member gives "Condition.Name", or just the name
// when the path is empty at top level.
std::string at(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }
std::string member(const std::string& path, const std::string& name) { return path.empty() ? name : path + "." + name; }

// --- Condition ----------------------------------------------------------------------

Value conditionToJson(const TestCondition& c)
{
    Value out = Value::object();
    for (const NamedField& f : conditionFields()) {
        std::visit(
            [&](auto ptr) {
                using T = std::remove_cvref_t<decltype(c.*ptr)>;
                // Floats are written through JsonSingle and dates as ISO text. Bools and strings
                // are written directly. Every integer width is widened to long long.
                if constexpr (std::is_same_v<T, float>) out.set(f.name, JsonSingle(c.*ptr));
                else if constexpr (std::is_same_v<T, TestDate>) out.set(f.name, DateToIsoText(c.*ptr));
                else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>)
                    out.set(f.name, Value(c.*ptr));
                else out.set(f.name, Value(static_cast<long long>(c.*ptr)));
            },
            f.field);
    }
    Value lifts = Value::array();
    // Lifts and CustomData are indexed from 1 and always written in full.
    for (int i = 1; i <= TestCondition::kLifts; ++i) lifts.push(JsonSingle(c.Lift(i)));
    out.set("Lifts", lifts);
    Value custom = Value::array();
    for (int i = 1; i <= TestCondition::kCustomData; ++i) custom.push(c.CustomData(i));
    out.set("CustomData", custom);
    Value planes = Value::array();
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        Value p = Value::object();
        p.set("PlaneKind", c.PlaneKind(n));
        p.set("PlaneWallRow", c.PlaneWallRow(n));
        p.set("PlaneCenterCol", c.PlaneCenterCol(n));
        p.set("PlaneDepression", JsonSingle(c.PlaneDepression(n)));
        p.set("PlaneTemperature", JsonSingle(c.PlaneTemperature(n)));
        // Trailing unmeasured regions (-1) are left out; a reader fills them in.
        for (const char* name : {"PlaneInches", "PlaneVelocity"}) {
            // Index 5 is 'I' in "PlaneInches" and 'V' in "PlaneVelocity", which picks the accessor
            // for each pass.
            const bool inches = name[5] == 'I';
            // Counts back from the last region while the stored value is exactly -1. If regions 1
            // to 3 hold data and the rest are -1, three entries are written; if all are -1, the
            // array is empty.
            int last = PlaneRecord::kRegions;
            while (last > 0 && (inches ? c.PlaneInches(n, last) : c.PlaneVelocity(n, last)) == -1.0f) --last;
            Value regions = Value::array();
            for (int r = 1; r <= last; ++r)
                regions.push(JsonSingle(inches ? c.PlaneInches(n, r) : c.PlaneVelocity(n, r)));
            p.set(name, regions);
        }
        planes.push(p);
    }
    out.set("Planes", planes);
    return out;
}

// n is the 1-based plane number. PlaneKind must be 0 to 3, and row and column 0 to 32767. Keys
// that are absent leave the plane's values unchanged.
void planeFromJson(TestCondition& c, int n, const Value& v, const std::string& path)
{
    for (const auto& [key, val] : object(v, path)) {
        const std::string p = member(path, key);
        if (key == "PlaneKind") c.SetPlaneKind(n, static_cast<int>(whole(val, p, 0, 3)));
        else if (key == "PlaneWallRow") c.SetPlaneWallRow(n, static_cast<int>(whole(val, p, 0, 32767)));
        else if (key == "PlaneCenterCol") c.SetPlaneCenterCol(n, static_cast<int>(whole(val, p, 0, 32767)));
        else if (key == "PlaneDepression") c.SetPlaneDepression(n, single(val, p));
        else if (key == "PlaneTemperature") c.SetPlaneTemperature(n, single(val, p));
        else if (key == "PlaneInches" || key == "PlaneVelocity") {
            // Entry i of the array goes to region i + 1; at most kRegions entries are allowed.
            const auto& a = array(val, p, PlaneRecord::kRegions);
            for (size_t i = 0; i < a.size(); ++i) {
                const float x = single(a[i], at(p, i));
                if (key == "PlaneInches") c.SetPlaneInches(n, static_cast<int>(i) + 1, x);
                else c.SetPlaneVelocity(n, static_cast<int>(i) + 1, x);
            }
        } else fail(p, "unknown member");
    }
}

void conditionFromJson(TestCondition& c, const Value& v, const std::string& path)
{
    // Plain references rather than a structured binding: the lambda below
    // uses them, and clang 14 (the fuzzing build) cannot capture a binding.
    for (const auto& entry : object(v, path)) {
        const std::string& key = entry.first;
        const Value& val = entry.second;
        const std::string p = member(path, key);
        // The three array members are not in the field table, so they are handled first and skip
        // the lookup.
        if (key == "Lifts") {
            const auto& a = array(val, p, TestCondition::kLifts);
            for (size_t i = 0; i < a.size(); ++i) c.SetLift(static_cast<int>(i) + 1, single(a[i], at(p, i)));
            continue;
        }
        if (key == "CustomData") {
            const auto& a = array(val, p, TestCondition::kCustomData);
            for (size_t i = 0; i < a.size(); ++i) c.SetCustomData(static_cast<int>(i) + 1, text(a[i], at(p, i)));
            continue;
        }
        if (key == "Planes") {
            const auto& a = array(val, p, TestCondition::kPlanes);
            for (size_t i = 0; i < a.size(); ++i) planeFromJson(c, static_cast<int>(i) + 1, a[i], at(p, i));
            continue;
        }
        // A linear search over the table for each key; a key with no match fails before the visit.
        const NamedField* found = nullptr;
        for (const NamedField& f : conditionFields())
            if (key == f.name) found = &f;
        if (!found) fail(p, "unknown member");
        std::visit(
            [&, &val = val](auto ptr) {  // clang before 16 cannot capture a structured binding
                using T = std::remove_cvref_t<decltype(c.*ptr)>;
                if constexpr (std::is_same_v<T, float>) c.*ptr = single(val, p);
                else if constexpr (std::is_same_v<T, TestDate>) {
                    // A date may be a number, validated as a day serial by dayNumber, or
                    // "YYYY-MM-DD" text parsed by DateFromIsoText. Anything else, or text that
                    // does not parse, fails.
                    TestDate d = 0;
                    if (val.isNumber()) {
                        // A day serial outside the years the text form
                        // holds would be stored and shown as 1899-12-30.
                        d = dayNumber(val, p);
                    } else if (!val.isString() || !DateFromIsoText(val.asString(), d)) {
                        fail(p, "expected a date as \"YYYY-MM-DD\"");
                    }
                    c.*ptr = d;
                } else if constexpr (std::is_same_v<T, bool>) c.*ptr = boolean(val, p);
                else if constexpr (std::is_same_v<T, std::string>) c.*ptr = text(val, p);
                else
                    c.*ptr = static_cast<T>(
                        whole(val, p, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
            },
            found->field);
    }
}

// Notes as the lines the user wrote, LF-separated, without trailing empty lines.
std::string notesText(const FlowTest& t)
{
    // When FullLineNotes is empty, no notes are written, whatever Notes holds.
    if (t.FullLineNotes().empty()) return "";
    std::string all = t.Notes();
    std::string out;
    size_t pos = 0;
    while (pos < all.size()) {
        // Splits on CRLF and rejoins with LF; a lone CR or LF is kept as it is. For example,
        // "a\r\nb\r\n\r\n" becomes "a\nb\n\n" and is trimmed to "a\nb".
        const size_t crlf = all.find("\r\n", pos);
        const size_t end = crlf == std::string::npos ? all.size() : crlf;
        out += all.substr(pos, end - pos);
        out += '\n';
        pos = crlf == std::string::npos ? all.size() : crlf + 2;
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

json::Value JsonSingle(float v)
{
    // JSON has no NaN or infinity, so a non-finite value is written as 0.
    if (!std::isfinite(v)) return Value(0.0);
    char buf[64];
    // to_chars without a precision gives the shortest text that reads back as the same float. Read
    // as a double, 0.1f then becomes 0.1 instead of 0.100000001490116.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return Value(std::strtod(std::string(buf, res.ptr).c_str(), nullptr));
}

json::Value TestToJson(const FlowTest& t)
{
    Value out = Value::object();
    out.set("Condition", conditionToJson(t.Condition));
    out.set("BenchKind", t.BenchKind);
    out.set("BenchFileName", t.BenchFileName);
    out.set("TestID", t.TestID);
    out.set("InDB", t.InDB);
    out.set("CustomerID", t.CustomerID);
    out.set("Operator", t.Operator);
    out.set("AvgCfm", JsonSingle(t.AvgCfm));
    out.set("MaxCfm", JsonSingle(t.MaxCfm));
    out.set("PlotColor", t.PlotColor);
    out.set("Notes", notesText(t));
    Value intake = Value::array();
    Value exhaust = Value::array();
    for (int i = 1; i <= FlowTest::kRangeCals; ++i) {
        intake.push(JsonSingle(t.IntakeRangeCal(i)));
        exhaust.push(JsonSingle(t.ExhaustRangeCal(i)));
    }
    out.set("IntakeRangeCal", intake);
    out.set("ExhaustRangeCal", exhaust);
    // The table has Records + 1 rows: row 0, the origin row, then rows 1 to Records. Each row
    // holds columns 1 to kColumns.
    out.set("Records", t.Records());
    Value table = Value::array();
    for (int r = 0; r <= t.Records(); ++r) {
        Value row = Value::array();
        for (int col = 1; col <= FlowTest::kColumns; ++col) row.push(JsonSingle(t.FDataForClone(col, r)));
        table.push(row);
    }
    out.set("ReadingTable", table);
    return out;
}

FlowTest TestFromJson(const json::Value& v)
{
    if (!v.isObject()) throw TestJsonError("the test must be a JSON object");
    FlowTest t;
    const Value* records = nullptr;
    const Value* readingTable = nullptr;
    for (const auto& [key, val] : v.asObject()) {
        // At top level, the key itself is the path used in messages.
        const std::string& p = key;
        if (key == "Condition") conditionFromJson(t.Condition, val, "Condition");
        else if (key == "BenchKind") t.BenchKind = static_cast<std::int32_t>(whole(val, p, INT32_MIN, INT32_MAX));
        else if (key == "BenchFileName") t.BenchFileName = text(val, p);
        else if (key == "TestID") t.TestID = static_cast<std::int32_t>(whole(val, p, INT32_MIN, INT32_MAX));
        else if (key == "InDB") t.InDB = boolean(val, p);
        else if (key == "CustomerID") t.CustomerID = static_cast<std::int32_t>(whole(val, p, INT32_MIN, INT32_MAX));
        else if (key == "Operator") t.Operator = text(val, p);
        else if (key == "AvgCfm") t.AvgCfm = single(val, p);
        else if (key == "MaxCfm") t.MaxCfm = single(val, p);
        else if (key == "PlotColor") t.PlotColor = static_cast<std::int32_t>(whole(val, p, INT32_MIN, INT32_MAX));
        else if (key == "Notes") {
            const std::string& notes = text(val, p);
            // Empty notes text leaves the test's notes untouched.
            if (!notes.empty()) t.SetNotes(notes);
        } else if (key == "IntakeRangeCal" || key == "ExhaustRangeCal") {
            const auto& a = array(val, p, FlowTest::kRangeCals);
            for (size_t i = 0; i < a.size(); ++i) {
                const float x = single(a[i], at(p, i));
                if (key == "IntakeRangeCal") t.SetIntakeRangeCal(static_cast<int>(i) + 1, x);
                else t.SetExhaustRangeCal(static_cast<int>(i) + 1, x);
            }
        } else if (key == "Records") records = &val;
        else if (key == "ReadingTable") readingTable = &val;
        else if (key == "Display") continue;  // added by "compute --unit-system"; derived, not read back
        else fail(p, "unknown member");
    }

    // The table: Records and the rows of ReadingTable must agree when both are given.
    int n = 0;
    if (records) n = static_cast<int>(whole(*records, "Records", 0, 32767));
    if (readingTable) {
        // 32768 rows are rows 0 to 32767, matching the largest Records value accepted above.
        const auto& rows = array(*readingTable, "ReadingTable", 32768);
        if (rows.empty()) fail("ReadingTable", "expected rows 0 to Records (at least the origin row 0)");
        // The row count excludes the origin row: 4 rows mean Records 3. A Records value given
        // alongside must equal it, or reading fails.
        const int rowCount = static_cast<int>(rows.size()) - 1;
        if (records && rowCount != n)
            fail("ReadingTable", "has rows 0 to " + std::to_string(rowCount) + " but Records is " + std::to_string(n));
        n = rowCount;
        // The count is set before the cells so that rows 0 to n can be written.
        t.SetRecords(n);
        for (int r = 0; r <= n; ++r) {
            const std::string rp = at("ReadingTable", static_cast<size_t>(r));
            const auto& cells = array(rows[static_cast<size_t>(r)], rp, FlowTest::kColumns);
            // Each row must hold exactly kColumns numbers; cell col - 1 fills column col.
            if (cells.size() != static_cast<size_t>(FlowTest::kColumns))
                fail(rp, "expected 37 numbers (columns 1 to 37), found " + std::to_string(cells.size()));
            for (int col = 1; col <= FlowTest::kColumns; ++col)
                t.SetFDataForClone(col, r,
                                   single(cells[static_cast<size_t>(col - 1)], at(rp, static_cast<size_t>(col - 1))));
        }
    } else {
        // Without a table, Records alone sets the count (0 when neither is given); the cell values
        // stay as the new FlowTest holds them.
        t.SetRecords(n);
    }

    // Runs after the table is filled; a carburetor test's records are then sorted.
    t.SetRecordLength();
    if (t.Condition.Kind == TestKind::Carburetor) t.SortCarbTestRecords();
    return t;
}

std::string TestToJsonText(const FlowTest& test, int indent) { return TestToJson(test).dump(indent); }

FlowTest TestFromJsonText(const std::string& text)
{
    json::Value v;
    try {
        // Parse errors are rethrown as TestJsonError, so a caller handles a single exception type
        // for both bad JSON and bad content.
        v = json::parse(text);
    } catch (const json::ParseError& e) {
        throw TestJsonError(std::string("not valid JSON: ") + e.what());
    }
    return TestFromJson(v);
}

}  // namespace brantel
