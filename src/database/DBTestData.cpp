#include "database/DBTestData.h"

#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Messages.h"
#include "shell/ErrorTrace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel::DBTestData {

namespace fs = std::filesystem;
using sqlite::Database;
using sqlite::Statement;
using sqlite::Value;

namespace {

// Compares byte by byte through std::tolower, so names of equal length match regardless of letter
// case. The unsigned char casts keep bytes above 127 from reaching tolower as negative values.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// ParsedTables keys its map by this form, and SQL text is matched against upper-case keywords with
// it, so a name or declaration matches whatever case it was written in.
std::string Upper(std::string s)
{
    for (auto& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// Keeps empty parts: "a,,b" gives three parts, "a," gives "a" and "", and an empty string gives
// one empty part. A definition string with an empty field, such as AutoId's empty default,
// therefore still has its full field count for ParseFieldDef.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

// ---- definition strings ------------------------------------------------------

// One field definition string following the rules common to all tables.
std::string Fd(const std::string& name, int type, int pos, bool required = false, int size = 0)
{
    // Builds the eight fields ParseFieldDef reads: name, type, attributes, required, position,
    // default, size and allow-zero-length. Numbers get attribute 1 and default 0. Boolean and Date
    // get "x", which is never parsed as a default. Text and Memo get attribute 2, no default and
    // allow-zero-length T, and only Text carries a size. Example: Fd("TestName", dbText, 3, false,
    // 20) gives "TestName,<dbText's number>,2,F,3,x,20,T".
    std::string attr = "1", def = "0", sz = "x", azl = "x";
    switch (type) {
    case dbBoolean:
    case dbDate: def = "x"; break;
    case dbText: attr = "2", def = "x", sz = std::to_string(size), azl = "T"; break;
    case dbMemo: attr = "2", def = "x", azl = "T"; break;
    default: break;
    }
    return name + "," + std::to_string(type) + "," + attr + "," + (required ? "T" : "F") + "," + std::to_string(pos) +
           "," + def + "," + sz + "," + azl;
}

// The ID column at position pos, with attribute 17 and an empty default. ColumnSql writes any
// field for which FieldDef::AutoIncrement() holds as INTEGER PRIMARY KEY AUTOINCREMENT, and
// AddFieldFromDefinition refuses such a field.
std::string AutoId(int pos) { return "ID,4,17,F," + std::to_string(pos) + ",,x,x"; }

// Adds prefix1..prefixCount at consecutive positions from firstPos. Example: Series(f, "Lift", 24,
// dbSingle, 42) adds Lift1 at 42 through Lift24 at 65.
void Series(std::vector<std::string>& f, const std::string& prefix, int count, int type, int firstPos, int size = 0)
{
    for (int n = 1; n <= count; ++n) f.push_back(Fd(prefix + std::to_string(n), type, firstPos + n - 1, false, size));
}

// Adds the 26 text columns prefixA..prefixZ at firstPos..firstPos+25, each of the given size. In
// TblTest, Custom at 54 fills 54..79, which is why TumbleOn follows at 80.
void Letters(std::vector<std::string>& f, const std::string& prefix, int firstPos, int size)
{
    for (int n = 0; n < 26; ++n)
        f.push_back(Fd(prefix + std::string(1, char('A' + n)), dbText, firstPos + n, false, size));
}

// The 20 columns of a valve geometry block.
void ValveBlock(std::vector<std::string>& f, const std::string& prefix, int pos, bool exhaust)
{
    // Positions run pos..pos+19: Per, ten Singles, ProfileTaper, seven Singles and Edge. A block
    // starting at 2 ends at 21, and the next starts at 22. ProfileTaper is Long in an exhaust
    // block and Single in an intake block, so a table's two blocks do not match column for column.
    f.push_back(Fd(prefix + "Per", dbByte, pos++));
    for (const char* s : {"VDia", "StemDia", "ProfileDia", "SeatAngle", "SeatWidth", "InnerDia", "XArea1", "XArea2",
                          "XArea3", "XArea4"})
        f.push_back(Fd(prefix + s, dbSingle, pos++));
    f.push_back(Fd(prefix + "ProfileTaper", exhaust ? dbLong : dbSingle, pos++));
    for (const char* s :
         {"ProfileLength", "BackcutWidth", "BackcutAngle", "BackAngle", "BackRadius", "Margin", "EdgeRadius"})
        f.push_back(Fd(prefix + s, dbSingle, pos++));
    f.push_back(Fd(prefix + "Edge", dbByte, pos++));
}

// For tables with one row per test: a unique primary index and a unique plain index, both on
// TestID.
const std::vector<std::string> kPerTestIndexes = {"PrimaryKey,T,T,TestID", "TestID,F,T,TestID"};
// For tables with many rows per test: one non-unique TestID index.
const std::vector<std::string> kTestIdIndex = {"TestID,F,F,TestID"};

// One function per table, in the order of the file.
TableDefinition DefTblAutoByLift()
{
    // Fields starts empty so the helpers below can append columns in position order.
    TableDefinition d{"TblAutoByLift", {}, kPerTestIndexes};
    d.Fields.push_back(Fd("TestID", dbLong, 1, true));
    ValveBlock(d.Fields, "HeadIntake", 2, false);
    ValveBlock(d.Fields, "HeadExhaust", 22, true);
    // Lift1..Lift24 take 42..65, right after the exhaust block that ends at 41.
    Series(d.Fields, "Lift", 24, dbSingle, 42);
    return d;
}

TableDefinition DefTblByDepr()
{
    TableDefinition d{"TblByDepr", {}, kPerTestIndexes};
    d.Fields.push_back(Fd("TestID", dbLong, 1, true));
    ValveBlock(d.Fields, "HeadIntake", 2, false);
    ValveBlock(d.Fields, "HeadExhaust", 22, true);
    // Same layout as TblAutoByLift, with Depr1..Depr24 at 42..65 in place of the lifts.
    Series(d.Fields, "Depr", 24, dbSingle, 42);
    return d;
}

TableDefinition DefTblByLiftOrDeprData()
{
    // TestID and ItemNo are both required, so their columns are NOT NULL and every reading row
    // carries its test and its item number.
    return {"TblByLiftOrDeprData",
            {Fd("TestID", dbLong, 1, true), Fd("ItemNo", dbByte, 2, true), Fd("Lift", dbSingle, 3),
             Fd("Temperature1", dbSingle, 4), Fd("Temperature2", dbSingle, 5), Fd("Depr", dbSingle, 6),
             Fd("ActualDepr", dbSingle, 7), Fd("Range", dbInteger, 8), Fd("Mano", dbSingle, 9),
             Fd("CCFM", dbSingle, 10), Fd("ACFM", dbSingle, 11), Fd("Swirl", dbSingle, 12), Fd("Aux", dbSingle, 13),
             Fd("TumbleLeft", dbSingle, 14), Fd("TumbleRight", dbSingle, 15)},
            kTestIdIndex};
}

TableDefinition DefTblByLiftPitotData()
{
    // Unlike the other reading tables, TestID and ItemNo are not required here, so both columns
    // accept NULL. Pitot1..Pitot12 follow at 3..14.
    TableDefinition d{"TblByLiftPitotData", {Fd("TestID", dbLong, 1), Fd("ItemNo", dbByte, 2)}, kTestIdIndex};
    Series(d.Fields, "Pitot", 12, dbSingle, 3);
    return d;
}

TableDefinition DefTblCarbData()
{
    // TestID and VenturiID are both required, so each carburetor reading is tied to a test and a
    // venturi. Booster is the last column, at 13.
    return {"TblCarbData",
            {Fd("TestID", dbLong, 1, true), Fd("VenturiID", dbLong, 2, true), Fd("Temperature1", dbSingle, 3),
             Fd("Temperature2", dbSingle, 4), Fd("Depr", dbSingle, 5), Fd("ActualDepr", dbSingle, 6),
             Fd("Range", dbInteger, 7), Fd("Mano", dbSingle, 8), Fd("CCFM", dbSingle, 9), Fd("ACFM", dbSingle, 10),
             Fd("Swirl", dbSingle, 11), Fd("Aux", dbSingle, 12), Fd("Booster", dbSingle, 13)},
            kTestIdIndex};
}

TableDefinition DefTblCarbDef()
{
    // Text sizes set how many characters StoredValue accepts: 25 for Description and 20 for the
    // others. Two index strings name PrimaryBoosterID and SecondaryBoosterID, which the loop below
    // adds at 13 and 17.
    TableDefinition d{"TblCarbDef",
                      {AutoId(1), Fd("Description", dbText, 2, false, 25), Fd("Mfg", dbText, 3, false, 20),
                       Fd("ModelNo", dbText, 4, false, 20), Fd("SerialNo", dbText, 5, false, 20),
                       Fd("Venturis", dbInteger, 6), Fd("Restrictor", dbSingle, 7), Fd("JetMethod", dbBoolean, 8)},
                      {"ID,F,F,ID", "PrimaryBoosterID,F,F,PrimaryBoosterID", "PrimaryKey,T,T,ID",
                       "SecondaryBoosterID,F,F,SecondaryBoosterID"}};
    // JetSize at 9 through SecondaryBoosterOD at 18, all Singles.
    int pos = 9;
    for (const char* s :
         {"JetSize", "AirBleed", "PrimaryVenturi", "PrimaryBody", "PrimaryBoosterID", "PrimaryBoosterOD",
          "SecondaryVenturi", "SecondaryBody", "SecondaryBoosterID", "SecondaryBoosterOD"})
        d.Fields.push_back(Fd(s, dbSingle, pos++));
    return d;
}

TableDefinition DefTblCarbTest()
{
    // The index named PrimaryBoosterID1 is on column SecondaryBoosterID. An index's name and its
    // column need not agree, and CompareIndex checks the column on its own.
    TableDefinition d{"TblCarbTest",
                      {Fd("TestID", dbLong, 1, true)},
                      {"PrimaryBoosterID,F,F,PrimaryBoosterID", "PrimaryBoosterID1,F,F,SecondaryBoosterID",
                       "PrimaryKey,T,T,TestID", "TestID,F,T,TestID"}};
    // Depr1..Depr6 take 6..11, Venturis 12, Restrictor 13, JetMethod 14, and the ten sizes 15..24.
    Series(d.Fields, "Depr", 6, dbSingle, 6);
    d.Fields.push_back(Fd("Venturis", dbInteger, 12));
    d.Fields.push_back(Fd("Restrictor", dbSingle, 13));
    d.Fields.push_back(Fd("JetMethod", dbBoolean, 14));
    int pos = 15;
    for (const char* s :
         {"JetSize", "AirBleed", "PrimaryVenturi", "PrimaryBody", "PrimaryBoosterID", "PrimaryBoosterOD",
          "SecondaryVenturi", "SecondaryBody", "SecondaryBoosterID", "SecondaryBoosterOD"})
        d.Fields.push_back(Fd(s, dbSingle, pos++));
    return d;
}

TableDefinition DefTblCfmByKbd()
{
    // PitotPerLift at 2 moves the valve blocks to 3..22 and 23..42.
    TableDefinition d{"TblCfmByKbd", {Fd("TestID", dbLong, 1, true), Fd("PitotPerLift", dbByte, 2)}, kPerTestIndexes};
    ValveBlock(d.Fields, "HeadIntake", 3, false);
    ValveBlock(d.Fields, "HeadExhaust", 23, true);
    return d;
}

// One Version column. AddCompatibleRow and CreateDefaultTestDatabase put a single row with Version
// 1 into it.
TableDefinition DefTblCompatible() { return {"TblCompatible", {Fd("Version", dbLong, 1)}, {}}; }

TableDefinition DefTblCustomer()
{
    // CName indexes Name without uniqueness, so two customers may share a name. Text sizes cap
    // each column in StoredValue, for example 30 characters for Name.
    return {"TblCustomer",
            {AutoId(1), Fd("Name", dbText, 2, false, 30), Fd("Phone", dbText, 3, false, 25),
             Fd("Fax", dbText, 4, false, 25), Fd("Extra1", dbText, 5, false, 40), Fd("Extra2", dbText, 6, false, 40),
             Fd("Inactive", dbBoolean, 7)},
            {"CName,F,F,Name", "PrimaryKey,T,T,ID"}};
}

TableDefinition DefTblCustomNames()
{
    // ItemNo is meant to hold 1..26, one row per custom data name, as AddMissingCustomNameRows and
    // MissingDefaultRows expect. Name holds up to 20 characters.
    return {"TblCustomNames", {Fd("ItemNo", dbByte, 1), Fd("Name", dbText, 2, false, 20)}, {}};
}

TableDefinition DefTblHead()
{
    // The valve blocks here are named Intake and Exhaust, without the Head prefix the test tables
    // use. They take 6..25 and 26..45, with Locked after them at 46.
    TableDefinition d{"TblHead",
                      {AutoId(1), Fd("Description", dbText, 2, false, 25), Fd("Mfg", dbText, 3, false, 20),
                       Fd("ModelNo", dbText, 4, false, 20), Fd("SerialNo", dbText, 5, false, 20)},
                      {"ID,F,F,ID", "PrimaryKey,T,T,ID"}};
    ValveBlock(d.Fields, "Intake", 6, false);
    ValveBlock(d.Fields, "Exhaust", 26, true);
    d.Fields.push_back(Fd("Locked", dbBoolean, 46));
    return d;
}

TableDefinition DefTblManualByLift()
{
    // UseLDRatio and PitotPerLift at 2 and 3 move the valve blocks to 4..23 and 24..43. The 24
    // lifts then take 44..67.
    TableDefinition d{"TblManualByLift",
                      {Fd("TestID", dbLong, 1, true), Fd("UseLDRatio", dbBoolean, 2), Fd("PitotPerLift", dbByte, 3)},
                      kPerTestIndexes};
    ValveBlock(d.Fields, "HeadIntake", 4, false);
    ValveBlock(d.Fields, "HeadExhaust", 24, true);
    Series(d.Fields, "Lift", 24, dbSingle, 44);
    return d;
}

TableDefinition DefTblMapDef()
{
    // Ten planes of three Long columns each: PlaneKindN, PlaneRowsN and PlaneColsN. Positions
    // follow 32 + 3n, so plane 1 takes 35..37 and plane 10 takes 62..64. CreateTable lays columns
    // out in list order, not by these positions.
    TableDefinition d{"TblMapDef", {AutoId(0)}, {"ID,F,F,ID", "PrimaryKey,T,T,ID"}};
    for (int n = 1; n <= 10; ++n) {
        d.Fields.push_back(Fd("PlaneKind" + std::to_string(n), dbLong, 32 + 3 * n));
        d.Fields.push_back(Fd("PlaneRows" + std::to_string(n), dbLong, 33 + 3 * n));
        d.Fields.push_back(Fd("PlaneCols" + std::to_string(n), dbLong, 34 + 3 * n));
    }
    return d;
}

TableDefinition DefTblOperator()
{
    // There is no ID column. The primary index and the index named ID are both unique on Name, so
    // two operators cannot share a name.
    return {"TblOperator",
            {Fd("Name", dbText, 1, false, 25), Fd("Inactive", dbBoolean, 3)},
            {"ID,F,T,Name", "PrimaryKey,T,T,Name"}};
}

TableDefinition DefTblPortMap()
{
    // After the valve blocks come five series of ten: Kind, RowWall and ColCenter as Bytes at
    // 42..71, then Temperature and Depr as Singles at 72..91.
    TableDefinition d{"TblPortMap", {Fd("TestID", dbLong, 1, true)}, kPerTestIndexes};
    ValveBlock(d.Fields, "HeadIntake", 2, false);
    ValveBlock(d.Fields, "HeadExhaust", 22, true);
    Series(d.Fields, "Kind", 10, dbByte, 42);
    Series(d.Fields, "RowWall", 10, dbByte, 52);
    Series(d.Fields, "ColCenter", 10, dbByte, 62);
    Series(d.Fields, "Temperature", 10, dbSingle, 72);
    Series(d.Fields, "Depr", 10, dbSingle, 82);
    return d;
}

TableDefinition DefTblPortMapData()
{
    // Each row carries a required TestID and PlaneNo. Speed and Mano are Singles, and Region is a
    // Byte.
    return {"TblPortMapData",
            {Fd("TestID", dbLong, 1, true), Fd("PlaneNo", dbByte, 2, true), Fd("Region", dbByte, 3),
             Fd("Speed", dbSingle, 4), Fd("Mano", dbSingle, 5)},
            kTestIdIndex};
}

TableDefinition DefTblTest()
{
    // These are columns 1..29. BCalIntake1..12 follow at 30..41, BCalExhaust1..12 at 42..53,
    // CustomA..CustomZ at 54..79 and TumbleOn at 80. TestKind is required. Date is the one dbDate
    // column in all the definitions, and StoredValue accepts it only as text.
    TableDefinition d{"TblTest",
                      {AutoId(1),
                       Fd("TestKind", dbInteger, 2, true),
                       Fd("TestName", dbText, 3, false, 20),
                       Fd("Dummy", dbText, 4, false, 1),
                       Fd("PlotColor", dbLong, 5),
                       Fd("IsIntake", dbBoolean, 6),
                       Fd("CylinderNo", dbByte, 7),
                       Fd("HeadDescription", dbText, 8, false, 25),
                       Fd("HeadMfg", dbText, 9, false, 20),
                       Fd("HeadModelNo", dbText, 10, false, 20),
                       Fd("HeadSerialNo", dbText, 11, false, 20),
                       Fd("CustomerID", dbLong, 12),
                       Fd("Date", dbDate, 13),
                       Fd("Time", dbText, 14, false, 8),
                       Fd("Operator", dbText, 15, false, 25),
                       Fd("Notes", dbMemo, 16),
                       Fd("AvgCFM", dbSingle, 17),
                       Fd("MaxCFM", dbSingle, 18),
                       Fd("Leakage", dbSingle, 19),
                       Fd("Barometer", dbSingle, 20),
                       Fd("Humidity", dbSingle, 21),
                       Fd("WetBulb", dbSingle, 22),
                       Fd("DryBulb", dbSingle, 23),
                       Fd("UseRH", dbBoolean, 24),
                       Fd("WeatherCorrectSF", dbBoolean, 25),
                       Fd("SwirlOn", dbBoolean, 26),
                       Fd("StdFlowMethod", dbLong, 27),
                       Fd("FudgeFactor", dbSingle, 28),
                       Fd("BenchBrand", dbLong, 29)},
                      {"CustomerID,F,F,CustomerID", "Date,F,F,Date", "ID,F,T,ID", "PrimaryKey,T,T,ID"}};
    Series(d.Fields, "BCalIntake", 12, dbSingle, 30);
    Series(d.Fields, "BCalExhaust", 12, dbSingle, 42);
    Letters(d.Fields, "Custom", 54, 12);
    d.Fields.push_back(Fd("TumbleOn", dbBoolean, 80));
    return d;
}

TableDefinition DefTblTestSetups()
{
    // TestKind is Long here but Integer in TblTest, so each table's own definition sets the range
    // StoredValue enforces. The TestName index is not unique, so setups may share a name.
    TableDefinition d{"TblTestSetups",
                      {AutoId(1), Fd("TestKind", dbLong, 2), Fd("TestName", dbText, 3, false, 20),
                       Fd("HeadID", dbLong, 4), Fd("CarbID", dbLong, 5), Fd("MapID", dbLong, 6)},
                      {"ID,F,F,ID", "PrimaryKey,T,T,ID", "TestName,F,F,TestName"}};
    // Lift1..Lift24 take 7..30, the flags and values 31..38, CustomA..CustomZ 39..64, and Locked
    // and TumbleOn 65 and 66.
    Series(d.Fields, "Lift", 24, dbSingle, 7);
    d.Fields.push_back(Fd("IsIntake", dbBoolean, 31));
    d.Fields.push_back(Fd("UseLDRatio", dbBoolean, 32));
    d.Fields.push_back(Fd("SwirlOn", dbBoolean, 33));
    d.Fields.push_back(Fd("WeatherCorrect", dbBoolean, 34));
    d.Fields.push_back(Fd("StdFlowMethod", dbLong, 35));
    d.Fields.push_back(Fd("PitotPerLift", dbInteger, 36));
    d.Fields.push_back(Fd("FudgeFactor", dbSingle, 37));
    d.Fields.push_back(Fd("Leakage", dbSingle, 38));
    Letters(d.Fields, "Custom", 39, 12);
    d.Fields.push_back(Fd("Locked", dbBoolean, 65));
    d.Fields.push_back(Fd("TumbleOn", dbBoolean, 66));
    return d;
}

std::vector<TableDefinition> BuildDefinitions()
{
    // Alphabetical by table name. AllNames follows this order, so CreateTestDatabase and
    // CreateDefaultTestDatabase create tables in this order.
    return {DefTblAutoByLift(),   DefTblByDepr(),   DefTblByLiftOrDeprData(), DefTblByLiftPitotData(),
            DefTblCarbData(),     DefTblCarbDef(),  DefTblCarbTest(),         DefTblCfmByKbd(),
            DefTblCompatible(),   DefTblCustomer(), DefTblCustomNames(),      DefTblHead(),
            DefTblManualByLift(), DefTblMapDef(),   DefTblOperator(),         DefTblPortMap(),
            DefTblPortMapData(),  DefTblTest(),     DefTblTestSetups()};
}

// Parsed definitions, per table, for value validation.
struct ParsedTable {
    // The table's fields, parsed, in the order the definition lists them.
    std::vector<FieldDef> fields;
};

// Parses every field string once, on first use, into a map keyed by upper-cased table name. The
// map is a function-local static, so the FieldDef pointers FindFieldDef returns stay valid for the
// rest of the program. A malformed definition string throws from the first call.
const std::map<std::string, ParsedTable>& ParsedTables()
{
    static const std::map<std::string, ParsedTable> parsed = [] {
        std::map<std::string, ParsedTable> m;
        for (const auto& t : AllTableDefinitions()) {
            ParsedTable p;
            for (const auto& f : t.Fields) p.fields.push_back(ParseFieldDef(f));
            m[Upper(t.Name)] = std::move(p);
        }
        return m;
    }();
    return parsed;
}

// ---- the table as SQLite holds it -------------------------------------------------

struct ActualColumn {
    // name and decl are as SQLite stores them. type, size and allowZeroLength are DecodeDecl's
    // reading of decl, and type stays 0 for a declaration DeclOf does not write.
    std::string name;
    std::string decl;
    bool notNull = false;
    // The DEFAULT clause's text as SQLite keeps it, quotes and parentheses included. It is empty
    // when the column has no clause, and ParseDefault reads a number from it.
    std::optional<std::string> dflt;
    bool pk = false;
    // Set by ReadColumns only for an INTEGER primary key of a table whose CREATE statement says
    // AUTOINCREMENT.
    bool autoInc = false;
    int type = 0;
    int size = 0;
    // True unless decl contains NONEMPTY, which DeclOf writes for a text column that refuses empty
    // strings.
    bool allowZeroLength = true;
};

struct ActualIndex {
    // sqlName is the name in the file. name drops a leading "<table>." and a trailing ".primary"
    // (in any case), undoing IndexSqlName, and primary records that the suffix was there.
    std::string sqlName;
    std::string name;  // without the table prefix and primary suffix
    bool primary = false;
    bool unique = false;
    // Only the index's first column, by seqno. Every IndexDef names a single column.
    std::string column;
};

// Reverses DeclOf. "NONEMPTY VARCHAR(20)" gives Text, size 20 (atoi stops at the closing
// parenthesis) and allowZeroLength false. "SINGLE REAL" gives Single. Numeric types need an exact
// match, so a declaration such as plain "INTEGER" gets type 0, and CompareField reports it by its
// text.
void DecodeDecl(ActualColumn& c)
{
    std::string d = Upper(c.decl);
    c.allowZeroLength = d.find("NONEMPTY") == std::string::npos;
    // Checked first, because the auto-increment key is declared plain INTEGER, which none of the
    // matches below would recognise.
    if (c.autoInc) {
        c.type = dbLong;
    } else if (d.find("VARCHAR(") != std::string::npos) {
        c.type = dbText;
        c.size = std::atoi(d.c_str() + d.find("VARCHAR(") + 8);
    } else if (d.find("MEMO") != std::string::npos) {
        c.type = dbMemo;
    } else if (d == "BOOLEAN INTEGER") {
        c.type = dbBoolean;
    } else if (d == "BYTE INTEGER") {
        c.type = dbByte;
    } else if (d == "SHORT INTEGER") {
        c.type = dbInteger;
    } else if (d == "LONG INTEGER") {
        c.type = dbLong;
    } else if (d == "SINGLE REAL") {
        c.type = dbSingle;
    } else if (d == "DATETIME TEXT") {
        c.type = dbDate;
    } else {
        c.type = 0;  // something this program did not make
    }
}

std::vector<ActualColumn> ReadColumns(Database& db, const std::string& table)
{
    std::string sql;
    {
        Statement s = db.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
        s.bind(1, table);
        if (s.step()) sql = Upper(s.readText("sql", ""));
    }
    bool hasAutoinc = sql.find("AUTOINCREMENT") != std::string::npos;
    std::vector<ActualColumn> cols;
    Statement s = db.prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    s.bind(1, table);
    while (s.step()) {
        ActualColumn c;
        c.name = s.readText("name", "");
        c.decl = s.readText("type", "");
        c.notNull = s.readLong("notnull", 0) != 0;
        // Column 3 is dflt_value. NULL there means no DEFAULT clause, which must stay distinct
        // from an empty text.
        if (!s.isNull(3)) c.dflt = s.readText("dflt_value", "");
        c.pk = s.readLong("pk", 0) != 0;
        // A column counts as auto-increment only if it is an INTEGER primary key of an
        // AUTOINCREMENT table, which is how ColumnSql writes the ID column.
        c.autoInc = c.pk && hasAutoinc && Upper(c.decl) == "INTEGER";
        DecodeDecl(c);
        cols.push_back(c);
    }
    return cols;
}

// Lists every index of the table. An index whose name lacks the "<table>." prefix, such as
// SQLite's automatic ones, keeps its full name, and FindIndex never matches it.
std::vector<ActualIndex> ReadIndexes(Database& db, const std::string& table)
{
    std::vector<ActualIndex> out;
    Statement s = db.prepare("SELECT name, \"unique\" FROM pragma_index_list(?)");
    s.bind(1, table);
    std::string prefix = Upper(table) + ".";
    while (s.step()) {
        ActualIndex ix;
        ix.sqlName = s.readText("name", "");
        ix.unique = s.readLong("unique", 0) != 0;
        std::string up = Upper(ix.sqlName);
        ix.name = ix.sqlName;
        // Example: "TblTest.PrimaryKey.primary" gives name "PrimaryKey" with primary true, and
        // "TblTest.Date" gives "Date".
        if (up.rfind(prefix, 0) == 0) {
            ix.name = ix.sqlName.substr(prefix.size());
            const std::string suffix = ".PRIMARY";
            // The length test keeps a name that is exactly ".primary" from being cut down to
            // nothing.
            if (Upper(ix.name).size() > suffix.size() &&
                Upper(ix.name).compare(ix.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                ix.primary = true;
                ix.name.resize(ix.name.size() - suffix.size());
            }
        }
        out.push_back(ix);
    }
    // Only the first column is kept. An index that reports no column keeps an empty one and fails
    // CompareIndex.
    for (auto& ix : out) {
        Statement c = db.prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        c.bind(1, ix.sqlName);
        if (c.step()) ix.column = c.readText("name", "");
    }
    return out;
}

// Strips leading quotes or opening parentheses and trailing quotes or closing parentheses before
// reading a number, so "'0'", "(0)" and "0" all give 0. No clause, an empty result or trailing
// non-numeric text gives no default.
std::optional<double> ParseDefault(const std::optional<std::string>& d)
{
    if (!d) return std::nullopt;
    std::string t = *d;
    while (!t.empty() && (t.front() == '\'' || t.front() == '(')) t.erase(0, 1);
    while (!t.empty() && (t.back() == '\'' || t.back() == ')')) t.pop_back();
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (t.empty() || (end && *end)) return std::nullopt;
    return v;
}

// The attribute a column must have been defined with, as far as SQLite's schema shows it:
// auto-increment for the key, variable for Text and Memo, fixed for the rest.
int DerivedAttributes(const ActualColumn& c)
{
    if (c.autoInc) return dbAutoIncrField;
    if (c.type == dbText || c.type == dbMemo) return dbVariableField;
    return dbFixedField;
}

// Used only to word the difference messages.
std::string TypeName(int t)
{
    switch (t) {
    case dbBoolean: return "Boolean";
    case dbByte: return "Byte";
    case dbInteger: return "Integer";
    case dbLong: return "Long";
    case dbSingle: return "Single";
    case dbDate: return "Date";
    case dbText: return "Text";
    case dbMemo: return "Memo";
    default: return "unknown";
    }
}

// "" when the column matches its definition, else what differs.
std::string CompareField(const FieldDef& d, const ActualColumn& c)
{
    // Returns only the first difference, checked in this order: type, required, attributes, then
    // size, zero length or default. A wrong type therefore hides every other difference of that
    // column.
    if (c.type != d.Type)
        return "column " + d.Name + ": type " + (c.type ? TypeName(c.type) : "'" + c.decl + "'") + ", defined " +
               TypeName(d.Type);
    if (c.notNull != d.Required)
        return "column " + d.Name + ": required " + (c.notNull ? "yes" : "no") + ", defined " +
               (d.Required ? "yes" : "no");
    if (DerivedAttributes(c) != d.Attributes)
        return "column " + d.Name + ": attributes " + std::to_string(DerivedAttributes(c)) + ", defined " +
               std::to_string(d.Attributes);
    // Text and Memo have no DEFAULT clause, so the zero-length rule takes the place of the default
    // check. Boolean, Date and the key skip the default too, matching what ColumnSql writes.
    if (d.Type == dbText) {
        if (c.size != d.Size)
            return "column " + d.Name + ": size " + std::to_string(c.size) + ", defined " + std::to_string(d.Size);
        if (c.allowZeroLength != d.AllowZeroLength) return "column " + d.Name + ": allow zero length differs";
    } else if (d.Type == dbMemo) {
        if (c.allowZeroLength != d.AllowZeroLength) return "column " + d.Name + ": allow zero length differs";
    } else if (!d.AutoIncrement() && d.Type != dbBoolean && d.Type != dbDate) {
        auto have = ParseDefault(c.dflt);
        // Both sides are optional. A column without a clause equals a definition without a
        // default, and "DEFAULT 0" equals a defined 0.
        if (have != d.DefaultValue)
            return "column " + d.Name + ": default " + (have ? json::formatNumber(*have) : "none") + ", defined " +
                   (d.DefaultValue ? json::formatNumber(*d.DefaultValue) : "none");
    }
    return "";
}

std::string CompareIndex(const IndexDef& d, const ActualIndex& ix)
{
    // The index's name was already matched by FindIndex. This compares primary, unique and the
    // first column, ignoring case.
    if (ix.primary != d.Primary) return "index " + d.Name + ": primary differs";
    if (ix.unique != d.Unique) return "index " + d.Name + ": unique differs";
    if (!EqualNoCase(ix.column, d.Column)) return "index " + d.Name + ": column " + ix.column + ", defined " + d.Column;
    return "";
}

const ActualColumn* FindColumn(const std::vector<ActualColumn>& cols, const std::string& name)
{
    for (const auto& c : cols)
        if (EqualNoCase(c.name, name)) return &c;
    return nullptr;
}

// Matches the stripped name and also requires the SQL name to differ from it. An index without the
// "<table>." prefix, such as one named plainly "PrimaryKey" or an automatic one, therefore never
// stands for a defined index.
const ActualIndex* FindIndex(const std::vector<ActualIndex>& ixs, const std::string& name)
{
    for (const auto& i : ixs)
        if (EqualNoCase(i.name, name) && !EqualNoCase(i.sqlName, name)) return &i;
    return nullptr;
}

// The type words written here are exactly the ones DecodeDecl recognises. Changing one without the
// other makes every existing column of that type compare as different, and RepairTableToDefinition
// then rebuilds its table.
std::string DeclOf(const FieldDef& d)
{
    // NONEMPTY leads the declaration so it stays inside the type name SQLite reports back, where
    // DecodeDecl looks for it.
    std::string ne = d.AllowZeroLength ? "" : "NONEMPTY ";
    switch (d.Type) {
    case dbBoolean: return "BOOLEAN INTEGER";
    case dbByte: return "BYTE INTEGER";
    case dbInteger: return "SHORT INTEGER";
    case dbLong: return "LONG INTEGER";
    case dbSingle: return "SINGLE REAL";
    case dbDate: return "DATETIME TEXT";
    case dbText: return ne + "VARCHAR(" + std::to_string(d.Size) + ")";
    case dbMemo: return ne + "MEMO TEXT";
    // Any type not listed raises error 3259 with the field's name.
    default: throw Error(3259, "Invalid field data type (" + d.Name + ").");
    }
}

// Savepoint that rolls back unless released.
class Savepoint {
public:
    // Uses SAVEPOINT rather than BEGIN, so it also works as one nested level inside a transaction
    // the caller already opened.
    Savepoint(Database& db, std::string name) : db_(db), name_(std::move(name)) { db_.exec("SAVEPOINT " + name_); }
    // Without release(), this undoes everything since the savepoint and then releases it, so no
    // open level is left. Errors are swallowed because an exception leaving a destructor during
    // unwinding would end the program.
    ~Savepoint()
    {
        if (!done_) {
            try {
                db_.exec("ROLLBACK TO " + name_);
                db_.exec("RELEASE " + name_);
            } catch (...) {
            }
        }
    }
    // Commits the savepoint's work into the enclosing transaction, or into the file if there is
    // none.
    void release()
    {
        db_.exec("RELEASE " + name_);
        done_ = true;
    }

private:
    Database& db_;
    std::string name_;
    bool done_ = false;
};

// A value carried over into a rebuilt column: converted when it can be,
// a too-long text keeps its first characters, anything else becomes NULL
// (or the column's default where NULL is not allowed).
Value CarryOver(const FieldDef& d, const Value& v)
{
    // Cutting comes first because StoredValue refuses a text longer than its column. A
    // 30-character name carried into a 25-character column keeps its first 25 characters instead
    // of becoming NULL.
    if (d.Type == dbText && std::holds_alternative<std::string>(v) && d.Size > 0)
        return StoredValue(d, sqlite::FirstChars(std::get<std::string>(v), (size_t)d.Size));
    try {
        return StoredValue(d, v);
    } catch (const Error&) {
        // A value StoredValue refuses, such as a non-text Date or a NULL in a required column,
        // becomes the required column's default, or 0 without one. For a column that is not
        // required it becomes NULL.
        if (d.Required) return d.DefaultValue ? Value(*d.DefaultValue) : Value(0LL);
        return Value{};
    }
}

// Columns of the table that the definition does not name.
std::vector<const ActualColumn*> ExtraColumns(const std::vector<FieldDef>& fields,
                                              const std::vector<ActualColumn>& cols)
{
    // Matched by name ignoring case, so a column that differs from its definition only in case
    // counts as defined, not as extra.
    std::vector<const ActualColumn*> extras;
    for (const auto& c : cols) {
        bool named = std::any_of(fields.begin(), fields.end(),
                                 [&](const FieldDef& f) { return EqualNoCase(f.Name, c.name); });
        if (!named) extras.push_back(&c);
    }
    return extras;
}

// The new table: the defined columns, then the extra ones as they were.
void CreateRebuiltTable(Database& db, const std::string& tmp, const std::vector<FieldDef>& fields,
                        const std::vector<const ActualColumn*>& extras)
{
    // Defined columns come from ColumnSql, just as CreateTable writes them. Extra columns come
    // back with their declared type, NOT NULL flag and default text only.
    std::string create = "CREATE TABLE " + sqlite::QuoteId(tmp) + " (";
    bool first = true;
    for (const auto& f : fields) {
        create += (first ? "" : ", ") + ColumnSql(f);
        first = false;
    }
    for (const auto* c : extras) {
        create += (first ? "" : ", ") + sqlite::QuoteId(c->name) + " " + c->decl + (c->notNull ? " NOT NULL" : "") +
                  (c->dflt ? " DEFAULT " + *c->dflt : "");
        first = false;
    }
    create += ")";
    db.exec(create);
}

// The statements that create the table's indexes.
std::vector<std::string> IndexSql(Database& db, const std::string& table)
{
    // Read before the old table is dropped, because dropping a table drops its indexes. Automatic
    // indexes have no SQL and are left out.
    std::vector<std::string> indexSql;
    Statement s = db.prepare(
        "SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name=? COLLATE NOCASE AND sql IS NOT NULL");
    s.bind(1, table);
    while (s.step()) indexSql.push_back(s.readText("sql", ""));
    return indexSql;
}

// The highest ID the table ever gave, when it has one.
std::optional<long long> SequenceOf(Database& db, const std::string& table)
{
    // sqlite_sequence exists only once some AUTOINCREMENT table has been made, so its presence is
    // checked first. No value means the table has no row in it.
    std::optional<long long> oldSeq;
    Statement s = db.prepare("SELECT count(*) FROM sqlite_master WHERE name='sqlite_sequence'");
    s.step();
    if (std::get<long long>(s.value(0)) > 0) {
        Statement q = db.prepare("SELECT seq FROM sqlite_sequence WHERE name=? COLLATE NOCASE");
        q.bind(1, table);
        if (q.step()) oldSeq = q.readLong("seq", 0);
    }
    return oldSeq;
}

// One column copied into the rebuilt table.
struct RowCopy {
    const FieldDef* def;       // nullptr for an extra column
    const ActualColumn* from;  // nullptr when the column is new
    bool same;                 // unchanged column: copy as is
    // The column's name in the new table: the definition's spelling for a defined column, the old
    // name for an extra one. The value itself is read under from->name.
    std::string name;
};

// Defined columns the old table lacks are not copied, so the new table fills them with their
// DEFAULT or NULL. same marks columns CompareField finds unchanged, which CopyRows copies without
// conversion.
std::vector<RowCopy> RowCopies(const std::vector<FieldDef>& fields, const std::vector<ActualColumn>& cols,
                               const std::vector<const ActualColumn*>& extras)
{
    std::vector<RowCopy> copies;
    for (const auto& f : fields) {
        const ActualColumn* c = FindColumn(cols, f.Name);
        if (c) copies.push_back({&f, c, CompareField(f, *c).empty(), f.Name});
    }
    for (const auto* c : extras) copies.push_back({nullptr, c, true, c->name});
    return copies;
}

// Copies every row in its natural order, keeping rowids (and with them IDs
// and the order readings were stored in).
void CopyRows(Database& db, const std::string& table, const std::string& tmp, const std::vector<RowCopy>& copies,
              bool hasAuto)
{
    // With no auto-increment column the rowid is written explicitly. With one, the ID column is
    // itself the rowid and carries it among the copies.
    std::string insert = "INSERT INTO " + sqlite::QuoteId(tmp) + " (";
    std::string values;
    int n = 0;
    if (!hasAuto) insert += "rowid", values += "?", ++n;
    for (const auto& c : copies) {
        insert += std::string(n ? ", " : "") + sqlite::QuoteId(c.name);
        values += std::string(n ? ", " : "") + "?";
        ++n;
    }
    if (n == 0) {
        insert += "rowid";  // a table with nothing to copy still keeps its rows
        values = "?";
    }
    insert += ") VALUES (" + values + ")";
    Statement ins = db.prepare(insert);
    // Column 0 is always the rowid under its own alias, so the bind below takes it by position.
    // Copied columns are read by name.
    Statement sel = db.prepare("SELECT rowid AS brantel_rowid, * FROM " + sqlite::QuoteId(table) + " ORDER BY rowid");
    while (sel.step()) {
        int i = 1;
        // Matches the two insert forms above. The rowid is bound when it leads the column list:
        // when there is no auto-increment column, or when there is nothing else to copy.
        if (!hasAuto || copies.empty()) ins.bind(i++, sel.value(0));
        for (const auto& c : copies) {
            Value v = sel.value(c.from->name);
            if (!c.same && c.def) v = CarryOver(*c.def, v);
            // Applied after any conversion as well, so a required column never receives NULL: it
            // gets its defined default, or 0 without one.
            if (c.def && c.def->Required && sqlite::IsNull(v))
                v = c.def->DefaultValue ? Value(*c.def->DefaultValue) : Value(0LL);
            ins.bind(i++, v);
        }
        ins.run();
    }
    // Ends the read so no statement is still stepping over the old table when RebuildTable drops
    // it.
    sel.reset();
}

// IDs are never reused: the rebuilt table goes on after the highest ID ever
// given, not just the highest one left.
void KeepSequence(Database& db, const std::string& table, long long oldSeq)
{
    // The rename moves the temporary table's sequence row, which the copied IDs set, over to the
    // table's name, and max keeps whichever is higher. Example: IDs 1..10 were given and 8..10
    // deleted. The copy sets 7, the old 10 wins, and the next row gets 11.
    Statement u = db.prepare("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?");
    u.bind(1, oldSeq).bind(2, table);
    u.run();
    // No row changed means the copy inserted nothing, so the old sequence goes in as a new row.
    if (db.changes() == 0) {
        Statement a = db.prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
        a.bind(1, table).bind(2, oldSeq);
        a.run();
    }
}

// SQLite cannot change a column's type or constraints in place, so the table is rebuilt: make a
// copy with the defined columns, copy every row, drop the old table, rename the copy, then restore
// its sequence and indexes. It runs inside RepairTableToDefinition's savepoint, so a failure at
// any step rolls back to the old table.
void RebuildTable(Database& db, const std::string& table, const std::vector<FieldDef>& fields,
                  const std::vector<ActualColumn>& cols)
{
    const std::string tmp = table + "_rebuild";
    // A table left under this name by an earlier run is dropped first, since CREATE TABLE would
    // fail on it.
    db.exec("DROP TABLE IF EXISTS " + sqlite::QuoteId(tmp));
    // Columns the definition does not name stay, as they were.
    const std::vector<const ActualColumn*> extras = ExtraColumns(fields, cols);
    CreateRebuiltTable(db, tmp, fields, extras);
    const std::vector<std::string> indexSql = IndexSql(db, table);
    const std::optional<long long> oldSeq = SequenceOf(db, table);
    const bool hasAuto = std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return f.AutoIncrement(); });
    CopyRows(db, table, tmp, RowCopies(fields, cols, extras), hasAuto);
    db.exec("DROP TABLE " + sqlite::QuoteId(table));
    db.exec("ALTER TABLE " + sqlite::QuoteId(tmp) + " RENAME TO " + sqlite::QuoteId(table));
    if (hasAuto && oldSeq) KeepSequence(db, table, *oldSeq);
    // The indexes come back exactly as they were, not as defined. RepairTableToDefinition compares
    // them and mends them afterwards.
    for (const auto& sql : indexSql) db.exec(sql);
}

}  // namespace

// ---- definitions ----------------------------------------------------------------

FieldDef ParseFieldDef(const std::string& def)
{
    // Example: "Range,<dbInteger's number>,1,F,8,0,x,x" gives a non-required Integer at position 8
    // with default 0. Defaults are read only for numeric, non-key types, and size only for Text.
    // Any field count other than eight raises Bad Table Def String.
    auto p = Split(def, ',');
    if (p.size() != 8) throw Error(sqlite::kErrBadDefinition, "Bad Table Def String");
    FieldDef f;
    f.Name = p[0];
    f.Type = std::atoi(p[1].c_str());
    f.Attributes = std::atoi(p[2].c_str());
    f.Required = p[3] == "T";
    f.OrdinalPosition = std::atoi(p[4].c_str());
    if (f.Type != dbText && f.Type != dbMemo && f.Type != dbBoolean && f.Type != dbDate && !f.AutoIncrement()) {
        char* end = nullptr;
        double v = std::strtod(p[5].c_str(), &end);
        // The whole field must be a number. An unparsable default such as "x" leaves DefaultValue
        // empty instead of failing.
        if (!p[5].empty() && end && *end == '\0') f.DefaultValue = v;
    }
    if (f.Type == dbText) f.Size = std::atoi(p[6].c_str());
    f.AllowZeroLength = p[7] == "T";
    return f;
}

// Four fields: name, primary, unique, column. "PrimaryKey,T,T,TestID" is a unique primary index on
// TestID.
IndexDef ParseIndexDef(const std::string& def)
{
    auto p = Split(def, ',');
    if (p.size() != 4) throw Error(sqlite::kErrBadDefinition, "Bad Index Def String");
    return IndexDef{p[0], p[1] == "T", p[2] == "T", p[3]};
}

// Built once on first call and kept for the program's life, so the pointers FindTableDefinition
// returns stay valid.
const std::vector<TableDefinition>& AllTableDefinitions()
{
    static const std::vector<TableDefinition> defs = BuildDefinitions();
    return defs;
}

// Matches ignoring case. Returns nullptr for a table without a definition.
const TableDefinition* FindTableDefinition(const std::string& table)
{
    for (const auto& t : AllTableDefinitions())
        if (EqualNoCase(t.Name, table)) return &t;
    return nullptr;
}

// Returns a pointer into ParsedTables that stays valid for the rest of the program. BindingTable
// keeps such pointers in each binding's Def.
const FieldDef* FindFieldDef(const std::string& table, const std::string& column)
{
    const auto& m = ParsedTables();
    auto it = m.find(Upper(table));
    if (it == m.end()) return nullptr;
    for (const auto& f : it->second.fields)
        if (EqualNoCase(f.Name, column)) return &f;
    return nullptr;
}

// The tables of a tests export file. FixTestsExportFile also creates missing tables in this order.
const std::vector<std::string>& TestTableNames()
{
    static const std::vector<std::string> v = {
        "TblAutoByLift", "TblByDepr",     "TblByLiftOrDeprData", "TblByLiftPitotData", "TblCarbData", "TblCarbTest",
        "TblCfmByKbd",   "TblCompatible", "TblCustomer",         "TblManualByLift",    "TblPortMap",  "TblPortMapData",
        "TblTest"};
    return v;
}

// The tables of a setups export file. TblCompatible and TblCustomer appear in both lists.
const std::vector<std::string>& SetupTableNames()
{
    static const std::vector<std::string> v = {"TblCarbDef", "TblCompatible", "TblCustomer", "TblCustomNames",
                                               "TblHead",    "TblMapDef",     "TblOperator", "TblTestSetups"};
    return v;
}

// Converts v into what column f keeps, raising an Error instead of storing anything the rules
// forbid. NULL passes through unless the column is required. Numbers go through NumberOf under the
// field's name, so a conversion error names the column.
Value StoredValue(const FieldDef& f, const Value& v)
{
    if (sqlite::IsNull(v)) {
        if (f.Required)
            throw Error(sqlite::kErrRequired, "The field '" + f.Name +
                                                  "' cannot contain a Null value because the "
                                                  "Required property for this field is set to True.");
        return v;
    }
    switch (f.Type) {
    // Any non-zero number is true, so 2 and -1 both store as true.
    case dbBoolean: return sqlite::StoredBool(sqlite::NumberOf(v, f.Name) != 0);
    // Integer kinds are rounded into their range by RoundToRange, which names the column in its
    // error: Byte 0..255, Integer -32768..32767, Long the signed 32-bit range.
    case dbByte: return sqlite::RoundToRange(sqlite::NumberOf(v, f.Name), 0, 255, f.Name);
    case dbInteger: return sqlite::RoundToRange(sqlite::NumberOf(v, f.Name), -32768, 32767, f.Name);
    case dbLong: return sqlite::RoundToRange(sqlite::NumberOf(v, f.Name), -2147483648LL, 2147483647LL, f.Name);
    // Singles are narrowed through ToSingle, so the stored value is what a single-precision column
    // holds.
    case dbSingle: return sqlite::ToSingle(sqlite::NumberOf(v, f.Name));
    // A Date is kept as the text given, without checking it. Any other kind of value raises a type
    // mismatch.
    case dbDate:
        if (!std::holds_alternative<std::string>(v))
            throw Error(sqlite::kErrTypeMismatch, "Type mismatch (" + f.Name + ")");
        return v;
    // Numbers become text first, integers by std::to_string and reals by json::formatNumber. The
    // length is then checked against the column's size as CharCount counts it.
    case dbText:
    case dbMemo: {
        std::string s;
        if (auto p = std::get_if<std::string>(&v)) s = *p;
        else if (auto n = std::get_if<long long>(&v)) s = std::to_string(*n);
        else s = json::formatNumber(std::get<double>(v));
        if (f.Type == dbText && f.Size > 0 && sqlite::CharCount(s) > (size_t)f.Size)
            throw Error(sqlite::kErrFieldTooSmall,
                        "The field '" + f.Name + "' is too small to accept the amount of data you attempted to add.");
        // Fd gives every text field it builds allow-zero-length T, so this check applies only to
        // definitions written some other way.
        if (!f.AllowZeroLength && s.empty())
            throw Error(3315, "Field '" + f.Name + "' cannot be a zero-length string.");
        return s;
    }
    // A type without a case here passes through unchanged.
    default: return v;
    }
}

// Writes the column as both CREATE TABLE and ADD COLUMN take it. The key becomes INTEGER PRIMARY
// KEY AUTOINCREMENT, which aliases the rowid and never reuses an ID. Text columns get COLLATE
// NOCASE, so comparisons and indexes on them ignore case.
std::string ColumnSql(const FieldDef& f)
{
    if (f.AutoIncrement()) return sqlite::QuoteId(f.Name) + " INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string sql = sqlite::QuoteId(f.Name) + " " + DeclOf(f);
    if (f.Required) sql += " NOT NULL";
    // Only numeric columns get a DEFAULT clause, and CompareField checks defaults for exactly
    // these types.
    if (f.DefaultValue && f.Type != dbBoolean && f.Type != dbDate && f.Type != dbText && f.Type != dbMemo)
        sql += " DEFAULT " + json::formatNumber(*f.DefaultValue);
    if (f.Type == dbText || f.Type == dbMemo) sql += " COLLATE NOCASE";
    return sql;
}

// Example: table TblTest and primary index PrimaryKey give "TblTest.PrimaryKey.primary".
// ReadIndexes undoes this to recognise the index.
std::string IndexSqlName(const std::string& table, const IndexDef& index)
{
    return table + "." + index.Name + (index.Primary ? ".primary" : "");
}

// ---- one table ---------------------------------------------------------------------

void AddFieldFromDefinition(Database& db, const std::string& fieldDef, const std::string& table)
{
    FieldDef f = ParseFieldDef(fieldDef);
    // SQLite's ADD COLUMN cannot add a PRIMARY KEY, so the key column is refused here with an
    // error that names it.
    if (f.AutoIncrement())
        throw Error(sqlite::kErrEngine, "An auto-increment column can only be made with its table (" + f.Name + ").");
    db.exec("ALTER TABLE " + sqlite::QuoteId(table) + " ADD COLUMN " + ColumnSql(f));
}

void AddIndexFromDefinition(Database& db, const std::string& indexDef, const std::string& table)
{
    IndexDef ix = ParseIndexDef(indexDef);
    // A primary index is written as a UNIQUE index. The .primary suffix in its name is all that
    // marks it primary.
    db.exec(std::string("CREATE ") + (ix.Unique || ix.Primary ? "UNIQUE " : "") + "INDEX " +
            sqlite::QuoteId(IndexSqlName(table, ix)) + " ON " + sqlite::QuoteId(table) + " (" +
            sqlite::QuoteId(ix.Column) + ")");
}

bool CreateTable(Database& db, const std::string& table)
{
    try {
        const TableDefinition* def = FindTableDefinition(table);
        if (!def) throw Error(sqlite::kErrNoSuchTable, "No definition for table " + table);
        // An existing table is dropped under the name it actually has, whatever its case, and its
        // rows are lost. The new table takes the definition's spelling.
        if (auto existing = db.findTable(table)) db.exec("DROP TABLE " + sqlite::QuoteId(*existing));
        std::string sql = "CREATE TABLE " + sqlite::QuoteId(def->Name) + " (";
        // Columns go in list order, not by OrdinalPosition.
        for (size_t i = 0; i < def->Fields.size(); ++i)
            sql += (i ? ", " : "") + ColumnSql(ParseFieldDef(def->Fields[i]));
        sql += ")";
        db.exec(sql);
        for (const auto& ix : def->Indexes) AddIndexFromDefinition(db, ix, def->Name);
        return true;
    } catch (const Error& e) {
        // An Error numbered 0 fails quietly. Any other shows its number and text before returning
        // false.
        if (e.Number == 0) return false;
        WarningBox("Error Creating Database Table: " + table + "\r" + std::to_string(e.Number) + "\r" + e.Description);
        return false;
    }
}

// Lists every difference as a text for the user, one per defined column or index. Columns and
// indexes the definition does not name are left to TableExtras.
std::vector<std::string> TableDifferences(Database& db, const std::vector<std::string>& fieldDefs,
                                          const std::vector<std::string>& indexDefs, const std::string& table)
{
    std::vector<std::string> diffs;
    auto actual = db.findTable(table);
    // A missing table is the only difference reported for it.
    if (!actual) return {"missing table"};
    auto cols = ReadColumns(db, *actual);
    auto ixs = ReadIndexes(db, *actual);
    std::vector<FieldDef> fields;
    for (const auto& s : fieldDefs) fields.push_back(ParseFieldDef(s));
    for (const auto& f : fields) {
        const ActualColumn* c = FindColumn(cols, f.Name);
        if (!c) diffs.push_back("missing column " + f.Name);
        else if (auto d = CompareField(f, *c); !d.empty()) diffs.push_back(d);
    }
    std::vector<IndexDef> indexes;
    for (const auto& s : indexDefs) indexes.push_back(ParseIndexDef(s));
    for (const auto& d : indexes) {
        const ActualIndex* ix = FindIndex(ixs, d.Name);
        if (!ix) diffs.push_back("missing index " + d.Name);
        else if (auto m = CompareIndex(d, *ix); !m.empty()) diffs.push_back(m);
    }
    return diffs;
}

// An index counts as named when FindIndex on that index alone matches some definition. Automatic
// and unprefixed indexes are therefore always reported as extra.
std::vector<std::string> TableExtras(Database& db, const std::vector<std::string>& fieldDefs,
                                     const std::vector<std::string>& indexDefs, const std::string& table)
{
    std::vector<std::string> extras;
    auto actual = db.findTable(table);
    if (!actual) return extras;
    std::vector<FieldDef> fields;
    for (const auto& s : fieldDefs) fields.push_back(ParseFieldDef(s));
    for (const auto& c : ReadColumns(db, *actual))
        if (!std::any_of(fields.begin(), fields.end(), [&](const FieldDef& f) { return EqualNoCase(f.Name, c.name); }))
            extras.push_back("extra column " + c.name);
    std::vector<IndexDef> indexes;
    for (const auto& s : indexDefs) indexes.push_back(ParseIndexDef(s));
    for (const auto& ix : ReadIndexes(db, *actual)) {
        bool named = std::any_of(indexes.begin(), indexes.end(),
                                 [&](const IndexDef& d) { return FindIndex({ix}, d.Name) != nullptr; });
        if (!named) extras.push_back("extra index " + ix.name);
    }
    return extras;
}

bool TableMatchesDefinition(Database& db, const std::vector<std::string>& fieldDefs,
                            const std::vector<std::string>& indexDefs, const std::string& table)
{
    // Any Error while reading, including a malformed definition string, counts as a mismatch.
    try {
        return TableDifferences(db, fieldDefs, indexDefs, table).empty();
    } catch (const Error&) {
        return false;
    }
}

bool RepairTableToDefinition(Database& db, const std::vector<std::string>& fieldDefs,
                             const std::vector<std::string>& indexDefs, const std::string& table)
{
    try {
        std::vector<FieldDef> fields;
        for (const auto& s : fieldDefs) fields.push_back(ParseFieldDef(s));
        std::vector<IndexDef> indexes;
        for (const auto& s : indexDefs) indexes.push_back(ParseIndexDef(s));
        auto actual = db.findTable(table);
        // A missing table is not created here. FixTables does that.
        if (!actual) return false;

        // Everything below commits together at release(), or is rolled back by the Savepoint's
        // destructor when an Error leaves the block.
        Savepoint sp(db, "repair_table");
        auto cols = ReadColumns(db, *actual);
        // Any missing or differing defined column rebuilds the whole table. Extra columns alone
        // never cause a rebuild.
        bool rebuild = false;
        for (const auto& f : fields) {
            const ActualColumn* c = FindColumn(cols, f.Name);
            if (!c || !CompareField(f, *c).empty()) rebuild = true;
        }
        if (rebuild) RebuildTable(db, *actual, fields, cols);

        // Indexes are read again here because a rebuild dropped and recreated them.
        auto ixs = ReadIndexes(db, *actual);
        for (const auto& d : indexes) {
            const ActualIndex* ix = FindIndex(ixs, d.Name);
            if (ix && CompareIndex(d, *ix).empty()) continue;
            if (ix) db.exec("DROP INDEX " + sqlite::QuoteId(ix->sqlName));
            // The parsed index is written back as a definition string so AddIndexFromDefinition
            // builds it the same way CreateTable does. Indexes the definition does not name stay
            // in place.
            std::string def = d.Name + "," + (d.Primary ? "T" : "F") + "," + (d.Unique ? "T" : "F") + "," + d.Column;
            AddIndexFromDefinition(db, def, *actual);
        }
        sp.release();
        return true;
    } catch (const Error&) {
        return false;
    }
}

// ---- files ------------------------------------------------------------------------------

namespace {

bool CreateTables(Database& db, const std::vector<std::string>& names)
{
    // Stops at the first table that fails. CreateTable has already shown its message.
    for (const auto& n : names)
        if (!CreateTable(db, n)) return false;
    return true;
}

// The single row that marks a file. Export files and a TblCompatible newly created by FixTables
// get it.
void AddCompatibleRow(Database& db)
{
    Statement s = db.prepare("INSERT INTO TblCompatible (Version) VALUES (1)");
    s.run();
}

std::vector<std::string> AllNames()
{
    std::vector<std::string> v;
    // Names in BuildDefinitions order, which is the order tables are created in.
    for (const auto& t : AllTableDefinitions()) v.push_back(t.Name);
    return v;
}

void ShowFileError(const Error& e)
{
    WarningBox("Error Creating Database File.\r" + std::to_string(e.Number) + "\r" + e.Description);
}

// Must run right after the failing call, before anything else can change errno.
std::string ErrnoText() { return std::strerror(errno); }

// A new file is built under a temporary name in the folder of its final name
// and renamed into place only once it is complete and on disk, so a creation
// cut short (killed, a power cut, a failed step) never leaves a half-made file
// under the final name. The builder holds a flock on its temporary file for
// its whole life; one left by a builder that died has no lock and is removed
// by the next creation of the same name.
class FileUnderConstruction {
public:
    explicit FileUnderConstruction(const std::string& finalPath) : final_(finalPath)
    {
        // An empty file holds nothing to lose (an older version's creation
        // cut short left one); anything else is somebody's file.
        auto kind = sqlite::ProbeFile(finalPath);
        // A database, or any file that is neither missing nor empty, stops creation with
        // database-exists before anything is written.
        if (kind != sqlite::FileKind::Missing && kind != sqlite::FileKind::Empty)
            throw Error(sqlite::kErrDatabaseExists, "Database '" + finalPath + "' already exists.");
        fs::path p(finalPath);
        // The temporary file lives in the final name's folder, so the later rename stays within
        // one file system.
        dir_ = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        // Example: for "tests.db" the temporary names are ".tests.db.creating-<pid>-<attempt>",
        // hidden by the leading dot.
        prefix_ = "." + p.filename().string() + ".creating-";
        // Runs before this builder makes its own file, so the sweep can never remove it.
        RemoveAbandoned();
        for (int attempt = 0; fd_ < 0; ++attempt) {
            temp_ = (dir_ / (prefix_ + std::to_string(::getpid()) + "-" + std::to_string(attempt))).string();
            // O_EXCL keeps the name to this process alone. An existing name (EEXIST) moves on to
            // the next attempt, up to 100, and any other failure throws.
            fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                if (errno != EEXIST || attempt >= 100)
                    throw Error(sqlite::kErrEngine, "Could not create '" + temp_ + "': " + ErrnoText());
                continue;
            }
            // Another creation may have taken the new file for abandoned in
            // the moment before the lock: then start over with a new name.
            struct stat mine {
            }, named{};
            // The lock proves ownership only if the name still points at the opened file, so the
            // device and inode of the descriptor and of the path are compared. A failed lock or a
            // mismatch closes the descriptor and loops to a new name.
            if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &mine) != 0 ||
                ::stat(temp_.c_str(), &named) != 0 || mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    // Unless finish() got the file into place, removes the temporary file and the journal SQLite
    // may have left beside it.
    ~FileUnderConstruction()
    {
        if (!done_) {
            ::unlink(temp_.c_str());
            ::unlink((temp_ + "-journal").c_str());
        }
        if (fd_ >= 0) ::close(fd_);  // only after the database connection on it has closed
    }
    FileUnderConstruction(const FileUnderConstruction&) = delete;
    FileUnderConstruction& operator=(const FileUnderConstruction&) = delete;

