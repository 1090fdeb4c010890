#pragma once
// The few values the program keeps outside its project file (window
// placement, test database path, project file path) live in a small INI file,
// ConfigDir + "registry.ini", one section per key:
//
//     [Software\Brantel]
//     MainLeft="300"
//     DatabaseFile="/home/me/.local/share/Brantel/BN Tests.mdb"
//     SomeNumber=dword:0000012c
//
// Strings are quoted with \\ \" \n \r escapes; numbers are 32-bit values in the
// dword form. Value and key names compare case-insensitively. Every file
// update rewrites the whole file through a temporary file and a rename.
//
// None of these functions raises: readers return their default, writers
// return a status (0 on success, else an errno value).
#include <string>

namespace brantel {

// The key under which the program's values live.
inline constexpr const char* kRegistryKey = "Software\\Brantel";

// Selects the file the helpers work on. Until set, it is ConfigDir +
// "registry.ini" as ResolveProgramPaths() gives it from the environment.
void SetRegistryFile(const std::string& iniPath);
std::string RegistryFile();

// A string value is returned with trailing blanks removed and cut at the first
// NUL; a number value as its decimal text; a missing key or value gives def.
std::string ReadRegistryValue(const std::string& key, const std::string& name, const std::string& def);
// A number value, or a string value that reads as a whole number (after
// trimming); def otherwise.
long ReadRegistryNumber(const std::string& key, const std::string& name, long def);
// A string value holding a real number (or a number value); def when missing
// or not a number.
double ReadRegistryReal(const std::string& key, const std::string& name, double def);

int WriteRegistryString(const std::string& key, const std::string& name, const std::string& text);
int WriteRegistryNumber(const std::string& key, const std::string& name, long value);
// Deletes a whole key (section) with its values. Deleting a missing key
// succeeds.
int DeleteRegistryKey(const std::string& key);
// Deletes one value (a missing one succeeds).
int DeleteRegistryValue(const std::string& key, const std::string& name);

// The text of a real number as the registry stores placement values: the
// shortest form that reads back the same ("300", "7000.5").
std::string RegistryRealText(double value);

}  // namespace brantel
