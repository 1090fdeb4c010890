#pragma once
// Fixtures of the exchange-file tests: tests that hold only what a format
// carries (so a write and a read must give them back whole), hand-made
// version 2 files of every layout letter, and a temporary folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/FlowTest.h"
#include "model/Units.h"
#include "support/TestSupport.h"

namespace brantel::testing {

struct TempDir : test::TempDir {
    TempDir() : test::TempDir("brantel-exchange") {}
};

enum class Format { KD2, KD3 };

// A test of the kind holding only values the format keeps, with the values
// the reader derives already derived, so that a round trip gives it back.
FlowTest MakeTest(Format format, int kind, int records, int pitotPerLift = 0);

// A version 2 file built byte by byte from the layout tables.
struct KD2Layout {
    char Letter = 'E';
    std::int16_t Records = 3;
    std::int16_t KindCode = -1;
    float Bench = 0;
    std::int16_t PitotPerLift = 0;
    int RecordsWritten = -1;  // records actually present (-1: Records)
    // Pitot column (8..19) holding a value in record 1, 0 for none.
    int PitotColumn = 0;
};
std::vector<std::uint8_t> HandMadeKD2(const KD2Layout& layout);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace brantel::testing

namespace brantel::testing {
// The members in which two tests differ (JSON paths), for failure messages.
std::string Differences(const FlowTest& a, const FlowTest& b);
}  // namespace brantel::testing
