// Every hardware version's frame stream, damaged by every fault the
// simulator injects, through the program's stream reader and decoders: no
// damaged frame may read as a reading, and the intact ones keep coming.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Electronics.h"
#include "Faults.h"
#include "bench/FrameFormats.h"

namespace sim = brantel::benchsim;

TEST(BenchFaultStream, EveryVersionAndFaultLosesOnlyDamagedFrames)
{
    struct Version {
        int hw;
        int model;
    } versions[] = {{2, 0}, {3, 0}, {4, 0}, {7, 0}, {9, 0}, {11, 0}, {12, 0}, {8, 5}, {5, 0}, {10, 0}, {6, 0}};
    const char* faults[] = {"crc", "short", "split", "garbage", "silence"};
    for (const auto& v : versions) {
        for (const char* fault : faults) {
            SCOPED_TRACE("hw " + std::to_string(v.hw) + " fault " + fault);
            sim::SimConfig cfg;
            cfg.hardwareVer = v.hw;
            cfg.benchModel = v.model;
            cfg.motorsOn = true;
            cfg.startLift = 0.3;
            cfg.noise = 0.5;
            cfg.seed = 11;
            sim::CommandLog log;
            sim::Electronics e(cfg, log);
            sim::Fault injected;
            ASSERT_TRUE(sim::parseFault(std::string(fault) + ":0.3", injected));
            sim::FaultInjector inj(5);
            inj.add(injected);

            const brantel::FrameFormat* fmt = brantel::frameFormatFor(v.hw, v.model);
            ASSERT_NE(fmt, nullptr);
            brantel::FrameStreamReader reader(*fmt);
            brantel::FrameSettings fs;
            fs.HardwareVer = v.hw;
            fs.DLGKind = 1;
            fs.SwirlCode = 8;
            fs.BenchModel = v.model;
            const int sent = 200;
            int intact = 0, decoded = 0;
            auto check = [&] {
                while (auto f = reader.next()) {
                    brantel::SensorReading r;
                    ASSERT_TRUE(brantel::decodeFrame(*fmt, *f, fs, r).decoded);
                    ++decoded;
                    if (v.hw == 5 || v.hw == 6 || v.hw == 10 || v.hw == 8 || v.hw == 12) {
                        EXPECT_GT(r.Depression, 26);
                        EXPECT_LT(r.Depression, 30);
                    } else {
                        // Counts for 28 inH2O with the default calibration.
                        EXPECT_NEAR(r.DeprCount, 990 + 28 * 1210 / 32.0, 30);
                    }
                }
            };
            double t = 5;
            for (int i = 0; i < sent; ++i, t += 0.05) {
                e.advanceTo(t);
                const sim::Bytes frame = e.sensorFrame(e.model().sample());
                bool vanish = false;
                std::string applied;
                const auto chunks = inj.apply(frame, t, vanish, applied);
                // Garbage comes before the frame and leaves it whole.
                if (applied.empty() || applied == "split" || applied == "garbage") ++intact;
                // The line is quiet between one reply and the next request:
                // the remnant of a damaged reply is dropped, and a whole
                // frame behind garbage is taken.
                reader.lineIdle();
                check();
                for (const auto& c : chunks) {
                    reader.feed(brantel::Bytes(c.bytes.begin(), c.bytes.end()));
                    check();
                }
            }
            reader.lineIdle();
            check();
            // Every whole frame is found and no damaged one is.
            EXPECT_EQ(decoded, intact);
            EXPECT_GT(intact, sent / 2);
        }
    }
}
