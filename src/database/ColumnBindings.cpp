/*
 * Builds the column binding tables that move values between database rows and FlowTest or
 * TestCondition objects. Each binding pairs a column name, a stored type and a read default with a
 * getter that turns the object's value into a sqlite::Value and a setter that writes such a value
 * back. Member, Custom, Numbered and the block builders generate these lists. Each table is built
 * in a function-local static on the first call and handed out by reference afterwards. ReadAs
 * reads one column of a row as a declared type, and ReadingColumns lists the reading columns of
 * the data tables.
 */
#include "database/ColumnBindings.h"

#include <algorithm>
#include <cmath>

#include "model/Dates.h"
#include "model/TestKind.h"

namespace brantel::ColumnBindings {

using namespace DBTestData;
using sqlite::Value;

// A double is truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. Text and any other value
// give 0.
long long AsLong(const Value& v)
{
    if (auto n = std::get_if<long long>(&v)) return *n;
    if (auto d = std::get_if<double>(&v)) return (long long)*d;
    return 0;
}

// An integer is widened to double; text and any other value give 0.
double AsDouble(const Value& v)
{
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto n = std::get_if<long long>(&v)) return (double)*n;
    return 0;
}

// Only a text value is returned; numbers and any other value give an empty string.
std::string AsText(const Value& v)
{
    if (auto s = std::get_if<std::string>(&v)) return *s;
    return {};
}

namespace {

// The integer and floating types go through the statement's typed readers, with def converted to
// that type. dbDate and any other type give def for a negative pos or a NULL, and the stored value
// unchanged otherwise.
Value ReadTyped(const sqlite::Statement& row, int pos, int type, const Value& def)
{
    switch (type) {
    // A boolean is returned as the long long 0 or 1.
    case dbBoolean: return (long long)row.readBool(pos, AsLong(def) != 0);
    case dbByte: return (long long)row.readByte(pos, (int)AsLong(def));
    case dbInteger: return (long long)row.readInteger(pos, (int)AsLong(def));
    case dbLong: return row.readLong(pos, AsLong(def));
    case dbSingle: return row.readSingle(pos, AsDouble(def));
    case dbText:
    case dbMemo: return row.readText(pos, AsText(def));
    default: return pos < 0 || row.isNull(pos) ? def : row.value(pos);  // dbDate: as stored
    }
}

}  // namespace

Value ReadAs(const sqlite::Statement& row, int pos, int type, const Value& def, OnBadValue onBad)
{
    // With Raise, a conversion Error reaches the caller; otherwise an Error gives def. Exceptions
    // of other types pass through either way.
    if (onBad == OnBadValue::Raise) return ReadTyped(row, pos, type, def);
    try {
        return ReadTyped(row, pos, type, def);
    } catch (const Error&) {
        return def;
    }
}

namespace {

// ---- makers of bindings ------------------------------------------------------------

using Cond = TestCondition;

template <class O>
ColumnBinding<O> Custom(std::string column, int type, Value def, std::function<Value(const O&)> get,
                        std::function<void(O&, const Value&)> set, TextFit fit = TextFit::Cut)
{
    // fit defaults to TextFit::Cut, so bindings made without it cut over-long text.
    return {std::move(column), type, std::move(def), std::move(get), std::move(set), fit, nullptr};
}

// A member of the owner, or of what `part` gives of it (the condition of a
// test), moved as its C++ type: float as Single, bool as Boolean, whole
// numbers as the column's integer type, strings as text.
template <class O, class P, class M>
ColumnBinding<O> Member(std::string column, int type, Value def, P part, M member, TextFit fit = TextFit::Cut)
{
    // The const_cast is needed because part takes a non-const reference (ConditionOf takes
    // FlowTest&); the getter only reads.
    auto get = [part, member](const O& o) -> Value {
        const auto& m = part(const_cast<O&>(o)).*member;
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, bool>) return sqlite::StoredBool(m);
        else if constexpr (std::is_same_v<T, std::string>) return m;
        else if constexpr (std::is_floating_point_v<T>) return (double)m;
        else return (long long)m;
    };
    auto set = [part, member](O& o, const Value& v) {
        auto& m = part(o).*member;
        using T = std::decay_t<decltype(m)>;
        // Any nonzero value sets a bool member true; floating members are narrowed from double,
        // and whole numbers are cast from long long.
        if constexpr (std::is_same_v<T, bool>) m = AsLong(v) != 0;
        else if constexpr (std::is_same_v<T, std::string>) m = AsText(v);
        else if constexpr (std::is_floating_point_v<T>) m = (T)AsDouble(v);
        else m = (T)AsLong(v);
    };
    return Custom<O>(std::move(column), type, std::move(def), get, set, fit);
}