    // The name the database must be opened under while it is built.
    const std::string& path() const { return temp_; }

    // Call once every connection to path() has closed.
    void finish()
    {
        // Flushes the file through the descriptor held since construction before naming it, so the
        // final name never points at unwritten data.
        if (::fsync(fd_) != 0) throw Error(sqlite::kErrEngine, "Could not write '" + temp_ + "': " + ErrnoText());
        int rc;
        // An empty file at the final name, left by a creation cut short, is replaced by a plain
        // rename. Otherwise the final name must not exist.
        if (sqlite::ProbeFile(final_) == sqlite::FileKind::Empty) {
            rc = ::rename(temp_.c_str(), final_.c_str());
        } else {
            // Never over a file that appeared meanwhile.
            rc = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE);
            // Where renameat2 is missing, link() gives the same no-replace rule, failing with
            // EEXIST on an existing name, and the temporary name is then removed.
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {  // a file system without it
                rc = ::link(temp_.c_str(), final_.c_str());
                if (rc == 0) ::unlink(temp_.c_str());
            }
        }
        if (rc != 0) {
            // A file that appeared at the final name during the build turns into the same
            // database-exists error the constructor gives.
            if (errno == EEXIST) throw Error(sqlite::kErrDatabaseExists, "Database '" + final_ + "' already exists.");
            throw Error(sqlite::kErrEngine, "Could not name the new file '" + final_ + "': " + ErrnoText());
        }
        // From here the file lives under its final name. The destructor then only closes the
        // descriptor, which also releases the lock.
        done_ = true;
        // The rename itself must survive a power cut.
        int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }

private:
    // A temporary file whose lock can be taken has no living builder, because each builder holds
    // its lock until its destructor runs. Such a file and its journal are removed. A folder that
    // cannot be listed skips the sweep.
    void RemoveAbandoned()
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_, ec)) {
            const std::string name = entry.path().filename().string();
            // Journals are skipped in the scan and removed together with their file. The size test
            // guards the compare of the last eight characters with "-journal".
            if (name.rfind(prefix_, 0) != 0 || name.size() < 8 || name.compare(name.size() - 8, 8, "-journal") == 0)
                continue;
            int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                ::unlink((entry.path().string() + "-journal").c_str());
                ::unlink(entry.path().c_str());
            }
            ::close(fd);
        }
    }

    std::string final_;
    fs::path dir_;
    std::string prefix_;
    std::string temp_;
    int fd_ = -1;
    bool done_ = false;
};

