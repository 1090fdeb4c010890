/*
 * Converts between code page 1252 bytes and UTF-8 text. Bytes below 0x80 and from 0xA0 up map to
 * the code point of the same value; the 32 bytes in between go through one lookup table, used in
 * both directions. Decoding emits one UTF-8 sequence per byte. Encoding decodes UTF-8 by hand and
 * writes '?' for malformed input or for characters outside the page.
 */
#include "platform/Cp1252.h"

namespace brantel {
namespace {

// 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf8(std::string& out, char32_t cp)
{
    // UTF-8 layout by size: 1 to 4 bytes carrying 7, 11, 16 or 21 payload bits; for example 0xE9
    // becomes C3 A9.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char32_t Cp1252ToCodePoint(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

int CodePointToCp1252(char32_t cp)
{
    // Outside the two direct ranges only the table can hold the character, so the table is
    // searched linearly, and a miss gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return -1;
}

std::string Cp1252ToUtf8(const std::uint8_t* bytes, size_t n)
{
    // Most text is plain ASCII and copies over unchanged.
    size_t ascii = 0;
    while (ascii < n && bytes[ascii] < 0x80) ++ascii;
    std::string out(reinterpret_cast<const char*>(bytes), ascii);
    if (ascii == n) return out;
    // Every table entry fits in 16 bits, so no byte needs more than three UTF-8 bytes.
    out.reserve(ascii + 3 * (n - ascii));
    for (size_t i = ascii; i < n; ++i) appendUtf8(out, Cp1252ToCodePoint(bytes[i]));
    return out;
}

std::string Utf8ToCp1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = std::uint8_t(s[i]);
        // The sequence length comes from the lead byte; a stray continuation byte or a lead of
        // 0xF8 or above gives 0.
        int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = 0;
        bool ok = len > 0 && i + size_t(len) <= s.size();
        if (ok) {
            cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (int k = 1; k < len; ++k) {
                const auto c = std::uint8_t(s[i + size_t(k)]);
                if ((c & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        // A bad or cut-off sequence costs one '?' and advances by a single byte, so the bytes
        // after it are tried again as new starts.
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        // Example: C3 A9 assembles 0x03 << 6 | 0x29 = 0xE9, stored as that byte. A well-formed
        // character missing from the page becomes a single '?' for all its bytes.
        const int byte = CodePointToCp1252(cp);
        out += byte < 0 ? '?' : char(byte);
        i += size_t(len);
    }
    return out;
}

}  // namespace brantel
