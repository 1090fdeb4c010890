/*
 * Builds the fixtures of the exchange tests. MakeTest fills a FlowTest's condition, its bench, and
 * either a port map or its records, choosing per format which fields and record columns hold
 * values so that writing and reading the test gives it back unchanged. HandMadeKD2 appends the
 * fields of a version 2 file one by one, little-endian, through the put helpers, and the layout
 * letter decides the extra fields of the header and of each record. Differences walks the JSON
 * forms of two tests and lists the paths where they differ, falling back to SameAs for members the
 * JSON form lacks.
 */
#include "ExchangeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ByteIO.h"

namespace brantel::testing {

namespace fs = std::filesystem;

namespace {

// The conditions every sample test shares, as each format can hold them.
void FillCondition(TestCondition& c, bool kd2, int kind, int pitotPerLift)
{
    c.Kind = kind;
    c.Name = "HEAD7";
    c.WeatherCorrection = true;
    c.PitotPerLift = std::int16_t(pitotPerLift);
    c.TheDate = DateFromYMD(2024, 3, 7);
    c.TheTime = "10:15";
    c.Leakage = 0.5f;
    c.Barometer = 29.5f;
    c.DryBulb = 75;
    c.WetBulb = 60;
    c.ValveArea = 2.25f;
    c.SeatArea = c.ValveArea;
    c.FudgeFactor = 1;
    c.HeadIntakePer = c.HeadExhaustPer = 1;
    c.HeadIntakeVDia = c.HeadExhaustVDia = 2.02f;
    // In a version 2 test the inner diameter equals the valve diameter, and only version 3 keeps a
    // seat angle.
    c.HeadIntakeInnerDia = c.HeadExhaustInnerDia = kd2 ? 2.02f : 1.8f;
    c.HeadIntakeStemDia = c.HeadExhaustStemDia = 0.3125f;
    if (!kd2) c.HeadIntakeSeatAngle = c.HeadExhaustSeatAngle = 45;
    for (int i = 1; i <= 4; ++i) {
        c.SetXArea(i, 1.5 + 0.25 * i);
        c.SetXArea(-i, 1.5 + 0.25 * i);
    }
    if (!kd2) {
        for (int i = 1; i <= 20; ++i) c.SetLift(i, 0.05 * i);
        c.SwirlTumble = 1;
        c.Humidity = 41.5f;
    }
    // SetHRatio runs only after the diameters and areas above are set. Version 2 takes its
    // humidity from CalcHumidity, while version 3 keeps the 41.5 set above.
    c.SetHRatio();
    if (kd2) c.CalcHumidity();
}

// The bench calibration, colour and notes.
void FillBench(FlowTest& t, bool kd2)
{
    t.BenchKind = 10;
    t.BenchFileName = "BENCH1";
    // A version 2 bench fills nine range calibrations per side and version 3 fills eleven. Slot 12
    // holds 153.2 on the exhaust side in both formats, and on the intake side only in version 2.
    for (int i = 1; i <= (kd2 ? 9 : 11); ++i) {
        t.SetIntakeRangeCal(i, 100 + i);
        t.SetExhaustRangeCal(i, 200 + i);
    }
    t.SetExhaustRangeCal(12, 153.2f);
    if (kd2) t.SetIntakeRangeCal(12, 153.2f);
    // Only version 3 gets a plot colour.
    if (!kd2) t.PlotColor = std::int32_t(ColourFromRgb(0, 128, 0));
    t.SetNotes("Ported by hand\r\nsecond line \xC3\xA9t\xC3\xA9");  // "été": code page 1252 holds it
}

// Three planes of a port map with their regions.
void FillPortMap(TestCondition& c)
{
    // Plane 2 is left unset. Each plane's region count is read only after its kind, wall row and
    // centre column are set.
    c.SetPlaneKind(1, 2);
    c.SetPlaneWallRow(1, 3);
    c.SetPlaneCenterCol(1, 4);
    c.SetPlaneKind(3, 3);
    c.SetPlaneWallRow(3, 8);
    c.SetPlaneCenterCol(3, 4);
    c.SetPlaneKind(4, 1);
    c.SetPlaneWallRow(4, 5);
    c.SetPlaneCenterCol(4, 4);
    for (int n : {1, 3, 4}) {
        c.SetPlaneTemperature(n, 70 + n);
        c.SetPlaneDepression(n, 28);
        for (int r = 1; r <= c.PlaneRegionCnt(n); ++r) {
            c.SetPlaneInches(n, r, 0.1 * r);
            c.SetPlaneVelocity(n, r, 10.0 * r + n);
        }
    }
}

// The record columns a format stores for a kind.
std::vector<int> RecordColumns(bool kd2, int kind, int pitots)
{
    // For example, version 3 with kind 5 and two pitots gives {2, 3, 6, 30, 31, 32, 4, 1, 34, 33,
    // 8, 9, 5}. Version 2 always gives the same seven columns plus one per pitot from column 8.
    std::vector<int> v;
    if (kd2) {
        v = {1, 2, 3, 4, 6, 30, 34};
        for (int p = 8; p < 8 + pitots; ++p) v.push_back(p);
        return v;
    }
    v = {2, 3, 6, 30, 31, 32};
    if (kind != 1) v.push_back(4);
    if (kind == 2 || kind == 5 || kind == 10) v.push_back(1);
    if (kind != 4 && kind != 10) v.insert(v.end(), {34, 33});
    if (kind == 6) v.push_back(7);
    if (kind == 5 || kind == 10)
        for (int p = 8; p < 8 + pitots; ++p) v.push_back(p);
    v.push_back(5);
    return v;
}

void FillRecords(FlowTest& t, bool kd2, int kind, int records, int pitotPerLift)
{
    t.SetRecords(records);
    // A pitot count of -1 means one pitot column, and any other negative count means none.
    const int pitots = pitotPerLift == -1 ? 1 : std::max(0, pitotPerLift);
    const std::vector<int> cols = RecordColumns(kd2, kind, pitots);
    for (int row = 1; row <= records; ++row) {
        // Column 1 gets 0.05 per row. Every other column gets 10 per row plus its own number plus
        // 0.25, so row 2 of column 30 is 50.25.
        for (int col : cols) t.SetFDataForClone(col, row, col == 1 ? 0.05 * row : 10.0 * row + col + 0.25);
        // Stored as whole numbers or tenths in a version 2 file; a version 3
        // file keeps no range for kind 10 (nor a venturi number for kind 6).
        if (kd2 || kind != 10) t.SetFDataForClone(33, row, -2);
        t.SetFDataForClone(31, row, 71.5);
        if (kd2 || kind != 10) t.SetFDataForClone(32, row, 68.5);
    }
    // Velocities are derived for row 0 as well as for each record.
    for (int row = 0; row <= records; ++row) t.CalcAVel(row);
}

}  // namespace

FlowTest MakeTest(Format format, int kind, int records, int pitotPerLift)
{
    const bool kd2 = format == Format::KD2;
    FlowTest t;
    FillCondition(t.Condition, kd2, kind, pitotPerLift);
    FillBench(t, kd2);
    // A port map carries planes instead of records, so `records` is not used for it.
    if (kind == TestKind::PortMap) FillPortMap(t.Condition);
    else FillRecords(t, kd2, kind, records, pitotPerLift);
    // Set after the records or planes are filled.
    t.SetRecordLength();
    return t;
}

namespace {

void put16(std::vector<std::uint8_t>& b, std::int16_t v)
{
    // The low byte comes first: -2 gives FE, then FF.
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void putF(std::vector<std::uint8_t>& b, float f)
{
    std::uint32_t u;
    // memcpy copies the float's bits into an integer, and the loop then pushes its four bytes
    // lowest first.
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(u >> (8 * i)));
}

void putS(std::vector<std::uint8_t>& b, const std::string& s, size_t n)
{
    std::string t = s;
    // Shorter text is padded with spaces and longer text is cut, to exactly n bytes.
    t.resize(n, ' ');
    b.insert(b.end(), t.begin(), t.end());
}

int layoutOf(char letter)
{
    // 'a' shares layout 3 with 'C'. Any unlisted letter, the default 'E' included, gets layout 5.
    switch (letter) {
    case 'B': return 2;
    case 'C':
    case 'a': return 3;
    case 'D': return 4;
    default: return 5;
    }
}

}  // namespace

std::vector<std::uint8_t> HandMadeKD2(const KD2Layout& s)
{
    const int layout = layoutOf(s.Letter);
    // The header starts with two letters, a fixed byte and the layout letter, followed by a
    // 513-byte name field.
    std::vector<std::uint8_t> b = {'K', 'D', 0x1E, std::uint8_t(s.Letter)};
    putS(b, "HAND MADE", 513);
    put16(b, s.Records);
    put16(b, s.KindCode);
    putS(b, "BNCH", 8);
    // Exhaust calibrations are written from 9 down to 1, and intake calibrations from 1 up to 9.
    for (int i = 9; i >= 1; --i) putF(b, 200.0f + i);
    for (int i = 1; i <= 9; ++i) putF(b, 100.0f + i);
    putF(b, s.Bench);
    for (int i = 1; i <= 4; ++i) putF(b, 1.0f + i);
    putF(b, 0);
    for (float x : {0.25f, 29.0f, 58.0f, 72.0f}) putF(b, x);
    putF(b, 0);
    for (float x : {1.94f, 0.34f, 2.9f}) putF(b, x);
    putS(b, "12/31/98", 8);
    putS(b, "09:45", 8);
    // Only layouts 4 and 5 carry a pitot-per-lift count in the header.
    if (layout >= 4) put16(b, s.PitotPerLift);
    // When RecordsWritten is unset, a Records value above 1000 writes Records minus 1000 records,
    // so 1003 writes 3.
    const int n = s.RecordsWritten < 0 ? (s.Records > 1000 ? s.Records - 1000 : s.Records) : s.RecordsWritten;
    // Each record takes 36 bytes in layout 2 (three floats, the -5, four floats and two shorts),
    // 44 in layout 3 with eight 0xAA bytes added, 80 in layout 4 with twelve pitot floats, and 82
    // in layout 5 with a final short.
    for (int r = 1; r <= n; ++r) {
        for (float x : {0.1f * r, 100.0f + r, 110.0f + r}) putF(b, x);
        if (layout <= 3) putF(b, -5);
        for (float x : {1.5f, 3.0f, 12.0f, 28.0f}) putF(b, x);
        put16(b, std::int16_t(r));
        put16(b, 725);
        if (layout == 3) b.insert(b.end(), 8, 0xAA);
        if (layout >= 4)
            for (int col = 8; col <= 19; ++col) putF(b, (col == s.PitotColumn && r == 1) ? 55.5f : 0.0f);
        if (layout == 5) put16(b, 688);
    }
    return b;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Truncating means a shorter write leaves none of the old bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace brantel::testing

#include "shell/TestJson.h"

namespace brantel::testing {
namespace {
void diff(const json::Value& a, const json::Value& b, const std::string& path, std::string& out)
{
    // Adding stops once the message passes 2000 characters, so a large mismatch stays readable.
    if (out.size() > 2000) return;
    if (a.isObject() && b.isObject()) {
        // Only a's keys are looked up in b, so a key that only b has is not reported. If b repeats
        // a key, the last match is the one compared.
        for (const auto& [k, v] : a.asObject()) {
            const json::Value* w = nullptr;
            for (const auto& [k2, v2] : b.asObject())
                if (k2 == k) w = &v2;
            if (!w) out += path + "." + k + " missing; ";
            else diff(v, *w, path + "." + k, out);
        }
        return;
    }
    if (a.isArray() && b.isArray()) {
        const auto& x = a.asArray();
        const auto& y = b.asArray();
        // A size difference is reported, and then the common prefix is still compared element by
        // element.
        if (x.size() != y.size())
            out += path + " sizes " + std::to_string(x.size()) + "/" + std::to_string(y.size()) + "; ";
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            diff(x[i], y[i], path + "[" + std::to_string(i) + "]", out);
        return;
    }
    // Everything else, including an object compared with an array, is compared by its dumped text.
    if (a.dump() != b.dump()) out += path + ": " + a.dump() + " vs " + b.dump() + "; ";
}
}  // namespace

std::string Differences(const FlowTest& a, const FlowTest& b)
{
    std::string out;
    diff(TestToJson(a), TestToJson(b), "", out);
    // When the JSON forms match but the tests do not, a message is still returned, so a failure
    // never prints an empty reason.
    if (out.empty() && !a.SameAs(b)) out = "(differs outside the JSON form: record length, path or in-database flag)";
    return out;
}
}  // namespace brantel::testing
