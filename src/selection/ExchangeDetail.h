#pragma once
// What the readers and writers of both exchange file formats share: the
// record separator of the signatures, problem and progress reporting, the
// 16-bit rounding of the writers, and the notes block (nine lines of 57
// characters, one byte each in code page 1252). Private to
// selection/Exchange*.cpp; callers use selection/ExchangeFiles.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "selection/ExchangeFiles.h"

namespace brantel::exchange_detail {

inline constexpr std::uint8_t kRecordSep = 0x1E;
// A lift or depression test keeps at most this many readings in a test
// database; a file claiming more is refused rather than half imported.
inline constexpr int kMaxFileRecords = 255;

inline void setProblem(std::string* problem, std::string text)
{
    if (problem) *problem = std::move(text);
}

inline void step(const ExchangeProgress& progress)
{
    if (progress) progress();
}

// Whole number nearest to v within a 16-bit integer (halves away from zero).
inline std::int16_t toInt16(double v)
{
    if (!std::isfinite(v)) return 0;
    const double r = std::round(v);
    return std::int16_t(std::clamp(r, -32768.0, 32767.0));
}

// The notes of the test as the file holds them (513 bytes).
std::vector<std::uint8_t> notesToFile(const FlowTest& test);
// The nine lines of a file's notes block, as FullLineNotes keeps them.
std::string notesFromFile(const std::uint8_t* bytes);
// Reads or writes (by the buffer's direction) the notes block at the cursor.
void rwNotes(FlowTest& test, TransferBuffer& b);

}  // namespace brantel::exchange_detail