// Builds a file of these tables (and the compatibility row) under a temporary
// name and moves it into place. Errors other than a table's (which shows its
// own message) are shown when message is set.
bool CreateFileWithTables(const std::string& path, const std::vector<std::string>& names, bool compatibleRow,
                          bool compact, bool message)
{
    try {
        // Throws database-exists here, before any table is made, when the final name already holds
        // a file.
        FileUnderConstruction file(path);
        {
            // The connection is scoped so it closes before finish(), which syncs and renames the
            // file.
            Database db(file.path());
            sqlite::Transaction tr(db);
            // Returning here destroys the uncommitted transaction and then the
            // FileUnderConstruction, which removes the temporary file.
            if (!CreateTables(db, names)) return false;  // nothing is left behind
            if (compatibleRow) AddCompatibleRow(db);
            tr.commit();
            // VACUUM runs after the commit because SQLite refuses it inside a transaction. It
            // packs the new file's pages.
            if (compact) db.exec("VACUUM");
        }
        file.finish();
        return true;
    } catch (const Error& e) {
        if (message) ShowFileError(e);
        return false;
    }
}

// Checks every column name against the definition before preparing, so an unknown column raises
// item-not-found instead of an SQL error. Values then pass through StoredValue, whose errors name
// the column. Returns the new row's rowid, which is its ID where the table has one.
long long Insert(Database& db, const std::string& table, const std::vector<std::pair<std::string, Value>>& row)
{
    std::string cols, marks;
    for (size_t i = 0; i < row.size(); ++i) {
        if (!FindFieldDef(table, row[i].first))
            throw Error(sqlite::kErrItemNotFound, "Item not found in this collection (" + row[i].first + ").");
        cols += (i ? ", " : "") + sqlite::QuoteId(row[i].first);
        marks += i ? ", ?" : "?";
    }
    Statement s = db.prepare("INSERT INTO " + sqlite::QuoteId(table) + " (" + cols + ") VALUES (" + marks + ")");
    for (size_t i = 0; i < row.size(); ++i)
        s.bind((int)i + 1, StoredValue(*FindFieldDef(table, row[i].first), row[i].second));
    s.run();
    return db.lastInsertId();
}

