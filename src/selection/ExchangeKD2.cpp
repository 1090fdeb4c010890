// Version 2 exchange files (".KD"): one by-lift test per file, a 517-byte
// block of signature and notes, a test header of 156 or 158 bytes by layout,
// then the records.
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

// The first block is 517 bytes: four signature bytes ('K', 'D', the separator, the layout letter),
// then the notes from byte 4; the test header starts right after it.
constexpr int kKD2Block1 = 517;

// Temperatures are stored as 16-bit tenths of a degree, so 21.5 is written as 215 and read back as
// 21.5; a value beyond ±1000 is stored as 700.
std::int16_t kd2Temperature(float t)
{
    if (t > 1000.0f || t < -1000.0f) return 700;
    return toInt16(double(t) * 10.0);
}

// ExchangeLift is treated as By Lift (Manual) both when checking a test and when coding its kind.
int plainKind(int kind) { return kind == TestKind::ExchangeLift ? TestKind::ByLiftManual : kind; }

// ---- version 2 layouts -----------------------------------------------------

struct KD2Layout {
    // The byte at offset 3 of the file.
    char Letter;
    // Decides which fields a record holds (see readKD2Record).
    int Layout;
    // 158 for layouts 4 and 5, whose header ends with the 16-bit pitot count.
    int HeaderBytes;
    int RecordBytes;
    // The bench this letter names, or kBenchOfNumber when the bench number in the header must name
    // it.
    int Bench;
};

// A layout letter that names no bench: the bench number of the file does.
constexpr int kBenchOfNumber = 0;

// Record sizes follow from the fields readKD2Record takes: layout 2 is 3 floats, 4 unused bytes, 4
// floats and two 16-bit values, 12+4+16+4 = 36; layout 3 adds 8 unused bytes, 44.
constexpr std::array<KD2Layout, 10> kKD2Layouts = {{
    {'B', 2, 156, 36, kBenchOfNumber},
    {'C', 3, 156, 44, kBenchOfNumber},
    {'a', 3, 156, 44, BenchKind::FlowData2Temp},
    {'D', 4, 158, 80, kBenchOfNumber},
    {'E', 5, 158, 82, kBenchOfNumber},
    {'b', 5, 158, 82, BenchKind::FlowData2Temp},
    {'j', 5, 158, 82, BenchKind::IdealOrifice},
    {'q', 5, 158, 82, BenchKind::JKMStandard},
    {'t', 5, 158, 82, BenchKind::SonicFlow},
    {'v', 5, 158, 82, BenchKind::IntAero},
}};

// Looks letters up by linear search; null for a letter the table lacks, which the reader refuses
// with flag 1.
const KD2Layout* findLayout(char letter)
{
    for (const auto& l : kKD2Layouts)
        if (l.Letter == letter) return &l;
    return nullptr;
}

}  // namespace

// Every letter returned here has layout 5 in kKD2Layouts except 'l', which the table lacks, so
// kd2Unwritable refuses PitotAndPipe tests; 'E' names no bench, so the bench number in the header
// carries it.
char KD2LayoutLetter(int benchKind)
{
    switch (benchKind) {
    case BenchKind::AirSpeed: return 'j';
    case BenchKind::FlowDataRegular:
    case BenchKind::FlowDataLarge:
    case BenchKind::FlowDataLSQFit:
    case BenchKind::FlowData2Temp: return 'b';
    case BenchKind::JKMStandard: return 'q';
    case BenchKind::SonicFlow: return 't';
    case BenchKind::PitotAndPipe: return 'l';
    case BenchKind::IntAero: return 'v';
    default: return 'E';
    }
}

// ---- version 2 -----------------------------------------------------------------