// Self hands the object back unchanged, for bindings on the owner's own members.
auto Self = [](auto& o) -> auto& { return o; };
auto ConditionOf = [](FlowTest& t) -> TestCondition& { return t.Condition; };

// C binds a member of a TestCondition, TC a member of the condition inside a FlowTest, and T a
// member of the FlowTest itself. TC and T take no fit, so their text is cut.
template <class M>
ColumnBinding<Cond> C(std::string column, int type, Value def, M Cond::*member, TextFit fit = TextFit::Cut)
{
    return Member<Cond>(std::move(column), type, std::move(def), Self, member, fit);
}

template <class M>
ColumnBinding<FlowTest> TC(std::string column, int type, Value def, M Cond::*member)
{
    return Member<FlowTest>(std::move(column), type, std::move(def), ConditionOf, member);
}

template <class M>
ColumnBinding<FlowTest> T(std::string column, int type, Value def, M FlowTest::*member)
{
    return Member<FlowTest>(std::move(column), type, std::move(def), Self, member);
}

template <class O>
void Append(std::vector<ColumnBinding<O>>& to, std::vector<ColumnBinding<O>> more)
{
    // The bindings are moved to the end of the list, so their order is kept.
    for (auto& b : more) to.push_back(std::move(b));
}

// Prefix1 .. prefixN, Single, into the numbered property of the condition.
std::vector<ColumnBinding<Cond>> Numbered(const std::string& prefix, int count, double def,
                                          float (Cond::*get)(int) const, void (Cond::*set)(int, double))
{
    // Each column captures its own n. Example: prefix "Lift" with count 3 gives Lift1, Lift2 and
    // Lift3, bound to numbered values 1 to 3.
    std::vector<ColumnBinding<Cond>> out;
    for (int n = 1; n <= count; ++n)
        out.push_back(Custom<Cond>(
            prefix + std::to_string(n), dbSingle, def, [n, get](const Cond& c) -> Value { return (double)(c.*get)(n); },
            [n, set](Cond& c, const Value& v) { (c.*set)(n, AsDouble(v)); }));
    return out;
}

std::vector<ColumnBinding<Cond>> Lifts(const std::string& prefix, int count)
{
    return Numbered(prefix, count, 0.0, &Cond::Lift, &Cond::SetLift);
}

// n = 1 gives "CustomA" and n = 26 gives "CustomZ".
std::string CustomColumn(int n) { return "Custom" + std::string(1, char('A' + n - 1)); }

// CustomA .. CustomZ into the condition's custom data.
template <class O, class P>
std::vector<ColumnBinding<O>> CustomData(P part, TextFit fit)
{
    std::vector<ColumnBinding<O>> out;
    // The fit is passed through: TblTest cuts long custom texts, and the setup table uses
    // TextFit::Refuse.
    for (int n = 1; n <= TestCondition::kCustomData; ++n)
        out.push_back(Custom<O>(
            CustomColumn(n), dbText, std::string(),
            [n, part](const O& o) -> Value { return part(const_cast<O&>(o)).CustomData(n); },
            [n, part](O& o, const Value& v) { part(o).SetCustomData(n, AsText(v)); }, fit));
    return out;
}

// SwirlOn and TumbleOn carry the one SwirlTumble choice; SwirlOn is read first.
template <class O, class P>
std::vector<ColumnBinding<O>> SwirlTumble(P part)
{
    // A SwirlTumble of 1 is stored as SwirlOn true and 2 as TumbleOn true; any other value stores
    // both false. Reading only works in list order, because the SwirlOn setter first sets 1 or 0.
    return {Custom<O>(
                "SwirlOn", dbBoolean, 0LL,
                [part](const O& o) -> Value { return sqlite::StoredBool(part(const_cast<O&>(o)).SwirlTumble == 1); },
                [part](O& o, const Value& v) { part(o).SwirlTumble = AsLong(v) != 0 ? 1 : 0; }),
            Custom<O>(
                "TumbleOn", dbBoolean, 0LL,
                [part](const O& o) -> Value { return sqlite::StoredBool(part(const_cast<O&>(o)).SwirlTumble == 2); },
                [part](O& o, const Value& v) {
                    // TumbleOn sets 2 only when swirl is off, so a row with both flags true reads
                    // as 1. Example: SwirlOn 0 then TumbleOn 1 gives 0, then 2.
                    if (AsLong(v) != 0 && part(o).SwirlTumble != 1) part(o).SwirlTumble = 2;
                })};
}

