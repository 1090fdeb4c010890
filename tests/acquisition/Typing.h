#pragma once
// Typing into a sheet as a user would: "\n" is Enter, "\t" Tab, "\x1b"
// Escape, "\x02" F2; every other character is typed into the cell.
#include <string>

#include "acquisition/SheetModel.h"

namespace brantel::test {

inline void Type(SheetModel& s, const std::string& keys)
{
    for (char c : keys) {
        switch (c) {
        case '\n': s.HandleKey(SheetKey::Enter); break;
        case '\t': s.HandleKey(SheetKey::Tab); break;
        case '\x1b': s.HandleKey(SheetKey::Escape); break;
        case '\x02': s.HandleKey(SheetKey::F2); break;
        default: s.TypeText(std::string(1, c)); break;
        }
    }
}

}  // namespace brantel::test