namespace {

// A file the reader refuses: the flag it returns and the reason.
struct KD2Refusal {
    // The value R2DataSource returns for this refusal.
    std::int16_t Flag;
    std::string Why;
};

// A failed read becomes a refusal with flag 1.
std::vector<std::uint8_t> readOrRefuse(ByteSource& src, std::int64_t at, size_t bytes)
{
    std::vector<std::uint8_t> out;
    if (!src.ReadAt(at, bytes, out)) throw KD2Refusal{1, "the file cannot be read"};
    return out;
}

// The first block: signature, layout letter (which names the bench) and notes.
const KD2Layout& readKD2Block1(FlowTest& test, ByteSource& src, std::int64_t size, const ExchangeProgress& progress)
{
    // A file of 516 bytes or less cannot hold the first block.
    if (size <= kKD2Block1 - 1) throw KD2Refusal{1, "the file is too short (" + std::to_string(size) + " bytes)"};
    step(progress);
    std::vector<std::uint8_t> block = readOrRefuse(src, 0, kKD2Block1);
    step(progress);
    if (block[0] != 'K' || block[1] != 'D' || block[2] != kRecordSep)
        throw KD2Refusal{-1, "the file does not start with the signature of a version 2 test file"};
    // Reset first so that a refused letter leaves the test without a bench from the table.
    test.BenchKind = kBenchOfNumber;
    const KD2Layout* layout = findLayout(char(block[3]));
    if (!layout) throw KD2Refusal{1, "unknown layout letter '" + Cp1252ToUtf8(&block[3], 1) + "'"};
    test.BenchKind = layout->Bench;
    // The notes start right after the four signature bytes.
    TransferBuffer b(block, TransferBuffer::Direction::Read, 4);
    rwNotes(test, b);
    return *layout;
}

// The record count (checked) and the test code: kind, flags and weather correction.
int readKD2KindAndCount(FlowTest& test, TransferBuffer& h)
{
    std::int16_t records = 0, code = 0;
    h.RwInt(records);
    // A stored count above 1000 has 1000 taken off: 1012 means 12 records.
    if (records > 1000) records = std::int16_t(records - 1000);
    if (records > kKD2MaxRecords || records < 0)
        throw KD2Refusal{1, "the file claims " + std::to_string(records) + " records (at most 40)"};
    // A count of 0 is refused with its own flag 3, even when only the notes and header are wanted.
    if (records == 0) throw KD2Refusal{3, "the file holds no records"};
    h.RwInt(code);
    TestCondition& c = test.Condition;
    c.TotaledTest = code >= 200;
    c.AveragedTest = code >= 100 && code < 200;
    // Examples: code 0 is keyed in; -1 is manual with weather correction; -2 is manual without it;
    // 199 is averaged, and its remainder 99 makes it manual with weather correction.
    const int r = code % 100;
    if (r == 0) {
        c.Kind = TestKind::ByLiftKeyedIn;
        c.WeatherCorrection = false;
    } else {
        c.Kind = TestKind::ByLiftManual;
        c.WeatherCorrection = r != -2;
    }
    return records;
}

// The bench file name, the nine range calibrations of each side and the
// bench number (which can refine the bench the layout letter named).
void readKD2Bench(FlowTest& test, TransferBuffer& h)
{
    std::string text;
    h.RwStr(text, 8);
    test.BenchFileName = QPTrim(text);
    float v = 0;
    // Exhaust calibrations are stored from 9 down to 1 and intake ones from 1 up to 9;
    // writeKD2TestAndBench keeps the same order.
    for (int i = 9; i >= 1; --i) {
        h.RwSing(v);
        test.SetExhaustRangeCal(i, v);
    }
    for (int i = 1; i <= 9; ++i) {
        h.RwSing(v);
        test.SetIntakeRangeCal(i, v);
    }
    float bench = 0;
    h.RwSing(bench);
    // A letter naming FlowData2Temp with a nonzero bench number reads as FlowDataRegular; a letter
    // naming no bench takes the stored number rounded, with a non-finite value giving 0 and
    // out-of-range values clamped to int32.
    if (test.BenchKind == BenchKind::FlowData2Temp && bench != 0) {
        test.BenchKind = BenchKind::FlowDataRegular;
    } else if (test.BenchKind == kBenchOfNumber) {
        const double rb = std::isfinite(bench) ? std::nearbyint(double(bench)) : 0.0;
        test.BenchKind = std::int32_t(std::clamp(rb, -2147483648.0, 2147483647.0));
        // Range calibration 12 of both sides is set to 153.2 only when the bench comes from the
        // stored number.
        test.SetExhaustRangeCal(12, 153.2f);
        test.SetIntakeRangeCal(12, 153.2f);
    }
}

// Areas, weather, valve sizes, date and time, pitot count; then the values
// the format does not carry get theirs.
void readKD2Condition(TestCondition& c, TransferBuffer& h, const KD2Layout& layout)
{
    float v = 0;
    // Each area is stored once and is given to both sides (i and -i).
    for (int i = 1; i <= 4; ++i) {
        h.RwSing(v);
        c.SetXArea(i, v);
        c.SetXArea(-i, v);
    }
    // Four bytes the writer fills with 0.
    h.Skip(4);
    h.RwSing(c.Leakage);
    h.RwSing(c.Barometer);
    h.RwSing(c.WetBulb);
    h.RwSing(c.DryBulb);
    // The fifth value in writeKD2Condition's list, written as 0.
    h.Skip(4);
    h.RwSing(v);
    // A single stored diameter serves as both the valve and the inner diameter of both sides.
    c.HeadIntakeVDia = c.HeadExhaustVDia = c.HeadIntakeInnerDia = c.HeadExhaustInnerDia = v;
    h.RwSing(v);
    c.HeadIntakeStemDia = c.HeadExhaustStemDia = v;
    h.RwSing(c.ValveArea);
    std::string text;
    h.RwStr(text, 8);
    // The result is not checked: text that is not a date leaves date 0.
    ExchangeDateFromText(text, c.TheDate);
    h.RwStr(text, 8);
    c.TheTime = QPTrim(text);
    // In 156-byte layouts the pitot count keeps its earlier value unless the records are read,
    // where it is replaced.
    if (layout.HeaderBytes == 158) h.RwInt(c.PitotPerLift);
    // Values the format does not carry are set to fixed ones; the seat area is taken to be the
    // valve area.
    c.SetHRatio();
    c.CalcHumidity();
    c.HeadIntakePer = c.HeadExhaustPer = 1;
    c.FudgeFactor = 1;
    c.HeadIntakeSeatAngle = c.HeadExhaustSeatAngle = 0;
    c.SeatArea = c.ValveArea;
}

// One record of the layout into row `row` of the reading table.
void readKD2Record(FlowTest& test, TransferBuffer& d, const KD2Layout& layout, int row)
{
    float x = 0;
    std::int16_t k = 0;
    for (int col : {FlowCol::Lift, FlowCol::ACFM, FlowCol::CCFM}) {
        d.RwSing(x);
        test.SetFDataForClone(col, row, x);
    }
    // Layouts 2 and 3 have four unused bytes after CCFM.
    if (layout.Layout <= 3) d.Skip(4);
    for (int col : {FlowCol::Swirl, FlowCol::Aux, FlowCol::Meter, FlowCol::Depression}) {
        d.RwSing(x);
        test.SetFDataForClone(col, row, x);
    }
    d.RwInt(k);
    test.SetFDataForClone(FlowCol::Range, row, k);
    d.RwInt(k);
    test.SetFDataForClone(FlowCol::Temperature1, row, k / 10.0);
    // Layout 3 ends with 8 unused bytes.
    if (layout.Layout == 3) d.Skip(8);
    if (layout.Layout >= 4) {
        for (int n = 1; n <= FlowCol::kPitots; ++n) {
            d.RwSing(x);
            test.SetFDataForClone(FlowCol::Pitot(n), row, x);
        }
    }
    if (layout.Layout == 5) {
        d.RwInt(k);
        test.SetFDataForClone(FlowCol::Temperature2, row, k / 10.0);
    }
    // Run after all columns of the row are set.
    test.CalcAVel(row);
}

// The pitot readings in use: the highest pitot holding data (0 when none and
// for the layouts without pitot readings).
int highestPitotInUse(const FlowTest& test, const KD2Layout& layout, int records)
{
    // Layouts 2 and 3 hold no pitot readings.
    if (layout.Layout < 4) return 0;
    // Scans from the highest pitot down, so the first nonzero value found gives the count: pitot 3
    // nonzero in any row, with 4 and up all zero, gives 3.
    for (int n = FlowCol::kPitots; n >= 1; --n)
        for (int row = 1; row <= records; ++row)
            if (test.FDataForClone(FlowCol::Pitot(n), row) != 0) return n;
    return 0;
}

void readKD2Records(FlowTest& test, ByteSource& src, std::int64_t size, const KD2Layout& layout, int records,
                    const ExchangeProgress& progress)
{
    // The table is sized before any row is filled.
    test.SetRecords(records);
    // For layout 'E' with 10 records this is 517 + 158 + 10 × 82 = 1495 bytes.
    const std::int64_t need = std::int64_t(kKD2Block1) + layout.HeaderBytes +
                              std::int64_t(records) * layout.RecordBytes;
    if (size < need) throw KD2Refusal{1, "the records run past the end of the file"};
    std::vector<std::uint8_t> data = readOrRefuse(src, kKD2Block1 + layout.HeaderBytes,
                                                  size_t(records) * size_t(layout.RecordBytes));
    TransferBuffer d(data, TransferBuffer::Direction::Read);
    for (int row = 1; row <= records; ++row) {
        // Each record is read from its fixed offset, so unused bytes at the end of a record never
        // shift the next one.
        d.Seek(size_t(row - 1) * size_t(layout.RecordBytes));
        readKD2Record(test, d, layout, row);
    }
    step(progress);
    // Replaces the pitot count from the header with the highest pitot that holds data.
    test.Condition.PitotPerLift = std::int16_t(highestPitotInUse(test, layout, records));
    test.SetRecordLength();
}

}  // namespace

