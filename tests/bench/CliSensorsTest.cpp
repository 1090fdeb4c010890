// brantel-cli decode and sensors, run as the user runs them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/FrameFormats.h"
#include "platform/Json.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

using CliRun = test::CliResult;
// Thin wrapper so each call reads like the command line a user types; only the exit code and the
// standard output of the result are checked below.
CliRun run(const std::string& args) { return test::RunCli(args); }

// Builds a 25-byte frame from three little-endian counts: a fixed count of 990 at bytes 8-9, depr
// at 10-11 and flow at 12-13, with the range word at 6-7 and flags at 21. Unlike the counts, the
// CRC over the first 23 bytes is stored high byte first in bytes 23-24.
Bytes v3Frame(unsigned flow, unsigned depr, unsigned rangeWord, unsigned flags)
{
    Bytes b(25, 0);
    b[8] = uint8_t(990 & 255);
    b[9] = uint8_t(990 >> 8);
    b[10] = uint8_t(depr & 255);
    b[11] = uint8_t(depr >> 8);
    b[12] = uint8_t(flow & 255);
    b[13] = uint8_t(flow >> 8);
    b[6] = uint8_t(rangeWord & 255);
    b[7] = uint8_t(rangeWord >> 8);
    b[21] = uint8_t(flags);
    // The CRC must be computed after every field is written, so any byte changed afterwards makes
    // the frame fail its check, as the test below relies on.
    uint16_t crc = crc16Xmodem(ByteView(b).first(23));
    b[23] = uint8_t(crc >> 8);
    b[24] = uint8_t(crc & 255);
    return b;
}

}  // namespace

TEST(CliDecode, ScaledReadingOrACheckFailure)
{
    // Flow 990 + 1105 = 2095 sits halfway along the 990..3200 flow span, which bench kind 10
    // reports as 50. Depression 1595 on 990..2200 scaled to 32 gives 605 / 1210 x 32 = 16.
    Bytes f = v3Frame(990 + 2210 / 2, 1595, 1024, 0x30);
    CliRun ok = run("decode --hw 4 --bench-kind 10 " + hexFromBytes(f));
    ASSERT_EQ(ok.code, 0) << ok.out;
    json::Value v = json::parse(ok.out);
    EXPECT_EQ(v.find("Status")->asNumber(), 1);
    EXPECT_NEAR(v.find("Depression")->asNumber(), 16, 1e-4);
    EXPECT_NEAR(v.find("MeterReading")->asNumber(), 50, 1e-4);
    EXPECT_EQ(v.find("Range")->asNumber(), 3);
    EXPECT_TRUE(v.find("TakeReading")->asBool());

    // One flipped bit after sealing must end in exit code 1. A non-hex argument or a version with
    // no frame format, such as 0, must end in exit code 2.
    f[3] ^= 1;
    EXPECT_EQ(run("decode --hw 4 " + hexFromBytes(f)).code, 1);
    EXPECT_EQ(run("decode --hw 4 zz").code, 2);
    EXPECT_EQ(run("decode --hw 0 00").code, 2);

    // Product text: the unmasked message.
    std::string msg = std::string(1, char(0x64)) + "2200" + "  2" + char(63);
    // Version 8 takes the product text message as it stands, with no mask, and yields the same
    // flow of 2.5 that decodeProductText gives for this message.
    CliRun text = run("decode --hw 8 " + hexFromBytes(Bytes(msg.begin(), msg.end())));
    ASSERT_EQ(text.code, 0);
    EXPECT_NEAR(json::parse(text.out).find("Flow")->asNumber(), 2.5, 1e-6);
}

TEST(CliSensors, ReadsLiveFramesFromAPseudoTerminal)
{
    // The test holds the master side of a pseudo-terminal and the CLI opens the slave path as its
    // serial port. Raw mode keeps the line discipline from changing or holding back any frame
    // byte.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    // Atomic because the responder thread reads the flag while the main thread sets it.
    std::atomic<bool> stop{false};
    std::thread responder([&] {
        unsigned n = 0;
        // Polls with a 50 ms timeout rather than blocking in read, so the loop sees the stop flag
        // soon after the CLI exits.
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
            uint8_t buf[64];
            ssize_t got = read(master, buf, sizeof buf);
            for (ssize_t i = 0; i < got; ++i) {
                // Answers each 'S' with one frame and counts a doubled "SS" as a single request.
                // Bumping the flow count makes every reply a different frame.
                if (buf[i] != 'S') continue;
                if (i + 1 < got && buf[i + 1] == 'S') ++i;
                Bytes f = v3Frame(1000 + n++, 1595, 0, 0x20);
                (void)write(master, f.data(), f.size());
            }
        }
    });
    // This blocks until the CLI exits after three readings or five seconds, so the responder has
    // to run alongside it.
    CliRun r = run("sensors --port " + slave + " --hw 9 --count 3 --timeout 5");
    // The thread is stopped and joined before the master is closed, so it never polls or writes a
    // closed descriptor.
    stop = true;
    responder.join();
    close(master);
    ASSERT_EQ(r.code, 0) << r.out;
    // Counts the newline-terminated JSON lines; three are expected for --count 3.
    int lines = 0;
    size_t pos = 0;
    while ((pos = r.out.find('\n', pos)) != std::string::npos) {
        ++lines;
        ++pos;
    }
    EXPECT_EQ(lines, 3);
    // Only the first line is parsed; its depression count of 1595 gives 16, as in the decode test.
    json::Value first = json::parse(r.out.substr(0, r.out.find('\n')));
    EXPECT_NEAR(first.find("Depression")->asNumber(), 16, 1e-4);

    // A port path that cannot be opened must end in exit code 1 within the one-second timeout.
    EXPECT_EQ(run("sensors --port /dev/brantel-none --hw 9 --timeout 1").code, 1);
}
