#pragma once
// One column-binding table per database table that the program reads and
// writes values of: for each column the type its value is read as, the
// default a NULL value or a missing column (a file of an older version)
// reads as, and the member it moves to and from. Saving, reading and the
// setup catalogue all go through these tables, so a column's default and
// its member are written down once.
//
//   const auto& t = ColumnBindings::TblTest();
//   std::vector<sqlite::Value> values = t.Values(test);        // in t.Columns() order
//   t.Read(statement, t.Positions(statement), test, OnBadValue::Raise);
//
// The storage rules stay with the table definitions (database/DBTestData.h):
// Values() gives every value as its column stores it (integers rounded into
// range, reals in single precision, booleans -1/0, texts cut to the column's
// size where the binding says so). A value the column cannot hold raises the
// column's error.
//
// Keys (ID, TestID) and a setup's references to its head, carburetor and map
// are not members of the test or condition and are handled by the callers.
#include <functional>
#include <string>
#include <vector>

#include "database/DBTestData.h"
#include "model/FlowTest.h"
#include "platform/Sqlite.h"

namespace brantel::ColumnBindings {

// What a read does with a value that does not convert to its type: raise
// the conversion's error (tests), or take the default (the setup catalogue,
// where one odd column must not cost the whole setup).
enum class OnBadValue { Raise, UseDefault };

// How a text goes into its column: cut to the column's size, or refused
// (error 3163) when longer.
enum class TextFit { Cut, Refuse };

template <class Owner>
struct ColumnBinding {
    std::string Column;
    int Type = 0;           // DBTestData::FieldType the value is read as
    sqlite::Value Default;  // what a NULL value or a missing column reads as
    // The member's value for the column (before the column's own conversion).
    std::function<sqlite::Value(const Owner&)> Get;
    // Takes the value read: long long for Boolean (0/1), Byte, Integer and
    // Long; double for Single; text for Text and Memo; for Date the stored
    // value as it is (or the default).
    std::function<void(Owner&, const sqlite::Value&)> Set;
    TextFit Fit = TextFit::Cut;
    const DBTestData::FieldDef* Def = nullptr;  // the column's definition
};

// The value a read hands to Set: the column at position `pos` of the row (-1:
// the result has no such column) read as `type`, or `def`.
sqlite::Value ReadAs(const sqlite::Statement& row, int pos, int type, const sqlite::Value& def, OnBadValue onBad);

long long AsLong(const sqlite::Value& v);
double AsDouble(const sqlite::Value& v);
std::string AsText(const sqlite::Value& v);

template <class Owner>
class BindingTable {
public:
    BindingTable(std::string table, std::vector<ColumnBinding<Owner>> columns)
        : table_(std::move(table)), cols_(std::move(columns))
    {
        for (auto& c : cols_) {
            c.Def = DBTestData::FindFieldDef(table_, c.Column);
            if (!c.Def) throw Error(sqlite::kErrItemNotFound, "Item not found in this collection (" + c.Column + ").");
        }
    }

    const std::string& Table() const { return table_; }
    const std::vector<ColumnBinding<Owner>>& Bindings() const { return cols_; }
    size_t size() const { return cols_.size(); }

    std::vector<std::string> Columns() const
    {
        std::vector<std::string> names;
        names.reserve(cols_.size());
        for (const auto& c : cols_) names.push_back(c.Column);
        return names;
    }

    // Every member's value as its column stores it, in Columns() order,
    // appended to `out`.
    void AppendValues(const Owner& owner, std::vector<sqlite::Value>& out) const
    {
        for (const auto& c : cols_) {
            sqlite::Value v = c.Get(owner);
            if (c.Fit == TextFit::Cut && c.Def->Type == DBTestData::dbText && c.Def->Size > 0)
                if (auto* s = std::get_if<std::string>(&v)) *s = sqlite::FirstChars(*s, (size_t)c.Def->Size);
            out.push_back(DBTestData::StoredValue(*c.Def, v));
        }
    }
    std::vector<sqlite::Value> Values(const Owner& owner) const
    {
        std::vector<sqlite::Value> out;
        out.reserve(cols_.size());
        AppendValues(owner, out);
        return out;
    }

    // The position of each binding's column in the row's result (-1 when the
    // result has no such column).
    std::vector<int> Positions(const sqlite::Statement& row) const
    {
        std::vector<int> pos;
        pos.reserve(cols_.size());
        for (const auto& c : cols_) pos.push_back(row.columnIndex(c.Column));
        return pos;
    }

    // Reads every member from the row, binding i from position positions[i].
    void Read(const sqlite::Statement& row, const std::vector<int>& positions, Owner& owner, OnBadValue onBad) const
    {
        for (size_t i = 0; i < cols_.size(); ++i)
            cols_[i].Set(owner, ReadAs(row, positions[i], cols_[i].Type, cols_[i].Default, onBad));
    }

private:
    std::string table_;
    std::vector<ColumnBinding<Owner>> cols_;
};

// ---- the tables ------------------------------------------------------------------

// TblTest: the test, its condition and its bench (all but ID and Dummy).
const BindingTable<FlowTest>& TblTest();

// The per-kind table of a test kind (nullptr for a kind without one) and its
// bindings: the kind's own columns and, but for kind 6, the valve geometry
// block (without TestID).
const char* PerKindTableName(int kind);
const BindingTable<TestCondition>* PerKindTable(int kind);

// Setup names are kept as exactly this many characters: cut, or padded with
// blanks.
inline constexpr size_t kSetupNameLength = 20;
std::string PaddedSetupName(const std::string& name);

// The setup catalogue: TblTestSetups (without ID and the HeadID, CarbID and
// MapID references), TblHead (without ID and Locked), TblCarbDef (without
// ID) and TblMapDef (without ID).
const BindingTable<TestCondition>& TblTestSetups();
const BindingTable<TestCondition>& TblHead();
const BindingTable<TestCondition>& TblCarbDef();
const BindingTable<TestCondition>& TblMapDef();
// A map definition's rows and columns within what its plane kind allows,
// after TblMapDef() was read.
void ClampMapDefinition(TestCondition& condition);

// Reading rows: each value column with the FlowData code of the record
// column it holds (FlowTest::FlowData).
struct ReadingColumn {
    std::string Column;
    int Code = 0;
    int Type = 0;
    double Default = 0;
};
// TblByLiftOrDeprData, TblCarbData and TblByLiftPitotData: the value columns
// (without TestID and ItemNo).
const std::vector<ReadingColumn>& ReadingColumns(const std::string& table);

}  // namespace brantel::ColumnBindings
