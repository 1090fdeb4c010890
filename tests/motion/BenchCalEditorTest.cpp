// "Hardware & Units Setup" logic without a window: the bench frames and
// their conversions, the SF110 results, calibration sets, the model list,
// gain and port checks, OK and Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "bench/BenchCal.h"
#include "bench/BenchCalEditor.h"
#include "bench/Motion.h"
#include "bench/SensorLink.h"
#include "model/Units.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "support/TestSupport.h"

using namespace brantel;
namespace fs = std::filesystem;

namespace {

struct EditorFixture : testing::Test {
    CapturingMessages boxes;
    ScopedMessages useBoxes{boxes};
    test::TempDir tmp{"benchcal-editor"};
    fs::path dir = tmp.dir;
    std::string db, calFile;
    AppState app;
    SensorCalibration cal;
    CurrentBench bench;
    int beeps = 0;

    void SetUp() override
    {
        db = (dir / "FlowBenchCal.mdb").string();
        calFile = (dir / "Corvex.cal").string();
        dbBenchCal::CreateDefaultBenchCalibration(db, bench);
        app.UnitSystem = 0;
        app.Prj.DspIntv = 0.25f;
        cal.HardwareVer = 11;
        cal.DCVer = 1;
        cal.DCPort = 2;
        cal.SwirlPort = 1;
    }
    std::unique_ptr<BenchCalEditor> open()
    {
        auto e = std::make_unique<BenchCalEditor>(app, cal, bench, db);
        e->Beep = [this] { ++beeps; };
        e->Open();
        return e;
    }
};

TEST(BenchList, CodesAndModelList)
{
    EXPECT_EQ(BenchModelList().size(), 22u);
    EXPECT_EQ(BenchListIndexOfCode(3032), 9);
    EXPECT_EQ(BenchListIndexOfCode(130), 21);
    EXPECT_EQ(BenchListIndexOfCode(140), -1);
    EXPECT_EQ(BrantelModelValue(6), 5.0f);
    EXPECT_EQ(BrantelModelIndex(5), 0);
    EXPECT_EQ(BrantelModelValue(0), 5.0f);
    EXPECT_EQ(BrantelModelValue(3), 2.0f);
    EXPECT_EQ(BrantelModelIndex(2), 3);
    EXPECT_EQ(BrantelModelIndex(9), 1);
    EXPECT_EQ(BenchFrameFor(3033).boxes.size(), 20u);
    EXPECT_EQ(BenchFrameFor(60).boxes.size(), 22u);
}

TEST_F(EditorFixture, OpensOnTheBenchInUseAndChangesTheUnitSystem)
{
    auto e = open();
    EXPECT_EQ(e->BenchIndex(), 2);  // "Superflow: SF600", code 2
    ASSERT_EQ(e->Boxes.size(), 12u);
    EXPECT_EQ(e->Boxes[0], " 35.7");
    EXPECT_EQ(e->SensorPortText, "1");
    EXPECT_EQ(e->DCPortText, "3");
    EXPECT_EQ(e->SwirlPortText, "2");
    EXPECT_TRUE(e->FlowFine);

    e->UnitSystemChoice = 2;
    e->LeaveGeneralTab();
    EXPECT_EQ(app.UnitSystem, 2);
    EXPECT_EQ(e->Boxes[0], FormatFlow(35.7f, 3, 1, 2));
    e->OK(calFile);
    EXPECT_EQ(app.UnitSystem, 2);
    EXPECT_EQ(cal.HardwareVer, 11);  // no control for it: it stays
    EXPECT_EQ(bench.CurrentBenchCode, 2);
    EXPECT_EQ(bench.CurrentRangeCal(1), 35.7f);  // shown in CMM, not typed: the value stays exact
}

TEST_F(EditorFixture, SF110FrameShowsItsResultsAndSavesTheRecomputedRanges)
{
    auto e = open();
    e->ChooseBench(0);
    ASSERT_EQ(e->Boxes.size(), 5u);
    EXPECT_EQ(e->Boxes[0], " 95.0");
    EXPECT_EQ(e->CalibrationFlowText, "153.195");
    EXPECT_EQ(e->CorrectionFactorText, "1.0000");
    e->Boxes[2] = "0";
    e->BoxLostFocus(2);
    EXPECT_EQ(e->Boxes[2], "  0.00");
    EXPECT_EQ(e->CalibrationFlowText, "0.000");
    e->Boxes[2] = "10";
    e->BoxLostFocus(2);
    e->OK("");
    EXPECT_EQ(bench.CurrentBenchCode, 0);
    EXPECT_NEAR(bench.CurrentRangeCal(1), 10.0003, 1e-4);
    EXPECT_NEAR(bench.CurrentRangeCal(9), 185.0055, 1e-3);
}

TEST_F(EditorFixture, FlowDataSetIsFlaggedAndComesBack)
{
    auto e = open();
    e->ChooseBench(9);
    e->ChooseSet(3);  // "Set D"
    EXPECT_EQ(e->Code(), 3032);
    e->Boxes[0] = "27.5";
    e->ScfmChecked = true;
    e->OK("");
    EXPECT_EQ(bench.CurrentBenchCode, 32);
    BenchCalTable t{};
    CurrentBench read;
    ASSERT_TRUE(dbBenchCal::ReadBenchCalFromFile(db, t, read));
    EXPECT_EQ(read.CurrentBenchCode, 3032);
    EXPECT_EQ(t[BenchIndexOfCode(3032)].E[8], 1243.0f);
    EXPECT_EQ(t[BenchIndexOfCode(3032)].I[0], 27.5f);
    // The process keeps the kind (32); the window shows the set in the file.
    auto again = open();
    EXPECT_EQ(again->BenchIndex(), 9);
    EXPECT_EQ(again->CalibrationSet(), 3);
    EXPECT_TRUE(again->ScfmChecked);
}

TEST_F(EditorFixture, ModelListEntry6IsStoredAs5AndComesBackAsEntry0)
{
    auto e = open();
    e->ChooseBench(21);
    e->ModelIndex = 6;
    e->OK("");
    EXPECT_EQ(bench.CurrentBenchCode, 130);
    EXPECT_EQ(bench.CurrentRangeCal(1), 5.0f);
    auto again = open();
    EXPECT_EQ(again->BenchIndex(), 21);
    EXPECT_EQ(again->ModelIndex, 0);
}

TEST_F(EditorFixture, GainsAndPortsAreChecked)
{
    auto e = open();
    e->Grid[15] = "90";
    EXPECT_FALSE(e->GridLostFocus(15));
    EXPECT_EQ(e->Grid[15], "82");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(e->GainHint(16), "Valid Range is 37 to 99");
    e->Grid[15] = "50.4";
    EXPECT_TRUE(e->GridLostFocus(15));
    EXPECT_EQ(cal.PGain, 50);
    e->Grid[0] = "1001.6";
    EXPECT_TRUE(e->GridLostFocus(0));
    EXPECT_EQ(cal.DeprLowCount, 1002);
    EXPECT_EQ(e->Grid[0], " 1002");

    e->SensorPortText = "0";
    EXPECT_FALSE(e->SensorPortLostFocus());
    EXPECT_EQ(e->SensorPortText, "1");
    e->SensorPortText = "257";
    EXPECT_FALSE(e->SensorPortLostFocus());
    e->SensorPortText = "5";
    EXPECT_TRUE(e->SensorPortLostFocus());
    e->SwirlPortText = "7";
    e->DCNone = true;
    e->OK("");
    EXPECT_EQ(cal.SensorPort, 4);
    EXPECT_EQ(cal.SwirlPort, 11);
    EXPECT_EQ(cal.DCVer, 0);
    EXPECT_EQ(cal.PGain, 50);
}

TEST_F(EditorFixture, MotorControlInsideTheElectronicsIsKept)
{
    cal.DCVer = 2;
    auto e = open();
    EXPECT_TRUE(e->DCNone);
    e->SwirlNone = true;
    e->OK("");
    EXPECT_EQ(cal.DCVer, 2);
    EXPECT_EQ(cal.SwirlPort, 8);
}

TEST_F(EditorFixture, CancelPutsEverythingBack)
{
    auto e = open();
    e->Grid[16] = "60";
    e->GridLostFocus(16);
    e->UnitSystemChoice = 1;
    e->LeaveGeneralTab();
    e->ChooseBench(7);
    e->SetFlowHalves(true);
    EXPECT_FALSE(e->FlowFine);
    e->Cancel();
    EXPECT_EQ(cal.DGain, 45);
    EXPECT_EQ(app.UnitSystem, 0);
    EXPECT_EQ(bench.CurrentBenchCode, 2);
    EXPECT_EQ(app.Prj.FlowDisplayMode, 0);
}

// A save that fails (here the file was replaced by one that is not a
// database) is told to the user, and OK reports that the window stays open
// with nothing applied: the bench in use, the units and the sensor
// calibration file stay as they were until a save succeeds.
TEST_F(EditorFixture, AFailedSaveIsReportedAndTheWindowStaysOpen)
{
    auto e = open();
    e->ChooseBench(1);  // SF300
    e->Boxes[0] = "25";
    e->UnitSystemChoice = 1;
    {
        std::ofstream garbage(db, std::ios::binary | std::ios::trunc);
        garbage << "not a calibration database";
    }
    boxes.Reset();
    EXPECT_FALSE(e->OK(calFile));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Icon, MessageIcon::Warning);
    EXPECT_NE(boxes.Shown[0].Text.find("The bench calibrations were not saved."), std::string::npos)
        << boxes.Shown[0].Text;
    EXPECT_EQ(bench.CurrentBenchCode, 1);  // chosen in the window, as while it is open
    EXPECT_EQ(bench.CurrentRangeCal(1), DefaultBenchCalTable()[BenchIndexOfCode(2)].I[0]);
    EXPECT_EQ(app.UnitSystem, 0);
    EXPECT_FALSE(fs::exists(calFile));