// A negative pitot count is stored in its byte column plus 256 (-1 as 255)
// and read back as value - 256 above 127.
ColumnBinding<Cond> PitotPerLiftByte()
{
    // Example: -3 is stored as 253, and 253 reads back as -3. A stored 127 stays 127, while 128
    // reads as -128.
    return Custom<Cond>(
        "PitotPerLift", dbByte, 0LL,
        [](const Cond& c) -> Value { return (long long)(c.PitotPerLift < 0 ? c.PitotPerLift + 256 : c.PitotPerLift); },
        [](Cond& c, const Value& v) {
            const long long b = AsLong(v);
            c.PitotPerLift = (std::int16_t)(b > 127 ? b - 256 : b);
        });
}

// ---- the valve geometry block --------------------------------------------------------

struct ValveColumn {
    // Each row has either the float pair or the byte pair set, with the other pair null; ValveSide
    // tests IntakeF to tell which.
    const char* Suffix;
    float Cond::*IntakeF;
    float Cond::*ExhaustF;
    std::uint8_t Cond::*IntakeB;
    std::uint8_t Cond::*ExhaustB;
};

const std::vector<ValveColumn>& ValveColumns()
{
    // The order of these rows is the order of the columns in each side of the block.
    static const std::vector<ValveColumn> v = {
        {"Per", nullptr, nullptr, &Cond::HeadIntakePer, &Cond::HeadExhaustPer},
        {"VDia", &Cond::HeadIntakeVDia, &Cond::HeadExhaustVDia, nullptr, nullptr},
        {"StemDia", &Cond::HeadIntakeStemDia, &Cond::HeadExhaustStemDia, nullptr, nullptr},
        {"ProfileDia", &Cond::HeadIntakeProfileDia, &Cond::HeadExhaustProfileDia, nullptr, nullptr},
        {"SeatAngle", &Cond::HeadIntakeSeatAngle, &Cond::HeadExhaustSeatAngle, nullptr, nullptr},
        {"SeatWidth", &Cond::HeadIntakeSeatWidth, &Cond::HeadExhaustSeatWidth, nullptr, nullptr},
        {"InnerDia", &Cond::HeadIntakeInnerDia, &Cond::HeadExhaustInnerDia, nullptr, nullptr},
        {"XArea1", &Cond::HeadIntakeXArea1, &Cond::HeadExhaustXArea1, nullptr, nullptr},
        {"XArea2", &Cond::HeadIntakeXArea2, &Cond::HeadExhaustXArea2, nullptr, nullptr},
        {"XArea3", &Cond::HeadIntakeXArea3, &Cond::HeadExhaustXArea3, nullptr, nullptr},
        {"XArea4", &Cond::HeadIntakeXArea4, &Cond::HeadExhaustXArea4, nullptr, nullptr},
        {"ProfileTaper", &Cond::HeadIntakeProfileTaper, &Cond::HeadExhaustProfileTaper, nullptr, nullptr},
        {"ProfileLength", &Cond::HeadIntakeProfileLength, &Cond::HeadExhaustProfileLength, nullptr, nullptr},
        {"BackcutWidth", &Cond::HeadIntakeBackcutWidth, &Cond::HeadExhaustBackcutWidth, nullptr, nullptr},
        {"BackcutAngle", &Cond::HeadIntakeBackcutAngle, &Cond::HeadExhaustBackcutAngle, nullptr, nullptr},
        {"BackAngle", &Cond::HeadIntakeBackAngle, &Cond::HeadExhaustBackAngle, nullptr, nullptr},
        {"BackRadius", &Cond::HeadIntakeBackRadius, &Cond::HeadExhaustBackRadius, nullptr, nullptr},
        {"Margin", &Cond::HeadIntakeMargin, &Cond::HeadExhaustMargin, nullptr, nullptr},
        {"EdgeRadius", &Cond::HeadIntakeEdgeRadius, &Cond::HeadExhaustEdgeRadius, nullptr, nullptr},
        {"Edge", nullptr, nullptr, &Cond::HeadIntakeEdge, &Cond::HeadExhaustEdge},
    };
    return v;
}

// Read defaults of one side of the block, by suffix (0 for the others).
using ValveDefaults = std::vector<std::pair<const char*, double>>;

// The test tables keep a copy of the head's geometry (HeadIntake..., HeadExhaust...).
const ValveDefaults kTestIntakeDefaults = {{"Per", 1},           {"VDia", 1.5},     {"StemDia", 0.3445},
                                           {"ProfileDia", 0.25}, {"SeatAngle", 45}, {"SeatWidth", 0.1},
                                           {"InnerDia", 1.35}};
