#pragma once
// File-name helpers shared by the project file, the database compaction and
// the temporary files.
#include <string>

namespace brantel {

// True when a file of that name exists (read-only files included); false for
// a folder, a missing file or any error. "\" separators are accepted.
bool FileExists(const std::string& path);

// Advances a name like an odometer, keeping its extension:
// "BN000009.PRJ" -> "BN000010.PRJ", "BN999999.PRJ" -> "BO000000.PRJ".
// The name is trimmed first; a name whose only "." is its first character is
// returned unchanged. Works on the file name only when a folder is given
// ("PRJ/BN000000.PRJ" -> "PRJ/BN000001.PRJ").
std::string AdvanceFileName(const std::string& name);

// The odometer step on a text without extension: from the last character
// leftwards, "0"-"8", "A"-"Y", "a"-"y" step up and end the carry; "9", "Z",
// "z" wrap to "0", "A", "a" and carry on; any other character is overwritten
// with the character the previous position wrapped to (kept when it is the
// last character) and the carry goes on.
std::string Sequence(const std::string& text);

// First name, starting with `first` and advanced with AdvanceFileName, for
// which no file exists. Gives up (throws brantel::Error 58 "File already
// exists") after 100000 tries, so a full folder cannot hang the program.
std::string FirstFreeFileName(const std::string& first);

}  // namespace brantel