    // The cause mended, OK again saves what the window holds.
    fs::remove(db);
    dbBenchCal::CreateDefaultBenchCalibration(db, bench);
    bench.CurrentBenchCode = 1;
    boxes.Reset();
    EXPECT_TRUE(e->OK(calFile));
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(bench.CurrentBenchCode, 1);
    EXPECT_EQ(bench.CurrentRangeCal(1), 25.0f);
    EXPECT_EQ(app.UnitSystem, 1);
    EXPECT_TRUE(fs::exists(calFile));
}

// A table that could not be read shows no calibrations worth saving: OK
// never writes it, the user is told why when the window opens, and the
// bench in use stays. The other settings are saved as usual.
TEST_F(EditorFixture, AnUnreadableTableIsNeverSaved)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"table missing",
         [](const std::string& path) {
             sqlite::Database d(path);
             d.exec("DROP TABLE BenchCal");
         }},
        {"file missing", [](const std::string& path) { fs::remove(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(db);
        dbBenchCal::CreateDefaultBenchCalibration(db, bench);
        bench.CurrentBenchCode = 2;
        c.damage(db);
        const bool existed = fs::exists(db);
        const auto before = existed ? fs::file_size(db) : 0;
        boxes.Reset();
        auto e = open();
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_NE(boxes.Shown[0].Text.find("could not be read"), std::string::npos) << boxes.Shown[0].Text;
        EXPECT_FALSE(e->BenchTableEditable());
        // The bench in use is shown with the values the program uses.
        EXPECT_EQ(e->BenchIndex(), 2);
        EXPECT_EQ(e->Boxes[0], " 35.7");
        e->ChooseBench(1);  // refused: nothing to choose from
        EXPECT_EQ(e->BenchIndex(), 2);
        e->Boxes[0] = "0";
        e->UnitSystemChoice = 1;
        boxes.Reset();
        EXPECT_TRUE(e->OK(calFile));
        EXPECT_EQ(fs::exists(db), existed);
        if (existed) {
            EXPECT_EQ(fs::file_size(db), before);
            sqlite::Database d(db, sqlite::OpenMode::ReadOnly);
            EXPECT_FALSE(d.hasTable(kBenchCalTable));
        }
        EXPECT_EQ(bench.CurrentBenchCode, 2);
        EXPECT_EQ(bench.CurrentRangeCal(1), 35.7f);
        EXPECT_EQ(app.UnitSystem, 1);
        app.UnitSystem = 0;
    }
}

}  // namespace

