// Decode + scale per frame, to set against the frame interval of the line:
// at 9600 baud with 8N1 a byte takes 10 bits, so a 29-byte version 3
// extended frame needs 30.2 ms on the wire and a 328-byte FlowCom frame 342 ms.
#include <benchmark/benchmark.h>

#include "bench/FrameFormats.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"

using namespace brantel;

namespace {

Bytes sealed(Bytes b)
{
    uint16_t crc = crc16Xmodem(ByteView(b).first(b.size() - 2));
    b[b.size() - 2] = uint8_t(crc >> 8);
    b[b.size() - 1] = uint8_t(crc & 255);
    return b;
}

Bytes v3Extended()
{
    Bytes b(29, 0);
    auto le = [&](size_t a, unsigned w) {
        b[a] = uint8_t(w & 255);
        b[a + 1] = uint8_t(w >> 8);
    };
    le(0, 2095);
    le(2, 1595);
    le(4, 1897);
    le(6, 1400);
    le(8, 1500);
    le(10, 1024);
    b[21] = 0x70;
    b[16] = 0x08;
    b[17] = 0x50;
    b[19] = 0x40;
    b[20] = 0x01;
    return sealed(b);
}

Bytes flowCom()
{
    Bytes b(328, '0');
    b.front() = 2;
    b.back() = 3;
    auto put = [&](size_t a, size_t n, unsigned v) {
        static const char* d = "0123456789ABCDEF";
        for (size_t i = 0; i < n; ++i) b[a + n - 1 - i] = uint8_t(d[(v >> (4 * i)) & 15]);
    };
    put(1, 2, 0x20);
    put(39, 4, 33024);
    put(45, 4, 16384);
    put(51, 4, 32868);
    put(69, 1, 2);
    put(70, 3, 2000);
    put(123, 4, 16384);
    put(129, 2, 2);
    put(131, 2, 2);
    put(175, 4, 256);
    put(207, 4, 16384);
    put(211, 4, 2540);
    put(215, 4, 2540);
    put(289, 2, 3);
    return b;
}

// One reading as the link makes it: frame found in the stream, decoded,
// counts converted.
void BM_DecodeAndScale_V3Extended(benchmark::State& state)
{
    SensorCalibration cal;
    cal.HardwareVer = 11;
    LinkEnvironment env;
    env.BenchCode = 1;
    const FrameFormat& fmt = *frameFormatFor(11);
    FrameSettings s;
    s.HardwareVer = 11;
    Bytes frame = v3Extended();
    FrameStreamReader reader(fmt);
    SensorReading r;
    for (auto _ : state) {
        reader.feed(frame);
        auto f = reader.take();
        decodeFrame(fmt, *f, s, r);
        ConvertSensorCounts(r, cal, env);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeAndScale_V3Extended);

void BM_DecodeAndScale_FlowCom(benchmark::State& state)
{
    const FrameFormat& fmt = *frameFormatFor(5);
    FrameSettings s;
    s.HardwareVer = 5;
    Bytes frame = flowCom();
    FrameStreamReader reader(fmt);
    SensorReading r;
    for (auto _ : state) {
        reader.feed(frame);
        auto f = reader.take();
        decodeFrame(fmt, *f, s, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DecodeAndScale_FlowCom);

// The worst case of resynchronisation: a frame's worth of garbage before
// every frame, each byte tried as a frame start, and the frame found taken
// when the line falls quiet after it (every block overlapping it checked).
void BM_ResyncThroughGarbage_V3Extended(benchmark::State& state)
{
    const FrameFormat& fmt = *frameFormatFor(11);
    FrameSettings s;
    s.HardwareVer = 11;
    Bytes stream(29, 0x5A);
    Bytes frame = v3Extended();
    stream.insert(stream.end(), frame.begin(), frame.end());
    FrameStreamReader reader(fmt);
    SensorReading r;
    for (auto _ : state) {
        reader.feed(stream);
        reader.lineIdle();
        auto f = reader.take();
        decodeFrame(fmt, *f, s, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ResyncThroughGarbage_V3Extended);

}  // namespace
