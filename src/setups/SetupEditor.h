#pragma once
// The logic of the setup catalogue editor ("Pick & Edit Test Setups"): the
// setup and head lists, the highlighted setup and head with their values,
// New, Copy, Paste and Delete for both, the head choice of a setup, and the
// one transaction of an editing session. The window (setups/ui/TestSetupPick)
// moves the form into Setup and Head before each command and shows them
// again after it; tests drive this class directly.
//
//   SetupCatalogueEditor e(App().TestDatabasePath);
//   e.Open(App().CurrentSetupID, App().CurrentCondition);
//   e.Setup.Leakage = 2;                 // what the form shows
//   e.NewSetup();                        // the edited setup is written first
//   e.OK(App().CurrentSetupID, App().CurrentCondition);  // or e.Cancel()
//
// Every change from Open to OK is one transaction on one connection: OK
// commits it, Cancel (and destroying the editor without OK) rolls it back,
// so the catalogue is then exactly as it was.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/TestCondition.h"
#include "platform/Sqlite.h"
#include "setups/SetupCatalogue.h"

namespace brantel::TestSetupPick {

class SetupCatalogueEditor {
public:
    // One row of the setup list ("Name", "Kind"; the rest hidden).
    struct SetupItem {
        std::string Name;
        int Kind = 0;
        long long ID = 0;
        SetupRefs Refs;
    };
    // One row of the head list ("Description", "Model No."; the ID hidden).
    struct HeadItem {
        std::string Description;
        std::string ModelNo;
        long long ID = 0;
    };

    explicit SetupCatalogueEditor(const std::string& databasePath);
    ~SetupCatalogueEditor();
    SetupCatalogueEditor(const SetupCatalogueEditor&) = delete;
    SetupCatalogueEditor& operator=(const SetupCatalogueEditor&) = delete;

    // Fills the lists (an empty table first gets one blank row), selects the
    // active setup (by ID, else by the condition's kind and name, else the
    // first) and begins the session's transaction. activeSetupId is refreshed
    // when the setup was found by its ID.
    void Open(std::int32_t& activeSetupId, const TestCondition& current);

    const std::vector<SetupItem>& Setups() const { return setups_; }
    const std::vector<HeadItem>& Heads() const { return heads_; }
    int CurrentSetup() const { return setupRow_; }  // -1 when the list is empty
    int CurrentHead() const { return headRow_; }
    bool IsActiveSetup(int row) const;

    // The highlighted setup's values as the setup page shows them (with its
    // head's values), and the highlighted head's values (head page).
    TestCondition Setup;
    TestCondition Head;

    // The head chooser of the setup page: "description, model number" per
    // head, and the row of the highlighted setup's head (-1: none).
    std::string HeadChoiceText(int headRow) const;
    int SetupHeadRow() const;

    // Moving between rows: the values of the row left are written, then the
    // row entered is read.
    void SelectSetup(int row);
    void SelectHead(int row);
    // Writes Setup or Head into the highlighted row (leaving a page, OK).
    void SaveSetup();
    void SaveHead();

    // The name box was left: the name kept as 20 characters, listed at once.
    void SetSetupName(const std::string& name);
    // The setup's kind changed (the list row shows it at once).
    void SetSetupKind(int kind);
    // The head chooser: the setup's head is written at once and its values
    // read into Setup.
    void ChooseHead(int headRow);

    // The buttons of the two pages. Paste without a Copy and the refused
    // deletes show their message through ShowWarning.
    void NewSetup();
    void CopySetup();
    void PasteSetup();
    void DeleteSetup();
    void NewHead();
    void CopyHead();
    void PasteHead();
    void DeleteHead();

    // OK: the pages written, the highlighted setup becomes the active one
    // (its ID into activeSetupId, its values read into `current`), the
    // transaction committed. Cancel rolls it back. Either ends the session.
    void OK(std::int32_t& activeSetupId, TestCondition& current);
    void Cancel();
    bool InSession() const;

    // The transient warning of the form (with its beep).
    std::function<void(const std::string& text)> ShowWarning;

    static constexpr const char* kNothingToPaste = "Nothing to Paste.  Must click Copy before Paste.";
    static constexpr const char* kLastSetup = "Can not delete the last setup.";

private:
    void fillSetupList();
    void fillHeadList();
    void loadSetup();
    void loadHead();
    void warn(const std::string& text);
    int headRowOf(long long id) const;
    // The setup's own map or carburetor row: `id` when no other setup uses
    // it, else 0 (a row of its own is added when the setup is written).
    long long ownRow(const char* column, long long id, long long setupId);

    sqlite::Database db_;
    std::unique_ptr<sqlite::Transaction> tx_;
    std::vector<SetupItem> setups_;
    std::vector<HeadItem> heads_;
    int setupRow_ = -1;
    int headRow_ = -1;
    std::int32_t activeId_ = 0;
    // The Copy buffers.
    std::optional<TestCondition> copiedSetup_;
    SetupRefs copiedRefs_;
    std::optional<TestCondition> copiedHead_;
};

}  // namespace brantel::TestSetupPick