// The test defaults of the two sides differ only in VDia and InnerDia.
const ValveDefaults kTestExhaustDefaults = {{"Per", 1},           {"VDia", 1.7},     {"StemDia", 0.3445},
                                            {"ProfileDia", 0.25}, {"SeatAngle", 45}, {"SeatWidth", 0.1},
                                            {"InnerDia", 1.55}};
// The catalogue's heads (Intake..., Exhaust...) read fuller defaults.
const ValveDefaults kHeadCommonDefaults = {{"Per", 1},           {"StemDia", 0.3445},   {"ProfileDia", 0.25},
                                           {"SeatAngle", 45},    {"SeatWidth", 0.1},    {"ProfileLength", 1},
                                           {"EdgeRadius", 0.05}, {"BackcutWidth", 0.2}, {"BackcutAngle", 75},
                                           {"Margin", 0.1},      {"BackAngle", 80},     {"BackRadius", 1.5},
                                           {"Edge", 1}};

// This is a linear search. A suffix not in the list, such as "XArea1", gets 0.
double DefaultOf(const ValveDefaults& defaults, const std::string& suffix)
{
    for (const auto& [name, value] : defaults)
        if (suffix == name) return value;
    return 0;
}

std::vector<ColumnBinding<Cond>> ValveSide(const std::string& prefix, bool exhaust, const ValveDefaults& defaults)
{
    std::vector<ColumnBinding<Cond>> out;
    for (const auto& v : ValveColumns()) {
        // Byte columns take the default cast to long long, so a default of 1 becomes 1LL.
        const double def = DefaultOf(defaults, v.Suffix);
        // Every value of the block is read as the member's type; the exhaust
        // profile taper too, though its column is a Long.
        if (v.IntakeF) out.push_back(C(prefix + v.Suffix, dbSingle, def, exhaust ? v.ExhaustF : v.IntakeF));
        else out.push_back(C(prefix + v.Suffix, dbByte, (long long)def, exhaust ? v.ExhaustB : v.IntakeB));
    }
    return out;
}

std::vector<ColumnBinding<Cond>> TestValveBlock()
{
    // All intake columns come before all exhaust columns.
    auto out = ValveSide("HeadIntake", false, kTestIntakeDefaults);
    Append(out, ValveSide("HeadExhaust", true, kTestExhaustDefaults));
    return out;
}

// ---- the carburetor block (TblCarbTest and TblCarbDef) -----------------------------------

// The booster diameters read as the table definitions' default, 0.
std::vector<ColumnBinding<Cond>> CarbBlock()
{
    // Venturis reads 4 when missing or NULL.
    return {C("Venturis", dbInteger, 4LL, &Cond::CarbVenturis),
            C("Restrictor", dbSingle, 0.0, &Cond::CarbRestrictor),
            C("JetMethod", dbBoolean, 0LL, &Cond::CarbJetMethod),
            C("JetSize", dbSingle, 1.0, &Cond::CarbJetSize),
            C("AirBleed", dbSingle, 0.1, &Cond::CarbAirBleed),
            C("PrimaryVenturi", dbSingle, 1.0, &Cond::CarbPrimaryVenturi),
            C("PrimaryBody", dbSingle, 2.0, &Cond::CarbPrimaryBody),
            C("PrimaryBoosterID", dbSingle, 0.0, &Cond::CarbPrimaryBoosterID),
            C("PrimaryBoosterOD", dbSingle, 0.0, &Cond::CarbPrimaryBoosterOD),
            C("SecondaryVenturi", dbSingle, 1.0, &Cond::CarbSecondaryVenturi),
            C("SecondaryBody", dbSingle, 2.0, &Cond::CarbSecondaryBody),
            C("SecondaryBoosterID", dbSingle, 0.0, &Cond::CarbSecondaryBoosterID),
            C("SecondaryBoosterOD", dbSingle, 0.0, &Cond::CarbSecondaryBoosterOD)};
}

// Description, Mfg, ModelNo and SerialNo of a head or carburetor, which a
// test keeps as its head texts.
std::vector<ColumnBinding<Cond>> NameTexts()
{
    // A carburetor's names fill the same head text members of the condition as a head's do.
    return {C("Description", dbText, std::string(), &Cond::HeadDescription),
            C("Mfg", dbText, std::string(), &Cond::HeadMfg), C("ModelNo", dbText, std::string(), &Cond::HeadModelNo),
            C("SerialNo", dbText, std::string(), &Cond::HeadSerialNo)};
}

// ---- TblTest -------------------------------------------------------------------------------