// Steps run in file order: first block, header, kind and count, bench, condition, then the
// records; action 2 stops before the records. Every refusal is turned into a flag and a reason
// here.
std::int16_t R2DataSource(FlowTest& test, ByteSource& src, int action, const ExchangeProgress& progress,
                          std::string* problem)
{
    try {
        const std::int64_t size = src.Size();
        const KD2Layout& layout = readKD2Block1(test, src, size, progress);
        if (size < kKD2Block1 + layout.HeaderBytes) throw KD2Refusal{1, "the file ends inside its test header"};
        std::vector<std::uint8_t> header = readOrRefuse(src, kKD2Block1, size_t(layout.HeaderBytes));
        step(progress);
        TransferBuffer h(header, TransferBuffer::Direction::Read);
        const int records = readKD2KindAndCount(test, h);
        readKD2Bench(test, h);
        readKD2Condition(test.Condition, h, layout);
        step(progress);
        if (action != 2) readKD2Records(test, src, size, layout, records, progress);
        // The test is marked as not stored in the database.
        test.InDB = false;
        return 0;
    } catch (const KD2Refusal& r) {
        setProblem(problem, r.Why);
        return r.Flag;
    } catch (const ByteRangeError& e) {
        setProblem(problem, e.Description);
        return 1;
    }
}