// Returns 0 when the query yields no row. The first column must hold an integer, as count(*) does.
long long Count(Database& db, const std::string& sql)
{
    Statement s = db.prepare(sql);
    return s.step() ? std::get<long long>(s.value(0)) : 0;
}

// The custom-name rows of the items 1..26 that the table lacks.
void AddMissingCustomNameRows(Database& db)
{
    // New rows get ItemNo alone, so their Name is NULL. Items already present are left as they
    // are, so a second call adds nothing.
    for (long long n = 1; n <= 26; ++n) {
        Statement s = db.prepare("SELECT count(*) FROM TblCustomNames WHERE ItemNo = ?");
        s.bind(1, n);
        s.step();
        if (std::get<long long>(s.value(0)) == 0) Insert(db, "TblCustomNames", {{"ItemNo", n}});
    }
}

// The sample map, carburetor and head and the three setups that use them;
// returns the ID of the "My Head" setup.
long long AddSampleCatalogue(Database& db)
{
    std::vector<std::pair<std::string, Value>> map;
    // Planes 1..3 take kind, rows and columns from this table, so plane 2 is kind 1 with 3 rows
    // and 4 columns. Planes 4..10 get kind 0 with 2 rows and 2 columns.
    const long long kinds[3][3] = {{2, 2, 3}, {1, 3, 4}, {3, 6, 3}};
    for (int n = 1; n <= 10; ++n) {
        long long k = n <= 3 ? kinds[n - 1][0] : 0, r = n <= 3 ? kinds[n - 1][1] : 2, c = n <= 3 ? kinds[n - 1][2] : 2;
        map.push_back({"PlaneKind" + std::to_string(n), k});
        map.push_back({"PlaneRows" + std::to_string(n), r});
        map.push_back({"PlaneCols" + std::to_string(n), c});
    }
    long long mapId = Insert(db, "TblMapDef", map);

    long long carbId = Insert(db, "TblCarbDef",
                              {{"Description", "Sample Carb"},
                               {"Mfg", "ABC Manufacturing"},
                               {"ModelNo", "Model A"},
                               {"SerialNo", "1"},
                               {"Venturis", 2LL},
                               {"Restrictor", 0.0},
                               {"JetMethod", 0LL},
                               {"JetSize", 0.03},
                               {"AirBleed", 0.1},
                               {"PrimaryVenturi", 1.0},
                               {"PrimaryBody", 2.0},
                               {"PrimaryBoosterID", 0.375},
                               {"PrimaryBoosterOD", 0.625},
                               {"SecondaryVenturi", 1.0},
                               {"SecondaryBody", 2.0},
                               {"SecondaryBoosterID", 0.375},
                               {"SecondaryBoosterOD", 0.625}});

    // Only some valve columns are given. SeatWidth, ProfileTaper and the others left out take
    // their DEFAULT 0, and Locked is stored as false.
    long long headId = Insert(db, "TblHead",
                              {{"Description", "Sample Head"},
                               {"Mfg", "Acme Heads"},
                               {"ModelNo", "SH-44"},
                               {"SerialNo", "1"},
                               {"IntakePer", 1LL},
                               {"IntakeVDia", 1.6},
                               {"IntakeStemDia", 0.343},
                               {"IntakeProfileDia", 0.3},
                               {"IntakeSeatAngle", 45.0},
                               {"IntakeInnerDia", 1.45},
                               {"IntakeXArea1", 3.1},
                               {"IntakeXArea2", 3.3},
                               {"IntakeXArea3", 2.6},
                               {"IntakeXArea4", 2.9},
                               {"ExhaustPer", 1LL},
                               {"ExhaustVDia", 1.4},
                               {"ExhaustStemDia", 0.343},
                               {"ExhaustProfileDia", 0.3},
                               {"ExhaustSeatAngle", 45.0},
                               {"ExhaustInnerDia", 1.25},
                               {"ExhaustXArea1", 2.8},
                               {"ExhaustXArea2", 2.9},
                               {"ExhaustXArea3", 3.1},
                               {"ExhaustXArea4", 3.3},
                               {"Locked", 0LL}});

    // IsIntake and SwirlOn are given as -1, which StoredValue stores as true. Lifts not given keep
    // the column default 0.
    auto setup = [&](long long kind, const char* name, long long carb, long long mapid, int lifts, auto liftOf) {
        std::vector<std::pair<std::string, Value>> row = {
            {"TestKind", kind},   {"TestName", name},      {"HeadID", headId},  {"CarbID", carb},  {"MapID", mapid},
            {"IsIntake", -1LL},   {"WeatherCorrect", 0LL}, {"SwirlOn", -1LL},   {"TumbleOn", 0LL}, {"Leakage", 0.0},
            {"FudgeFactor", 1.0}, {"PitotPerLift", 0LL},   {"UseLDRatio", 0LL}, {"Locked", 0LL}};
        for (int n = 1; n <= lifts; ++n) row.push_back({"Lift" + std::to_string(n), liftOf(n)});
        return Insert(db, "TblTestSetups", row);
    };
    // All three setups use the sample head. My Head and My Map get Lift1..Lift24 from 0.05 up to
    // 1.2, and My Carb gets Lift1..Lift6 from 5 up to 30.
    long long myHead = setup(5, "My Head", 0, 0, 24, [](int n) { return 0.05 * n; });
    setup(6, "My Carb", carbId, 0, 6, [](int n) { return 5.0 * n; });
    setup(4, "My Map", 0, mapId, 24, [](int n) { return 0.05 * n; });
    return myHead;
}

}  // namespace

