// Sensor scaling, temperature and flow element tables, zero tracking and the
// sensor calibration file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/SensorCalibration.h"
#include "bench/SensorReading.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory named after the calibration files.
struct TempDir : test::TempDir {
    TempDir() : test::TempDir("brantel-cal") {}
};

std::string slurp(const std::string& path) { return test::ReadFile(path); }
void spit(const std::string& path, const std::string& text) { test::WriteFile(path, text); }

}  // namespace

TEST(Scaling, TwoPointFormsAndEqualCounts)
{
    // (1595 - 990) / (2200 - 990) x 32 = 16. In the five-argument form the real value runs from 10
    // to 110, so 1500 gives 10 + 0.5 x 100 = 60.
    EXPECT_DOUBLE_EQ(scaleTwoPoint(1595, 990, 2200, 32), 16);
    EXPECT_DOUBLE_EQ(scaleTwoPoint(990, 990, 2200, 32), 0);
    EXPECT_DOUBLE_EQ(scaleTwoPoint(1500, 1000, 2000, 10, 110), 60);
    // Equal low and high counts give 0 rather than dividing by zero.
    EXPECT_EQ(scaleTwoPoint(5000, 1000, 1000, 32), 0);
    EXPECT_EQ(scaleTwoPoint(5000, 1000, 1000, 10, 110), 0);
}

TEST(FlowElement, LowCountReadsZeroNotAnExtrapolatedFirstSegment)
{
    struct Case {
        int table;
        double x, y;
    };
    // The first case group uses table 1 and the second table 0. Inputs outside a table read 0.
    const Case cases[] = {
        {1, 0, 0},            // a flow count at its low count reads 0
        {1, 0.85 / 22.5, 0},  // 0.85 percent reads 0
        {1, 0.5, 11.25},     {1, 1, 22.5},   {1, 1.5, 28},     {1, 20.5, 101.98},
        {1, 21, 103.28},     {1, -1, 0},     {1, 22, 0},  // beyond the table: no point qualifies
        {0, 0.0625, 6},      {0, 0.125, 12}, {0, 8.6875, 100}, {0, 9.23735, 103.28},
    };
    for (const Case& c : cases) EXPECT_NEAR(flowTableLookup(c.table, c.x), c.y, 1e-9) << c.table << " " << c.x;
}

TEST(FlowElement, PerBenchKind)
{
    SensorCalibration cal;  // flow 990..3200, 100 at the high count
    // A quarter of the default flow span: 990 + 2210 / 4 = 1542.5.
    const double quarter = 990 + (3200 - 990) / 4.0;
    struct Case {
        int kind;
        double count, value;
    };
    const Case cases[] = {
        {10, quarter, 25},
        {10, 900, 0},  // negative becomes 0
        {35, 3200, 100},
        {20, quarter, 4004.4 * 5},
        {140, quarter, 50},
        {9, 990 + 2210 / 3.0, 33.33333},
        {100, 990 + 2210 * 0.0085, 0},  // 0.85 reads 0
        {100, 990 + 2210 * 0.5, 50},
        {1, 990, 0},
        {0, 990, 0},
        {1, 990 + 2210 * (1 / 19.75), 22.5},  // sensor value 1 on the standard table
        {1, 5000, 103.28},                    // capped at 21
        {0, 990 + 2210 * (0.125 / 19.75), 12},
    };
    for (const Case& c : cases) EXPECT_NEAR(FlowCntToPercentOrInches(cal, c.count, c.kind), c.value, 1e-5) << c.kind;

    // A zero high count is put back to its default of 3200 during the call.
    cal.FlowHiCount = 0;
    FlowCntToPercentOrInches(cal, 1500, 3);
    EXPECT_EQ(cal.FlowHiCount, 3200);
    // A zero high real value must give 0 rather than dividing by it.
    cal.FlowHiReal = 0;  // would divide by zero
    EXPECT_EQ(FlowCntToPercentOrInches(cal, 1500, 3), 0);
}

