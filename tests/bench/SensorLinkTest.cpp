// The sensor link against scripted lines: port ownership, requests and their
// pacing, decoding of what arrives, the product handshake on a fake clock,
// reopening after an internal failure, and the count conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "ZeroLedFrames.h"
#include "bench/BenchCal.h"
#include "bench/SensorLink.h"
#include "model/Units.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

using namespace brantel;

namespace {

// A port whose other end is the test.
class FakeLine : public SerialLine {
public:
    struct Sent {
        Bytes bytes;
        int delayMs;
        int perCharMs;
    };
    // COM number -> what opening it fails with.
    static std::map<int, SerialError>& failures()
    {
        static std::map<int, SerialError> f;
        return f;
    }

    SerialError open(int n) override
    {
        auto it = failures().find(n);
        if (it != failures().end()) return it->second;
        open_ = true;
        com_ = n;
        ++opens;
        return SerialError::None;
    }
    void close() override
    {
        open_ = false;
        com_ = 0;
        input.clear();
    }
    bool isOpen() const override { return open_; }
    std::string path() const override { return "fake"; }
    int comNumber() const override { return com_; }
    void setReceiveThreshold(int n) override { threshold = n; }
    size_t bytesWaiting() override { return input.size(); }
    Bytes read(size_t max) override
    {
        size_t n = std::min(max, input.size());
        Bytes out(input.begin(), input.begin() + n);
        input.erase(input.begin(), input.begin() + n);
        return out;
    }
    void clearInput() override { input.clear(); }
    void send(const Bytes& b, int delayMs, int perCharMs) override
    {
        if (open_) sent.push_back({b, delayMs, perCharMs});
    }
    bool sendPending() const override { return false; }
    SerialError takeError() override
    {
        SerialError e = error;
        error = SerialError::None;
        return e;
    }

    void deliver(const Bytes& b)
    {
        input.insert(input.end(), b.begin(), b.end());
        if (threshold > 0 && input.size() >= size_t(threshold) && OnReceive) OnReceive();
    }
    std::string lastSent() const
    {
        return sent.empty() ? "" : std::string(sent.back().bytes.begin(), sent.back().bytes.end());
    }

    bool open_ = false;
    int com_ = 0;
    int opens = 0;
    int threshold = 0;
    Bytes input;
    std::vector<Sent> sent;
    SerialError error = SerialError::None;
};

Bytes sealed(Bytes b)
{
    uint16_t crc = crc16Xmodem(ByteView(b).first(b.size() - 2));
    b[b.size() - 2] = uint8_t(crc >> 8);
    b[b.size() - 1] = uint8_t(crc & 255);
    return b;
}

void putLE(Bytes& b, size_t a, unsigned w)
{
    b[a] = uint8_t(w & 255);
    b[a + 1] = uint8_t(w >> 8);
}

Bytes v3ExtFrame(unsigned flow, unsigned depr, unsigned pitot, unsigned rangeWord, unsigned flags = 0x20)
{
    Bytes b(29, 0);
    putLE(b, 0, flow);
    putLE(b, 2, depr);
    putLE(b, 4, pitot);
    putLE(b, 10, rangeWord);
    b[21] = uint8_t(flags);
    return sealed(b);
}

struct LinkFixture : ::testing::Test {
    FakeLine com, dc, swirl, tumble;
    SensorCalibration cal;
    CapturingMessages boxes;
    ScopedMessages guard{boxes};
    FakeClock clock{3600};
    ScopedClock clockGuard{clock};
    std::unique_ptr<SensorLink> link;

    void SetUp() override
    {
        FakeLine::failures().clear();
        cal.HardwareVer = 11;
        cal.SensorPort = 0;
        cal.DCVer = 0;
        link = std::make_unique<SensorLink>(SensorLink::Lines{&com, &dc, &swirl, &tumble}, cal);
    }
    void TearDown() override { FakeLine::failures().clear(); }
};

}  // namespace

