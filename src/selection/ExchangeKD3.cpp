// Version 3 exchange files (".KD3"): any number of tests of every kind in
// one file, found by name and full kind through a directory at its head.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "model/BenchKind.h"
#include "model/Units.h"
#include "platform/Cp1252.h"
#include "selection/ExchangeDetail.h"
#include "selection/ExchangeFiles.h"

namespace brantel {

using namespace exchange_detail;

namespace {

int pitotCountOf(int pitotPerLift)
{
    if (pitotPerLift == -1) return 1;
    return std::max(0, int(pitotPerLift));
}

}  // namespace

std::vector<int> KD3RowColumns(int kind, int pitotCount)
{
    using namespace TestKind;
    std::vector<int> cols = {FlowCol::ACFM, FlowCol::CCFM,         FlowCol::Swirl,
                             FlowCol::Aux,  FlowCol::Temperature1, FlowCol::Temperature2};
    if (kind != Legacy1) cols.push_back(FlowCol::Depression);
    if (kind == ByLiftAuto || kind == ByLiftManual || kind == ByLiftKeyedIn) cols.push_back(FlowCol::Lift);
    if (kind != PortMap && kind != ByLiftKeyedIn) {
        cols.push_back(FlowCol::Meter);
        cols.push_back(FlowCol::Range);
    }
    if (kind == Carburetor) {
        cols.push_back(FlowCol::Booster);
    } else if (kind == ByLiftManual || kind == ByLiftKeyedIn) {
        for (int n = 1; n <= pitotCount; ++n) cols.push_back(FlowCol::Pitot(n));
    }
    cols.push_back(FlowCol::ActualDepression);
    return cols;
}

// ---- version 3 -------------------------------------------------------------------

std::int16_t Read3Head(ByteSource& src, KD3Head& head, std::string* problem)
{
    head = KD3Head{};
    try {
        const std::int64_t size = src.Size();
        if (size <= kKD3NewFileBytes - 1) {
            setProblem(problem, "the file is too short (" + std::to_string(size) + " bytes) for a version 3 file");
            return -1;
        }
        std::vector<std::uint8_t> b;
        if (!src.ReadAt(0, size_t(std::min<std::int64_t>(size, 520)), b)) {
            setProblem(problem, "the file cannot be read");
            return -1;
        }
        if (b[0] != 'K' || b[1] != 'D' || b[2] != '3' || b[3] != kRecordSep || (b[4] != 'A' && b[4] != 'B')) {
            setProblem(problem, "the file does not start with the signature of a version 3 test file");
            return -1;
        }
        head.Version = b[4] - 64;
        std::int16_t count = 0;
        if (head.Version == 1) {
            if (size < 520) {
                setProblem(problem, "the version 1 file is too short for its shared notes");
                return -1;
            }
            head.SharedNotes = notesFromFile(&b[5]);
            count = ReadInt16LE(b.data(), b.size(), 518);
            head.DirectoryStart = 520;
        } else {
            count = ReadInt16LE(b.data(), b.size(), 5);
            head.DirectoryStart = 7;
        }
        if (count < 0 || head.DirectoryStart + 16 * std::int64_t(count) > size) {
            setProblem(problem, "the directory of " + std::to_string(count) + " entries runs past the end of the file");
            return -1;
        }
        std::vector<std::uint8_t> dir;
        if (!src.ReadAt(head.DirectoryStart, size_t(count) * 16, dir)) {
            setProblem(problem, "the file cannot be read");
            return -1;
        }
        head.Entries.resize(size_t(count));
        TransferBuffer d(dir, TransferBuffer::Direction::Read);
        for (auto& e : head.Entries) {
            d.RwStr(e.Name, 8);
            d.RwInt(e.FullKind);
            d.RwInt(e.Length);
            d.RwLong(e.Offset);
        }
        return 0;
    } catch (const ByteRangeError& e) {
        setProblem(problem, e.Description);
        return -1;
    }
}

std::int16_t Read3Head(const std::string& path, BinaryFile& file, KD3Head& head, std::string* problem)
{
    head = KD3Head{};
    const std::int64_t len = FileLength(path);
    if (len <= 0) {
        if (len == 0) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        setProblem(problem, len == 0 ? "the file was empty" : "the file does not exist");
        return 2;
    }
    if (!file.Open(path, BinaryFile::Mode::Read)) {
        setProblem(problem, "the file cannot be opened");
        return -1;
    }
    const std::int16_t flag = Read3Head(static_cast<ByteSource&>(file), head, problem);
    if (flag != 0) file.Close();
    return flag;
}

namespace {

// Range calibration in file order: positive i intake i, negative exhaust |i|.
std::array<int, 22> calibrationOrder(int bench)
{
    if (bench == BenchKind::FlowDataRegular || bench == BenchKind::FlowDataLarge ||
        bench == BenchKind::FlowDataLSQFit || bench == BenchKind::FlowData2Temp)
        return {-1, -2, -3, -4, -5, -6, -7, -8, -11, 9, -9, 1, 2, 3, 4, 5, 6, 7, 8, 11, 10, -10};
    return {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}

constexpr std::array<Colour, 16> kPalette = {
    ColourFromRgb(0, 0, 0),       ColourFromRgb(0, 0, 128),   ColourFromRgb(0, 128, 0),   ColourFromRgb(0, 128, 128),
    ColourFromRgb(128, 0, 0),     ColourFromRgb(128, 0, 128), ColourFromRgb(128, 128, 0), ColourFromRgb(192, 192, 192),
    ColourFromRgb(128, 128, 128), ColourFromRgb(0, 0, 255),   ColourFromRgb(0, 255, 0),   ColourFromRgb(0, 255, 255),
    ColourFromRgb(255, 0, 0),     ColourFromRgb(255, 0, 255), ColourFromRgb(255, 255, 0), ColourFromRgb(255, 255, 255),
};

std::uint8_t planeDescriptor(const TestCondition& c, int n)
{
    const int kind = c.PlaneKind(n);
    int rows = 0;
    if (kind == 1 || kind == 2) rows = c.PlaneWallRow(n);
    if (kind == 3) rows = (c.PlaneWallRow(n) - 4) / 2;
    return std::uint8_t((kind & 3) | ((rows & 7) << 2) | ((c.PlaneCenterCol(n) & 7) << 5));
}

// Why a plane cannot be written in the 8-bit descriptor (empty when it can).
std::string planeUnwritable(const TestCondition& c, int n)
{
    const int kind = c.PlaneKind(n);
    if (kind == 0) return {};
    const std::string plane = "plane " + std::to_string(n);
    if (kind < 0 || kind > 3) return plane + " has an unknown kind";
    const int rows = c.PlaneWallRow(n), cols = c.PlaneCenterCol(n);
    if (cols < 0 || cols > 7) return plane + " has " + std::to_string(cols) + " columns (the file holds 0 to 7)";
    if (kind == 3) {
        if (rows < 4 || rows > 18 || rows % 2 != 0)
            return plane + " has " + std::to_string(rows) + " wall regions (the file holds 4, 6, ... 18)";
    } else if (rows < 0 || rows > 7) {
        return plane + " has " + std::to_string(rows) + " rows (the file holds 0 to 7)";
    }
    return {};
}

}  // namespace

void CalcFileSF110Correction(FlowTest& test)
{
    const int bench = test.BenchKind;
    if (bench != BenchKind::SF110 && bench != BenchKind::RR105) return;
    static constexpr float d0[9] = {10, 18, 29, 40, 59, 84, 105, 140, 185};
    static constexpr float d100[9] = {10, 19, 30, 40, 56, 65, 76, 86, 105};
    const float* d = bench == BenchKind::SF110 ? d0 : d100;
    float p = 0;
    for (int i = 1; i <= 9; ++i) p += (test.IntakeRangeCal(i) + test.ExhaustRangeCal(i)) / d[i - 1];
    p /= 18.0f;
    float factor = 0;
    if (p > 0) {
        const float t = 1.0f - (test.IntakeRangeCal(10) - test.IntakeRangeCal(11)) * 0.0007636363636363637f;
        if (t > 0) {
            const float k = bench == BenchKind::RR105 ? 10.0f : 185.0f;
            factor = 100.0f * (test.ExhaustRangeCal(12) / p / t) / k;
        }
    }
    test.SetExhaustRangeCal(10, 10.0f);
    test.SetExhaustRangeCal(11, factor);
}

namespace {

// Valve and seat sizes (one value for both sides), pitot count and the two
// option flags of the header.
void rw3ValveAndFlags(TestCondition& c, TransferBuffer& b)
{
    const bool rd = b.Reading();
    float v = 0;
    auto both = [&](float& intake, float& exhaust, float written) {
        v = written;
        b.RwSing(v);
        if (rd) intake = exhaust = v;
    };
    both(c.HeadIntakeVDia, c.HeadExhaustVDia, c.ValveDiameter());
    both(c.HeadIntakeStemDia, c.HeadExhaustStemDia, c.StemDiameter());
    both(c.HeadIntakeInnerDia, c.HeadExhaustInnerDia, c.SeatDiameter());
    both(c.HeadIntakeSeatAngle, c.HeadExhaustSeatAngle, c.SeatAngle());
    b.RwInt(c.PitotPerLift);

    // Only the two flag bits are written: an earlier writer also or-ed in the
    // pitot count, which made its own files read back with swirl or without
    // weather correction. Old files still read as they always did.
    std::int16_t flags = 0;
    if (!rd) flags = std::int16_t((c.SwirlTumble != 0 ? 2 : 0) | (c.WeatherCorrection ? 0 : 4));
    b.RwInt(flags);
    if (rd) {
        flags = flags < 0 ? std::int16_t(flags & 3) : std::int16_t(flags & 15);
        c.SwirlTumble = (flags & 2) ? 1 : 0;
        c.WeatherCorrection = (flags & 4) == 0;
    }
}

// The four cross-section areas of the side tested, then the ten plane
// descriptors of a port map.
void rw3AreasAndPlanes(TestCondition& c, TransferBuffer& b)
{
    const bool rd = b.Reading();
    float v = 0;
    for (int i = 1; i <= 4; ++i) {
        v = c.XArea(c.IsIntake ? i : -i);
        b.RwSing(v);
        if (rd) {
            c.SetXArea(i, v);
            c.SetXArea(-i, v);
        }
    }
    b.Skip(32);
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        std::uint8_t d = rd ? 0 : planeDescriptor(c, n);
        b.RwByte(d);
        if (rd) {
            const int kind = d & 3;
            const int rows = (d >> 2) & 7;
            c.SetPlaneKind(n, kind);
            c.SetPlaneWallRow(n, kind == 3 ? rows * 2 + 4 : rows);
            c.SetPlaneCenterCol(n, (d >> 5) & 7);
        }
    }
    b.Skip(2);
}

// Record count and length, date, time and plot colour.
void rw3CountsAndStamp(FlowTest& test, TransferBuffer& b)
{
    TestCondition& c = test.Condition;
    const bool rd = b.Reading();
    std::int16_t records = std::int16_t(test.Records());
    b.RwInt(records);
    // Reading: the caller checks the count and sizes the table afterwards.
    std::int16_t recordLength = std::int16_t(test.RecordLength());
    b.RwInt(recordLength);
    std::string text = rd ? std::string() : ExchangeDateText(c.TheDate);
    b.RwStr(text, 8);
    if (rd) ExchangeDateFromText(text, c.TheDate);
    text = c.TheTime;
    b.RwStr(text, 8);
    if (rd) c.TheTime = QPTrim(text);
    std::int16_t colour = rd ? 0 : std::int16_t(ColorToThreeBit(Colour(test.PlotColor)));
    b.RwInt(colour);
    if (rd) test.PlotColor = std::int32_t(kPalette[colour >= 0 && colour < 16 ? colour : 0]);
}

// Weather and areas, the bench (file name, number, range calibration in the
// bench's order), the lifts of the plan and the flow adjustment.
void rw3BenchAndPlan(FlowTest& test, TransferBuffer& b)
{
    TestCondition& c = test.Condition;
    const bool rd = b.Reading();
    for (float* x : {&c.Leakage, &c.Barometer, &c.WetBulb, &c.DryBulb, &c.Humidity, &c.ValveArea, &c.SeatArea})
        b.RwSing(*x);
    std::string text = test.BenchFileName;
    b.RwStr(text, 8);
    if (rd) test.BenchFileName = QPTrim(text);
    std::int16_t bench = rd ? 0 : toInt16(test.BenchKind);
    b.RwInt(bench);
    if (rd) test.BenchKind = bench;
    float v = 0;
    for (int i : calibrationOrder(test.BenchKind)) {
        v = test.IERangeCal(i);
        b.RwSing(v);
        if (rd) test.SetIERangeCal(i, v);
    }
    for (int i = 1; i <= 20; ++i) {
        v = c.Lift(i);
        b.RwSing(v);
        if (rd) c.SetLift(i, v);
    }
    b.RwSing(c.FudgeFactor);
}

}  // namespace

void Rw3Header(FlowTest& test, TransferBuffer& b)
{
    TestCondition& c = test.Condition;
    rw3ValveAndFlags(c, b);
    rw3AreasAndPlanes(c, b);
    rw3CountsAndStamp(test, b);
    rw3BenchAndPlan(test, b);
    std::uint8_t one = 1;
    b.RwByte(one);
    b.Skip(49);

    if (b.Reading()) {
        test.SetRecords(0);
        c.UseLDRatio = false;
        c.HeadIntakePer = c.HeadExhaustPer = 1;
        test.SetExhaustRangeCal(12, test.BenchKind == BenchKind::RR105 ? 9.809090909f : 153.2f);
        CalcFileSF110Correction(test);
    }
}

namespace {

struct KD3HeaderCounts {
    int Records = 0;
    int RecordLength = 0;
};

// The record count and length as stored in a 362-byte header at `at`.
KD3HeaderCounts headerCounts(const std::vector<std::uint8_t>& block, size_t at)
{
    KD3HeaderCounts h;
    h.Records = ReadInt16LE(block.data(), block.size(), at + 80);
    if (h.Records > 1000) h.Records -= 1000;
    h.RecordLength = ReadInt16LE(block.data(), block.size(), at + 82);
    return h;
}

// A block the reader refuses (flag -1), with the reason.
struct KD3Refusal {
    std::string Why;
};

// The first entry counted present with this name key and full kind.
const TestDirEntry& findKD3Entry(const KD3Head& head, const std::string& key, int fullKind)
{
    for (const auto& e : head.Entries)
        if (e.FullKind == fullKind && e.Length >= kKD3MinEntryLength && QPTrim(e.Name) == key) return e;
    throw KD3Refusal{"the file holds no test \"" + key + "\" of kind " + std::to_string(fullKind)};
}

// The block of the entry, whole or (notes and header only) its head.
std::vector<std::uint8_t> readKD3Block(ByteSource& src, const TestDirEntry& entry, size_t headBytes, bool headOnly,
                                       const std::string& key)
{
    if (entry.Offset < 0 || std::int64_t(entry.Offset) + entry.Length > src.Size())
        throw KD3Refusal{"the block of test \"" + key + "\" runs past the end of the file"};
    if (size_t(entry.Length) < headBytes)
        throw KD3Refusal{"the block of test \"" + key + "\" is too short for its header"};
    std::vector<std::uint8_t> block;
    if (!src.ReadAt(entry.Offset, headOnly ? headBytes : size_t(entry.Length), block))
        throw KD3Refusal{"the file cannot be read"};
    return block;
}

// The values after the header, checked against the block's length; version
// 1 rows widened by the one place they lack.
std::vector<float> readKD3Values(TransferBuffer& b, int version, bool portMap, const KD3HeaderCounts& counts,
                                 const TestDirEntry& entry, size_t headBytes, const std::string& key)
{
    if (counts.RecordLength < 0 || counts.Records < 0 || (!portMap && counts.Records > kMaxFileRecords))
        throw KD3Refusal{"test \"" + key + "\" claims " + std::to_string(counts.Records) + " records of " +
                         std::to_string(counts.RecordLength) + " values"};
    const std::int64_t values = portMap ? std::int64_t(counts.RecordLength)
                                        : std::int64_t(counts.Records + 1) * counts.RecordLength;
    if (4 * values + std::int64_t(headBytes) != entry.Length)
        throw KD3Refusal{"the block length of test \"" + key + "\" does not match its header"};
    std::vector<float> vals;
    vals.reserve(size_t(values) + size_t(counts.Records) + 1);
    float x = 0;
    if (version == 1 && !portMap) {
        for (int row = 0; row <= counts.Records; ++row) {
            for (int k = 0; k < counts.RecordLength; ++k) {
                b.RwSing(x);
                vals.push_back(x);
            }
            vals.push_back(0.0f);
        }
    } else {
        for (std::int64_t k = 0; k < values; ++k) {
            b.RwSing(x);
            vals.push_back(x);
        }
    }
    return vals;
}

// A port map's values into its used planes: temperature, depression, then
// the pressure and speed of every region.
void fillKD3Planes(TestCondition& c, const std::vector<float>& vals, const std::string& key,
                   const ExchangeProgress& progress)
{
    size_t next = 0;
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        if (c.PlaneKind(n) == 0) continue;
        const int regions = c.PlaneRegionCnt(n);
        if (next + 2 + 2 * size_t(regions) > vals.size())
            throw KD3Refusal{"plane " + std::to_string(n) + " of test \"" + key +
                             "\" needs more values than its block holds"};
        c.SetPlaneTemperature(n, vals[next++]);
        c.SetPlaneDepression(n, vals[next++]);
        for (int r = 1; r <= regions; ++r) {
            c.SetPlaneInches(n, r, vals[next++]);
            c.SetPlaneVelocity(n, r, vals[next++]);
        }
        if (n % 3 == 0) step(progress);
    }
}

// The rows 0..Records of any other kind, packed by the kind's column list.
void fillKD3Rows(FlowTest& test, const std::vector<float>& vals, int records, const std::string& key,
                 const ExchangeProgress& progress)
{
    const TestCondition& c = test.Condition;
    if (c.PitotPerLift > 12)
        throw KD3Refusal{"test \"" + key + "\" claims " + std::to_string(c.PitotPerLift) +
                         " pitot readings per lift (at most 12)"};
    const std::vector<int> cols = KD3RowColumns(c.Kind, pitotCountOf(c.PitotPerLift));
    if ((size_t(records) + 1) * cols.size() > vals.size())
        throw KD3Refusal{"the rows of test \"" + key + "\" run past the end of its block"};
    test.SetRecords(records);
    const int third = std::max(1, (records + 1) / 3);
    size_t next = 0;
    for (int row = 0; row <= records; ++row) {
        for (int col : cols) test.SetFDataForClone(col, row, vals[next++]);
        test.CalcAVel(row);
        if ((row + 1) % third == 0) step(progress);
    }
}

}  // namespace

