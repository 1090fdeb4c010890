// brantel-cli export --csv: what a spreadsheet user gets, read back with
// Python's csv module, against what the test's sheet shows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "acquisition/FlowTestSheet.h"
#include "acquisition/SheetModel.h"
#include "platform/Json.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

using namespace brantel;
using brantel::test::RunCli;
using brantel::test::RunCommand;
using brantel::test::TempDir;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The records of a CSV file as Python's csv module reads them; lines that
// start with "# " (the conditions) are left out.
Rows readWithPython(const std::string& path)
{
    // The reader is strict, so a malformed quote makes it raise and the script exit non-zero;
    // newline='' keeps a line break inside a quoted field as part of that field instead of ending
    // the record there.
    const std::string script = "import csv, json, sys\n"
                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                               "    lines = [l for l in f if not l.startswith('# ')]\n"
                               "print(json.dumps(list(csv.reader(lines, strict=True))))\n";
    TempDir scriptDir("brantel-csvpy");
    const std::string scriptFile = scriptDir.file("read.py");
    test::WriteFile(scriptFile, script);
    int code = -1;
    // Both paths reach the shell inside single quotes; the script prints all records on stdout as
    // one JSON array of arrays of strings.
    const std::string out = RunCommand("python3 '" + scriptFile + "' '" + path + "'", &code);
    EXPECT_EQ(code, 0) << out;
    Rows rows;
    const json::Value parsed = json::parse(out);
    // Each record becomes one row with its fields kept as strings in file order, so a file with no
    // records gives no rows.
    for (const auto& r : parsed.asArray()) {
        rows.emplace_back();
        for (const auto& f : r.asArray()) rows.back().push_back(f.asString());
    }
    return rows;
}

// Only spaces are stripped, at both ends: "  5.08 " becomes "5.08", an all-space text becomes
// empty, and tabs or other white space stay.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// What the sheet shows for the test in that unit system: header -> column of texts.
std::map<std::string, std::vector<std::string>> sheetColumns(FlowTest test, int unitSystem)
{
    // The test arrives by copy, so the pointer handed to SetTest stays valid for the whole
    // function and the caller's test is left untouched.
    SheetModel model;
    SheetSettings settings;
    settings.Units = UnitSettings(unitSystem);
    FlowTestSheet sheet(model, settings);
    sheet.SetTest(&test);
    // Layout comes before values; VisibleColumns and UsedRows below are read only after both
    // calls.
    sheet.ConfigureSheet(false);
    sheet.FillSheet();
    std::map<std::string, std::vector<std::string>> out;
    // Column 0 is skipped and row 0 holds the header text; each key is the trimmed header plus its
    // unit in brackets, so header LIFT with unit mm gives "LIFT (mm)", the form the CSV header
    // uses, while a column with no unit keeps its bare header.
    for (int col = 1; col <= sheet.VisibleColumns(); ++col) {
        const std::string unit = model.ColUnit(col);
        auto& cells = out[trim(model.CellText(col, 0)) + (unit.empty() ? "" : " (" + unit + ")")];
        // Rows 1 to UsedRows give one text per reading, so every column ends up the same length.
        for (int row = 1; row <= sheet.UsedRows(); ++row) cells.push_back(trim(model.CellText(col, row)));
    }
    return out;
}

// Each test of the suite gets its own temporary folder and a new database holding the two sample
// tests saved in SetUp.
class CsvExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = dir_.file("tests.mdb");
        ASSERT_EQ(RunCli("db create '" + db_ + "'").code, 0);
        // A name that needs quoting in CSV, and text beyond ASCII.
        FlowTest lift = TestFromJsonText(test::ReadFile(BRANTEL_TEST_DATA "/lift-bench2.json"));
        // The quotes and the comma force the CSV writer to quote this field and double the inner
        // quotes.
        lift.Condition.Name = "Kopf \"Spezial\", \xC3\x98 45";
        // A CR LF pair, a comma and quotes inside the notes, read back in the conditions export.
        lift.SetNotes("first line\r\nsecond, \"quoted\"");
        tests_.push_back(lift);
        tests_.push_back(TestFromJsonText(test::ReadFile(BRANTEL_TEST_DATA "/carb-2venturi.json")));
        // Each test is replaced by the copy read back from the database, so tests_ then carries
        // the ID that the save assigned.
        for (auto& t : tests_) {
            // The same JSON file is overwritten for each test in turn.
            const std::string file = dir_.file("t.json");
            test::WriteFile(file, TestToJsonText(t));
            // With --new the save stores a fresh record and prints its ID, which is passed on as
            // it stands to db show.
            const auto r = RunCli("db save '" + db_ + "' '" + file + "' --new");
            ASSERT_EQ(r.code, 0) << r.err;
            // As stored: the sheet of the exported test is the sheet of the
            // test read back from the database.
            const auto shown = RunCli("db show '" + db_ + "' " + r.out);
            ASSERT_EQ(shown.code, 0) << shown.err;
            t = TestFromJsonText(shown.out);
        }
    }

    TempDir dir_{"brantel-csv"};
    std::string db_;
    std::vector<FlowTest> tests_;
};

