// libFuzzer target for the frame stream readers of every electronics
// version (built and run by scripts/fuzz frame_stream_fuzz, never by the normal
// build).
//
// A sender encodes well-formed readings with the simulator's own encoders
// (written apart from the program's decoders); the input chooses the
// version, the readings, garbage and torn frames between them, how the
// bytes are cut into deliveries, input thrown away (clear), requests, and
// when the line falls idle (only when nothing is in flight). Whatever the
// reader hands on must be a frame the sender sent. A block holding garbage
// or a torn frame's bytes is not judged: noise can look like anything, and
// the check of a CRC-16 lets one such block in 65,536 through whatever the
// reader does. A block made only of the bytes of whole frames, shifted or
// torn apart by a clear, is a reading nobody sent.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/FrameFormats.h"
// The simulator's encoders, compiled in here so that the target needs
// nothing but the program's own sources.
#include "../tools/benchsim/Frames.cpp"

using namespace brantel;
namespace sim = brantel::benchsim;

namespace {

void mustHold(bool ok)
{
    if (!ok) __builtin_trap();
}

class Input {
public:
    Input(const std::uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool empty() const { return at_ >= n_; }
    std::uint8_t u8() { return at_ < n_ ? d_[at_++] : 0; }
    int u16() { return u8() | (u8() << 8); }
    bool bit() { return u8() & 1; }

private:
    const std::uint8_t* d_;
    size_t n_;
    size_t at_ = 0;
};

struct Version {
    int hw;
    int model;
};
const Version kVersions[] = {{2, 0}, {4, 0}, {11, 0}, {8, 5}, {12, 0}, {6, 0}, {5, 0}, {10, 0}, {8, 0}};

sim::FrameFields fields(Input& in)
{
    sim::FrameFields f;
    f.aux2Count = in.u16();
    f.flowCount = in.u16();
    f.deprCount = in.u16();
    f.pitotCount = in.u16();
    f.temp1Count = in.u16();
    f.temp2Count = in.u16();
    f.auxCount = in.u16();
    f.rangeWord = in.u16();
    const std::uint8_t flags = in.u8();
    f.intake = flags & 1;
    f.take = flags & 2;
    f.liftValid = flags & 4;
    f.metric = flags & 8;
    f.flowInCmm = flags & 16;
    f.ackRequest = flags & 32;
    f.pitotSpeedMode = flags & 64;
    f.outOfRange = flags & 128;
    for (auto& b : f.lift) b = in.u8();
    f.moving = in.u8();
    f.swirl = in.u16() - 32768;
    f.range = in.u8() % 10 + 1;
    f.depressionInH2O = in.u16() / 1000.0;
    f.targetDepressionInH2O = (flags & 3) == 3 ? 28 : (flags & 3) == 2 ? 10 : f.depressionInH2O;
    f.pitotInH2O = in.u16() / 1000.0;
    f.airSpeedFps = in.u16() / 10.0;
    f.flowCfm = in.u16() / 10.0;
    f.temp1F = in.u8();
    return f;
}

sim::FlowComFields flowComFields(Input& in)
{
    sim::FlowComFields f;
    f.status = in.u8();
    f.flowCount = in.u16();
    f.deprCount = in.u16();
    f.pitotCount = in.u16();
    f.auxCount = in.u16();
    f.swirlWord = in.u16();
    f.temp1Index = in.u8() % 16;
    f.temp1Count = in.u16() % 4096;
    f.temp2Index = in.u8() % 16;
    f.temp2Count = in.u16() % 4096;
    f.flowWord = in.u16();
    f.fullScale = in.u16();
    for (auto& e : f.exponent) e = in.u8();
    for (auto& z : f.zero) z = in.u16();
    for (auto& k : f.span) k = in.u16();
    f.range = in.u8();
    f.pressureCode = in.u8();
    f.rangeFlags = in.u8();
    for (auto& b : f.lift) b = in.u8();
    f.moving = in.u8();
    return f;
}

// One message of the version, as its electronics send it.
Bytes message(const Version& v, Input& in, std::uint8_t mask)
{
    switch (v.hw) {
    case 2: return sim::encodeV2(fields(in));
    case 4: return sim::encodeV3(fields(in));
    case 11: return sim::encodeV3Extended(fields(in));
    case 12: return sim::encodeKavix(fields(in));
    case 6: return sim::encodeZizozivaz(flowComFields(in));
    case 5:
    case 10: return sim::encodeFlowCom(flowComFields(in), v.hw);
    default: break;
    }
    if (v.model == 5) return sim::encodeProductBinary(fields(in));
    return sim::encodeProductText(fields(in), v.model, mask);
}

// The bytes on the line since the reader last lost what it held, each marked
// with whether it belongs to a whole frame of the sender.
struct Line {
    Bytes bytes;
    std::vector<bool> sent;

