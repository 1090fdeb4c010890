#pragma once
// Frame encoders of the simulated bench electronics. They are written from the
// frame tables alone and never share code with the program's decoders, so a
// misread field shows up as a disagreement instead of hiding in both.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brantel::benchsim {

using Bytes = std::vector<uint8_t>;

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection.
uint16_t crc16Xmodem(const uint8_t* data, size_t n);
// Appends the CRC of everything before it, high byte first.
void appendCrc(Bytes& frame);
// Overwrites the last two bytes with the CRC of the bytes before them.
void sealCrc(Bytes& frame);

// Lift indicator bytes b1..b5. Six-digit format (kind 1): BCD digits in b1..b3,
// unit code in the low bits of b4 (5 = hundredths of an inch, 6 = millimetres),
// bit 4 of b4 = minus. Five-digit format (other kinds): digits low-then-high
// nibble in b2, b3 and the low nibble of b4, decimal places in the high nibble
// of b4 (4 inches, 2 millimetres), b5 low nibble 1 (inches) or 0 (mm), bit 3
// of b1 set when positive.
std::array<uint8_t, 5> liftSixDigit(double inches, bool metric);
std::array<uint8_t, 5> liftFiveDigit(double inches, bool metric);

// Everything one frame may carry, already reduced to what the electronics
// measure (counts) or compute themselves (engineering values).
struct FrameFields {
    // counts
    int deprCount = 0, flowCount = 0, pitotCount = 0, temp1Count = 0, temp2Count = 0;
    int auxCount = 0, aux2Count = 0, rangeWord = 0;
    // flags
    bool intake = true;
    bool take = false;
    bool liftValid = false;
    std::array<uint8_t, 5> lift{};  // b1..b5
    int moving = 0;                 // 0..255
    // swirl / tumble carried in the extended frame
    int swirl = 0, tumbleLeft = 0, tumbleRight = 0;
    bool tumbleInFrame = false;  // "N" selected: tumble words instead of swirl
    // engineering values (product and Kavix electronics)
    int range = 1;  // 1..10, sign carried by `intake`
    double depressionInH2O = 0, targetDepressionInH2O = 0, pitotInH2O = 0, airSpeedFps = 0, flowCfm = 0;
    double temp1F = 0;
    bool metric = false;     // product binary / Kavix: metric pressures
    bool flowInCmm = false;  // flow carried in cubic metres per minute
    bool ackRequest = false;
    bool pitotSpeedMode = false;
    bool outOfRange = false;  // product text
};

// Calibration constants and extra words of the FlowCom and Zizozivaz frames.
struct FlowComFields {
    int status = 0;  // bit 5 motors/status, bit 6 take, bit 7 lift valid (Zizozivaz)
    int flowCount = 0, deprCount = 0, pitotCount = 0, auxCount = 0, swirlWord = 0;
    int temp1Index = 0, temp1Count = 0, temp2Index = 0, temp2Count = 0;
    int flowWord = 0;
    int fullScale = 0;  // F
    std::array<int, 15> exponent{};
    std::array<int, 8> zero{};
    std::array<int, 8> span{};
    int range = 1;
    int pressureCode = 1;
    int rangeFlags = 0;
    std::array<uint8_t, 5> lift{};
    int moving = 0;
};

Bytes encodeV2(const FrameFields& f);
// HardwareVer 3, 4, 7, 9. On version 7 the aux word carries the aux channel
// and the range word the humidity count; the caller fills them accordingly.
Bytes encodeV3(const FrameFields& f);
Bytes encodeV3Extended(const FrameFields& f);
Bytes encodeProductBinary(const FrameFields& f);
Bytes encodeKavix(const FrameFields& f);
// The nine characters of a product text message before masking (no CR).
std::string productTextMessage(const FrameFields& f, int benchModel);
// Masked message with its carriage return.
Bytes encodeProductText(const FrameFields& f, int benchModel, uint8_t mask);
// Product text flow digits: four characters, decimal point folded into the
// following digit (code 58..67), code 68 and above for out of range.
std::string productTextFlowDigits(double value);
// HardwareVer 5 (328 bytes) or 10 (316 bytes).
Bytes encodeFlowCom(const FlowComFields& f, int hardwareVer);
Bytes encodeZizozivaz(const FlowComFields& f);
// Swirl meter: 255, 255, low, high of a sign-and-magnitude value.
Bytes encodeSwirlMeter(int value);
// Tumble meter: 255, 255, L low, L high, R low, R high, 8-bit sum of the four.
Bytes encodeTumbleMeter(int left, int right);
// Sign-and-magnitude 16-bit word.
uint16_t signMagnitude(int value);
// Upper-case hexadecimal text of `digits` digits.
std::string hexDigits(unsigned value, int digits);

}  // namespace brantel::benchsim