TEST(Temperature, ThermistorTable)
{
    EXPECT_NEAR(thermistorFahrenheit(7352.9), 32, 1e-9);
    EXPECT_NEAR(thermistorFahrenheit(2252.0), 77, 1e-9);
    EXPECT_NEAR(thermistorFahrenheit((2252.0 + 2155.69) / 2), 77.9, 1e-9);
    EXPECT_NEAR(thermistorFahrenheit(206.13), 194, 1e-9);
    EXPECT_NEAR(thermistorFahrenheit(132.28), 221, 1e-9);
    EXPECT_GT(thermistorFahrenheit(100), 221);  // carried on past the hot end
}

TEST(Temperature, FromCountPerVersionAndKind)
{
    SensorCalibration cal;
    cal.HardwareVer = 2;
    cal.Temp1Kind = 0;
    // Counts at or above full scale read the cold end of the table, 32 F.
    EXPECT_EQ(TemperatureFromCount(cal, 4095, 1), 32);  // 100000 ohms capped to the cold end
    EXPECT_EQ(TemperatureFromCount(cal, 5000, 1), 32);
    // 2252 ohms on the 2210 ohm bridge: 25 C.
    EXPECT_NEAR(TemperatureFromCount(cal, 4095 * 2252 / (2252 + 2210.0), 1), 77, 0.05);
    // The adjustment is added in degrees Fahrenheit after the lookup.
    cal.Temp1Adjust = 1.5;
    EXPECT_NEAR(TemperatureFromCount(cal, 4095 * 2252 / (2252 + 2210.0), 1), 78.5, 0.05);

    cal.Temp2Kind = 1;  // platinum on version 2: R from the divider
    // The count that 1000 ohms gives on a 2210-ohm divider reads 32 F, the 0 C point of a 1000-ohm
    // platinum sensor.
    EXPECT_NEAR(TemperatureFromCount(cal, 4095 * 1000 / 3210.0, 2), 32, 1e-9);

    cal.HardwareVer = 11;                                       // bridge with RTD gain
    // A count of 0 on the bridge puts the sensor equal to the bridge resistor, 2210 ohms, which
    // reads 597.7 F.
    EXPECT_NEAR(TemperatureFromCount(cal, 0, 2), 597.7, 1e-9);  // f = 0.5: R = BrRes = 2210
    cal.RtdGain2 = 0;
    EXPECT_NEAR(TemperatureFromCount(cal, 1234, 2), 32, 1e-9);  // a zero divisor reads 1000 ohms
}

TEST(Temperature, FlowComRangeTableIsContinuous)
{
    // flowComRangeTable takes an entry index and a 12-bit count. Each entry's end at 4095 must
    // equal the next entry's start, and entry 16 is the end of the table.
    EXPECT_EQ(flowComRangeTable(0, 4000), 0);
    EXPECT_EQ(flowComRangeTable(16, 0), 288.97);
    EXPECT_NEAR(flowComRangeTable(2, 0), 15.77, 1e-9);
    for (int n = 1; n < 16; ++n) {
        double next = n < 15 ? flowComRangeTable(n + 1, 0) : flowComRangeTable(16, 0);
        EXPECT_NEAR(flowComRangeTable(n, 4095), next, 1e-9) << n;
    }
}

