#pragma once
// The logic of the customer, operator and custom-name editors. The windows
// (database/ui/) only bind widgets to these classes.
//
// The customer and operator editors work on a copy of the list read when
// they open; OK writes every change in one transaction, Cancel drops them.
#include <optional>
#include <string>
#include <vector>

namespace brantel {

// The fields shown beside the list. Operators use only Inactive.
struct CatalogFields {
    std::string Phone;
    std::string Fax;
    std::string Extra1;  // "Custom 1"
    std::string Extra2;  // "Custom 2"
    bool Inactive = false;
    bool operator==(const CatalogFields&) const = default;
};

class CatalogEditor {
public:
    enum class Kind { Customers, Operators };

    struct Entry {
        long ID = 0;  // customers: 0 until stored
        std::string Name;
        std::string StoredName;  // operators: the key the row is stored under
        CatalogFields Fields;
        bool IsNew = false;
    };

    // Reads the list in name order and selects the first entry.
    CatalogEditor(Kind kind, std::string mainPath);

    Kind kind() const { return kind_; }
    const char* Caption() const { return kind_ == Kind::Customers ? "Customers" : "Operators"; }
    const std::vector<Entry>& Entries() const { return entries_; }
    int Current() const { return current_; }  // -1 when the list is empty
    // The fields of the current entry (empty fields when none).
    CatalogFields CurrentFields() const;

    // Writes the shown fields back into the current entry, then selects index.
    void Select(int index, const CatalogFields& shown);

    // The name box was left with this text. When the trimmed text names a
    // listed entry (without regard to case) it is selected and true comes
    // back; otherwise false: the window asks AddQuestion().
    bool LeaveNameBox(const std::string& text, const CatalogFields& shown);
    const char* AddQuestion() const { return kind_ == Kind::Customers ? "Add a New Customer?" : "Add a New Operator?"; }
    const char* AddTitle() const { return kind_ == Kind::Customers ? "New Customer?" : "New Operator?"; }
    // Yes to the question: writes back the shown fields and adds an entry with
    // the trimmed name, listed in name order and selected.
    void Add(const std::string& name, const CatalogFields& shown);

    // Deletes the current entry. A customer that tests refer to is kept and
    // the warning text comes back; otherwise the entry that takes its place
    // is selected (the previous one when it was the last) and nullopt comes back.
    std::optional<std::string> DeleteCurrent();
    static constexpr const char* kCustomerHasTests = "Tests are already asigned to that customer.   Can not delete.  "
                                                     "Make customer Inactive to hide them in the list.";

    // OK: writes back the shown fields and stores every change in one
    // transaction. Errors (a name longer than its column) propagate and
    // nothing is stored.
    void Commit(const CatalogFields& shown);

private:
    void writeBack(const CatalogFields& shown);
    int insertSorted(Entry e);

    Kind kind_;
    std::string path_;
    std::vector<Entry> entries_;
    std::vector<Entry> deleted_;
    int current_ = -1;
};

// "Names for Custom Data Entries".
class CustomNamesEditor {
public:
    static constexpr int kMaxLength = 20;
    static constexpr const char* kWarning =
        "Warning:  Names apply to all tests in the database.  Changing a name here, will change the name for both "
        "old tests and new tests.";

    explicit CustomNamesEditor(std::string mainPath) : path_(std::move(mainPath)) {}
    // The 26 texts the fields start with (index 0 is field A).
    std::vector<std::string> InitialTexts() const;
    static std::string FieldCaption(int n);  // "Custom Data A" .. "Custom Data Z"
    // Leaving a field: false (beep, keep the focus) when the text, without
    // trailing blanks, is longer than 20 characters; the text to show then
    // is the first 20 characters.
    static bool FieldLeaveOk(const std::string& text);
    static std::string Cut(const std::string& text);
    // OK: the first 20 characters of each text become the names, stored at once.
    void Commit(const std::vector<std::string>& texts);

private:
    std::string path_;
};

}  // namespace brantel
