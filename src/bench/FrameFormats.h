#pragma once
// Frames of the bench electronics: one table row per electronics version,
// pure decoders from bytes to counts and flags, a stream reader that finds
// whole frames in whatever the serial line delivered, the small meters on
// their own ports, and the calibration register transfer of the FlowCom and
// Zizozivaz electronics.
//
// Nothing here touches a port: decoders return the bytes the program must
// send back (acknowledgements) and the link sends them.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/SensorReading.h"

namespace brantel {

struct SensorCalibration;

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection. A frame that
// ends with its CRC (high byte first) checks to 0 over its whole length.
uint16_t crc16Xmodem(ByteView data);
inline bool crcOk(ByteView frame) { return !frame.empty() && crc16Xmodem(frame) == 0; }

enum class FrameKind {
    None,  // versions 0, 1 and unknown: the port is not opened
    BinaryV2,
    BinaryV3,
    BinaryV3Extended,
    ProductText,
    ProductBinary,
    Kavix,
    FlowComText,
    Zizozivaz,
};

// How a request goes out. The waits become timing of the link's output
// queue, never a blocking sleep.
struct FramePacing {
    int preDelayMs = 0;   // wait before the request (version 2)
    int interByteMs = 0;  // at least this long between request bytes (version 3: "S", 9 ms, "S")
};

struct FrameFormat {
    int HardwareVer = 0;
    FrameKind kind = FrameKind::None;
    const char* name = "";
    Bytes request;        // empty for the product text frame: its request is the mask handshake
    int replyLength = 0;  // receive threshold; frame length of fixed-size frames
    FramePacing pacing;
    int takeBit = -1;      // bit of the flags byte that carries TakeReading (-1: not a flags bit)
    int flagsOffset = -1;  // offset of that flags byte
    bool crc = false;      // frame ends with CRC-16/XMODEM
    bool newest = true;    // several waiting frames: decode the newest (else the first)
    Bytes afterRead;       // sent after every read attempt (version 2 sends "S")
};

// The row for a hardware version (bench model matters for version 8 only);
// nullptr when the version has no electronics to talk to.
const FrameFormat* frameFormatFor(int hardwareVer, int benchModel = 0);
// Every row, for tests and the simulator's cross-check.
const std::vector<FrameFormat>& frameFormatTable();

// Settings a decoder needs besides the bytes.
struct FrameSettings {
    int HardwareVer = 11;
    int DLGKind = 0;     // lift indicator format
    int SwirlCode = 1;   // "Swirl Port"
    int TmbPort = 1;     // "Tmb Port"
    int BenchModel = 0;  // version 8 only
};

// Lift indicator. b holds the indicator bytes in order (four for version 2,
// five otherwise). Returns inches, or nothing when the bytes are not valid.
std::optional<double> decodeLiftIndicator(ByteView b, int dlgKind);

// A sign-and-magnitude 16-bit word: bit 15 is the minus sign.
inline int signMagnitude(uint16_t w) { return (w & 0x8000) ? -int(w & 0x7FFF) : int(w & 0x7FFF); }

// The result of one decode: whether the record got a reading and what must
// be sent back to the electronics.
struct DecodeOutcome {
    bool decoded = false;
    Bytes reply;
};

// Decoders of the fixed binary frames. A frame of the wrong length or with a
// failing CRC sets Status 0 and leaves every other field as it was.
DecodeOutcome decodeBinaryV2(ByteView frame, SensorReading& r);
DecodeOutcome decodeBinaryV3(ByteView frame, const FrameSettings& s, SensorReading& r);
DecodeOutcome decodeBinaryV3Extended(ByteView frame, const FrameSettings& s, SensorReading& r);
DecodeOutcome decodeProductBinary(ByteView frame, SensorReading& r);
DecodeOutcome decodeKavix(ByteView frame, SensorReading& r);

// FlowCom (text) and Zizozivaz (binary) frames carry the channel zeros, spans,
// exponents and full scale alongside the counts: the calibration transfer
// works from these.
struct FlowComFrame {
    bool zizozivaz = false;
    int status = 0;
    int32_t FlowCount = 0, DeprCount = 0, PitotCount = 0;
    int temp2Index = 0, temp1Index = 0;
    int32_t Temp2Count = 0, Temp1Count = 0;
    int32_t swirlWord = 0;
    int32_t AuxCount = 0;
    int32_t flowWord = 0;
    double fullScale = 0;            // F
    std::array<int, 15> exponent{};  // e(i)
    std::array<int32_t, 8> zero{};   // z(i)
    std::array<int32_t, 8> span{};   // k(i)
    int Range = 0;
    int testPressureCode = 0;
    int RangeFlags = 0;
    std::optional<std::array<uint8_t, 5>> lift;  // Zizozivaz only
    int Moving = 0;                              // Zizozivaz only
};
std::optional<FlowComFrame> parseFlowComText(ByteView frame);  // 328 or 316 bytes, STX..ETX
std::optional<FlowComFrame> parseZizozivaz(ByteView frame);    // 84 bytes with CRC
// Fills the record from a parsed frame (counts, derived values,
// temperatures); returns the acknowledgement to send (FlowCom only).
DecodeOutcome applyFlowComFrame(const FlowComFrame& f, const FrameSettings& s, SensorReading& r);

// Product text frame: every byte is XORed with a mask learned by a
// handshake; characters gather up to a carriage return.
inline constexpr uint8_t kProductHandshakeStart = 10;
inline constexpr uint8_t kProductHandshakeEnd = 7;
// The first byte that arrives more than five times in a row.
std::optional<uint8_t> findProductMask(ByteView received);
// Decodes one unmasked message; only exactly 9 characters are decoded.
bool decodeProductText(const std::string& message, int benchModel, SensorReading& r);

class ProductTextReader {
public:
    // A message longer than this without a carriage return is garbage: it is
    // dropped instead of growing without limit.
    static constexpr size_t kMaxMessage = 64;

