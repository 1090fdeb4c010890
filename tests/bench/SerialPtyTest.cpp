// The real serial layer and the sensor link on a pseudo-terminal: the test
// holds the master side and answers requests with frames it builds itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bench/SensorLink.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "test_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class Pty {
public:
    Pty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = ptsname(master_);
        int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        termios t{};
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
    }
    ~Pty() { closeMaster(); }
    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& slave() const { return slave_; }
    void closeMaster()
    {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void write(const Bytes& b)
    {
        if (master_ >= 0 && !b.empty()) (void)::write(master_, b.data(), b.size());
    }
    Bytes read()
    {
        Bytes out;
        if (master_ < 0) return out;
        uint8_t buf[512];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// Runs the event loop until `done` holds or `ms` have passed; `poll` runs
// between the checks.
bool runUntil(const std::function<bool()>& done, int ms, const std::function<void()>& poll = {})
{
    return test::WaitUntil(done, ms / 1000.0, [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (poll) poll();
    });
}

Bytes extFrame(unsigned flow, unsigned depr, unsigned flags = 0x20)
{
    Bytes b(29, 0);
    b[0] = uint8_t(flow & 255);
    b[1] = uint8_t(flow >> 8);
    b[2] = uint8_t(depr & 255);
    b[3] = uint8_t(depr >> 8);
    b[21] = uint8_t(flags);
    uint16_t crc = crc16Xmodem(ByteView(b).first(27));
    b[27] = uint8_t(crc >> 8);
    b[28] = uint8_t(crc & 255);
    return b;
}

}  // namespace

TEST(SerialPort, OpensAPseudoTerminalByComNumberAndRaisesThresholdEvents)
{
    ensureApp();
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SetSerialPortPath(7, pty.slave());
    EXPECT_EQ(SerialPortPath(7), pty.slave());
    SerialPort port;
    ASSERT_EQ(port.open(7), SerialError::None) << port.lastErrorText();
    EXPECT_EQ(port.comNumber(), 7);
    int events = 0;
    port.OnReceive = [&] { ++events; };
    port.setReceiveThreshold(5);
    pty.write(Bytes{1, 2, 3});
    runUntil([&] { return port.bytesWaiting() >= 3; }, 1000);
    EXPECT_EQ(events, 0);  // below the threshold
    pty.write(Bytes{4, 5, 0xFF, 0x00, 13});
    ASSERT_TRUE(runUntil([&] { return events > 0; }, 2000));
    EXPECT_EQ(port.read(), (Bytes{1, 2, 3, 4, 5, 0xFF, 0x00, 13}));  // raw: nothing translated

    // Paced output: one character at a time with pauses, no blocking.
    QElapsedTimer t;
    t.start();
    port.send(Bytes{'A', 'B', 'C'}, 20, 30);
    EXPECT_LT(t.elapsed(), 60);  // queued, not waited for (the pauses add up to 80 ms)
    Bytes got;
    ASSERT_TRUE(runUntil([&] { return got.size() >= 3; }, 2000,
                         [&] {
                             Bytes b = pty.read();
                             got.insert(got.end(), b.begin(), b.end());
                         }));
    EXPECT_GE(t.elapsed(), 75);
    EXPECT_EQ(got, (Bytes{'A', 'B', 'C'}));
    SetSerialPortPath(7, "");
}

TEST(SerialPort, MissingDeviceIsTold)
{
    ensureApp();
    SerialPort port;
    EXPECT_EQ(port.openPath("/dev/brantel-no-such-port"), SerialError::Missing);
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, DefaultMappingEnvironmentAndRegistry)
{
    std::string previous = RegistryFile();
    const test::TempDir dir("brantel-com");
    ASSERT_FALSE(dir.dir.empty());
    SetRegistryFile(dir.file("registry.ini"));
    EXPECT_EQ(SerialPortPath(1), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortPath(4), "/dev/ttyUSB3");
    ASSERT_EQ(WriteRegistryString(std::string(kRegistryKey) + "\\Serial Ports", "COM4", "/dev/ttyS1"), 0);
    EXPECT_EQ(SerialPortPath(4), "/dev/ttyS1");
    setenv("BRANTEL_COM4", "/dev/pts/99", 1);
    EXPECT_EQ(SerialPortPath(4), "/dev/pts/99");
    unsetenv("BRANTEL_COM4");
    SetRegistryFile(previous);
}

TEST(SensorLinkOnPty, ReadingsThroughGarbageSplitWritesAndAVanishingPort)
{
    ensureApp();
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    auto pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    SetSerialPortPath(1, pty->slave());
    SerialPort com, dc, swirl, tumble;
    SensorCalibration cal;
    cal.HardwareVer = 11;
    cal.SensorPort = 0;
    cal.DCVer = 0;
    SensorLink link({&com, &dc, &swirl, &tumble}, cal);
    SensorReading r;
    int readings = 0;
    link.OnCommEvent = [&](int client) {
        link.ReadSensors(r);
        if (r.Status) ++readings;
    };

    // The responder: every "SS" gets a frame; the n-th answer is preceded by
    // garbage or arrives in two pieces.
    int answered = 0;
    Bytes pendingTail;
    auto respond = [&] {
        Bytes in = pty->read();
        if (!pendingTail.empty()) {
            pty->write(pendingTail);
            pendingTail.clear();
        }
        for (size_t i = 0; i + 1 < in.size(); ++i) {
            if (in[i] != 'S' || in[i + 1] != 'S') continue;
            ++i;
            Bytes f = extFrame(1000 + answered, 1595);
            if (answered % 3 == 1) pty->write(Bytes{0x00, 0x42, 0xFF});
            if (answered % 3 == 2) {
                pty->write(Bytes(f.begin(), f.begin() + 11));
                pendingTail.assign(f.begin() + 11, f.end());
            } else {
                pty->write(f);
            }
            ++answered;
        }
    };

    // The link's timer: an answer behind garbage is read once the line has
    // been quiet after it.
    auto respondAndTick = [&] {
        respond();
        link.Tick();
    };
    for (int i = 0; i < 6; ++i) {
        int before = readings;
        link.SendXmitRequest(0, kClientMeasure);
        ASSERT_TRUE(runUntil([&] { return readings > before; }, 3000, respondAndTick)) << "request " << i;
    }
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.FlowCount, 1005);
    EXPECT_NEAR(r.Depression, 16, 1e-4);
    EXPECT_TRUE(boxes.Shown.empty());

    // The device vanishes: no crash, no reading, and the link does not hang.
    pty->closeMaster();
    link.SendXmitRequest(0, kClientMeasure);
    runUntil([&] { return false; }, 200);
    link.ReadSensors(r);
    EXPECT_EQ(r.Status, 0);

    // It comes back under a new name: the next requests reopen the port.
    pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    SetSerialPortPath(1, pty->slave());
    int before = readings;
    bool resumed = runUntil([&] { return readings > before; }, 5000,
                            [&] {
                                static int tick = 0;
                                if (++tick % 50 == 0) {
                                    // A watchdog would close a silent port; a closed one is reopened by the next request.
                                    if (com.isOpen() && com.path() != pty->slave())
                                        link.CloseSensorComPort(kClientMeasure);
                                    link.SendXmitRequest(0, kClientMeasure);
                                }
                                respond();
                            });
    EXPECT_TRUE(resumed);
    link.CloseSensorComPort(kClientMeasure);
    EXPECT_FALSE(com.isOpen());
    SetSerialPortPath(1, "");
}