std::int16_t R3DataSource(FlowTest& test, ByteSource& src, const KD3Head& head, int readMode,
                          const ExchangeProgress& progress, std::string* problem)
{
    try {
        const std::string key = KD3NameKey(test.Name());
        const TestDirEntry& entry = findKD3Entry(head, key, test.Condition.FullTestKind());
        const size_t notesBytes = head.Version == 2 ? kKD3NotesBytes : 0;
        const size_t headBytes = notesBytes + kKD3HeaderBytes;
        std::vector<std::uint8_t> block = readKD3Block(src, entry, headBytes, readMode == 2, key);
        step(progress);
        TransferBuffer b(block, TransferBuffer::Direction::Read);
        if (head.Version == 2) {
            rwNotes(test, b);
        } else {
            test.SetFullLineNotes(head.SharedNotes);
        }
        const KD3HeaderCounts counts = headerCounts(block, notesBytes);
        Rw3Header(test, b);
        SetFullTestKind(test.Condition, entry.FullKind);
        test.Condition.SetHRatio();
        test.SetName(QPTrim(entry.Name));
        if (readMode != 2) {
            const bool portMap = test.Condition.Kind == TestKind::PortMap;
            const std::vector<float> vals = readKD3Values(b, head.Version, portMap, counts, entry, headBytes, key);
            if (portMap) fillKD3Planes(test.Condition, vals, key, progress);
            else fillKD3Rows(test, vals, counts.Records, key, progress);
            test.SetRecordLength();
        }
        test.InDB = false;
        return 0;
    } catch (const KD3Refusal& r) {
        setProblem(problem, r.Why);
        return -1;
    } catch (const ByteRangeError& e) {
        setProblem(problem, e.Description);
        return -1;
    }
}