    void setMask(uint8_t mask) { mask_ = mask; }
    uint8_t mask() const { return mask_; }
    void clear()
    {
        partial_.clear();
        messages_.clear();
    }
    void feed(ByteView bytes);
    // Complete messages of exactly 9 characters, oldest first.
    std::vector<std::string> takeMessages();

private:
    uint8_t mask_ = 0;
    std::string partial_;
    std::vector<std::string> messages_;
};

// Decodes one frame of the row's kind (the product text frame is decoded
// from its message by decodeProductText instead).
DecodeOutcome decodeFrame(const FrameFormat& fmt, ByteView frame, const FrameSettings& s, SensorReading& r);
// Whether a block of the row's length is a frame of that kind.
bool frameValid(const FrameFormat& fmt, ByteView block);

// Buffers received bytes and hands on whole frames.
//
// Where a frame starts is known only while the reader has followed the line
// from a boundary: the line idle (the port just opened, or lineIdle) or the
// end of a frame it took. There a block is taken when it checks. Once that
// thread is lost (damaged bytes at a boundary, input thrown away: clear) a
// block that checks is not enough on its own: with a CRC whose initial value
// is 0, leading zero bytes do not change the check, so the tail of a frame
// that starts with zeros plus the first bytes of the next frame checks too,
// and a frame that ends in zeros lends them to the head of the next one.
// Such a block is taken only when no other block that checks overlaps it
// and the next frame follows right behind it, or when it ends exactly where
// the line fell idle. FlowCom text frames (STX ... ETX, nothing but text
// between) cannot overlap one another and are taken wherever they are found.
class FrameStreamReader {
public:
    explicit FrameStreamReader(const FrameFormat& fmt) : fmt_(&fmt) {}

    void feed(ByteView bytes);
    // The next frame in arrival order.
    std::optional<Bytes> next();
    // The frame to decode now: the newest of all waiting frames, or the first
    // one for the versions that read one frame at a time.
    std::optional<Bytes> take();
    // Whether a frame is waiting for next() or take().
    bool hasFrame();

    // Bytes were thrown away at a point the reader cannot know (the input
    // was emptied): where the next frame starts is unknown.
    void clear();
    // Nothing is in flight on the line: a block that ends with the bytes so
    // far is whole, and the next byte starts a frame.
    void lineIdle();
    // A request goes out now: frames that began before it are not its
    // answer and are dropped, including the one still arriving.
    void markRequest();

    // Whether the reader knows where the next frame starts.
    bool aligned() const { return aligned_; }
    // Bytes still to come before a frame can be handed on (at least 1).
    size_t wanted() const;
    size_t buffered() const { return buf_.size(); }
    size_t skipped() const { return skipped_; }

private:
    enum class Verdict { Take, Reject, Wait };
    void scan();
    bool validAt(size_t at) const;
    Verdict judge(size_t at) const;
    bool overlapsEarlierBlock(size_t at) const;
    void skip(size_t count);
    void takeAtFront();
    void loseAlignment();

    const FrameFormat* fmt_;
    Bytes buf_;
    uint64_t base_ = 0;                    // stream position of buf_[0]
    bool aligned_ = true;                  // buf_[0] is where a frame starts
    std::optional<uint64_t> lastChecked_;  // latest position where a block checked but was not taken
    uint64_t staleBefore_ = 0;             // frames that start before this position answer an earlier request
    std::deque<Bytes> ready_;
    size_t skipped_ = 0;
};

// Swirl meter on its own port: 255, 255, low, high (sign and magnitude).
class SwirlMeterReader {
public:
    // Returns the newest value in -9999..9999 found in the bytes.
    std::optional<int> feed(ByteView bytes);

private:
    Bytes buf_;
};

// Tumble meter on its own port: 255, 255, L-low, L-high, R-low, R-high, sum.
class TumbleMeterReader {
public:
    struct Value {
        int left = 0;
        int right = 0;
    };
    std::optional<Value> feed(ByteView bytes);

private:
    Bytes buf_;
};

// Calibration transfer with FlowCom and Zizozivaz electronics.
// Reads the sensor calibration from a frame's zeros and spans. A high count
// is set only when it lies above its low count.
void calibrationFromFrame(const FlowComFrame& f, SensorCalibration& cal);

struct RegisterWrite {
    int reg = 0;
    uint16_t value = 0;
};
// The register values for the current calibration; spans are left out when
// their denominator is not positive or the value falls outside 1..65535.
std::vector<RegisterWrite> calibrationRegisters(const FlowComFrame& latest, const SensorCalibration& cal);
Bytes flowComRegisterCommand(const RegisterWrite& w);
// Zizozivaz: two messages, each to be sent as one string.
std::vector<Bytes> zizozivazRegisterCommand(const RegisterWrite& w);

// Hex dump helpers for the command line and tests.
Bytes bytesFromHex(const std::string& hex);  // std::invalid_argument on junk
std::string hexFromBytes(ByteView b);

}  // namespace brantel
