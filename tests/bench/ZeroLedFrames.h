#pragma once
// Frames of every binary version whose first two bytes are zero: version 2
// always, version 3 without an aux 2 channel, the others with a zero status
// byte or count. With a CRC whose initial value is 0, the tail of such a
// frame plus the head of the next one checks as well, so these are the
// frames a shifted block is made of.
#include <cstddef>
#include <string>
#include <vector>

#include "bench/FrameFormats.h"

namespace zeroled {

struct Version {
    int hw;
    int model;
    const char* name;
};

inline const std::vector<Version>& binaryVersions()
{
    static const std::vector<Version> v = {{2, 0, "version 2"},      {4, 0, "version 3"}, {11, 0, "version 3 extended"},
                                           {8, 5, "product binary"}, {12, 0, "Kavix"},    {6, 0, "Zizozivaz"}};
    return v;
}

inline const brantel::FrameFormat& format(const Version& v) { return *brantel::frameFormatFor(v.hw, v.model); }

// A frame of the version with `value` in the words at offsets 8 and 10
// (counts or pressures, whichever the version keeps there); bytes 0 and 1
// stay zero. Sealed with a bitwise CRC of its own.
inline brantel::Bytes frame(const Version& v, unsigned value)
{
    brantel::Bytes b(size_t(format(v).replyLength), 0);
    for (size_t at : {size_t(8), size_t(10)}) {
        b[at] = uint8_t(value & 255);
        b[at + 1] = uint8_t(value >> 8);
    }
    if (v.hw == 2 || v.hw == 4 || v.hw == 11) b[21] = 0x20;  // intake
    if (v.hw == 8) b[3] = 2;
    unsigned crc = 0;
    for (size_t i = 0; i + 2 < b.size(); ++i) {
        crc ^= unsigned(b[i]) << 8;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    b[b.size() - 2] = uint8_t(crc >> 8);
    b[b.size() - 1] = uint8_t(crc & 255);
    return b;
}

}  // namespace zeroled
