#include "selection/ExchangeFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/BenchKind.h"
#include "model/Units.h"
#include "platform/Cp1252.h"
#include "selection/ExchangeDetail.h"

namespace brantel {

namespace exchange_detail {

// Notes are nine lines of 57 characters, in the file one byte each (code
// page 1252), in the program UTF-8; they go line by line, so every line keeps
// its place and its 57 characters whatever bytes they take.
std::vector<std::uint8_t> notesToFile(const FlowTest& test)
{
    std::vector<std::uint8_t> out;
    out.reserve(kKD3NotesBytes);
    for (const std::string& line : test.NoteLines()) {
        std::string bytes = Utf8ToCp1252(line);
        bytes.resize(57, ' ');
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::string notesFromFile(const std::uint8_t* bytes)
{
    std::string out;
    for (size_t line = 0; line < 9; ++line) {
        // 57 bytes give 57 characters, each one to three bytes here.
        out += Cp1252ToUtf8(bytes + line * 57, 57);
    }
    return out;
}

void rwNotes(FlowTest& test, TransferBuffer& b)
{
    std::vector<std::uint8_t> bytes = b.Reading() ? std::vector<std::uint8_t>(kKD3NotesBytes) : notesToFile(test);
    b.RwType(bytes.data(), bytes.size());
    if (b.Reading()) test.SetFullLineNotes(notesFromFile(bytes.data()));
}

}  // namespace exchange_detail

using namespace exchange_detail;

// ---- text and dates ----------------------------------------------------------

std::string QPTrim(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\0'; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string KD3NameKey(std::string_view name)
{
    // Eight characters, not eight bytes: the name is UTF-8 here and one byte
    // per character in the file.
    size_t i = 0;
    int chars = 0;
    while (i < name.size() && chars < 8) {
        const auto b = std::uint8_t(name[i]);
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        i = std::min(name.size(), i + len);
        ++chars;
    }
    return QPTrim(name.substr(0, i));
}

std::string ExchangeDateText(TestDate date)
{
    if (!std::isfinite(date) || date == 0) return std::string(8, ' ');
    int y = 0, m = 0, d = 0;
    YMDFromDate(date, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, ((y % 100) + 100) % 100);
    return std::string(buf).substr(0, 8);
}

bool ExchangeDateFromText(std::string_view text, TestDate& date)
{
    date = 0;
    const std::string t = QPTrim(text);
    if (t.empty()) return true;
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int n = 0;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            if (digits[n] >= 4) return false;
            parts[n] = parts[n] * 10 + (c - '0');
            ++digits[n];
        } else if ((c == '/' || c == '-' || c == '.') && digits[n] > 0 && n < 2) {
            ++n;
        } else {
            return false;
        }
    }
    if (n != 2 || digits[2] == 0) return false;
    int month = parts[0], day = parts[1], year = parts[2];
    if (digits[2] <= 2) year += year < 30 ? 2000 : 1900;
    if (month < 1 || month > 12 || day < 1 || year < 100) return false;
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
    date = DateFromYMD(year, month, day);
    return true;
}

void SetFullTestKind(TestCondition& c, int fullKind)
{
    int k = fullKind;
    c.TotaledTest = false;
    c.AveragedTest = false;
    // Plain kinds lie in -1..10, so the hundreds are the two flags.
    if (k >= 150) {
        c.TotaledTest = true;
        k -= TestKind::TotaledOffset;
    }
    if (k >= 50) {
        c.AveragedTest = true;
        k -= TestKind::AveragedOffset;
    }
    c.Kind = k;
}

int ExchangeFileVersion(const std::string& path)
{
    BinaryFile f(path, BinaryFile::Mode::Read);
    std::vector<std::uint8_t> b;
    if (!f.IsOpen() || !f.ReadAt(0, 4, b)) return 0;
    if (b[0] == 'K' && b[1] == 'D' && b[2] == '3' && b[3] == kRecordSep) return 3;
    if (b[0] == 'K' && b[1] == 'D' && b[2] == kRecordSep) return 2;
    return 0;
}

}  // namespace brantel