bool CreateTestDatabase(const std::string& path, const std::string& password)
{
    // SQLite files carry no password; every caller passes an empty one.
    return CreateFileWithTables(path, AllNames(), false, false, true);
}

// Builds the full file the way CreateFileWithTables does, but also writes the version row, the 26
// custom-name rows and the sample catalogue in the same transaction. activeSetupId is set only
// after the file is in place.
bool CreateDefaultTestDatabase(const std::string& path, long* activeSetupId)
{
    try {
        FileUnderConstruction file(path);
        long long myHead = 0;
        {
            Database db(file.path());
            sqlite::Transaction tr(db);
            if (!CreateTables(db, AllNames())) return false;  // the table's message was shown
            Insert(db, "TblCompatible", {{"Version", 1LL}});
            AddMissingCustomNameRows(db);
            myHead = AddSampleCatalogue(db);
            tr.commit();
        }
        file.finish();
        if (activeSetupId) *activeSetupId = (long)myHead;
        return true;
    } catch (const Error& e) {
        ShowFileError(e);
        return false;
    }
}

// Both export files hold only their own tables plus the version row, are compacted, and report
// errors only through the return value.
bool CreateTestsExportFile(const std::string& path)
{
    return CreateFileWithTables(path, TestTableNames(), true, true, false);
}