std::int16_t R2DataFile(FlowTest& test, int action, const ExchangeProgress& progress, std::string* problem)
{
    const std::int64_t len = FileLength(test.PathFile());
    // A missing file gives flag 1 here; one that exists but will not open gives -1.
    if (len < 0) {
        setProblem(problem, "the file does not exist");
        return 1;
    }
    BinaryFile f(test.PathFile(), BinaryFile::Mode::Read);
    if (!f.IsOpen()) {
        setProblem(problem, "the file cannot be opened");
        return -1;
    }
    const std::int16_t flag = R2DataSource(test, f, action, progress, problem);
    // The format holds no test name: a test without one is named after its file.
    if (flag == 0 && test.Name().empty())
        test.SetName(std::filesystem::path(test.PathFile()).stem().string().substr(0, 20));
    return flag;
}

// Action 2: notes and header only.
std::int16_t R2Notes(FlowTest& test, std::string* problem) { return R2DataFile(test, 2, {}, problem); }

namespace {

// Why the test cannot be written as a version 2 file, or "".
std::string kd2Unwritable(const FlowTest& test)
{
    // The first failing check gives the reason; an empty string means the test can be written.
    const int kind = plainKind(test.Condition.Kind);
    if (kind != TestKind::ByLiftManual && kind != TestKind::ByLiftKeyedIn)
        return "a version 2 file holds only By Lift (Manual) and By Lift (Keyed In CFM) tests";
    const int records = test.Records();
    if (records < 1 || records > kKD2MaxRecords)
        return "a version 2 file holds 1 to 40 records; the test has " + std::to_string(records);
    if (!findLayout(KD2LayoutLetter(test.BenchKind)))
        return "a version 2 file cannot name bench " + std::to_string(test.BenchKind);
    return {};
}

// Record count, test code (kind, weather correction, flags), bench file name,
// range calibrations and bench number.
void writeKD2TestAndBench(const FlowTest& test, TransferBuffer& b)
{
    const TestCondition& c = test.Condition;
    std::int16_t v16 = std::int16_t(test.Records());
    b.RwInt(v16);
    int code = 0;
    // Keyed-in tests are coded 0, manual ones -1 with weather correction and -2 without; totaled
    // takes precedence over averaged, so an averaged manual test with correction is coded 99.
    if (plainKind(c.Kind) == TestKind::ByLiftManual) code = c.WeatherCorrection ? -1 : -2;
    if (c.TotaledTest) code += 200;
    else if (c.AveragedTest) code += 100;
    v16 = std::int16_t(code);
    b.RwInt(v16);
    std::string text = test.BenchFileName;
    b.RwStr(text, 8);
    float v = 0;
    for (int i = 9; i >= 1; --i) {
        v = test.ExhaustRangeCal(i);
        b.RwSing(v);
    }
    for (int i = 1; i <= 9; ++i) {
        v = test.IntakeRangeCal(i);
        b.RwSing(v);
    }
    // AirSpeed and RR105 are written with bench number 0.
    v = (test.BenchKind == BenchKind::AirSpeed || test.BenchKind == BenchKind::RR105) ? 0.0f : float(test.BenchKind);
    b.RwSing(v);
}

// Areas of the side tested, weather, valve sizes, date, time, pitot count.
void writeKD2Condition(const TestCondition& c, TransferBuffer& b)
{
    float v = 0;
    for (int i = 1; i <= 4; ++i) {
        // Only the areas of the side tested are written; the reader gives them to both sides.
        v = c.XArea(c.IsIntake ? i : -i);
        b.RwSing(v);
    }
    // Fills the four bytes the reader skips after the areas.
    v = 0;
    b.RwSing(v);
    for (float x :
         {c.Leakage, c.Barometer, c.WetBulb, c.DryBulb, 0.0f, c.ValveDiameter(), c.StemDiameter(), c.ValveArea}) {
        b.RwSing(x);
    }
    std::string text = ExchangeDateText(c.TheDate);
    b.RwStr(text, 8);
    text = c.TheTime;
    b.RwStr(text, 8);
    // A pitot count of -1 is written as 1.
    std::int16_t v16 = c.PitotPerLift == -1 ? std::int16_t(1) : c.PitotPerLift;
    b.RwInt(v16);
}

// Row `row` as a record of layout 5.
void writeKD2Record(const FlowTest& test, TransferBuffer& b, int row)
{
    float v = 0;
    using namespace FlowCol;
    // Every record is written in layout 5 order, with none of the unused places of layouts 2 and
    // 3.
    for (int col : {Lift, ACFM, CCFM, Swirl, Aux, Meter, Depression}) {
        v = test.FDataForClone(col, row);
        b.RwSing(v);
    }
    std::int16_t v16 = toInt16(test.FDataForClone(Range, row));
    b.RwInt(v16);
    // Temperatures in tenths, through kd2Temperature.
    v16 = kd2Temperature(test.FDataForClone(Temperature1, row));
    b.RwInt(v16);
    for (int n = 1; n <= kPitots; ++n) {
        v = test.FDataForClone(Pitot(n), row);
        b.RwSing(v);
    }
    v16 = kd2Temperature(test.FDataForClone(Temperature2, row));
    b.RwInt(v16);
}

}  // namespace