// Dates are ISO-8601 text; a day serial is read too. NULL, a missing column
// or a text that is no date read as 1 January 1980.
ColumnBinding<FlowTest> DateColumn()
{
    // The getter always writes the date as ISO text, whatever form the row held.
    return Custom<FlowTest>(
        "Date", dbDate, Value{}, [](const FlowTest& t) -> Value { return DateToIsoText(t.Condition.TheDate); },
        [](FlowTest& t, const Value& v) {
            const TestDate fallback = DateFromYMD(1980, 1, 1);
            TestDate& date = t.Condition.TheDate;
            if (sqlite::IsNull(v)) {
                date = fallback;
            } else if (auto p = std::get_if<std::string>(&v)) {
                TestDate d = 0;
                std::string text = *p;
                // A text with a blank at index 10, between date and time, gets a 'T' there before
                // it is parsed.
                if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
                date = DateFromIsoText(text, d) ? d : fallback;
            } else {
                // Any value that is neither NULL nor text is taken as a day serial through
                // NumberOf.
                date = sqlite::NumberOf(v, "Date");  // a day serial
            }
        });
}

std::vector<ColumnBinding<FlowTest>> RangeCalibration()
{
    std::vector<ColumnBinding<FlowTest>> out;
    // Side 0 is intake and side 1 is exhaust, so all BCalIntake columns come before all
    // BCalExhaust columns.
    for (int side = 0; side < 2; ++side)
        for (int n = 1; n <= FlowTest::kRangeCals; ++n)
            out.push_back(Custom<FlowTest>((side ? "BCalExhaust" : "BCalIntake") + std::to_string(n), dbSingle, 0.0,
                                           [n, side](const FlowTest& t) -> Value {
                                               return (double)(side ? t.ExhaustRangeCal(n) : t.IntakeRangeCal(n));
                                           },
                                           [n, side](FlowTest& t, const Value& v) {
                                               side ? t.SetExhaustRangeCal(n, AsDouble(v))
                                                    : t.SetIntakeRangeCal(n, AsDouble(v));
                                           }));
    return out;
}

std::vector<ColumnBinding<FlowTest>> BuildTblTest()
{
    using F = FlowTest;
    // The order of this list is the binding order; SwirlOn must stay ahead of TumbleOn.
    std::vector<ColumnBinding<F>> t = {
        TC("TestKind", dbInteger, -1LL, &Cond::Kind),
        TC("TestName", dbText, std::string(), &Cond::Name),
        TC("HeadDescription", dbText, std::string(), &Cond::HeadDescription),
        TC("HeadMfg", dbText, std::string(), &Cond::HeadMfg),
        TC("HeadModelNo", dbText, std::string(), &Cond::HeadModelNo),
        TC("HeadSerialNo", dbText, std::string(), &Cond::HeadSerialNo),
        TC("IsIntake", dbBoolean, 1LL, &Cond::IsIntake),
        TC("CylinderNo", dbByte, 1LL, &Cond::CylinderNo),
        T("CustomerID", dbLong, -2LL, &F::CustomerID),
        DateColumn(),
        TC("Time", dbText, std::string(), &Cond::TheTime),
        T("Operator", dbText, std::string(), &F::Operator),
        T("PlotColor", dbLong, 65535LL, &F::PlotColor),
        Custom<F>(
            "Notes", dbMemo, std::string(), [](const F& f) -> Value { return f.FullLineNotes(); },
            [](F& f, const Value& v) { f.SetFullLineNotes(AsText(v)); }),
        T("AvgCFM", dbSingle, 0.0, &F::AvgCfm),
        T("MaxCFM", dbSingle, 0.0, &F::MaxCfm),
        TC("Leakage", dbSingle, 0.0, &Cond::Leakage),
        TC("Barometer", dbSingle, 29.92, &Cond::Barometer),
        TC("Humidity", dbSingle, 0.0, &Cond::Humidity),
        TC("WetBulb", dbSingle, 59.0, &Cond::WetBulb),
        TC("DryBulb", dbSingle, 70.0, &Cond::DryBulb),
        TC("UseRH", dbBoolean, 1LL, &Cond::HumidityMethod),
        TC("WeatherCorrectSF", dbBoolean, 0LL, &Cond::WeatherCorrection),
        TC("StdFlowMethod", dbLong, 0LL, &Cond::StdFlowMethod),
    };
    // SwirlTumble reaches the condition through ConditionOf.
    Append(t, SwirlTumble<F>(ConditionOf));
    t.push_back(TC("FudgeFactor", dbSingle, 1.0, &Cond::FudgeFactor));
    t.push_back(T("BenchBrand", dbLong, 2LL, &F::BenchKind));
    Append(t, RangeCalibration());
    Append(t, CustomData<F>(ConditionOf, TextFit::Cut));
    return t;
}

// ---- the per-kind tables ------------------------------------------------------------------