bool CreateSetupsExportFile(const std::string& path)
{
    return CreateFileWithTables(path, SetupTableNames(), true, true, false);
}

// Checks only tables the file has, since missing tables are FixTables's matter. Example: 20
// distinct item numbers within 1..26 are reported as "6 of the 26 custom data names".
std::vector<std::string> MissingDefaultRows(Database& db)
{
    std::vector<std::string> missing;
    if (db.hasTable("TblCompatible") && Count(db, "SELECT count(*) FROM TblCompatible") == 0)
        missing.push_back("TblCompatible: no row");
    if (db.hasTable("TblCustomNames")) {
        long long items = Count(db, "SELECT count(DISTINCT ItemNo) FROM TblCustomNames WHERE ItemNo BETWEEN 1 AND 26");
        if (items < 26)
            missing.push_back("TblCustomNames: " + std::to_string(26 - items) + " of the 26 custom data names");
    }
    // The catalogue never lets its last setup go: an empty one is a file made
    // without its rows.
    if (db.hasTable("TblTestSetups") && Count(db, "SELECT count(*) FROM TblTestSetups") == 0)
        missing.push_back("TblTestSetups: no test setup");
    return missing;
}

// Returns what was missing before restoring, so the caller can report what was put back. All
// additions commit together, and an empty TblTestSetups brings back the whole sample catalogue
// with its map, carburetor and head.
std::vector<std::string> RestoreDefaultRows(Database& db)
{
    std::vector<std::string> missing = MissingDefaultRows(db);
    if (missing.empty()) return missing;
    sqlite::Transaction tr(db);
    if (Count(db, "SELECT count(*) FROM TblCompatible") == 0) AddCompatibleRow(db);
    AddMissingCustomNameRows(db);
    if (Count(db, "SELECT count(*) FROM TblTestSetups") == 0) AddSampleCatalogue(db);
    tr.commit();
    return missing;
}