TEST(BridgeValues, DerivedForTheVersionsThatMeasureThem)
{
    SensorCalibration cal;
    cal.HardwareVer = 4;
    // Version 4 always derives both bridge resistors and the gain.
    deriveBridgeValues(cal, false);
    EXPECT_NEAR(cal.BrRes1, 994.5, 1e-3);
    EXPECT_NEAR(cal.RtdGain1, 10.42914, 1e-4);
    EXPECT_NEAR(cal.BrRes2, 994.5, 1e-3);

    SensorCalibration v3;
    v3.HardwareVer = 3;
    // Version 3 keeps the defaults unless the second argument asks for derivation.
    deriveBridgeValues(v3, false);
    EXPECT_EQ(v3.BrRes1, 2210);
    deriveBridgeValues(v3, true);
    EXPECT_NEAR(v3.BrRes1, 994.5, 1e-3);

    SensorCalibration zero;
    zero.HardwareVer = 7;
    zero.T1CalCount = 0;
    deriveBridgeValues(zero, false);
    EXPECT_EQ(zero.BrRes1, 2210);  // a zero count leaves the resistor alone

    // Versions 9 and 11: a bridge-read channel still at both stored defaults
    // (which read 598 F or more at any count) takes the derived values; a
    // stored value and a thermistor divider (kind 0) are kept.
    for (int hw : {9, 11}) {
        SCOPED_TRACE(hw);
        SensorCalibration c;
        c.HardwareVer = hw;
        c.Temp2Kind = 0;
        deriveBridgeValues(c, true);
        EXPECT_NEAR(c.BrRes1, 994.5, 1e-3);
        EXPECT_NEAR(c.RtdGain1, 10.42914, 1e-4);
        EXPECT_EQ(c.BrRes2, 2210);
        // Inverts the bridge formula for 1081 ohms on the derived values, so the round trip
        // through TemperatureFromCount can be checked at about 70 F.
        const double count = c.RtdGain1 * 4096 * (1081.0 / (1081.0 + c.BrRes1) - 0.5);
        EXPECT_NEAR(TemperatureFromCount(c, std::round(count), 1), 70.0, 0.3);
        SensorCalibration kept;
        kept.HardwareVer = hw;
        kept.BrRes1 = 1000;
        deriveBridgeValues(kept, true);
        EXPECT_EQ(kept.BrRes1, 1000);
        EXPECT_FLOAT_EQ(kept.RtdGain1, 10.772219f);
    }
}

