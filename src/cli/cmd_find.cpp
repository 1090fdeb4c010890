// brantel-cli "find": the search window's query from the command line.
//
//   brantel-cli find DB [--kind K] [--where "FIELD OP VALUE"]... [--from DATE]
//                       [--to DATE] [--customer NAME] [--columns F,...]
//
// FIELD is a name of the search window's filter list ("Manufacturer",
// "Average CFM", "Intake Valve Diameter", a custom data name), OP one of
// =, <, >, includes; the conditions are joined with AND (at most four, as
// the window holds). K is a kind name or code ("By Lift (Manual)", 5, any).
// DATE is YYYY-MM-DD; --from alone reaches to the last day, --to alone from
// the first. Columns are names of the display list (default Date, Time,
// Test Type, Test Name, Test Number). Prints
//   {"database": DB, "columns": [...], "rows": [{"id": N, COLUMN: text, ...}], "count": N}
// A condition that cannot be searched for is an error with exit code 2.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "cli/Cli.h"
#include "database/KDDatabase.h"
#include "model/TestKind.h"
#include "platform/Sqlite.h"
#include "selection/TestSearch.h"

namespace brantel::cli {
namespace {

using namespace brantel::TestSearch;

std::string Lower(std::string s)
{
    for (auto& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

std::string Trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int ParseKind(const std::string& text)
{
    const std::string t = Lower(Trimmed(text));
    if (t == "any") return 0;
    const auto& names = TestTypeNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (Lower(names[i]) == t) return int(i);
        if (i > 0 && std::to_string(KindCodeOfTestType(int(i))) == t) return int(i);
    }
    throw UsageError("--kind: no such test kind: " + text);
}

std::chrono::year_month_day ParseDate(const std::string& text, const char* what)
{
    int y = 0;
    unsigned m = 0, d = 0;
    int n = 0;
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%n", &y, &m, &d, &n) == 3 && n == int(text.size()) && n == 10) {
        std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
        if (ymd.ok()) return ymd;
    }
    throw UsageError(std::string(what) + ": not a date (YYYY-MM-DD): " + text);
}

// "FIELD OP VALUE": the longest field name the text starts with, then the operator.
SearchCondition ParseCondition(const std::string& text, const FieldLists& lists)
{
    const std::string lower = Lower(text);
    int field = -1;
    size_t fieldLength = 0;
    for (size_t i = 0; i < lists.Filter.size(); ++i) {
        const std::string name = Lower(lists.Filter[i].Name);
        if (name.size() > fieldLength && lower.compare(0, name.size(), name) == 0) {
            field = int(i);
            fieldLength = name.size();
        }
    }
    if (field < 0) throw UsageError("--where: no such field in \"" + text + "\" (a name of the filter list)");
    std::string rest = text.substr(fieldLength);
    const auto start = rest.find_first_not_of(' ');
    rest = start == std::string::npos ? "" : rest.substr(start);
    static const std::vector<std::pair<std::string, int>> ops = {
        {"includes", kRelIncludes}, {"=", kRelEquals}, {"<", kRelLess}, {">", kRelGreater}};
    for (const auto& [op, rel] : ops) {
        if (Lower(rest).compare(0, op.size(), op) != 0) continue;
        if (op == "includes" && rest.size() > op.size() && rest[op.size()] != ' ') continue;
        if (rel == kRelIncludes && !lists.Filter[size_t(field)].AllowsIncludes)
            throw UsageError("--where: \"includes\" applies to Manufacturer, Model No. and Serial No. only");
        std::string value = rest.substr(op.size());
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        return {kAnd, field, rel, value};
    }
    throw UsageError("--where: expected =, <, > or includes after the field in \"" + text + "\"");
}

int DisplayIndexOf(const std::string& name, const FieldLists& lists)
{
    for (size_t i = 1; i < lists.Display.size(); ++i)
        if (Lower(lists.Display[i].Name) == Lower(Trimmed(name))) return int(i);
    throw UsageError("--columns: no such field: " + name);
}

std::vector<std::string> SplitColumns(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        out.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The repeatable --where options, taken out before the other options are parsed.
std::vector<std::string> TakeWhere(std::vector<std::string>& words)
{
    std::vector<std::string> where, rest;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--where") {
            if (i + 1 >= words.size()) throw UsageError("option --where needs a value");
            where.push_back(words[++i]);
        } else if (words[i].rfind("--where=", 0) == 0) {
            where.push_back(words[i].substr(8));
        } else {
            rest.push_back(words[i]);
        }
    }
    words = rest;
    return where;
}

SearchSpec SpecOf(const Args& args, const std::vector<std::string>& where, const FieldLists& lists)
{
    SearchSpec spec;
    if (auto k = args.option("--kind")) spec.TestType = ParseKind(*k);
    if (where.size() > spec.Conditions.size()) throw UsageError("--where: at most four conditions");
    for (size_t i = 0; i < where.size(); ++i) spec.Conditions[i] = ParseCondition(where[i], lists);
    const auto from = args.option("--from"), to = args.option("--to");
    if (from || to) {
        spec.AnyDate = false;
        using namespace std::chrono;
        spec.FromDate = from ? ParseDate(*from, "--from") : year{1} / January / 1;
        spec.ToDate = to ? ParseDate(*to, "--to") : year{9999} / December / 30;
    }
    if (auto c = args.option("--customer")) spec.Customer = *c;
    if (auto cols = args.option("--columns")) {
        const auto names = SplitColumns(*cols);
        if (names.size() > spec.Column.size()) throw UsageError("--columns: at most five columns");
        spec.Column = {0, 0, 0, 0, 0};
        for (size_t i = 0; i < names.size(); ++i) spec.Column[i] = DisplayIndexOf(names[i], lists);
    }
    return spec;
}

int RunFind(const std::vector<std::string>& words)
{
    std::vector<std::string> rest = words;
    const auto where = TakeWhere(rest);
    Args args(rest);
    args.allowOnly({"--kind", "--from", "--to", "--customer", "--columns"}, 1);
    const std::string path = args.positionalAt(0, "DB");
    if (sqlite::ProbeFile(path) != sqlite::FileKind::Sqlite)
        throw std::runtime_error(sqlite::ForeignFileMessage(path, sqlite::ProbeFile(path)));
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    // Custom data fields go by the names this file gives them.
    try {
        KDDatabase::ReadCustomDataNames(db);
    } catch (const Error&) {
        KDDatabase::CustomDataNames().fill("");  // a tests file without the names
    }
    const FieldLists lists = BuildFieldLists(KDDatabase::CustomDataNames());
    const SearchSpec spec = SpecOf(args, where, lists);
    SearchResult result;
    try {
        result = RunSearch(db, spec, lists, UnitSettings(0), {}, 0x7fffffff);
    } catch (const Error& e) {
        if (e.Number == kErrBadCondition) throw UsageError(e.Description);
        throw;
    }
    json::Value columns = json::Value::array();
    std::vector<size_t> used;
    for (size_t c = 0; c < spec.Column.size(); ++c) {
        if (spec.Column[c] == 0) continue;
        used.push_back(c);
        columns.push(lists.Display[size_t(spec.Column[c])].Name);
    }
    json::Value rows = json::Value::array();
    for (const auto& r : result.Rows) {
        json::Value row = json::Value::object();
        row.set("id", r.ID);
        for (size_t c : used) row.set(lists.Display[size_t(spec.Column[c])].Name, Trimmed(r.Cells[c]));
        rows.push(row);
    }
    json::Value out = json::Value::object();
    out.set("database", path);
    out.set("columns", columns);
    out.set("rows", rows);
    out.set("count", int(result.Rows.size()));
    std::cout << out.dump(2) << "\n";
    return 0;
}

CommandRegistrar findCommand("find",
                             "DB [--kind K] [--where \"FIELD OP VALUE\"]... [--from DATE] [--to DATE] "
                             "[--customer NAME] [--columns F,...]  stored tests as the search window finds them",
                             RunFind);

}  // namespace
}  // namespace brantel::cli