std::vector<ColumnBinding<Cond>> PortMapPlanes()
{
    std::vector<ColumnBinding<Cond>> out;
    // Each plane n gets five columns: Kindn, RowWalln, ColCentern, Temperaturen and Deprn.
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        const std::string k = std::to_string(n);
        out.push_back(Custom<Cond>(
            "Kind" + k, dbByte, 0LL, [n](const Cond& c) -> Value { return (long long)c.PlaneKind(n); },
            [n](Cond& c, const Value& v) { c.SetPlaneKind(n, (int)AsLong(v)); }));
        out.push_back(Custom<Cond>(
            "RowWall" + k, dbByte, 2LL, [n](const Cond& c) -> Value { return (long long)c.PlaneWallRow(n); },
            [n](Cond& c, const Value& v) { c.SetPlaneWallRow(n, (int)AsLong(v)); }));
        out.push_back(Custom<Cond>(
            "ColCenter" + k, dbByte, 2LL, [n](const Cond& c) -> Value { return (long long)c.PlaneCenterCol(n); },
            [n](Cond& c, const Value& v) { c.SetPlaneCenterCol(n, (int)AsLong(v)); }));
        out.push_back(Custom<Cond>(
            "Temperature" + k, dbSingle, 70.0, [n](const Cond& c) -> Value { return (double)c.PlaneTemperature(n); },
            [n](Cond& c, const Value& v) { c.SetPlaneTemperature(n, AsDouble(v)); }));
        // Kept as stored: rounding here would store the rounded value at the
        // next save. Windows and reports show it in whole inches
        // (FormatPlaneDepression).
        out.push_back(Custom<Cond>(
            "Depr" + k, dbSingle, 28.0, [n](const Cond& c) -> Value { return (double)c.PlaneDepression(n); },
            [n](Cond& c, const Value& v) {
                const double depr = AsDouble(v);
                // A depression that is NaN or infinite reads as 28, the column's default.
                c.SetPlaneDepression(n, std::isfinite(depr) ? depr : 28.0);
            }));
    }
    return out;
}

BindingTable<Cond> PerKind(const char* table, std::vector<ColumnBinding<Cond>> own, bool valveBlock)
{
    // The valve block follows the table's own columns.
    if (valveBlock) Append(own, TestValveBlock());
    return BindingTable<Cond>(table, std::move(own));
}

std::vector<ColumnBinding<Cond>> ManualByLiftColumns()
{
    // Here PitotPerLift is a byte with the plus-256 wrap, while the setup table reads it as a
    // plain Integer.
    std::vector<ColumnBinding<Cond>> own = {C("UseLDRatio", dbBoolean, 0LL, &Cond::UseLDRatio), PitotPerLiftByte()};
    Append(own, Lifts("Lift", 24));
    return own;
}

std::vector<ColumnBinding<Cond>> CarbTestColumns()
{
    // Depr1 to Depr6 fill the condition's numbered Lift values, as TblByDepr's Depr1 to Depr24 do.
    auto own = Lifts("Depr", 6);
    Append(own, CarbBlock());
    return own;
}

// ---- the setup catalogue ----------------------------------------------------------------------

std::vector<ColumnBinding<Cond>> BuildTblTestSetups()
{
    // In the setup table, TestKind is a Long with read default -100.
    std::vector<ColumnBinding<Cond>> t = {
        C("TestKind", dbLong, -100LL, &Cond::Kind),
        // A setup name is always kept as 20 characters, padded with blanks.
        Custom<Cond>(
            "TestName", dbText, std::string(), [](const Cond& c) -> Value { return PaddedSetupName(c.Name); },
            [](Cond& c, const Value& v) { c.Name = PaddedSetupName(AsText(v)); }),
        C("IsIntake", dbBoolean, 1LL, &Cond::IsIntake),
        C("StdFlowMethod", dbLong, 0LL, &Cond::StdFlowMethod),
        C("WeatherCorrect", dbBoolean, 0LL, &Cond::WeatherCorrection),
    };
    Append(t, SwirlTumble<Cond>(Self));
    Append(t, {C("Leakage", dbSingle, 0.0, &Cond::Leakage), C("FudgeFactor", dbSingle, 1.0, &Cond::FudgeFactor),
               C("PitotPerLift", dbInteger, 0LL, &Cond::PitotPerLift),
               C("UseLDRatio", dbBoolean, 0LL, &Cond::UseLDRatio)});
    Append(t, Lifts("Lift", 24));
    // Custom texts in setups use TextFit::Refuse rather than cutting.
    Append(t, CustomData<Cond>(Self, TextFit::Refuse));
    return t;
}