std::int16_t BuildKD2Bytes(const FlowTest& test, std::vector<std::uint8_t>& bytes, std::string* problem)
{
    if (std::string why = kd2Unwritable(test); !why.empty()) {
        setProblem(problem, why);
        return -2;
    }
    const int records = test.Records();
    // Zero-filled and sized for layout 5, the layout of every letter kd2Unwritable lets through;
    // for 40 records it is 517 + 158 + 3280 = 3955 bytes.
    bytes.assign(size_t(kKD2Block1 + 158 + 82 * records), 0);
    TransferBuffer b(bytes, TransferBuffer::Direction::Write);
    std::uint8_t sig[4] = {'K', 'D', kRecordSep, std::uint8_t(KD2LayoutLetter(test.BenchKind))};
    b.RwType(sig, 4);
    std::vector<std::uint8_t> notes = notesToFile(test);
    b.RwType(notes.data(), notes.size());
    writeKD2TestAndBench(test, b);
    writeKD2Condition(test.Condition, b);
    for (int row = 1; row <= records; ++row) writeKD2Record(test, b, row);
    return 0;
}

namespace {

// Writes bytes as the whole content of path: a temporary file beside it,
// then one rename, so a failed or killed write leaves the old file as it was.
bool replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* problem)
{
    FileReplacement out(path);
    if (!out.IsOpen() || !out.File().WriteAt(0, bytes) || !out.Commit()) {
        // The reason FileReplacement gives is preferred; otherwise a general one naming the path.
        setProblem(problem, out.Problem().empty() ? "cannot write " + path : out.Problem());
        return false;
    }
    return true;
}

}  // namespace

std::int16_t W2DataFile(FlowTest& test, std::string* problem)
{
    std::vector<std::uint8_t> bytes;
    // The bytes are built first, so a test that is refused leaves the file on disk untouched.
    const std::int16_t flag = BuildKD2Bytes(test, bytes, problem);
    if (flag != 0) return flag;
    return replaceFile(test.PathFile(), bytes, problem) ? 0 : -1;
}

}  // namespace brantel
