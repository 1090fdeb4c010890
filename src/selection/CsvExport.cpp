/*
 * Turns stored flow tests into CSV tables and text. ReadingsTable renders each test through a
 * throwaway FlowTestSheet to take its visible headers and cell texts, then merges all sheets under
 * one header. ConditionsTable flattens the JSON form of each test into name and value rows.
 * CsvText joins a table, optionally after "#" comment lines, quoting through CsvRecord and
 * CsvField, and WriteCsvFile puts the result in place through a FileReplacement.
 */
#include "selection/CsvExport.h"

#include <algorithm>

#include "acquisition/FlowTestSheet.h"
#include "acquisition/SheetModel.h"
#include "platform/ByteIO.h"
#include "platform/Json.h"
#include "shell/TestJson.h"

namespace brantel {
namespace {

// Strips only spaces at both ends; " 1.5 " gives "1.5", and an empty or all-blank text gives "".
std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// One test's sheet as header texts and rows of cell texts.
CsvTable sheetOf(const FlowTest& test, const UnitSettings& units)
{
    FlowTest copy = test;  // the sheet computes its rows into the test it shows
    SheetModel model;
    SheetSettings settings;
    settings.Units = units;
    FlowTestSheet sheet(model, settings);
    sheet.SetTest(&copy);
    sheet.ConfigureSheet(false);
    sheet.FillSheet();
    CsvTable t;
    for (int col = 1; col <= sheet.VisibleColumns(); ++col) {
        const std::string title = trimmed(model.CellText(col, 0));
        const std::string& unit = model.ColUnit(col);
        // The unit goes in parentheses, so "LIFT" with unit "in" gives "LIFT (in)"; ReadingsTable
        // matches columns across tests by this combined text.
        t.Header.push_back(unit.empty() ? title : title + " (" + unit + ")");
    }
    for (int row = 1; row <= sheet.UsedRows(); ++row) {
        std::vector<std::string> cells;
        for (int col = 1; col <= sheet.VisibleColumns(); ++col) cells.push_back(trimmed(model.CellText(col, row)));
        t.Rows.push_back(std::move(cells));
    }
    return t;
}

// Strings are written unquoted, booleans as true or false, and null as an empty field.
std::string scalarText(const json::Value& v)
{
    if (v.isString()) return v.asString();
    if (v.isBool()) return v.asBool() ? "true" : "false";
    if (v.isNull()) return "";
    return v.dump();  // numbers: the shortest text that reads back, with "."
}

void addScalars(CsvTable& t, const std::string& id, const std::string& name, const json::Value& object,
                const std::string& prefix)
{
    for (const auto& [key, value] : object.asObject()) {
        // Nested objects and arrays are skipped, so Condition reaches the table only through its
        // own call with the "Condition." prefix.
        if (value.isObject() || value.isArray()) continue;
        t.Rows.push_back({id, name, prefix + key, scalarText(value)});
    }
}

}  // namespace

std::string CsvField(const std::string& text)
{
    // A field without a comma, quote, CR or LF passes unchanged; otherwise its quotes are doubled
    // and the whole is wrapped, so a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string CsvRecord(const std::vector<std::string>& fields)
{
    std::string out;
    // A comma goes before every field but the first; no fields give just CR LF.
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + CsvField(fields[i]);
    return out + "\r\n";
}

CsvTable ReadingsTable(const std::vector<const FlowTest*>& tests, const UnitSettings& units)
{
    CsvTable out;
    out.Header = {"ID", "Test"};
    std::vector<CsvTable> sheets;
    // The first pass appends each header not yet seen, so columns keep the order in which they
    // first appear: tests showing [LIFT, CFM] and [LIFT, SWIRL] give ID, Test, LIFT, CFM, SWIRL.
    for (const FlowTest* test : tests) {
        sheets.push_back(sheetOf(*test, units));
        for (const auto& h : sheets.back().Header)
            if (std::find(out.Header.begin(), out.Header.end(), h) == out.Header.end()) out.Header.push_back(h);
    }
    for (size_t i = 0; i < tests.size(); ++i) {
        const CsvTable& s = sheets[i];
        std::vector<size_t> place;  // the output column of each sheet column
        for (const auto& h : s.Header)
            place.push_back(size_t(std::find(out.Header.begin(), out.Header.end(), h) - out.Header.begin()));
        for (const auto& cells : s.Rows) {
            // Rows start all empty, so the columns a test does not show stay blank.
            std::vector<std::string> row(out.Header.size());
            row[0] = std::to_string(tests[i]->TestID);
            row[1] = tests[i]->Name();
            for (size_t c = 0; c < cells.size(); ++c) row[place[c]] = cells[c];
            out.Rows.push_back(std::move(row));
        }
    }
    return out;
}

CsvTable ConditionsTable(const std::vector<const FlowTest*>& tests)
{
    CsvTable out;
    out.Header = {"ID", "Test", "Name", "Value"};
    for (const FlowTest* test : tests) {
        // Top-level scalars get no prefix and Condition's get "Condition."; other nested members
        // are left out.
        const json::Value j = TestToJson(*test);
        const std::string id = std::to_string(test->TestID);
        addScalars(out, id, test->Name(), j, "");
        if (const json::Value* c = j.find("Condition")) addScalars(out, id, test->Name(), *c, "Condition.");
    }
    return out;
}

std::string CsvText(const CsvTable& table, const CsvTable* comments)
{
    std::string out;
    if (comments) {
        std::vector<std::vector<std::string>> records{comments->Header};
        records.insert(records.end(), comments->Rows.begin(), comments->Rows.end());
        // Each record is taken by value, so blanking its line breaks leaves `comments` untouched;
        // the fields are still CSV-quoted after the "# ".
        for (auto fields : records) {
            for (auto& f : fields)
                std::replace_if(
                    f.begin(), f.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
            out += "# " + CsvRecord(fields);
        }
    }
    out += CsvRecord(table.Header);
    for (const auto& row : table.Rows) out += CsvRecord(row);
    return out;
}

bool WriteCsvFile(const std::string& path, const std::string& text, std::string* why)
{
    // The whole text is written at offset 0 and Commit puts it in place; a failure to open, write
    // or commit leaves ok false.
    FileReplacement out(path);
    bool ok = out.IsOpen() && out.File().WriteAt(0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ok = ok && out.Commit();
    // A generic reason is used when the replacement reports none.
    if (!ok && why) *why = out.Problem().empty() ? "the file cannot be written" : out.Problem();
    return ok;
}

}  // namespace brantel
