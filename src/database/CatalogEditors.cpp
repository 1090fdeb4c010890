/*
 * Keeps an in-memory copy of the customer or operator rows of the main database, lets a window
 * select, add and delete entries, and writes every change back in one transaction. Before any
 * change of selection, any add and any commit, the fields shown beside the list are copied into
 * the current entry through writeBack, so edits are not lost. Stored entries that are deleted wait
 * in deleted_ until Commit removes them; there, new entries are inserted and the others updated.
 * CustomNamesEditor rewrites the 26 custom-data names held by KDDatabase and restores them in
 * memory when storing fails.
 */
#include "database/CatalogEditors.h"

#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Sqlite.h"

#include <algorithm>

namespace brantel {

using sqlite::Database;
using sqlite::Statement;

namespace {

std::string Trim(const std::string& s)
{
    // Only blanks and tabs are stripped; a text of nothing but these comes back empty.
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string Lower(std::string s)
{
    // The cast to unsigned char keeps bytes above 127, such as those of UTF-8 text, a valid
    // argument for tolower.
    for (auto& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

sqlite::Value Checked(const std::string& table, const std::string& column, const sqlite::Value& v)
{
    // Every text stored by Commit passes through its column's field definition, so the column must
    // be defined. Anything thrown here leaves Commit before the transaction is committed.
    return DBTestData::StoredValue(*DBTestData::FindFieldDef(table, column), v);
}

}  // namespace

CatalogEditor::CatalogEditor(Kind kind, std::string mainPath) : kind_(kind), path_(std::move(mainPath))
{
    Database db(path_);
    // Customers with equal names keep a fixed order by ID; operators are ordered by name alone.
    Statement s = db.prepare(kind_ == Kind::Customers ? "SELECT * FROM TblCustomer ORDER BY Name, ID"
                                                      : "SELECT * FROM TblOperator ORDER BY Name");
    while (s.step()) {
        Entry e;
        e.Name = s.readText("Name", "");
        // StoredName keeps the name the row has in the table, because Commit finds operator rows
        // by name.
        e.StoredName = e.Name;
        e.Fields.Inactive = s.readBool("Inactive", false);
        if (kind_ == Kind::Customers) {
            e.ID = (long)s.readLong("ID", 0);
            e.Fields.Phone = s.readText("Phone", "");
            e.Fields.Fax = s.readText("Fax", "");
            e.Fields.Extra1 = s.readText("Extra1", "");
            e.Fields.Extra2 = s.readText("Extra2", "");
        }
        entries_.push_back(e);
    }
    // The first entry is selected, or -1 when the table has no rows.
    current_ = entries_.empty() ? -1 : 0;
}

CatalogFields CatalogEditor::CurrentFields() const
{
    // With no selection, default fields come back: empty texts and Inactive false.
    return current_ >= 0 ? entries_[(size_t)current_].Fields : CatalogFields{};
}

void CatalogEditor::writeBack(const CatalogFields& shown)
{
    // With no selection, the shown fields are dropped.
    if (current_ < 0) return;
    CatalogFields f = shown;
    // An operator keeps only Inactive, so text left in the customer-only boxes never reaches an
    // operator entry.
    if (kind_ == Kind::Operators) f = CatalogFields{{}, {}, {}, {}, shown.Inactive};
    entries_[(size_t)current_].Fields = f;
}

void CatalogEditor::Select(int index, const CatalogFields& shown)
{
    writeBack(shown);
    // An index out of range keeps the current selection, but the shown fields have still been
    // written back.
    if (index >= 0 && index < (int)entries_.size()) current_ = index;
}

bool CatalogEditor::LeaveNameBox(const std::string& text, const CatalogFields& shown)
{
    // The match ignores case. The entered text is trimmed but the listed names are not, and with
    // duplicate names the first one found wins.
    std::string name = Lower(Trim(text));
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (Lower(entries_[i].Name) == name) {
            // When the match is already current, nothing is written back; the shown fields reach
            // the entry at the next Select, Add or Commit.
            if ((int)i != current_) Select((int)i, shown);
            return true;
        }
    }
    return false;
}

int CatalogEditor::insertSorted(Entry e)
{
    // upper_bound puts the new entry after any with an equal lowercased name. Example: adding
    // "bob" to Ann, Bob, Carl gives index 2.
    auto it = std::upper_bound(entries_.begin(), entries_.end(), e,
                               [](const Entry& a, const Entry& b) { return Lower(a.Name) < Lower(b.Name); });
    int index = (int)(it - entries_.begin());
    entries_.insert(it, std::move(e));
    return index;
}

void CatalogEditor::Add(const std::string& name, const CatalogFields& shown)
{
    writeBack(shown);
    Entry e;
    e.Name = Trim(name);
    // The new entry has ID 0 and empty fields. IsNew makes Commit insert it, and lets
    // DeleteCurrent drop it without asking the database.
    e.IsNew = true;
    current_ = insertSorted(std::move(e));
}

std::optional<std::string> CatalogEditor::DeleteCurrent()
{
    if (current_ < 0) return std::nullopt;
    Entry& e = entries_[(size_t)current_];
    // Only a stored customer can have tests referring to it.
    if (kind_ == Kind::Customers && !e.IsNew) {
        Database db(path_);
        Statement s = db.prepare("SELECT ALL TblTest.ID FROM TblTest WHERE TblTest.CustomerID = ?");
        s.bind(1, (long long)e.ID);
        // The entry stays and stays selected.
        if (s.step()) return std::string(kCustomerHasTests);
    }
    // Only rows already in the table need a DELETE at commit.
    if (!e.IsNew) deleted_.push_back(e);
    entries_.erase(entries_.begin() + current_);
    // The next entry takes the erased index. Example: with 3 entries, deleting index 2 selects
    // index 1.
    if (entries_.empty()) current_ = -1;
    else if (current_ >= (int)entries_.size()) current_ = (int)entries_.size() - 1;
    return std::nullopt;
}

void CatalogEditor::Commit(const CatalogFields& shown)
{
    // The current shown fields must reach the entry before the rows are written.
    writeBack(shown);
    Database db(path_);
    // tr.commit() is reached only when every statement below has run without throwing.
    sqlite::Transaction tr(db);
    if (kind_ == Kind::Customers) {
        const std::string t = "TblCustomer";
        Statement del = db.prepare("DELETE FROM TblCustomer WHERE ID = ?");
        // Deletes run before the updates and inserts.
        for (const auto& e : deleted_) {
            del.bind(1, (long long)e.ID);
            del.run();
        }
        Statement upd = db.prepare(
            "UPDATE TblCustomer SET Name = ?, Phone = ?, Fax = ?, Extra1 = ?, Extra2 = ?, Inactive = ? WHERE ID = ?");
        Statement ins = db.prepare(
            "INSERT INTO TblCustomer (Name, Phone, Fax, Extra1, Extra2, Inactive) VALUES (?, ?, ?, ?, ?, ?)");
        for (auto& e : entries_) {
            // Both statements take the same parameters 1 to 6; only the UPDATE has a 7th, the ID.
            Statement& s = e.IsNew ? ins : upd;
            s.bind(1, Checked(t, "Name", e.Name));
            s.bind(2, Checked(t, "Phone", e.Fields.Phone));
            s.bind(3, Checked(t, "Fax", e.Fields.Fax));
            s.bind(4, Checked(t, "Extra1", e.Fields.Extra1));
            s.bind(5, Checked(t, "Extra2", e.Fields.Extra2));
            s.bind(6, sqlite::StoredBool(e.Fields.Inactive));
            if (!e.IsNew) s.bind(7, (long long)e.ID);
            s.run();
        }
    } else {
        const std::string t = "TblOperator";
        // Operator rows are found by their stored name, trimmed here.
        Statement del = db.prepare("DELETE FROM TblOperator WHERE Name = ?");
        for (const auto& e : deleted_) {
            del.bind(1, Trim(e.StoredName));
            del.run();
        }
        // Operator names cannot be changed here, so an update sets only Inactive on the row named
        // StoredName.
        Statement upd = db.prepare("UPDATE TblOperator SET Inactive = ? WHERE Name = ?");
        Statement ins = db.prepare("INSERT INTO TblOperator (Name, Inactive) VALUES (?, ?)");
        for (auto& e : entries_) {
            if (e.IsNew) {
                ins.bind(1, Checked(t, "Name", e.Name));
                ins.bind(2, sqlite::StoredBool(e.Fields.Inactive));
                ins.run();
            } else {
                upd.bind(1, sqlite::StoredBool(e.Fields.Inactive));
                upd.bind(2, e.StoredName);
                upd.run();
            }
        }
    }
    tr.commit();
    // Clearing deleted_ and IsNew makes the list count as matching the table.
    deleted_.clear();
    for (auto& e : entries_) e.IsNew = false;
}

// ---- custom names --------------------------------------------------------------------

std::vector<std::string> CustomNamesEditor::InitialTexts() const
{
    // Index 0 of the names is skipped, so field A starts with names[1].
    const auto& names = KDDatabase::CustomDataNames();
    return std::vector<std::string>(names.begin() + 1, names.end());
}

// For example, n = 1 gives "Custom Data A" and n = 26 gives "Custom Data Z".
std::string CustomNamesEditor::FieldCaption(int n) { return "Custom Data " + std::string(1, char('A' + n - 1)); }

bool CustomNamesEditor::FieldLeaveOk(const std::string& text)
{
    std::string t = text;
    // Only trailing spaces are removed. For an all-blank text, find_last_not_of returns npos and
    // npos + 1 wraps to 0, erasing everything.
    t.erase(t.find_last_not_of(' ') + 1);
    // The length is counted in characters, not bytes.
    return sqlite::CharCount(t) <= (size_t)kMaxLength;
}

std::string CustomNamesEditor::Cut(const std::string& text) { return sqlite::FirstChars(text, kMaxLength); }

void CustomNamesEditor::Commit(const std::vector<std::string>& texts)
{
    auto& names = KDDatabase::CustomDataNames();
    // A copy is kept so the list can be put back if storing throws.
    auto previous = names;
    // Names 1 to 26 are set: texts past the 26th are ignored, and fields with no text become
    // empty.
    for (int n = 1; n <= 26; ++n) names[n] = (size_t)n <= texts.size() ? Cut(texts[n - 1]) : "";
    try {
        KDDatabase::StoreCustomDataNames(path_);
    } catch (...) {
        names = previous;  // the list stays what the file holds
        // The error goes on to the caller once the list is restored.
        throw;
    }
}

}  // namespace brantel
