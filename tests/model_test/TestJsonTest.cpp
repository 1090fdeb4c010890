/*
 * Tests the JSON form of a flow test and the compute command built on it. TestToJson and
 * TestToJsonText write a FlowTest, and TestFromJson and TestFromJsonText read one back. Reading
 * fills absent members from a new test and throws TestJsonError, whose description names the path
 * of the member at fault. A round trip must keep the test equal under SameAs and write identical
 * text again. The compute command is run through test::RunCli; its printed JSON is parsed back,
 * compared with committed golden files, and its exit status and messages are checked on bad input.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

#include "shell/TestJson.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

// Reads a sample file from the directory named by BRANTEL_TEST_DATA.
std::string readData(const std::string& name) { return test::ReadFile(std::string(BRANTEL_TEST_DATA) + "/" + name); }

// Builds a test with values at the edges of their ranges: the last lift, custom slot and plane,
// region 64, a cylinder number of 255, a negative customer ID, a quoted string and notes spanning
// several lines. Kind 4 gets no reading records, so the round trip also covers a test without a
// table.
FlowTest richTest(int kind)
{
    FlowTest t;
    TestCondition& c = t.Condition;
    c.Kind = kind;
    c.Name = "Round trip";
    c.AveragedTest = true;
    c.SwirlTumble = 2;
    c.PitotPerLift = -1;
    // The + 0.5 puts a noon time of day into the date serial, so the time part is carried through
    // the round trip as well.
    c.TheDate = DateFromYMD(2026, 12, 12) + 0.5;
    c.TheTime = "12:00";
    c.Barometer = 29.13f;
    c.HRatio = 0.0071f;
    c.CylinderNo = 255;
    c.HeadExhaustEdge = 2;
    c.HeadIntakeBackRadius = 0.01f;
    c.CarbVenturis = 4;
    c.SetLift(40, 0.7);
    c.SetCustomData(26, "Zed \"quoted\"");
    c.SetPlaneKind(10, 2);
    c.SetPlaneWallRow(10, 8);
    c.SetPlaneCenterCol(10, 8);
    c.SetPlaneInches(10, 64, 2.5);
    c.SetPlaneVelocity(10, 33, 0.1);
    t.BenchKind = 9;
    t.BenchFileName = "BENCH9";
    t.TestID = 77;
    t.InDB = true;
    t.CustomerID = -5;
    t.Operator = "Ann";
    t.AvgCfm = 101.3f;
    t.MaxCfm = 202.7f;
    t.PlotColor = 0x00FF8000;
    t.SetNotes("First line\nSecond line that is long enough to be wrapped at a blank somewhere after the edge");
    t.SetIERangeCal(12, 3);
    t.SetIERangeCal(-1, 0.1);
    // SetRecordLength derives the record length from the kind; reading JSON derives it the same
    // way, so the test read back compares equal.
    t.SetRecordLength();
    if (kind != 4) {
        // SetRecords(3) gives rows 0 to 3, and each row fills all 37 columns with row*100 + column
        // + 0.1, so row 2, column 35 holds 235.1.
        t.SetRecords(3);
        for (int r = 0; r <= 3; ++r)
            for (int col = 1; col <= 37; ++col) t.SetFDataForClone(col, r, r * 100 + col + 0.1);
    }
    return t;
}

}  // namespace

TEST(TestJson, RoundTripKeepsTheTest)
{
    for (int kind : {5, 2, 3, 10, -1, 4}) {
        const FlowTest t = richTest(kind);
        // The test read back from the written text must equal the original under SameAs and keep
        // fields that SameAs skips. Writing it again must give the same text, so the form is
        // stable after one pass.
        const FlowTest back = TestFromJsonText(TestToJsonText(t));
        EXPECT_TRUE(back.SameAs(t)) << "kind " << kind;
        EXPECT_EQ(back.Condition.CustomData(26), "Zed \"quoted\"");
        EXPECT_EQ(back.Condition.HeadIntakeBackRadius, 0.01f);  // not compared by SameAs, still kept
        EXPECT_EQ(back.FDataForClone(35, 2), t.FDataForClone(35, 2));
        EXPECT_EQ(TestToJsonText(back), TestToJsonText(t)) << "kind " << kind;
    }
}

TEST(TestJson, SinglesAreWrittenAsTheirShortestDecimal)
{
    FlowTest t;
    t.Condition.Barometer = 29.92f;
    const json::Value v = TestToJson(t);
    // A single is written as the shortest decimal that reads back to the same float, 29.92, not
    // the longer expansion of its widened double.
    EXPECT_EQ(v.find("Condition")->find("Barometer")->dump(), "29.92");
    // The default date serial of 0 is written as 1899-12-30.
    EXPECT_EQ(v.find("Condition")->find("TheDate")->asString(), "1899-12-30");
}

TEST(TestJson, MissingMembersTakeANewTestsValues)
{
    // Only the members given are read. Two lifts fill lifts 1 and 2, while lift 3 and the planes
    // keep a new test's 0 and -1. Records 2 creates zeroed rows, and the record length 11 comes
    // from kind 5.
    const FlowTest t = TestFromJsonText(R"({"Condition": {"Kind": 5, "Lifts": [0.1, 0.2]}, "Records": 2})");
    EXPECT_EQ(t.Condition.Kind, 5);
    EXPECT_EQ(t.Condition.Lift(2), 0.2f);
    EXPECT_EQ(t.Condition.Lift(3), 0.0f);
    EXPECT_EQ(t.Condition.PlaneInches(1, 1), -1.0f);
    EXPECT_EQ(t.Records(), 2);
    EXPECT_EQ(t.FlowData(2, 3), 0.0f);
    EXPECT_EQ(t.RecordLength(), 11);
    EXPECT_EQ(t.FullLineNotes(), "");

    // The record length is not part of the form: it follows from the kind.
    const FlowTest empty = TestFromJsonText("{}");
    FlowTest fresh;
    fresh.SetRecordLength();
    EXPECT_TRUE(empty.SameAs(fresh));
}

TEST(TestJson, DatesAndBooleans)
{
    // A date may be ISO text with a time, where 06:00 is a quarter day, so 1980-01-01T06:00 reads
    // as 29221.25. Booleans accept the numbers -1 and 0 as well as true and false.
    const FlowTest t = TestFromJsonText(
        R"({"Condition": {"TheDate": "1980-01-01T06:00", "IsIntake": -1, "UseLDRatio": 0}, "InDB": true})");
    EXPECT_EQ(t.Condition.TheDate, 29221.25);
    EXPECT_TRUE(t.Condition.IsIntake);
    EXPECT_FALSE(t.Condition.UseLDRatio);
    EXPECT_TRUE(t.InDB);
    EXPECT_EQ(DateToIsoText(29221.25), "1980-01-01T06:00:00");
    // A plain day serial is accepted in place of text.
    const FlowTest serial = TestFromJsonText(R"({"Condition": {"TheDate": 36585}})");
    EXPECT_EQ(DateToIsoText(serial.Condition.TheDate), "2000-02-29");
    // The first and the last day a date can hold.
    EXPECT_EQ(DateToIsoText(TestFromJsonText(R"({"Condition": {"TheDate": -657434}})").Condition.TheDate),
              "0100-01-01");
    EXPECT_EQ(DateToIsoText(TestFromJsonText(R"({"Condition": {"TheDate": 2958465.5}})").Condition.TheDate),
              "9999-12-31T12:00:00");
}

// A day number was taken as it stood: 1e15 was kept and written as
// "1899-12-30", and a fraction finer than a second was written rounded, so
// neither read back as the test that was read.
TEST(TestJson, DayNumbersTheTextFormCannotCarryAreRefusedOrRounded)
{
    // Serials outside -657434 to 2958465 are refused with one message that gives both the date
    // range and the serial range. 2958465.99999999 lies within a second of the day after the last
    // one and is refused with them.
    for (const char* refused : {"1e15", "-1e15", "2958466", "-657435", "2958465.99999999"}) {
        try {
            TestFromJsonText(std::string(R"({"Condition": {"TheDate": )") + refused + "}}");
            ADD_FAILURE() << "accepted " << refused;
        } catch (const TestJsonError& e) {
            EXPECT_EQ(
                e.Description,
                "Condition.TheDate: expected a date from 0100-01-01 to 9999-12-31 (day serial -657434 to 2958465)")
                << refused;
        }
    }
    struct Case {
        const char* number;
        const char* text;
    };
    // The serial read must survive a write and a second read unchanged, even when the input has a
    // fraction finer than a second, such as 45000.1234567. The day count is linear through zero:
    // -1.25 is -2 plus 0.75, so it shows 1899-12-28 at 18:00.
    const Case read[] = {
        {"-657434", "0100-01-01"},
        {"2958465.5", "9999-12-31T12:00:00"},
        {"45000.1234567", "2023-03-15T02:57:47"},
        {"-1.25", "1899-12-28T18:00:00"},
    };
    for (const Case& c : read) {
        const FlowTest t = TestFromJsonText(std::string(R"({"Condition": {"TheDate": )") + c.number + "}}");
        EXPECT_EQ(DateToIsoText(t.Condition.TheDate), c.text) << c.number;
        const FlowTest back = TestFromJsonText(TestToJsonText(t));
        EXPECT_EQ(back.Condition.TheDate, t.Condition.TheDate) << c.number;
    }
}

TEST(TestJson, MalformedFilesNameTheMember)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // Each message is matched as a substring of the description, which begins with the member's
    // path: dotted names for nested objects and zero-based indexes in brackets. Fixed-size arrays
    // report how many entries were found, and the reading table must hold rows 0 to Records with
    // 37 numbers each.
    const Case cases[] = {
        {"[1, 2]", "the test must be a JSON object"},
        {"{\"Records\": 1,", "not valid JSON"},
        {R"({"Condition": 5})", "Condition: expected an object"},
        {R"({"Condition": {"Barometr": 29.9}})", "Condition.Barometr: unknown member"},
        {R"({"Conditions": {}})", "Conditions: unknown member"},
        {R"({"Condition": {"Barometer": "29.9"}})", "Condition.Barometer: expected a number"},
        {R"({"Condition": {"Barometer": 1e300}})", "Condition.Barometer: number out of the single-precision range"},
        {R"({"Condition": {"CylinderNo": 256}})", "Condition.CylinderNo: expected a whole number from 0 to 255"},
        {R"({"Condition": {"SwirlTumble": 1.5}})",
         "Condition.SwirlTumble: expected a whole number from -32768 to 32767"},
        {R"({"Condition": {"IsIntake": "yes"}})", "Condition.IsIntake: expected true or false"},
        {R"({"Condition": {"Name": 7}})", "Condition.Name: expected a text"},
        {R"({"Condition": {"TheDate": "2026-02-30"}})", "Condition.TheDate: expected a date as \"YYYY-MM-DD\""},
        // A day serial must name a day the text form can show.
        {R"({"Condition": {"TheDate": 1e15}})", "Condition.TheDate: expected a date from 0100-01-01 to 9999-12-31"},
        {R"({"Condition": {"TheDate": -1e6}})", "Condition.TheDate: expected a date from 0100-01-01 to 9999-12-31"},
        {R"({"Condition": {"TheDate": 2958466}})", "Condition.TheDate: expected a date from 0100-01-01 to 9999-12-31"},
        {R"({"Condition": {"Lifts": [0.1, "x"]}})", "Condition.Lifts[1]: expected a number"},
        {R"({"Condition": {"CustomData": [1]}})", "Condition.CustomData[0]: expected a text"},
        {R"({"Condition": {"Planes": [{}, {"PlaneKind": 7}]}})",
         "Condition.Planes[1].PlaneKind: expected a whole number from 0 to 3"},
        {R"({"Condition": {"Planes": [{"PlaneVelocity": {}}]}})",
         "Condition.Planes[0].PlaneVelocity: expected an array"},
        {R"({"Condition": {"Planes": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]}})",
         "Condition.Planes: expected at most 10 entries, found 11"},
        {R"({"IntakeRangeCal": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]})",
         "IntakeRangeCal: expected at most 12 entries, found 13"},
        {R"({"Records": -1})", "Records: expected a whole number from 0 to 32767"},
        {R"({"Records": 2, "ReadingTable": [[]]})", "ReadingTable: has rows 0 to 0 but Records is 2"},
        {R"({"ReadingTable": []})", "ReadingTable: expected rows 0 to Records"},
        {R"({"ReadingTable": [[1, 2]]})", "ReadingTable[0]: expected 37 numbers (columns 1 to 37), found 2"},
        {R"({"ReadingTable": [[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,null]]})",
         "ReadingTable[0][36]: expected a number"},
        {R"({"Notes": ["a"]})", "Notes: expected a text"},
        {R"({"PlotColor": 4294967295})", "PlotColor: expected a whole number"},
    };
    for (const Case& k : cases) {
        try {
            TestFromJsonText(k.json);
            ADD_FAILURE() << "accepted: " << k.json;
        } catch (const TestJsonError& e) {
            // Every error, whatever the member, carries the same kTestJsonErrorNumber.
            EXPECT_EQ(e.Number, kTestJsonErrorNumber);
            EXPECT_NE(e.Description.find(k.message), std::string::npos)
                << "for " << k.json << "\n got: " << e.Description;
        }
    }
}

TEST(TestJson, ExampleFilesRead)
{
    for (const char* name : {"lift-bench2.json", "carb-2venturi.json", "portmap-20regions.json"}) {
        const std::string text = readData(name);
        ASSERT_FALSE(text.empty()) << name;
        EXPECT_NO_THROW(TestFromJsonText(text)) << name;
    }
    const FlowTest carb = TestFromJsonText(readData("carb-2venturi.json"));
    // Reading the carb sample rebuilds its venturi groups and puts its records in venturi order.
    EXPECT_EQ(carb.VenturiRecsCount(1), 2);  // groups are rebuilt on reading
    EXPECT_EQ(carb.FlowData(2, 1), 1.0f);    // and the records put in venturi order
    const FlowTest map = TestFromJsonText(readData("portmap-20regions.json"));
    // The port map sample holds one record per used plane, and its region 20 was not measured, so
    // it stays -1.
    EXPECT_EQ(map.Records(), 2);  // used planes
    EXPECT_EQ(map.Condition.PlaneInches(1, 20), -1.0f);
}

namespace {

// Holds the exit status and the merged output of one run; the status stays -1 unless a run sets
// it.
struct CliRun {
    int status = -1;
    std::string out;
};

// Merges both output streams, so one string can be searched for an expected message whichever
// stream printed it.
CliRun runCli(const std::string& arguments)
{
    const auto r = test::RunCli(arguments, test::CliStreams::Merged);
    return {r.code, r.out};
}

}  // namespace

TEST(ComputeCommand, RecomputesAndPrintsTheSameForm)
{
    const std::string data = BRANTEL_TEST_DATA;
    // Compute reads a test, recomputes it and prints it in the same JSON form, so its output
    // parses back as a FlowTest.
    const CliRun lift = runCli("compute " + data + "/lift-bench2.json");
    ASSERT_EQ(lift.status, 0) << lift.out;
    const FlowTest t = TestFromJsonText(lift.out);
    // Bench kind 2: ACFM = 0.01 x meter x range calibration; the origin row stays zero.
    EXPECT_FLOAT_EQ(t.FlowData(4, 2), 246.0f);
    EXPECT_GT(t.FlowData(4, 3), 0.0f);
    EXPECT_GT(t.FlowData(4, 20), 0.0f);  // potential flow filled in
    EXPECT_EQ(t.FlowData(0, 2), 0.0f);
    // The header's MaxCfm is recomputed and, in this sample, equals the flow of record 3.
    EXPECT_FLOAT_EQ(t.MaxCfm, t.FlowData(4, 3));
    // Computing a computed test changes nothing.
    const test::TempDir dir("brantel-compute");
    const std::string computed = dir.file("computed.json");
    test::WriteFile(computed, lift.out);
    const CliRun again = runCli("compute " + computed);
    EXPECT_EQ(again.out, lift.out);

    // --unit-system 2 adds a Display member that records the unit system, and the parsed value
    // still reads as a test through TestFromJson.
    const CliRun carb = runCli("compute " + data + "/carb-2venturi.json --unit-system 2");
    ASSERT_EQ(carb.status, 0) << carb.out;
    const json::Value v = json::parse(carb.out);
    ASSERT_NE(v.find("Display"), nullptr);
    EXPECT_EQ(v.find("Display")->find("UnitSystem")->asNumber(), 2);
    const FlowTest c = TestFromJson(v);
    EXPECT_FLOAT_EQ(c.FlowData(1, 19), c.FlowData(1, 3) + c.FlowData(3, 3));  // total of both venturis at 20.4

    const CliRun map = runCli("compute " + data + "/portmap-20regions.json");
    ASSERT_EQ(map.status, 0) << map.out;
    const FlowTest m = TestFromJsonText(map.out);
    EXPECT_GT(m.Condition.PlaneVelocity(1, 19), 0.0f);   // beyond region 16
    EXPECT_EQ(m.Condition.PlaneVelocity(1, 20), -1.0f);  // not measured
}

// Each sample test recomputed, byte for byte as committed: any change of a
// computed number, of the printing of numbers or of the JSON form shows here.
TEST(ComputeCommand, ResultsMatchTheGoldenFiles)
{
    const std::string data = BRANTEL_TEST_DATA;
    for (const std::string name : {"lift-bench2", "carb-2venturi", "portmap-20regions"}) {
        const test::CliResult r = test::RunCli("compute '" + data + "/" + name + ".json'");
        ASSERT_EQ(r.code, 0) << name << "\n" << r.err;
        // The output is compared with what test::Golden gives for the committed file
        // compute-<name>.json.
        EXPECT_EQ(test::Golden("compute-" + name + ".json", r.out), r.out) << name;
    }
}

TEST(ComputeCommand, RefusesBadInputWithAMessage)
{
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    const test::TempDir dir("brantel-compute");
    const std::string tmp = dir.file("bad-kind.json");
    test::WriteFile(tmp, R"({"Condition": {"Kind": "five"}})");
    const std::string data = BRANTEL_TEST_DATA;
    // A missing file argument or a bad --unit-system value exits with status 2 and a usage
    // message. An unreadable file or a test that fails to parse exits with status 1 and names the
    // path or the member.
    const Case cases[] = {
        {"compute", 2, "TEST.json"},
        {"compute " + data + "/lift-bench2.json --unit-system 7", 2, "--unit-system"},
        {"compute /nonexistent/test.json", 1, "cannot read /nonexistent/test.json"},
        {"compute " + tmp, 1, "Condition.Kind: expected a whole number"},
    };
    for (const Case& k : cases) {
        const CliRun r = runCli(k.args);
        EXPECT_EQ(r.status, k.status) << k.args << "\n" << r.out;
        EXPECT_NE(r.out.find(k.message), std::string::npos) << k.args << "\n" << r.out;
    }
}