TEST(ZeroTracking, AppliesAfterTwentyQuietReadingsAndSeconds)
{
    SensorCalibration cal;
    ZeroTracker z;
    SensorReading r;
    bool changed = false;
    // Counts wander by at most 2 and one reading comes each second; only the twenty-second reading
    // may change the calibration.
    for (int i = 0; i <= 21 && !changed; ++i) {
        r.FlowCount = 300 + i % 3;
        r.DeprCount = 310 + i % 3;
        changed = z.update(r, 1000 + i, true, cal);
        if (i < 21) {
            EXPECT_FALSE(changed) << i;
        }
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(cal.FlowLowCount, 302);  // (302 + 300 + 2) / 2
    // The high counts move by the same amount as the low ones, keeping each span unchanged.
    EXPECT_EQ(cal.FlowHiCount, 3200 - (990 - 302));
    EXPECT_EQ(cal.DeprLowCount, 312);
    EXPECT_EQ(cal.DeprHiCount, 2200 - (990 - 312));
    EXPECT_EQ(z.readings(), 0);  // starts over
}

TEST(ZeroTracking, RestartsOnSpreadLimitsAndBusyWindow)
{
    struct Case {
        const char* what;
        int hw;
        int32_t flowAt10;
        bool idleAt10;
    };
    const Case cases[] = {
        {"spread of 5", 11, 305, true},
        {"above the limit", 11, 331, true},
        {"window busy", 11, 300, false},
    };
    for (const Case& c : cases) {
        SensorCalibration cal;
        cal.HardwareVer = c.hw;
        ZeroTracker z;
        SensorReading r;
        bool changed = false;
        for (int i = 0; i < 25; ++i) {
            r.FlowCount = i == 10 ? c.flowAt10 : 300;
            r.DeprCount = 300;
            // Readings two seconds apart; the one odd reading at i = 10 must restart the count.
            changed |= z.update(r, 1000 + 2 * i, i == 10 ? c.idleAt10 : true, cal);
        }
        EXPECT_FALSE(changed) << c.what;  // only 14 readings since the restart
    }
    // Skipped entirely on the versions that report engineering values.
    SensorCalibration cal;
    // Version 5 reports engineering values, so no number of readings changes anything.
    cal.HardwareVer = 5;
    ZeroTracker z;
    SensorReading r;
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(z.update(r, 1000 + i, true, cal));
    // Version 2 tracks below 1200 counts and across midnight.
    cal.HardwareVer = 2;
    r.FlowCount = r.DeprCount = 1100;
    bool changed = false;
    // fmod keeps the times inside one day, so they wrap past 86400 seconds back to 0 partway
    // through.
    for (int i = 0; i < 25; ++i) changed |= z.update(r, std::fmod(86390.0 + i * 1.5, 86400.0), true, cal);
    EXPECT_TRUE(changed);
    EXPECT_EQ(cal.FlowLowCount, 1101);
}

TEST(CalibrationFile, RoundTripWritesOnlyChangedKeys)
{
    TempDir dir;
    std::string path = dir.file("Corvex.cal");
    // Messages are captured instead of shown, and the guard keeps the capture in place for the
    // test.
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    SensorCalibration cal;
    cal.HardwareVer = 3;
    cal.FlowHiReal = 95.5f;
    cal.DeprLowCount = 1001;
    cal.SensorPort = 4;
    cal.Temp2Adjust = -1.25f;
    // The second argument selects reading; false writes the record to the file.
    ASSERT_TRUE(SensorCalibrationRW(path, false, false, cal));
    std::string text = slurp(path);
    EXPECT_NE(text.find("[IDENTIFICATION]"), std::string::npos);
    EXPECT_NE(text.find("Purpose = Corvex Sensor Calibration File"), std::string::npos);
    EXPECT_NE(text.find("Version = 0"), std::string::npos);
    EXPECT_NE(text.find("Flow Hi Real = 95.5"), std::string::npos);
    EXPECT_NE(text.find("HardwareVer = 3"), std::string::npos);
    // Keys equal to their default are not written at all.
    EXPECT_EQ(text.find("Flow Low Count"), std::string::npos);  // equal to its default
    EXPECT_EQ(text.find("DCVer"), std::string::npos);

    SensorCalibration back;
    ASSERT_TRUE(SensorCalibrationRW(path, true, false, back));
    EXPECT_EQ(back.HardwareVer, 3);
    EXPECT_FLOAT_EQ(back.FlowHiReal, 95.5f);
    EXPECT_EQ(back.DeprLowCount, 1001);
    EXPECT_EQ(back.SensorPort, 4);
    EXPECT_FLOAT_EQ(back.Temp2Adjust, -1.25f);
    // Reading a version 3 file derives the bridge values.
    EXPECT_NEAR(back.BrRes1, 994.5, 1e-3);  // version 3 derives while reading
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(CalibrationFile, HasDCCommaDecimalsAndForeignFiles)
{
    TempDir dir;
    std::string path = dir.file("Corvex.cal");
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    struct Case {
        const char* body;
        int dcVer;
    };
    // DCVer is derived from HasDC and the version unless the file gives it. Each body also carries
    // a comma decimal, which must read as 95.5.
    const Case cases[] = {
        {"HardwareVer = 5\nHasDC = -1\n", 2},
        {"HardwareVer = 10\nHasDC = -1\n", 2},
        {"HasDC = -1\n", 1},
        {"HardwareVer = 6\n", 0},
        {"HasDC = -1\nDCVer = 0\n", 0},
        {"DCVer = 7\nHasDC = 0\n", 0},
    };
    for (const Case& c : cases) {
        spit(path, std::string("[IDENTIFICATION]\nPurpose = Corvex Sensor Calibration File\n[CALIBRATION DATA]\n") +
                       c.body + "Flow Hi Real = 95,5\n");
        SensorCalibration cal;
        ASSERT_TRUE(SensorCalibrationRW(path, true, false, cal)) << c.body;
        EXPECT_EQ(cal.DCVer, c.dcVer) << c.body;
        EXPECT_FLOAT_EQ(cal.FlowHiReal, 95.5f);
    }

    // A file whose Purpose does not match is refused, leaves the record untouched and shows
    // exactly one message.
    spit(path, "[IDENTIFICATION]\nPurpose = Something Else\n[CALIBRATION DATA]\nHardwareVer = 2\n");
    SensorCalibration cal;
    cal.HardwareVer = 9;
    EXPECT_FALSE(SensorCalibrationRW(path, true, false, cal));
    EXPECT_EQ(cal.HardwareVer, 9);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.LastText(), path + " is not a Corvex or Brantel sensor calibration file.");
}

TEST(CalibrationFile, StartUpWithMissingFileWritesDefaults)
{
    TempDir dir;
    std::string path = dir.file("Corvex.cal");
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    SensorCalibration cal;
    cal.HardwareVer = 4;
    // A missing file returns false and shows one message; writing defaults then resets the version
    // to 11.
    EXPECT_FALSE(ReadSensorCalibrationAtStartup(path, cal));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.LastText(),
              path + " is missing or is not a Corvex or Brantel sensor calibration file.\rUsing default values");
    WriteDefaultSensorCalibration(path, cal);
    EXPECT_EQ(cal.HardwareVer, 11);
    std::string text = slurp(path);
    EXPECT_NE(text.find("Purpose = Corvex Sensor Calibration File"), std::string::npos);
    // After the section header no line holds " = ", so no key differs from its default.
    EXPECT_EQ(text.find(" = ", text.find("[CALIBRATION DATA]")), std::string::npos);  // no key differs
    // No backup is made when there was no file to keep.
    EXPECT_FALSE(fs::exists(path + ".bak"));
    EXPECT_TRUE(ReadSensorCalibrationAtStartup(path, cal));
}