namespace {

void RefuseEmptyFile(const std::string& path)
{
    // SQLite would take an empty file for a new database and write one into it.
    if (sqlite::ProbeFile(path) == sqlite::FileKind::Empty)
        throw Error(sqlite::kErrNotADatabase, EmptyFileMessage(path));
}

// In check mode, counts the tables of the set that match their definition. In repair mode, repairs
// each table found, then creates every table of the set not found, in creationOrder, each in its
// own transaction. File names are matched to the set ignoring case, and the result is true only
// when every table of the set ends up good.
bool FixTables(Database& db, bool checkOnly, const std::vector<std::string>& set,
               const std::vector<std::string>& creationOrder)
{
    size_t good = 0;
    std::vector<std::string> seen;
    for (const auto& name : db.tableNames()) {
        auto it = std::find_if(set.begin(), set.end(), [&](const std::string& s) { return EqualNoCase(s, name); });
        if (it == set.end()) continue;
        // Records the set's own spelling, which the creation loop compares against exactly.
        seen.push_back(*it);
        const TableDefinition* def = FindTableDefinition(*it);
        bool ok = checkOnly ? TableMatchesDefinition(db, def->Fields, def->Indexes, name)
                            : RepairTableToDefinition(db, def->Fields, def->Indexes, name);
        if (ok) ++good;
    }
    if (!checkOnly) {
        for (const auto& name : creationOrder) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            sqlite::Transaction tr(db);
            // A failed creation is skipped with its transaction uncommitted, and it counts against
            // the result.
            if (!CreateTable(db, name)) continue;
            // A newly made TblCompatible gets its version row in the same transaction.
            if (name == "TblCompatible") AddCompatibleRow(db);
            tr.commit();
            ++good;
        }
    }
    return good == set.size();
}