std::int16_t R3DataFile(FlowTest& test, int readMode, const ExchangeProgress& progress, std::string* problem)
{
    BinaryFile f;
    KD3Head head;
    const std::int16_t flag = Read3Head(test.PathFile(), f, head, problem);
    step(progress);
    if (flag != 0) return flag;
    return R3DataSource(test, f, head, readMode, progress, problem);
}

std::int16_t R3Notes(FlowTest& test, std::string* problem) { return R3DataFile(test, 2, {}, problem); }

std::int16_t ReadKD3TestNames(const std::string& path, std::vector<std::string>& names, std::vector<int>& kinds,
                              std::string* problem)
{
    names.clear();
    kinds.clear();
    BinaryFile f;
    KD3Head head;
    const std::int16_t flag = Read3Head(path, f, head, problem);
    if (flag != 0) return flag;
    for (const auto& e : head.Entries) {
        if (e.Length < kKD3MinEntryLength) continue;
        names.push_back(QPTrim(e.Name));
        kinds.push_back(e.FullKind);
    }
    return 0;
}

std::int16_t BuildKD3Block(const FlowTest& source, std::vector<std::uint8_t>& block, std::string* problem)
{
    FlowTest test;
    test.Clone(source);
    TestCondition& c = test.Condition;
    // A lift test from a version 2 file is kept as a manual lift test; a
    // directory kind of ExchangeLift would be taken for a version 2 file elsewhere.
    if (c.Kind == TestKind::ExchangeLift) c.Kind = TestKind::ByLiftManual;
    const int kind = c.Kind;
    const bool portMap = kind == TestKind::PortMap;
    std::int64_t recordLength = 0;
    std::vector<int> cols;
    if (portMap) {
        for (int n = 1; n <= TestCondition::kPlanes; ++n) {
            const std::string why = planeUnwritable(c, n);
            if (!why.empty()) {
                setProblem(problem, "the test cannot be written: " + why);
                return -1;
            }
            if (c.PlaneKind(n) != 0) recordLength += 2 + 2 * std::int64_t(c.PlaneRegionCnt(n));
        }
    } else {
        if (c.PitotPerLift > 12) {
            setProblem(problem, "the test cannot be written: more than 12 pitot readings per lift");
            return -1;
        }
        cols = KD3RowColumns(kind, pitotCountOf(c.PitotPerLift));
        // Rows are packed by the kind's column list; the block is sized so
        // that they always fit, also for a keyed-in test with pitot readings.
        recordLength = std::max<std::int64_t>(test.RecordLength(), std::int64_t(cols.size()));
    }
    const std::int64_t values = portMap ? recordLength : (std::int64_t(test.Records()) + 1) * recordLength;
    const std::int64_t length = kKD3NotesBytes + kKD3HeaderBytes + 4 * values;
    if (length > 32767 || test.Records() > kMaxFileRecords) {
        setProblem(problem, "the test cannot be written: its " + std::to_string(test.Records()) +
                                " records do not fit a block of a version 3 file");
        return -1;
    }
    block.assign(size_t(length), 0);
    TransferBuffer b(block, TransferBuffer::Direction::Write);
    rwNotes(test, b);
    // Rw3Header writes the record length the test carries; the packed one
    // goes in afterwards.
    const size_t headerAt = b.Cursor();
    Rw3Header(test, b);
    WriteInt16LE(block, headerAt + 82, std::int16_t(recordLength));
    if (portMap) {
        WriteInt16LE(block, headerAt + 80, std::int16_t(test.Records()));
        for (int n = 1; n <= TestCondition::kPlanes; ++n) {
            if (c.PlaneKind(n) == 0) continue;
            float v = c.PlaneTemperature(n);
            b.RwSing(v);
            v = c.PlaneDepression(n);
            b.RwSing(v);
            for (int r = 1; r <= c.PlaneRegionCnt(n); ++r) {
                v = c.PlaneInches(n, r);
                b.RwSing(v);
                v = c.PlaneVelocity(n, r);
                b.RwSing(v);
            }
        }
    } else {
        for (int row = 0; row <= test.Records(); ++row)
            for (int col : cols) {
                float v = test.FDataForClone(col, row);
                b.RwSing(v);
            }
    }
    return 0;
}