TEST_F(LinkFixture, SecondClientTakesTheEventsAndHandsThemBack)
{
    std::vector<int> events;
    link->OnCommEvent = [&](int client) { events.push_back(client); };
    ASSERT_TRUE(link->OpenSensorComPort(kClientMeasure, false));
    EXPECT_EQ(com.comNumber(), 1);
    EXPECT_EQ(com.threshold, 29);
    EXPECT_EQ(link->SensorPortOwner(), kClientMeasure);
    ASSERT_TRUE(link->OpenSensorComPort(kClientBenchCal, false));
    EXPECT_EQ(link->ClientState(kClientMeasure), kClientWaiting);
    EXPECT_EQ(link->SensorPortOwner(), kClientBenchCal);
    com.deliver(v3ExtFrame(1000, 1000, 1000, 0));
    link->CloseSensorComPort(kClientBenchCal);
    EXPECT_TRUE(com.isOpen());
    EXPECT_EQ(com.opens, 1);
    EXPECT_EQ(link->SensorPortOwner(), kClientMeasure);
    com.deliver(v3ExtFrame(1000, 1000, 1000, 0));
    EXPECT_EQ(events, (std::vector<int>{kClientBenchCal, kClientMeasure}));
    link->CloseSensorComPort(kClientMeasure);
    EXPECT_FALSE(com.isOpen());
    EXPECT_EQ(link->SensorPortOwner(), 0);
    EXPECT_EQ(link->RoutineToCall(), 0);
}

TEST_F(LinkFixture, ProbeOnlyOpensTheSensorPort)
{
    cal.DCVer = 1;
    EXPECT_TRUE(link->OpenSensorComPort(kClientProbe, true, kOpenSwirl));
    EXPECT_FALSE(dc.isOpen());
    EXPECT_FALSE(swirl.isOpen());
}

TEST_F(LinkFixture, EventsWithoutAReceiverEmptyTheBuffer)
{
    link->OpenSensorComPort(kClientProbe, true);
    com.deliver(v3ExtFrame(1000, 1000, 1000, 0));
    EXPECT_EQ(com.bytesWaiting(), 0u);
}

TEST_F(LinkFixture, SwirlAndTumbleOnOnePortCloseEachOther)
{
    cal.SwirlPort = 2;  // COM3
    cal.TmbPort = 2;
    link->OpenSensorComPort(kClientMeasure, false, kOpenSwirl);
    EXPECT_TRUE(swirl.isOpen());
    EXPECT_EQ(swirl.comNumber(), 3);
    EXPECT_EQ(swirl.threshold, 0);
    link->OpenSensorComPort(kClientMeasure, false, kOpenTumble);
    EXPECT_TRUE(tumble.isOpen());
    EXPECT_FALSE(swirl.isOpen());
    // Swirl codes 9 and up name COM5 onwards.
    cal.SwirlPort = 9;
    link->OpenSensorComPort(kClientMeasure, false, kOpenSwirl);
    EXPECT_EQ(swirl.comNumber(), 5);
    EXPECT_TRUE(tumble.isOpen());
}

TEST_F(LinkFixture, OpeningFailuresTellTheDeviceAndReason)
{
    FakeLine::failures()[1] = SerialError::Missing;
    FakeLine::failures()[3] = SerialError::Busy;
    cal.DCVer = 1;
    cal.DCPort = 2;
    EXPECT_FALSE(link->OpenSensorComPort(kClientMeasure, false));
    ASSERT_EQ(boxes.Shown.size(), 2u);  // the DC port is still tried after the sensor port failed
    EXPECT_EQ(boxes.Shown[0].Text, "Unable to open Sensor COM Port because it does not exist or is not available");
    EXPECT_EQ(boxes.Shown[1].Text, "Unable to open Vacuum Motor Control COM Port because it is already in use");
    boxes.Reset();
    EXPECT_FALSE(link->OpenSensorComPort(kClientMeasure, true));
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(link->LastError(), "Unable to open Vacuum Motor Control COM Port because it is already in use");

    // Versions without electronics never open the port.
    FakeLine::failures().clear();
    cal.HardwareVer = 1;
    cal.DCVer = 0;
    EXPECT_FALSE(link->OpenSensorComPort(kClientMeasure, false));
    EXPECT_EQ(com.opens, 0);
}

