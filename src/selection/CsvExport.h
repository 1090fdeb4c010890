#pragma once
// Stored tests as CSV for spreadsheets: one row per reading with the columns
// and texts the test's sheet shows in a chosen unit system, and the test's
// conditions as name and value rows.
//
// RFC 4180: fields separated by commas, records by CR LF, a field holding a
// comma, quote or line break in double quotes (inner quotes doubled). UTF-8
// without a byte order mark; numbers always with "." (the sheet's own texts,
// which no locale touches). The conditions are written as stored, in the
// program's internal units, like the JSON form of a test.
#include <string>
#include <vector>

#include "model/FlowTest.h"
#include "model/Units.h"

namespace brantel {

std::string CsvField(const std::string& text);
std::string CsvRecord(const std::vector<std::string>& fields);  // with its CR LF

struct CsvTable {
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;
};

// "ID", "Test", then every column a test's sheet shows ("LIFT (in)",
// "CCFM (ft³/min)", ...), in the sheet's order; tests that show different
// columns share one header, each leaving the others' cells empty.
CsvTable ReadingsTable(const std::vector<const FlowTest*>& tests, const UnitSettings& units);
// "ID", "Test", "Name", "Value": every scalar member of each test and its
// Condition ("Condition.ValveDia", ...), named as in the JSON form.
CsvTable ConditionsTable(const std::vector<const FlowTest*>& tests);

// The whole text of a table; with comments, each record of `comments` first
// as a line "# " + its record, line breaks inside a field turned into spaces.
std::string CsvText(const CsvTable& table, const CsvTable* comments = nullptr);

// Writes the text into place through a temporary file (all or nothing);
// false with why set when it cannot.
bool WriteCsvFile(const std::string& path, const std::string& text, std::string* why);

}  // namespace brantel