    // Whether `block` lies in the line somewhere made only of the bytes of
    // whole frames (a block the sender never sent can only be judged there).
    bool onlyFrameBytes(const Bytes& block) const
    {
        bool found = false;
        for (size_t at = 0; at + block.size() <= bytes.size(); ++at) {
            if (!std::equal(block.begin(), block.end(), bytes.begin() + long(at))) continue;
            if (!std::all_of(sent.begin() + long(at), sent.begin() + long(at + block.size()), [](bool b) { return b; }))
                return false;
            found = true;
        }
        return found;
    }
};

bool contains(const std::vector<Bytes>& frames, const Bytes& f)
{
    return std::find(frames.begin(), frames.end(), f) != frames.end();
}

void binaryStream(const FrameFormat& fmt, const Version& v, Input& in)
{
    FrameStreamReader reader(fmt);
    std::vector<Bytes> sentFrames;
    Bytes pending;  // written by the sender, not yet delivered
    std::vector<bool> pendingSent;
    Line line;
    FrameSettings settings;
    settings.HardwareVer = v.hw;
    settings.BenchModel = v.model;
    settings.DLGKind = in.u8() % 3;
    settings.SwirlCode = in.u8() % 10;
    settings.TmbPort = in.u8() % 10;
    SensorReading r;
    auto collect = [&] {
        while (auto f = reader.next()) {
            mustHold(f->size() == size_t(fmt.replyLength));
            if (!contains(sentFrames, *f)) mustHold(!line.onlyFrameBytes(*f));
            // Whatever the reader hands on, the decoder takes without harm.
            mustHold(decodeFrame(fmt, *f, settings, r).decoded);
        }
        mustHold(reader.buffered() <= size_t(std::max(fmt.replyLength, 64)) * 8);
    };
    for (int step = 0; step < 400 && !in.empty(); ++step) {
        switch (in.u8() % 8) {
        case 0:
        case 1:
        case 2: {
            Bytes m = message(v, in, 0);
            sentFrames.push_back(m);
            pending.insert(pending.end(), m.begin(), m.end());
            pendingSent.insert(pendingSent.end(), m.size(), true);
            break;
        }
        case 3: {  // garbage, or a torn frame
            Bytes g;
            if (in.bit()) {
                g = message(v, in, 0);
                g.resize(in.u8() % g.size());
            } else {
                g.resize(in.u8() % 16 + 1);
                for (auto& b : g) b = in.u8();
            }
            pending.insert(pending.end(), g.begin(), g.end());
            pendingSent.insert(pendingSent.end(), g.size(), false);
            break;
        }
        case 4:
        case 5: {  // a delivery of whatever size
            size_t n = std::min<size_t>(pending.size(), size_t(in.u8()) * (in.bit() ? 4 : 1) + 1);
            Bytes chunk(pending.begin(), pending.begin() + long(n));
            line.bytes.insert(line.bytes.end(), chunk.begin(), chunk.end());
            line.sent.insert(line.sent.end(), pendingSent.begin(), pendingSent.begin() + long(n));
            pending.erase(pending.begin(), pending.begin() + long(n));
            pendingSent.erase(pendingSent.begin(), pendingSent.begin() + long(n));
            reader.feed(chunk);
            collect();
            break;
        }
        case 6: {  // input thrown away: what waits is lost, and the reader's bytes
            size_t n = std::min<size_t>(pending.size(), in.u8());
            pending.erase(pending.begin(), pending.begin() + long(n));
            pendingSent.erase(pendingSent.begin(), pendingSent.begin() + long(n));
            reader.clear();
            line = Line{};
            break;
        }
        case 7:
            if (in.bit()) {
                reader.markRequest();
            } else if (pending.empty()) {
                // Idle only when nothing is in flight.
                reader.lineIdle();
                collect();
                line = Line{};
            }
            break;
        }
    }
    reader.feed(pending);
    line.bytes.insert(line.bytes.end(), pending.begin(), pending.end());
    line.sent.insert(line.sent.end(), pendingSent.begin(), pendingSent.end());
    collect();
    reader.lineIdle();
    collect();
}

// The product text: nine characters and a carriage return, every byte
// masked with the handshake's mask.
void textStream(const Version& v, Input& in)
{
    const std::uint8_t mask = in.u8();
    ProductTextReader reader;
    reader.setMask(mask);
    std::vector<std::string> sentMessages;
    Bytes pending;
    std::vector<bool> pendingSent;
    Line line;
    auto collect = [&] {
        for (const std::string& m : reader.takeMessages()) {
            mustHold(m.size() == 9);
            SensorReading r;
            mustHold(decodeProductText(m, v.model, r));
            if (std::find(sentMessages.begin(), sentMessages.end(), m) != sentMessages.end()) continue;
            Bytes masked;
            for (char c : m) masked.push_back(std::uint8_t(c) ^ mask);
            mustHold(!line.onlyFrameBytes(masked));
        }
    };
    for (int step = 0; step < 400 && !in.empty(); ++step) {
        switch (in.u8() % 6) {
        case 0:
        case 1: {
            Bytes m = message(v, in, mask);
            sentMessages.emplace_back(m.size() - 1, ' ');
            for (size_t i = 0; i + 1 < m.size(); ++i) sentMessages.back()[i] = char(m[i] ^ mask);
            pending.insert(pending.end(), m.begin(), m.end());
            pendingSent.insert(pendingSent.end(), m.size(), true);
            break;
        }
        case 2: {
            Bytes g(in.u8() % 16 + 1);
            for (auto& b : g) b = in.u8();
            pending.insert(pending.end(), g.begin(), g.end());
            pendingSent.insert(pendingSent.end(), g.size(), false);
            break;
        }
        case 3:
        case 4: {
            size_t n = std::min<size_t>(pending.size(), size_t(in.u8()) + 1);
            Bytes chunk(pending.begin(), pending.begin() + long(n));
            line.bytes.insert(line.bytes.end(), chunk.begin(), chunk.end());
            line.sent.insert(line.sent.end(), pendingSent.begin(), pendingSent.begin() + long(n));
            pending.erase(pending.begin(), pending.begin() + long(n));
            pendingSent.erase(pendingSent.begin(), pendingSent.begin() + long(n));
            reader.feed(chunk);
            collect();
            break;
        }
        case 5: {
            size_t n = std::min<size_t>(pending.size(), in.u8());
            pending.erase(pending.begin(), pending.begin() + long(n));
            pendingSent.erase(pendingSent.begin(), pendingSent.begin() + long(n));
            reader.clear();
            line = Line{};
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    Input in(data, size);
    const Version& v = kVersions[in.u8() % (sizeof kVersions / sizeof kVersions[0])];
    const FrameFormat* fmt = frameFormatFor(v.hw, v.model);
    mustHold(fmt != nullptr);
    if (fmt->kind == FrameKind::ProductText) textStream(v, in);
    else binaryStream(*fmt, v, in);
    return 0;
}