TEST_F(LinkFixture, RequestsAndPacingPerVersion)
{
    struct Case {
        int hw;
        std::string request;
        int delayMs, perCharMs;
    };
    const Case cases[] = {
        {2, "S", 80, 0},           {3, "SS", 0, 9}, {4, "SS", 0, 0},  {9, "SS", 0, 0},
        {5, "\x02\x13\x03", 0, 0}, {6, "CC", 0, 0}, {11, "SS", 0, 0}, {12, "SS", 0, 0},
    };
    for (const Case& c : cases) {
        cal.HardwareVer = c.hw;
        com.sent.clear();
        link->SendXmitRequest(0, kClientMeasure);
        ASSERT_EQ(com.sent.size(), 1u) << c.hw;
        EXPECT_EQ(com.lastSent(), c.request) << c.hw;
        EXPECT_EQ(com.sent.back().delayMs, c.delayMs) << c.hw;
        EXPECT_EQ(com.sent.back().perCharMs, c.perCharMs) << c.hw;
        link->CloseSensorComPort(kClientMeasure);
    }
    cal.HardwareVer = 2;
    link->Environment().SiteName = "Dunmore Racing";
    link->Environment().SiteRequestDelay = 0.25;
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(com.sent.back().delayMs, 250);
}

TEST_F(LinkFixture, RequestEmptiesStaleInputAndReopensAfterInternalFailure)
{
    link->SendXmitRequest(0, kClientMeasure);
    com.input = {1, 2, 3};
    com.error = SerialError::NeedsReopen;
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(com.opens, 2);
    EXPECT_TRUE(com.input.empty());
    EXPECT_EQ(com.lastSent(), "SS");
}

TEST_F(LinkFixture, ReadSensorsDecodesTheNewestFrameAndConverts)
{
    link->OpenSensorComPort(kClientMeasure, false);
    SensorReading r;
    // Garbage, an old frame, half a frame, then the newest whole frame.
    Bytes stream = {0x55, 0x00};
    Bytes old = v3ExtFrame(3200, 990, 990, 0);
    Bytes fresh = v3ExtFrame(990 + 2210 / 2, 1595, 1595 + 605 / 2, 1024);
    stream.insert(stream.end(), old.begin(), old.end());
    stream.insert(stream.end(), fresh.begin(), fresh.end());
    com.deliver(Bytes(stream.begin(), stream.begin() + 40));
    // Behind garbage the old frame waits for what follows it.
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 0);
    com.deliver(Bytes(stream.begin() + 40, stream.end()));
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.FlowCount, 990 + 2210 / 2);
    EXPECT_EQ(r.Range, 3);
    EXPECT_NEAR(r.Depression, 16, 1e-4);
    EXPECT_NEAR(r.Pitot, 24, 0.03);
    EXPECT_EQ(r.Converted, -1);
    // Nothing new: no reading, values kept.
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 0);
    EXPECT_NEAR(r.Depression, 16, 1e-4);
    // Closed port: no reading.
    link->CloseSensorComPort(kClientMeasure);
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 0);
}

// The next request goes out while the previous answer is still arriving
// (version 2 asks again after every read, so this is its everyday case).
// Emptying the input there used to cut that answer after its first bytes,
// and its tail plus the head of the next answer read as a frame. Every
// binary version, answers that start with zero bytes.
TEST_F(LinkFixture, AReplyCutByTheNextRequestIsNeverReadShifted)
{
    for (const auto& v : zeroled::binaryVersions()) {
        for (size_t cut : {size_t(1), size_t(2)}) {
            SCOPED_TRACE(std::string(v.name) + ", request after byte " + std::to_string(cut));
            cal.HardwareVer = v.hw;
            link->Environment().BenchModel = v.model;
            const Bytes a = zeroled::frame(v, 1000), b = zeroled::frame(v, 1700);
            SensorReading expected;
            const FrameFormat& f = zeroled::format(v);
            FrameSettings s;
            s.HardwareVer = v.hw;
            s.BenchModel = v.model;
            ASSERT_TRUE(decodeFrame(f, b, s, expected).decoded);

            SensorReading r;
            int readings = 0;
            link->OnCommEvent = [&](int) {
                link->ReadSensors(r);
                if (r.Status) ++readings;
            };
            link->SendXmitRequest(0, kClientMeasure);
            com.deliver(Bytes(a.begin(), a.begin() + long(cut)));
            link->SendXmitRequest(0, kClientMeasure);
            com.deliver(Bytes(a.begin() + long(cut), a.end()));
            com.deliver(b);
            EXPECT_EQ(readings, 1);
            EXPECT_EQ(r.DeprCount, expected.DeprCount);
            EXPECT_EQ(r.PitotCount, expected.PitotCount);
            EXPECT_EQ(r.FlowCount, expected.FlowCount);
            EXPECT_EQ(r.Temp1Count, expected.Temp1Count);
            if (v.hw == 8 || v.hw == 12 || v.hw == 6) {
                EXPECT_EQ(r.Depression, expected.Depression);
                EXPECT_EQ(r.Flow, expected.Flow);
            }
            link->OnCommEvent = nullptr;
            link->CloseSensorComPort(kClientMeasure);
        }
    }
}