namespace {

// The window's live readings and motors through the sensor link as its
// second client.
class Line : public SerialLine {
public:
    SerialError open(int) override
    {
        open_ = true;
        return SerialError::None;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::string path() const override { return "line"; }
    int comNumber() const override { return open_ ? 1 : 0; }
    void setReceiveThreshold(int) override {}
    size_t bytesWaiting() override { return 0; }
    Bytes read(size_t) override { return {}; }
    void clearInput() override {}
    void send(const Bytes& b, int, int) override
    {
        if (open_) sent.push_back(b);
    }
    bool sendPending() const override { return false; }
    SerialError takeError() override { return SerialError::None; }
    bool open_ = false;
    std::vector<Bytes> sent;
};

TEST_F(EditorFixture, LiveReadingsAndMotorsAsTheSecondClient)
{
    Line com, dc, swirl, tumble;
    cal.HardwareVer = 3;
    cal.DCVer = 1;
    cal.SensorPort = 0;
    cal.DCPort = 0;  // the controller shares the sensor port
    SensorLink link({&com, &dc, &swirl, &tumble}, cal);
    motorState() = MotorState{};
    {
        BenchCalEditor e(app, cal, bench, db, &link);
        e.Open();
        ASSERT_TRUE(e.StartReading());
        EXPECT_EQ(e.ReadButtonText(), "Stop Reading");
        EXPECT_EQ(link.SensorPortOwner(), kClientBenchCal);
        const size_t requests = com.sent.size();
        EXPECT_GE(requests, 1u);
        // No frame: a new request once 21 ticks have passed since the count
        // restarted (at 16 on version 3).
        for (int i = 0; i < 4; ++i) e.Tick();
        EXPECT_EQ(com.sent.size(), requests);
        e.Tick();
        EXPECT_GT(com.sent.size(), requests);

        com.sent.clear();
        app.Prj.PowerLevel = 20;
        e.ToggleMotors();
        EXPECT_TRUE(motorState().MotorsOn);
        EXPECT_EQ(e.MotorButtonText(), "Stop Motors");
        // Gains P, D, Y, power-level mode, the level, start; each character twice.
        ASSERT_EQ(com.sent.size(), 6u);
        EXPECT_EQ(com.sent[0], (Bytes{138, 138, 254, 254}));
        EXPECT_EQ(com.sent[5], (Bytes{129, 129}));
        e.Cancel();
        EXPECT_FALSE(motorState().MotorsOn);
        EXPECT_EQ(com.sent.back(), (Bytes{143, 143}));
    }
    EXPECT_FALSE(com.isOpen());
}

}  // namespace