TEST_F(CsvExport, EachUnitSystemReadsBackAsTheSheetShowsIt)
{
    // A few values worked by hand, so a conversion that went wrong in the
    // sheet and the file alike is still caught: reading 2 of the lift test
    // (its moist air counted: 131.9 would be the flow of dry air).
    const std::map<int, std::map<std::string, std::string>> known{
        {0, {{"LIFT (in)", "0.2000"}, {"CCFM (ft\xC2\xB3/min)", "132.0"}, {"DEPR (in H2O)", "28.00"}}},
        {1, {{"LIFT (mm)", "5.08"}, {"CCFM (ft\xC2\xB3/min)", "132.0"}}},
        {2, {{"LIFT (mm)", "5.08"}, {"CCMM (m\xC2\xB3/min)", "3.738"}, {"DEPR (mm H2O)", "711"}}},
        {3,
         {{"LIFT (mm)", "5.08"},
          {"CLPS (l/s)", "62.3"},
          {"TEMP (\xC2\xB0"
           "C)",
           "22.2"}}},
    };
    // Both tests go into one export, the lift test first.
    const std::string ids = std::to_string(tests_[0].TestID) + " " + std::to_string(tests_[1].TestID);
    // Unit systems 0 to 3 are the accepted range; 4 is refused in
    // RefusesBadRequestsAndWritesNothing.
    for (int system = 0; system <= 3; ++system) {
        SCOPED_TRACE("unit system " + std::to_string(system));
        const std::string csv = dir_.file("out" + std::to_string(system) + ".csv");
        const auto r = RunCli("export '" + db_ + "' " + ids + " --csv '" + csv + "' --unit-system " +
                              std::to_string(system));
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string bytes = test::ReadFile(csv);
        // rfind with position 0 matches only at the very start, so the file must begin with the
        // conditions header and CR LF, with no byte-order mark before it.
        EXPECT_NE(bytes.rfind("# ID,Test,Name,Value\r\n", 0), std::string::npos) << "conditions first, no BOM";
        const Rows rows = readWithPython(csv);
        ASSERT_GE(rows.size(), 2u);
        const auto& header = rows[0];
        ASSERT_GE(header.size(), 3u);
        EXPECT_EQ(header[0], "ID");
        EXPECT_EQ(header[1], "Test");
        // Row 0 is the header; the data rows hold all readings of the first test, then all of the
        // second.
        size_t row = 1;
        for (const auto& t : tests_) {
            const auto columns = sheetColumns(t, system);
            // The reading count comes from the first column in key order; since every column holds
            // UsedRows texts, any column would give the same count.
            const size_t readings = columns.begin()->second.size();
            ASSERT_GT(readings, 0u);
            for (size_t k = 0; k < readings; ++k, ++row) {
                ASSERT_LT(row, rows.size());
                ASSERT_EQ(rows[row].size(), header.size());
                EXPECT_EQ(rows[row][0], std::to_string(t.TestID));
                EXPECT_EQ(rows[row][1], t.Name());
                for (size_t c = 2; c < header.size(); ++c) {
                    const auto it = columns.find(header[c]);
                    // A CSV column with no match on this test's sheet, such as one that only the
                    // other test shows, must be empty.
                    EXPECT_EQ(rows[row][c], it == columns.end() ? "" : it->second[k]) << header[c] << " row " << k;
                }
            }
        }
        // No rows may follow the readings of the two tests.
        EXPECT_EQ(row, rows.size());
        for (const auto& [title, value] : known.at(system)) {
            const auto at = std::find(header.begin(), header.end(), title);
            ASSERT_NE(at, header.end()) << title;
            // rows[2] is the second data row, the second reading of the lift test, which is the
            // reading the hand-worked values belong to.
            EXPECT_EQ(rows[2][size_t(at - header.begin())], value) << title;
        }
    }
}

TEST_F(CsvExport, ConditionsGoInASecondFileWhenAsked)
{
    const std::string csv = dir_.file("readings.csv");
    const std::string conditions = dir_.file("conditions.csv");
    const auto r = RunCli("export '" + db_ + "' " + std::to_string(tests_[0].TestID) + " --csv '" + csv +
                          "' --conditions '" + conditions + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    // With --conditions, the readings file starts at its header and holds none of the "# " lines.
    EXPECT_EQ(test::ReadFile(csv).rfind("ID,Test,", 0), 0u) << "no comment lines";
    const Rows rows = readWithPython(conditions);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ID", "Test", "Name", "Value"}));
    std::map<std::string, std::string> byName;
    // The header row goes into the map too, as Name to Value; every row, header included, must
    // have exactly four fields.
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        byName[row[2]] = row[3];
    }
    // The name keeps its quotes, its comma and its non-ASCII bytes through the CSV round trip;
    // below, the CR LF set in SetUp reads back as a single LF.
    EXPECT_EQ(byName["Condition.Name"], "Kopf \"Spezial\", \xC3\x98 45");
    EXPECT_EQ(byName["Notes"], "first line\nsecond, \"quoted\"");  // a line break kept inside quotes
    EXPECT_EQ(byName["Condition.Barometer"], "29.5");
}

TEST_F(CsvExport, RefusesBadRequestsAndWritesNothing)
{
    const std::string csv = dir_.file("never.csv");
    const std::string id = std::to_string(tests_[0].TestID);
    struct Case {
        std::string args;
        int code;
    };
    // One file name serves every case, so the check after each one covers them all: unit system 4
    // is out of range, and --kd3 with --csv or with --unit-system is a usage error (2); an ID the
    // database lacks is a failure (1), yet it must still leave no partial file.
    for (const Case& c : std::vector<Case>{{id + " --csv '" + csv + "' --unit-system 4", 2},
                                           {id + " --csv '" + csv + "' --kd3 x.KD3", 2},
                                           {id + " --kd3 '" + csv + "' --unit-system 1", 2},
                                           {id + " 999 --csv '" + csv + "'", 1}}) {
        SCOPED_TRACE(c.args);
        const auto r = RunCli("export '" + db_ + "' " + c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_FALSE(std::filesystem::exists(csv));
    }
}

}  // namespace