std::vector<ColumnBinding<Cond>> BuildTblHead()
{
    auto t = NameTexts();
    // Each head side takes the common defaults plus its own VDia and InnerDia, the same values as
    // the test block.
    Append(t, ValveSide("Intake", false, [] {
               auto d = kHeadCommonDefaults;
               d.insert(d.end(), {{"VDia", 1.5}, {"InnerDia", 1.35}});
               return d;
           }()));
    Append(t, ValveSide("Exhaust", true, [] {
               auto d = kHeadCommonDefaults;
               d.insert(d.end(), {{"VDia", 1.7}, {"InnerDia", 1.55}});
               return d;
           }()));
    return t;
}

std::vector<ColumnBinding<Cond>> BuildTblMapDef()
{
    std::vector<ColumnBinding<Cond>> out;
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        const std::string k = std::to_string(n);
        // A stored kind outside 1 to 3 reads as 0; rows and columns as whole
        // numbers the plane can hold, limited by kind in ClampMapDefinition.
        out.push_back(Custom<Cond>(
            "PlaneKind" + k, dbLong, 0LL, [n](const Cond& c) -> Value { return (long long)c.PlaneKind(n); },
            [n](Cond& c, const Value& v) {
                const long long kind = AsLong(v);
                // Example: a stored 5 reads as 0, and a stored 2 stays 2.
                c.SetPlaneKind(n, kind < 1 || kind > 3 ? 0 : (int)kind);
            }));
        out.push_back(Custom<Cond>(
            "PlaneRows" + k, dbLong, 2LL, [n](const Cond& c) -> Value { return (long long)c.PlaneWallRow(n); },
            [n](Cond& c, const Value& v) { c.SetPlaneWallRow(n, (int)std::clamp(AsLong(v), -32768LL, 32767LL)); }));
        out.push_back(Custom<Cond>(
            "PlaneCols" + k, dbLong, 2LL, [n](const Cond& c) -> Value { return (long long)c.PlaneCenterCol(n); },
            [n](Cond& c, const Value& v) { c.SetPlaneCenterCol(n, (int)std::clamp(AsLong(v), -32768LL, 32767LL)); }));
    }
    return out;
}

}  // namespace

std::string PaddedSetupName(const std::string& name)
{
    // By characters, never inside a UTF-8 sequence.
    const size_t count = sqlite::CharCount(name);
    // Setup names are cut to kSetupNameLength characters, or padded with blanks to that length.
    // Example: with 20, "Avocado" gets 13 blanks.
    if (count >= kSetupNameLength) return sqlite::FirstChars(name, kSetupNameLength);
    return name + std::string(kSetupNameLength - count, ' ');
}

// ---- access ----------------------------------------------------------------------------------

const BindingTable<FlowTest>& TblTest()
{
    // Built once on the first call; later calls return the same table.
    static const BindingTable<FlowTest> t("TblTest", BuildTblTest());
    return t;
}

const char* PerKindTableName(int kind)
{
    // ByLiftManual and ExchangeLift share one table, and any other kind gives nullptr. This list
    // must match PerKindTable.
    switch (kind) {
    case TestKind::ByLiftAuto: return "TblAutoByLift";
    case TestKind::ByDepression: return "TblByDepr";
    case TestKind::PortMap: return "TblPortMap";
    case TestKind::ByLiftManual:
    case TestKind::ExchangeLift: return "TblManualByLift";
    case TestKind::Carburetor: return "TblCarbTest";
    case TestKind::ByLiftKeyedIn: return "TblCfmByKbd";
    default: return nullptr;
    }
}

const BindingTable<TestCondition>* PerKindTable(int kind)
{
    // All six tables are built on the first call, whatever kind is asked for.
    static const BindingTable<Cond> autoByLift = PerKind("TblAutoByLift", Lifts("Lift", 24), true);
    static const BindingTable<Cond> byDepr = PerKind("TblByDepr", Lifts("Depr", 24), true);
    static const BindingTable<Cond> portMap = PerKind("TblPortMap", PortMapPlanes(), true);
    static const BindingTable<Cond> manual = PerKind("TblManualByLift", ManualByLiftColumns(), true);
    static const BindingTable<Cond> carb = PerKind("TblCarbTest", CarbTestColumns(), false);
    // Keyed-in tests store only PitotPerLift of their own, plus the valve block.
    static const BindingTable<Cond> keyed = PerKind("TblCfmByKbd", {PitotPerLiftByte()}, true);
    switch (kind) {
    case TestKind::ByLiftAuto: return &autoByLift;
    case TestKind::ByDepression: return &byDepr;
    case TestKind::PortMap: return &portMap;
    case TestKind::ByLiftManual:
    case TestKind::ExchangeLift: return &manual;
    case TestKind::Carburetor: return &carb;
    case TestKind::ByLiftKeyedIn: return &keyed;
    default: return nullptr;
    }
}