const std::vector<std::string>& SetupCreationOrder()
{
    // The eight names of SetupTableNames, in the order FixSetupsExportFile creates the missing
    // ones.
    static const std::vector<std::string> order = {"TblTestSetups", "TblMapDef",     "TblHead",    "TblCustomNames",
                                                   "TblCustomer",   "TblCompatible", "TblCarbDef", "TblOperator"};
    return order;
}

}  // namespace

std::string EmptyFileMessage(const std::string& path)
{
    return "'" + path + "' is empty (0 bytes): it is not a database file. The file was left unchanged.";
}

bool FixSetupsExportFile(Database& db, bool checkOnly)
{
    ETracker trk("KDDataBase", "FixSetupsExportFile");
    return FixTables(db, checkOnly, SetupTableNames(), SetupCreationOrder());
}

bool FixTestsExportFile(Database& db, bool checkOnly)
{
    ETracker trk("KDDataBase", "FixTestsExportFile");
    // The tests list serves as both the set and the creation order.
    return FixTables(db, checkOnly, TestTableNames(), TestTableNames());
}

bool FixSetupsExportFile(const std::string& path, bool checkOnly)
{
    RefuseEmptyFile(path);
    // A check opens the file read-only, so checking never writes to it.
    Database db(path, checkOnly ? sqlite::OpenMode::ReadOnly : sqlite::OpenMode::ReadWrite);
    return FixSetupsExportFile(db, checkOnly);
}

bool FixTestsExportFile(const std::string& path, bool checkOnly)
{
    RefuseEmptyFile(path);
    Database db(path, checkOnly ? sqlite::OpenMode::ReadOnly : sqlite::OpenMode::ReadWrite);
    return FixTestsExportFile(db, checkOnly);
}

// ---- soundness, backup and repair of a whole file ---------------------------------------

std::string IntegrityOf(Database& db, bool quick)
{
    // Returns "ok" for a sound file, and otherwise the check's report or the error's text.
    // RepairFile treats anything but exactly "ok" as damage.
    try {
        return db.integrityCheck(quick);
    } catch (const Error& e) {
        // Damage deep enough that the check itself cannot run.
        return e.Description;
    }
}

namespace {

// Compares in 64 KiB blocks. A short last block still compares by gcount, and the next read of
// both returns 0, which ends the loop as equal. Blocks of different lengths mean the sizes differ.
bool SameBytes(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> bx(1 << 16), by(1 << 16);
    while (true) {
        x.read(bx.data(), (std::streamsize)bx.size());
        y.read(by.data(), (std::streamsize)by.size());
        if (x.gcount() != y.gcount() || std::memcmp(bx.data(), by.data(), (size_t)x.gcount()) != 0) return false;
        if (x.gcount() == 0) return true;
    }
}

// An earlier copy of exactly these bytes ("" when there is none): a file
// found damaged at every start is kept once, not once a start.
std::string IdenticalBackup(const std::string& path)
{
    // Looks only at files beside path named "<name>.<anything>.bak", the pattern KeepBackupCopy
    // uses, and compares bytes only when the sizes agree.
    std::error_code ec;
    const fs::path p(path);
    const auto size = fs::file_size(p, ec);
    if (ec) return {};
    const std::string prefix = p.filename().string() + ".";
    for (const auto& e : fs::directory_iterator(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 4 ||
            name.compare(name.size() - 4, 4, ".bak") != 0)
            continue;
        std::error_code sizeEc;
        if (fs::file_size(e.path(), sizeEc) == size && !sizeEc && SameBytes(path, e.path().string()))
            return e.path().string();
    }
    return {};
}

}  // namespace

std::string KeepBackupCopy(const std::string& path)
{
    Database db(path, sqlite::OpenMode::ReadOnly);
    return KeepBackupCopy(db);
}

std::string KeepBackupCopy(Database& db)
{
    ETracker trk("KDDataBase", "KeepBackupCopy");
    const std::string path = db.path();
    const LocalDateTime now = Clock().Now();
    char stamp[32];
    // The copy is named path + ".YYYYMMDD-HHMMSS.bak" from local time. A name already taken gets
    // "-2", "-3" and so on before ".bak".
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d", now.Year, now.Month, now.Day, now.Hour, now.Minute,
                  (int)now.Second);
    std::string backup = path + stamp + ".bak";
    for (int n = 2; fs::exists(backup); ++n) backup = path + stamp + "-" + std::to_string(n) + ".bak";

    // A read transaction keeps writers out while the bytes are copied, so the
    // copy is one consistent state of the file.
    db.exec("BEGIN");
    // BEGIN alone takes no lock until the first read, so this query makes the read transaction
    // hold before anything is compared or copied.
    Count(db, "SELECT count(*) FROM sqlite_master");
    // An identical earlier copy is returned instead of a new one, after the transaction ends.
    if (std::string earlier = IdenticalBackup(path); !earlier.empty()) {
        db.exec("COMMIT");
        return earlier;
    }
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // O_EXCL never overwrites an existing file. The output is opened only when the input opened.
    int out = in < 0 ? -1 : ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = in >= 0 && out >= 0;
    char buf[1 << 16];
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        // A short write counts as a failure.
        ok = n > 0 && ::write(out, buf, (size_t)n) == n;
    }
    ok = ok && ::fsync(out) == 0;
    // Captured before close() can change errno. It is used only in the failure message.
    std::string why = ErrnoText();
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    // The read transaction ends on both paths, before a failure is raised.
    db.exec("COMMIT");
    if (!ok) {
        ::unlink(backup.c_str());
        throw Error(sqlite::kErrEngine, "Could not keep a copy of '" + path + "' as '" + backup + "': " + why);
    }
    return backup;
}

RepairOutcome RepairFile(const std::string& path, TableSet set, bool quickIntegrity)
{
    RefuseEmptyFile(path);
    Database db(path);
    return RepairFile(db, set, quickIntegrity);
}

RepairOutcome RepairFile(Database& db, TableSet set, bool quickIntegrity)
{
    ETracker trk("KDDataBase", "RepairFile");
    RepairOutcome out;
    // Setups checks only the setup tables, Tests only the test tables, and All both. Only All also
    // checks the default rows.
    const bool setups = set != TableSet::Tests, tests = set != TableSet::Setups;
    out.Integrity = IntegrityOf(db, quickIntegrity);
    // Anything but exactly "ok" counts as damage.
    bool needsWrite = out.Integrity != "ok";
    if (set == TableSet::All && !MissingDefaultRows(db).empty()) needsWrite = true;
    // These checks write nothing. A sound file with matching tables and rows returns Ok without a
    // backup.
    if (!needsWrite)
        needsWrite = (setups && !FixSetupsExportFile(db, true)) || (tests && !FixTestsExportFile(db, true));
    if (!needsWrite) {
        out.Ok = true;
        return out;
    }
    // The copy is made before the first write, and its path is reported even when the repair stops
    // afterwards.
    out.BackupPath = KeepBackupCopy(db);
    if (out.Integrity != "ok") {
        // Damage in an index alone is mended by building the indexes again;
        // damage in a table's own pages is not, and nothing more is written
        // into such a file: its copy stays as it was found.
        try {
            // A REINDEX failure is ignored here, because the full check that follows decides what
            // happens next.
            db.exec("REINDEX");
        } catch (const Error&) {
        }
        out.Integrity = IntegrityOf(db, false);
        // Returns with the second report and the backup path, without touching the tables.
        if (out.Integrity != "ok") return out;
    }
    bool good = true;
    // Each call runs before && is evaluated, so a failed setup repair does not skip the test
    // repair.
    if (setups) good = FixSetupsExportFile(db, false) && good;
    if (tests) good = FixTestsExportFile(db, false) && good;
    // Runs after the table repairs, which may have created the tables it fills.
    if (set == TableSet::All) out.Restored = RestoreDefaultRows(db);
    out.Ok = good;
    return out;
}

bool CompactTestDatabase(const std::string& path)
{
    // In place: VACUUM rewrites the file inside one journalled transaction,
    // so a failure or a power cut leaves the original contents, and the
    // file (with the running program's lock on it) stays the same file.
    // An empty file is no database to compact (SQLite would write a new one
    // into it).
    if (sqlite::ProbeFile(path) != sqlite::FileKind::Sqlite) return false;
    try {
        Database db(path);
        return CompactTestDatabase(db);
    } catch (const Error&) {
        return false;
    }
}

bool CompactTestDatabase(Database& db)
{
    try {
        // Any Error returns false, for example when a transaction is already open on this
        // connection, where SQLite refuses VACUUM.
        db.exec("VACUUM");
        return true;
    } catch (const Error&) {
        return false;
    }
}

bool CompactionWorthwhile(const std::string& path)
{
    try {
        Database db(path, sqlite::OpenMode::ReadOnly);
        // Any failure to open or read the file counts as not worthwhile.
        return CompactionWorthwhile(db);
    } catch (const Error&) {
        return false;
    }
}

bool CompactionWorthwhile(Database& db)
{
    try {
        auto number = [&](const char* pragma) {
            Statement s = db.prepare(pragma);
            return s.step() ? s.readLong(s.columnName(0), 0) : 0LL;
        };
        long long pages = number("PRAGMA page_count");
        long long freePages = number("PRAGMA freelist_count");
        long long pageSize = number("PRAGMA page_size");
        // Worthwhile when the free pages add up to at least 1 MiB and to at least a quarter of the
        // file. Example: 4096-byte pages, 1000 pages and 300 free give 1,228,800 bytes and 1200 >=
        // 1000, so true. With 200 free it is 819,200 bytes, so false.
        return freePages * pageSize >= (1LL << 20) && freePages * 4 >= pages;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace brantel::DBTestData
