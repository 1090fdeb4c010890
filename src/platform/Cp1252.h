#pragma once
// Code page 1252 ("Western European (Windows)"), the 8-bit text of the
// earlier product's exchange files, and the program's UTF-8 text.
//
// Every one of the 256 bytes decodes to one character: the five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1
// control characters of the same number, as Windows does, so decoding and
// encoding again gives back the same bytes. A character the code page cannot
// hold encodes as '?'; malformed UTF-8 encodes byte by byte as '?'.
#include <cstdint>
#include <string>
#include <string_view>

namespace brantel {

// The character of one byte (a Unicode code point).
char32_t Cp1252ToCodePoint(std::uint8_t byte);
// The byte of one character, or -1 when the code page has none.
int CodePointToCp1252(char32_t cp);

// n bytes of code page 1252 as UTF-8 text.
std::string Cp1252ToUtf8(const std::uint8_t* bytes, size_t n);
inline std::string Cp1252ToUtf8(std::string_view bytes)
{
    return Cp1252ToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
// UTF-8 text as code page 1252 bytes, one byte per character.
std::string Utf8ToCp1252(std::string_view utf8);

}  // namespace brantel