TEST_F(LinkFixture, VersionTwoAsksAgainAfterEveryRead)
{
    cal.HardwareVer = 2;
    link->OpenSensorComPort(kClientMeasure, false);
    SensorReading r;
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(com.lastSent(), "S");
}

TEST_F(LinkFixture, SwirlAndTumbleMetersArePolled)
{
    cal.SwirlPort = 2;
    cal.TmbPort = 3;
    link->OpenSensorComPort(kClientMeasure, false, kOpenSwirl);
    link->OpenSensorComPort(kClientMeasure, false, kOpenTumble);
    swirl.deliver(Bytes{255, 255, 0x2C, 0x01});
    tumble.deliver(Bytes{255, 255, 10, 0, 20, 0x80, 158});
    com.deliver(v3ExtFrame(1000, 1000, 1000, 0));
    SensorReading r;
    link->ReadSensors(r);
    EXPECT_EQ(r.Swirl, 300);
    EXPECT_EQ(r.TumbleLeft, 10);
    EXPECT_EQ(r.TumbleRight, -20);
    // Swirl from the aux channel.
    cal.SwirlPort = 5;
    r.AuxCount = 1500;
    link->ReadSwirl(r);
    EXPECT_NEAR(r.Swirl, 50, 1e-6);
}

TEST_F(LinkFixture, ProductTextHandshakeOnTheClock)
{
    cal.HardwareVer = 8;
    link->Environment().BenchModel = 2;
    const uint8_t mask = 0x5A;
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(com.sent.back().bytes, Bytes{kProductHandshakeStart});
    EXPECT_TRUE(link->HandshakePending());
    com.input = {1, mask, mask, mask, mask, mask, mask, 3};
    clock.Advance(0.2);
    link->Tick();
    EXPECT_TRUE(link->HandshakePending());
    clock.Advance(0.15);
    link->Tick();
    EXPECT_FALSE(link->HandshakePending());
    EXPECT_EQ(com.sent.back().bytes, Bytes{kProductHandshakeEnd});
    EXPECT_TRUE(com.input.empty());

    std::string msg = std::string(1, char(0x64)) + "2200" + "  2" + char(63) + "\r";
    Bytes masked;
    for (char c : msg) masked.push_back(uint8_t(c) ^ mask);
    com.deliver(masked);
    SensorReading r;
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NEAR(r.Flow, 2.5, 1e-6);
    EXPECT_NEAR(r.Depression, 20, 1e-5);
    EXPECT_EQ(r.Converted, -1);  // engineering values: no count conversion

    // Five seconds later the handshake is due again before reading.
    clock.Advance(5);
    com.deliver(masked);
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(link->HandshakePending());
}

// Version 8: the bench model decides the frame (model 5 the binary frame,
// the others the masked text) and model 3's depression scale. The link asks
// its source for the model when it opens and before requests and reads, so
// a model stored while the port is open takes effect at once.
TEST_F(LinkFixture, BenchModelOfTheBenchInUseChoosesTheFrameAndTheDepressionScale)
{
    cal.HardwareVer = 8;
    CurrentBench bench;
    bench.Values.I[0] = 5;
    link->BenchModelSource = [&] { return BenchModelOf(bench); };
    ASSERT_TRUE(link->OpenSensorComPort(kClientMeasure, false));
    EXPECT_EQ(com.threshold, 23);
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(com.lastSent(), "SS");
    Bytes b(23, 0);
    b[0] = 0x01;
    b[3] = 2;
    putLE(b, 8, 28000);  // 28 inches of water
    putLE(b, 10, 1234);  // 123.4 CFM
    SensorReading r;
    com.deliver(sealed(b));
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NEAR(r.Depression, 28, 1e-5);
    EXPECT_NEAR(r.Flow, 123.4, 1e-4);

    bench.Values.I[0] = 3;
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(link->Environment().BenchModel, 3);
    EXPECT_EQ(com.sent.back().bytes, Bytes{kProductHandshakeStart});
    const uint8_t mask = 0x21;
    com.input = {mask, mask, mask, mask, mask, mask};
    clock.Advance(0.35);
    link->Tick();
    ASSERT_FALSE(link->HandshakePending());
    std::string msg = std::string(1, char(0x30)) + "1400" + "  2" + char(63) + "\r";
    Bytes masked;
    for (char c : msg) masked.push_back(uint8_t(c) ^ mask);
    com.deliver(masked);
    link->ReadSensors(r);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NEAR(r.Depression, 1400 / 50.0, 1e-4);
}