// The default file byte for byte as committed: a changed default, key or
// layout (which other copies of the program read) shows here.
TEST(CalibrationFile, DefaultFileMatchesTheGoldenFile)
{
    TempDir dir;
    const std::string path = dir.file("Corvex.cal");
    SensorCalibration cal;
    WriteDefaultSensorCalibration(path, cal);
    const std::string written = slurp(path);
    // test::Golden compares the file written with the stored copy.
    EXPECT_EQ(test::Golden("Corvex.cal", written), written);
}

TEST(CalibrationFile, StartUpKeepsAnUnreadableFileAsBackup)
{
    TempDir dir;
    std::string path = dir.file("Corvex.cal");
    // An existing .bak is kept, so the unreadable file goes to .bak2.
    spit(path + ".bak", "an older backup");
    spit(path, "not a calibration file at all\n");
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    SensorCalibration cal;
    EXPECT_FALSE(ReadSensorCalibrationAtStartup(path, cal));
    WriteDefaultSensorCalibration(path, cal);
    EXPECT_EQ(slurp(path + ".bak2"), "not a calibration file at all\n");
    EXPECT_EQ(slurp(path + ".bak"), "an older backup");
    EXPECT_NE(boxes.LastText().find("Using default values\rThe old file was kept as " + path + ".bak2"),
              std::string::npos);
    SensorCalibration back;
    EXPECT_TRUE(SensorCalibrationRW(path, true, false, back));
}

TEST(CalibrationFile, StartUpMovesAFileItCannotReadAside)
{
    // Root reads the file despite its permissions, so the case cannot occur there.
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir dir;
    std::string path = dir.file("Corvex.cal");
    spit(path, "[IDENTIFICATION]\nPurpose = Corvex Sensor Calibration File\n");
    // The file exists but cannot be read; start-up must move it to .bak and report that.
    fs::permissions(path, fs::perms::none);
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    SensorCalibration cal;
    EXPECT_FALSE(ReadSensorCalibrationAtStartup(path, cal));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.LastText().find("The old file was kept as " + path + ".bak"), std::string::npos);
    EXPECT_TRUE(fs::exists(path + ".bak"));
    WriteDefaultSensorCalibration(path, cal);
    EXPECT_TRUE(SensorCalibrationRW(path, true, false, cal));
    // Gives the backup its permissions back before the temporary directory goes away.
    fs::permissions(path + ".bak", fs::perms::owner_all);
}