namespace {

// Blocks follow the directory without gaps, in directory order: the layout
// every later write relies on when it moves blocks.
bool directoryConsistent(const KD3Head& head, std::int64_t fileSize, std::string* problem)
{
    const std::int64_t count = std::int64_t(head.Entries.size());
    std::int64_t expected = count <= kKD3ReservedEntries ? kKD3NewFileBytes : 7 + 16 * count;
    for (const auto& e : head.Entries) {
        if (e.Offset != expected || e.Length < 0 || std::int64_t(e.Offset) + e.Length > fileSize) {
            setProblem(problem, "the file's directory does not describe its blocks; nothing was written");
            return false;
        }
        expected += e.Length;
    }
    return true;
}

// One test of a version 3 file being written: its directory entry (name,
// full kind and length as they are to be stored) and where its block comes
// from, the old file or a block built in memory.
struct KD3Piece {
    std::array<std::uint8_t, 12> Entry{};  // name (8), full kind (2), length (2)
    std::int64_t Length = 0;
    std::int64_t From = -1;  // offset in the old file, or -1
    const std::vector<std::uint8_t>* Block = nullptr;
};

// The full kind under which a test is entered: a lift test from a version 2
// file (ExchangeLift) is kept as a manual lift test, as its block is.
int storedFullKind(const TestCondition& c)
{
    TestCondition k;
    k.Kind = c.Kind == TestKind::ExchangeLift ? TestKind::ByLiftManual : c.Kind;
    k.AveragedTest = c.AveragedTest;
    k.TotaledTest = c.TotaledTest;
    return k.FullTestKind();
}

std::array<std::uint8_t, 12> entryBytes(std::string name, std::int16_t fullKind, std::int16_t length)
{
    std::vector<std::uint8_t> bytes(12, 0);
    TransferBuffer b(bytes, TransferBuffer::Direction::Write);
    b.RwStr(name, 8);
    b.RwInt(fullKind);
    b.RwInt(length);
    std::array<std::uint8_t, 12> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// Writes a whole version 2 file of these tests, in this order, and puts it
// in the place of path with one rename: the old file stays whole until the
// new one is complete on the disk. Blocks follow the directory without gaps
// (the first at 327 while 20 entries leave room, else right after the
// directory). Blocks taken from the old file move in pieces of 4096 bytes.
bool writeKD3File(const std::string& path, const std::vector<KD3Piece>& pieces, BinaryFile* old, std::string* problem)
{
    const auto count = std::int64_t(pieces.size());
    if (count > 32767) {
        setProblem(problem, "the file holds the most tests a directory can list");
        return false;
    }
    const std::int64_t first = count <= kKD3ReservedEntries ? kKD3NewFileBytes : 7 + 16 * count;
    std::vector<std::uint8_t> head(size_t(first), 0);
    head[0] = 'K';
    head[1] = 'D';
    head[2] = '3';
    head[3] = kRecordSep;
    head[4] = 'B';
    WriteInt16LE(head, 5, std::int16_t(count));
    std::int64_t offset = first;
    for (std::int64_t k = 0; k < count; ++k) {
        const KD3Piece& p = pieces[size_t(k)];
        if (offset + p.Length > 0x7FFFFFFF) {
            setProblem(problem, "the file would grow past the size its directory can address");
            return false;
        }
        std::copy(p.Entry.begin(), p.Entry.end(), head.begin() + 7 + 16 * k);
        WriteInt32LE(head, size_t(7 + 16 * k + 12), std::int32_t(offset));
        offset += p.Length;
    }
    FileReplacement out(path);
    auto fail = [&](const std::string& why) {
        setProblem(problem, why.empty() ? "cannot write " + path : why);
        return false;
    };
    if (!out.IsOpen()) return fail(out.Problem());
    BinaryFile& f = out.File();
    if (!f.WriteAt(0, head)) return fail({});
    std::int64_t at = first;
    std::vector<std::uint8_t> buf;
    for (const KD3Piece& p : pieces) {
        if (p.Block) {
            if (!f.WriteAt(at, *p.Block)) return fail({});
        } else {
            for (std::int64_t done = 0; done < p.Length;) {
                const auto n = size_t(std::min<std::int64_t>(p.Length - done, 4096));
                if (!old || !old->ReadAt(p.From + done, n, buf)) return fail("cannot read " + path);
                if (!f.WriteAt(at + done, buf)) return fail({});
                done += std::int64_t(n);
            }
        }
        at += p.Length;
    }
    if (old) old->Close();
    if (!out.Commit()) return fail(out.Problem());
    return true;
}

}  // namespace

std::int16_t W3DataFile(FlowTest& test, std::string* problem) { return W3DataFiles({&test}, test.PathFile(), problem); }

namespace {

// The file a write goes into, opened with its head (version 2: a version 1
// file is converted first), and its pieces as they stand: each entry's
// stored bytes (copied byte for byte) and where its block lies. False with
// a reason when the file cannot be rewritten.
bool openForRewrite(const std::string& path, BinaryFile& old, KD3Head& head, std::vector<KD3Piece>& pieces,
                    std::string* problem)
{
    const std::int16_t flag = Read3Head(path, old, head, problem);
    if (flag == 2) {
        head = KD3Head{};  // no file yet: a new one
    } else if (flag != 0) {
        return false;
    } else if (head.Version == 1) {
        old.Close();
        if (ConvertVersion1File(path, problem) != 0) return false;
        if (Read3Head(path, old, head, problem) != 0) return false;
    }
    std::vector<std::uint8_t> directory;
    if (old.IsOpen()) {
        if (!directoryConsistent(head, old.Size(), problem)) return false;
        if (!old.ReadAt(head.DirectoryStart, 16 * head.Entries.size(), directory)) {
            setProblem(problem, "cannot read " + path);
            return false;
        }
    }
    pieces.assign(head.Entries.size(), KD3Piece{});
    for (size_t k = 0; k < head.Entries.size(); ++k) {
        std::copy_n(directory.begin() + std::ptrdiff_t(16 * k), 12, pieces[k].Entry.begin());
        pieces[k].Length = head.Entries[k].Length;
        pieces[k].From = head.Entries[k].Offset;
    }
    return true;
}

// Puts each test's block in the place of the first entry of its name key
// and full kind, or adds it at the end.
void placeTests(const std::vector<const FlowTest*>& tests, const std::vector<std::vector<std::uint8_t>>& blocks,
                const KD3Head& head, std::vector<KD3Piece>& pieces)
{
    std::vector<std::pair<std::string, int>> keys;
    for (const auto& e : head.Entries) keys.emplace_back(QPTrim(e.Name), e.FullKind);
    for (size_t i = 0; i < tests.size(); ++i) {
        const int fullKind = storedFullKind(tests[i]->Condition);
        const std::string name = KD3NameKey(tests[i]->Name());
        const auto found = std::find(keys.begin(), keys.end(), std::make_pair(name, fullKind));
        const auto index = size_t(found - keys.begin());
        if (found == keys.end()) {
            pieces.emplace_back();
            keys.emplace_back(name, fullKind);
        }
        KD3Piece& mine = pieces[index];
        mine.Entry = entryBytes(name, std::int16_t(fullKind), std::int16_t(blocks[i].size()));
        mine.Length = std::int64_t(blocks[i].size());
        mine.From = -1;
        mine.Block = &blocks[i];
    }
}

}  // namespace

std::int16_t W3DataFiles(const std::vector<const FlowTest*>& tests, const std::string& path, std::string* problem)
{
    if (tests.empty()) return 0;
    std::vector<std::vector<std::uint8_t>> blocks(tests.size());
    for (size_t i = 0; i < tests.size(); ++i) {
        std::string why;
        if (BuildKD3Block(*tests[i], blocks[i], &why) != 0) {
            setProblem(problem, tests.size() == 1 ? why : "test \"" + tests[i]->Name() + "\": " + why);
            return -1;
        }
    }
    BinaryFile old;
    KD3Head head;
    std::vector<KD3Piece> pieces;
    if (!openForRewrite(path, old, head, pieces, problem)) return -1;
    placeTests(tests, blocks, head, pieces);
    return writeKD3File(path, pieces, old.IsOpen() ? &old : nullptr, problem) ? 0 : -1;
}

std::int16_t ConvertVersion1File(const std::string& path, std::string* problem)
{
    BinaryFile old;
    KD3Head head;
    if (Read3Head(path, old, head, problem) != 0) return -1;
    if (head.Version != 1) return 0;
    // Every test is read and built again as a version 2 block carrying the
    // shared notes. A name and kind listed twice is kept once, at its first
    // place, with the first one's block (the one every lookup finds).
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<KD3Piece> pieces;
    blocks.reserve(head.Entries.size());
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& e : head.Entries) {
        if (e.Length < kKD3MinEntryLength) continue;
        const std::string name = KD3NameKey(QPTrim(e.Name));
        if (std::find(seen.begin(), seen.end(), std::make_pair(name, int(e.FullKind))) != seen.end()) continue;
        seen.emplace_back(name, e.FullKind);
        FlowTest t;
        t.SetName(QPTrim(e.Name));
        SetFullTestKind(t.Condition, e.FullKind);
        std::string why;
        if (R3DataSource(t, old, head, 1, {}, &why) != 0) {
            setProblem(problem, "test \"" + QPTrim(e.Name) + "\" cannot be read: " + why);
            return -1;
        }
        t.SetFullLineNotes(head.SharedNotes);
        blocks.emplace_back();
        if (BuildKD3Block(t, blocks.back(), &why) != 0) {
            setProblem(problem, why);
            return -1;
        }
        KD3Piece p;
        p.Entry = entryBytes(name, std::int16_t(storedFullKind(t.Condition)), std::int16_t(blocks.back().size()));
        p.Length = std::int64_t(blocks.back().size());
        p.Block = &blocks.back();
        pieces.push_back(p);
    }
    return writeKD3File(path, pieces, &old, problem) ? 0 : -1;
}

}  // namespace brantel