TEST(Conversions, VersionSevenElevenAndBenchCodes)
{
    SensorCalibration cal;
    LinkEnvironment env;
    SensorReading r;
    cal.HardwareVer = 7;
    r.RangeRaw = -2400;
    r.Range = -2400;
    r.AuxCount = 1500;
    r.Temperature2 = 55;
    r.Temp2Count = 100;
    ConvertSensorCounts(r, cal, env);
    EXPECT_EQ(r.RHCount, 2400);
    EXPECT_NEAR(r.RH, 50, 1e-5);
    EXPECT_NEAR(r.Temperature1, 50, 1e-5);  // the aux channel
    EXPECT_EQ(r.Temperature2, 55);          // not converted
    EXPECT_EQ(r.Range, -1);

    cal.HardwareVer = 11;
    env.BenchCode = 123;
    struct Fold {
        int in, out;
    };
    for (Fold f :
         {Fold{4, 1}, Fold{5, 2}, Fold{6, 3}, Fold{-4, -1}, Fold{-6, -3}, Fold{2, 4}, Fold{-9, -4}, Fold{0, 0}}) {
        r.Range = f.in;
        ConvertSensorCounts(r, cal, env);
        EXPECT_EQ(r.Range, f.out) << f.in;
    }

    env.BenchCode = 35;
    r.FlowCount = 990 + 2210 / 2;
    r.RangeRaw = 3600;
    ConvertSensorCounts(r, cal, env);
    EXPECT_NEAR(r.MeterReading, 50 * 1.1, 1e-4);
    r.RangeRaw = 5000;  // outside 0..4095: no factor
    ConvertSensorCounts(r, cal, env);
    EXPECT_NEAR(r.MeterReading, 50, 1e-4);
}

TEST(Conversions, AirSpeedUsesThePreviousTemperature)
{
    SensorCalibration cal;
    LinkEnvironment env;
    SensorReading r;
    r.PitotCount = 990 + 1210 / 32;  // just over 1 inch of water
    r.Temperature1 = 100;            // previous reading
    r.Temp1Count = 0;
    double pitot = (r.PitotCount - 990) * 32.0 / 1210;
    double expected = 73.1556667 * std::sqrt(pitot / AirDensity(100, 29.92f, 0));
    ConvertSensorCounts(r, cal, env);
    EXPECT_NEAR(r.AirSpeed, expected, 1e-3);
    r.PitotCount = 990 + 5;  // below 0.2 inches: no pitot, no speed
    ConvertSensorCounts(r, cal, env);
    EXPECT_EQ(r.Pitot, 0);
    EXPECT_EQ(r.AirSpeed, 0);
}