TEST(SerialPort, ASecondOpenOfTheSamePortIsBusy)
{
    ensureApp();
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort first, second;
    ASSERT_EQ(first.openPath(pty.slave()), SerialError::None);
    EXPECT_EQ(second.openPath(pty.slave()), SerialError::Busy);
    first.close();
    EXPECT_EQ(second.openPath(pty.slave()), SerialError::None);
}

TEST(SerialPort, AHungUpDeviceIsToldAsNeedingAReopenAndClosed)
{
    ensureApp();
    // Event-driven (the sensor port) and polled (the meter ports): either
    // way the hang-up is noticed within a moment, told as "needs reopen",
    // and the port is closed so the next request opens it afresh.
    for (int threshold : {5, 0}) {
        SCOPED_TRACE(threshold);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        SerialPort port;
        ASSERT_EQ(port.openPath(pty.slave()), SerialError::None) << port.lastErrorText();
        port.setReceiveThreshold(threshold);
        int events = 0;
        port.OnReceive = [&] { ++events; };
        pty.write(Bytes{1, 2, 3, 4, 5});
        ASSERT_TRUE(runUntil([&] { return port.bytesWaiting() >= 5; }, 2000));
        EXPECT_EQ(port.takeError(), SerialError::None);
        EXPECT_EQ(port.read(), (Bytes{1, 2, 3, 4, 5}));
        pty.closeMaster();
        SerialError seen = SerialError::None;
        auto closed = [&] {
            SerialError e = port.takeError();
            if (e != SerialError::None) seen = e;
            return !port.isOpen();
        };
        ASSERT_TRUE(runUntil(closed, 3000, [&] {
            if (threshold == 0) port.bytesWaiting();
        }));
        EXPECT_EQ(seen, SerialError::NeedsReopen) << port.lastErrorText();
        EXPECT_TRUE(port.read().empty());
    }
}