const BindingTable<TestCondition>& TblTestSetups()
{
    static const BindingTable<Cond> t("TblTestSetups", BuildTblTestSetups());
    return t;
}

const BindingTable<TestCondition>& TblHead()
{
    static const BindingTable<Cond> t("TblHead", BuildTblHead());
    return t;
}

const BindingTable<TestCondition>& TblCarbDef()
{
    // The carburetor definition is its name texts followed by the carburetor block, with no valve
    // block.
    static const BindingTable<Cond> t("TblCarbDef", [] {
        auto b = NameTexts();
        Append(b, CarbBlock());
        return b;
    }());
    return t;
}

const BindingTable<TestCondition>& TblMapDef()
{
    static const BindingTable<Cond> t("TblMapDef", BuildTblMapDef());
    return t;
}

void ClampMapDefinition(TestCondition& c)
{
    // Kinds 1 and 2 hold rows and columns to 1..8. Kind 3 holds rows to 2..8 and columns to 0..3.
    // Planes of any other kind are left as they are. Example: kind 3 with rows 1 and columns 5
    // becomes 2 and 3.
    for (int p = 1; p <= TestCondition::kPlanes; ++p) {
        const int kind = c.PlaneKind(p);
        if (kind == 1 || kind == 2) {
            c.SetPlaneWallRow(p, std::clamp(c.PlaneWallRow(p), 1, 8));
            c.SetPlaneCenterCol(p, std::clamp(c.PlaneCenterCol(p), 1, 8));
        } else if (kind == 3) {
            c.SetPlaneWallRow(p, std::clamp(c.PlaneWallRow(p), 2, 8));      // wall regions
            c.SetPlaneCenterCol(p, std::clamp(c.PlaneCenterCol(p), 0, 3));  // centre regions
        }
    }
}

const std::vector<ReadingColumn>& ReadingColumns(const std::string& table)
{
    using namespace FlowCol;
    // Each entry gives the column name, the flow column it fills, the stored type and the read
    // default.
    static const std::vector<ReadingColumn> lift = {
        {"Lift", Lift, dbSingle, 0},
        {"ACFM", ACFM, dbSingle, 0},
        {"CCFM", CCFM, dbSingle, 0},
        {"Depr", Depression, dbSingle, 28},
        {"ActualDepr", ActualDepression, dbSingle, 28},
        {"Swirl", Swirl, dbSingle, 0},
        {"Aux", Aux, dbSingle, 0},
        {"Temperature1", Temperature1, dbSingle, 70},
        {"Temperature2", Temperature2, dbSingle, 70},
        {"Range", FlowDataCode(Range), dbInteger, 1},
        {"Mano", FlowDataCode(Meter), dbSingle, 0},
        {"TumbleLeft", FlowDataCode(TumbleLeft), dbSingle, 0},
        {"TumbleRight", FlowDataCode(TumbleRight), dbSingle, 0},
    };
    // Carburetor depressions default to 20.4, where lift tables use 28.
    static const std::vector<ReadingColumn> carb = {
        {"VenturiID", VenturiID, dbLong, 0},
        {"ACFM", ACFM, dbSingle, 0},
        {"CCFM", CCFM, dbSingle, 0},
        {"Depr", Depression, dbSingle, 20.4},
        {"ActualDepr", ActualDepression, dbSingle, 20.4},
        {"Swirl", Swirl, dbSingle, 0},
        {"Booster", Booster, dbSingle, 0},
        {"Aux", Aux, dbSingle, 0},
        {"Temperature1", Temperature1, dbSingle, 70},
        {"Temperature2", Temperature2, dbSingle, 70},
        {"Range", FlowDataCode(Range), dbInteger, 1},
        {"Mano", FlowDataCode(Meter), dbSingle, 0},
    };
    static const std::vector<ReadingColumn> pitot = [] {
        std::vector<ReadingColumn> p;
        // Pitot1 up to PitotkPitots, each bound to the matching Pitot(k) column.
        for (int k = 1; k <= kPitots; ++k) p.push_back({"Pitot" + std::to_string(k), Pitot(k), dbSingle, 0});
        return p;
    }();
    // An unknown table gets this empty list; it is static, so the returned reference stays valid.
    static const std::vector<ReadingColumn> none;
    if (table == "TblByLiftOrDeprData") return lift;
    if (table == "TblCarbData") return carb;
    if (table == "TblByLiftPitotData") return pitot;
    return none;
}

}  // namespace brantel::ColumnBindings