TEST_F(LinkFixture, CalibrationTransferNeedsAFrameFirst)
{
    cal.HardwareVer = 5;
    link->OpenSensorComPort(kClientBenchCal, false);
    SensorCalibration target;
    EXPECT_FALSE(link->ReadCalibrationFromElectronics(target));
    EXPECT_FALSE(link->SendCalibrationToElectronics(target));
    EXPECT_TRUE(com.sent.empty());

    // A FlowCom frame with flow zero 0x0100 and span 0x4000.
    Bytes f(328, '0');
    f.front() = 2;
    f.back() = 3;
    auto put = [&](size_t a, const char* hex) {
        for (size_t i = 0; hex[i]; ++i) f[a + i] = uint8_t(hex[i]);
    };
    put(123, "4000");  // F
    put(175, "0100");  // z(0)
    put(207, "4000");  // k(0)
    com.deliver(f);
    SensorReading r;
    link->ReadSensors(r);
    ASSERT_EQ(r.Status, 1);
    ASSERT_TRUE(link->ReadCalibrationFromElectronics(target));
    EXPECT_EQ(target.FlowLowCount, 256);
    EXPECT_EQ(target.FlowHiCount, 256 + 32768);
    ASSERT_TRUE(link->SendCalibrationToElectronics(target));
    ASSERT_FALSE(com.sent.empty());
    EXPECT_EQ(com.sent.front().bytes, (Bytes{2, 13, 88, 0, 3, 2, 13, 87, 1, 3}));  // flow zero 256
}

TEST_F(LinkFixture, TornFrameCompletesOnTheNextBytes)
{
    SensorReading r;
    int readings = 0;
    link->OnCommEvent = [&](int) {
        link->ReadSensors(r);
        if (r.Status) ++readings;
    };
    link->SendXmitRequest(0, kClientMeasure);
    Bytes f = v3ExtFrame(999, 1000, 1000, 0);
    // The answer still arriving when the next request goes out is dropped:
    // the event waits for that one and the next whole frame.
    com.deliver(Bytes(f.begin(), f.begin() + 10));
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(com.threshold, 2 * 29 - 10);
    com.deliver(Bytes(f.begin() + 10, f.end()));
    f = v3ExtFrame(1234, 1000, 1000, 0);
    com.deliver(Bytes(f.begin(), f.begin() + 27));  // no whole frame yet
    EXPECT_EQ(readings, 0);
    com.deliver(Bytes(f.begin() + 27, f.end()));  // two bytes raise the event now
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(r.FlowCount, 1234);
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(com.threshold, 29);
}

// Behind garbage a frame is taken once the line has been quiet after it
// (nothing followed that could make it a shifted copy): the timer tick
// hands it to the client as a receive event. Until then no new request goes
// out, and version 2 does not ask again after a read.
TEST_F(LinkFixture, AFrameBehindGarbageIsReadOnceTheLineIsQuiet)
{
    SensorReading r;
    int readings = 0;
    link->OnCommEvent = [&](int) {
        link->ReadSensors(r);
        if (r.Status) ++readings;
    };
    link->SendXmitRequest(0, kClientMeasure);
    Bytes f = v3ExtFrame(1234, 1000, 1000, 0);
    Bytes first = {0xAA, 0xBB};
    first.insert(first.end(), f.begin(), f.end());
    com.deliver(first);
    EXPECT_EQ(readings, 0);
    com.sent.clear();
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_TRUE(com.sent.empty());
    clock.Advance(SensorLink::kQuietSeconds / 2);
    link->Tick();
    EXPECT_EQ(readings, 0);
    clock.Advance(SensorLink::kQuietSeconds);
    link->Tick();
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(r.FlowCount, 1234);
    link->SendXmitRequest(0, kClientMeasure);
    EXPECT_EQ(com.lastSent(), "SS");
    EXPECT_EQ(com.threshold, 29);

    // Version 2 asks again after every read, but not into a line it cannot
    // frame.
    cal.HardwareVer = 2;
    link->CloseSensorComPort(kClientMeasure);
    link->OpenSensorComPort(kClientMeasure, false);
    com.sent.clear();
    com.deliver(Bytes{1, 2, 3});
    com.deliver(Bytes(24, 7));
    EXPECT_TRUE(com.sent.empty());
}

TEST_F(LinkFixture, FlowComKeepsItsOwnSwirlChannel)
{
    cal.HardwareVer = 5;
    cal.SwirlPort = 5;  // aux channel: only the count-based versions read it
    link->OpenSensorComPort(kClientMeasure, false);
    Bytes f(328, '0');
    f.front() = 2;
    f.back() = 3;
    f[81] = '0';
    f[82] = '5';
    f[83] = 'D';
    f[84] = 'C';  // AuxCount 1500
    com.deliver(f);
    SensorReading r;
    link->ReadSensors(r);
    ASSERT_EQ(r.Status, 1);
    EXPECT_EQ(r.AuxCount, 1500);
    EXPECT_EQ(r.Swirl, 0);
}
