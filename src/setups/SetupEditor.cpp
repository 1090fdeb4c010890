/*
 * Runs one editing session over the setup and head tables on a single connection. Open fills both
 * lists (adding a blank row to an empty table), highlights the active setup, loads Setup and Head,
 * and then begins the transaction. Each command first writes the highlighted row from Setup or
 * Head with SaveSetup or SaveHead, and only then moves to, copies into or reads another row.
 * setups_ and heads_ mirror the tables and are patched after each write instead of being refilled.
 * OK commits and copies the highlighted setup into the current condition; Cancel or the destructor
 * rolls back.
 */
#include "setups/SetupEditor.h"

#include <utility>

#include "model/Error.h"
#include "platform/Messages.h"

namespace brantel::TestSetupPick {

using sqlite::Database;
using sqlite::Statement;

namespace {

// Strips trailing blanks only; used to trim the blocking message before it is shown.
std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

SetupCatalogueEditor::SetupCatalogueEditor(const std::string& databasePath) : db_(databasePath) {}

SetupCatalogueEditor::~SetupCatalogueEditor()
{
    try {
        // After OK or Cancel the transaction is no longer active, so this only undoes a session
        // that was left open.
        if (tx_ && tx_->active()) tx_->rollback();
    } catch (...) {
        // The connection closes next; the file's journal rolls back anyway.
    }
}

bool SetupCatalogueEditor::InSession() const { return tx_ && tx_->active(); }

void SetupCatalogueEditor::Open(std::int32_t& activeSetupId, const TestCondition& current)
{
    // Heads are filled first because fillSetupList may add a blank setup that refers to the first
    // head's ID.
    fillHeadList();
    fillSetupList();
    // Kept for IsActiveSetup, which guards deletion of the active setup.
    activeId_ = activeSetupId;
    std::optional<long long> id;
    // The stored active ID is tried first, then kind and name; if neither matches, row 0 (the
    // lowest ID) stays highlighted.
    if (FindByID(db_, "TblTestSetups", (long long)activeSetupId)) id = activeSetupId;
    else id = FindCurrentTestSetup(db_, current);
    setupRow_ = setups_.empty() ? -1 : 0;
    for (size_t i = 0; id && i < setups_.size(); ++i)
        if (setups_[i].ID == *id) setupRow_ = (int)i;
    loadSetup();
    loadHead();
    // Every change from here on is undone by Cancel.
    tx_ = std::make_unique<sqlite::Transaction>(db_);
}

// ---- the lists ------------------------------------------------------------------------

void SetupCatalogueEditor::fillSetupList()
{
    setups_.clear();
    // The blank values go into a throw-away condition; loadSetup reads the row into Setup
    // afterwards.
    if (!FirstTestSetup(db_)) {
        TestCondition blank;
        NewBlankSetup(db_, heads_.empty() ? 0 : heads_.front().ID, blank);
    }
    Statement s = db_.prepare("SELECT ID, TestName, TestKind, HeadID, CarbID, MapID FROM TblTestSetups ORDER BY ID");
    while (s.step()) {
        SetupItem item;
        item.ID = s.readLong("ID", 0);
        // Padded like Setup.Name, so the list and the form show the same 20 characters.
        item.Name = PaddedSetupName(s.readText("TestName", ""));
        item.Kind = (int)s.readLong("TestKind", -100);
        item.Refs = {s.readLong("HeadID", 0), s.readLong("CarbID", 0), s.readLong("MapID", 0)};
        setups_.push_back(std::move(item));
    }
}

void SetupCatalogueEditor::fillHeadList()
{
    heads_.clear();
    {
        Statement any = db_.prepare("SELECT ID FROM TblHead LIMIT 1");
        // An empty head table gets one blank head, so new setups have a head to refer to.
        if (!any.step()) {
            any.reset();
            TestCondition blank;
            NewBlankHead(db_, blank);
        }
    }
    Statement s = db_.prepare("SELECT ID, Description, ModelNo FROM TblHead ORDER BY ID");
    while (s.step()) heads_.push_back({s.readText("Description", ""), s.readText("ModelNo", ""), s.readLong("ID", 0)});
    // The head page always starts on the first head, not on the active setup's head.
    headRow_ = heads_.empty() ? -1 : 0;
}

std::string SetupCatalogueEditor::HeadChoiceText(int row) const
{
    if (row < 0 || row >= (int)heads_.size()) return {};
    return heads_[row].Description + ", " + heads_[row].ModelNo;
}

int SetupCatalogueEditor::headRowOf(long long id) const
{
    for (size_t i = 0; i < heads_.size(); ++i)
        if (heads_[i].ID == id) return (int)i;
    return -1;
}

int SetupCatalogueEditor::SetupHeadRow() const
{
    // Also -1 when the setup's HeadID, such as 0, matches no listed head.
    if (setupRow_ < 0) return -1;
    return headRowOf(setups_[setupRow_].Refs.HeadID);
}

bool SetupCatalogueEditor::IsActiveSetup(int row) const
{
    return row >= 0 && row < (int)setups_.size() && setups_[row].ID == activeId_;
}

void SetupCatalogueEditor::warn(const std::string& text)
{
    // The form's transient warning when it is set; otherwise a modal box.
    if (ShowWarning) ShowWarning(text);
    else WarningBox(text);
}

// ---- rows -------------------------------------------------------------------------------

void SetupCatalogueEditor::loadSetup()
{
    if (setupRow_ < 0) return;
    // Only the setup's own properties and its referenced rows are replaced; any other values in
    // Setup stay.
    DataFromDBtoCondition(db_, setups_[setupRow_].ID, Setup);
}

void SetupCatalogueEditor::loadHead()
{
    if (headRow_ < 0) return;
    HeadDataFromDBtoCondition(db_, heads_[headRow_].ID, Head);
}

void SetupCatalogueEditor::SaveSetup()
{
    if (setupRow_ < 0) return;
    SetupItem& item = setups_[setupRow_];
    // Padded before writing, e.g. "Port A" gets 14 trailing blanks, so the stored, listed and
    // edited names agree.
    Setup.Name = PaddedSetupName(Setup.Name);
    // Refs is passed by reference: for kinds 4 and 6, a newly added map or carburetor row's ID
    // comes back into the list item.
    DataFromHLConditionToDB(db_, item.ID, Setup, item.Refs);
    item.Name = Setup.Name;
    item.Kind = Setup.Kind;
}

void SetupCatalogueEditor::SaveHead()
{
    if (headRow_ < 0) return;
    HeadItem& item = heads_[headRow_];
    HeadDataFromConditionToDB(db_, item.ID, Head);
    // As the columns keep them.
    item.Description = sqlite::FirstChars(Head.HeadDescription, 25);
    item.ModelNo = sqlite::FirstChars(Head.HeadModelNo, 20);
    // The setup page shows its head's values: keep them in step.
    if (setupRow_ >= 0 && setups_[setupRow_].Refs.HeadID == item.ID && Setup.Kind != TestKind::Carburetor)
        HeadDataFromDBtoCondition(db_, item.ID, Setup);
}

void SetupCatalogueEditor::SelectSetup(int row)
{
    // Re-selecting the highlighted row does nothing, so Setup is neither written nor reread.
    if (row < 0 || row >= (int)setups_.size() || row == setupRow_) return;
    // If writing throws on a validation error, the exception leaves setupRow_ unchanged.
    SaveSetup();
    setupRow_ = row;
    loadSetup();
}

void SetupCatalogueEditor::SelectHead(int row)
{
    if (row < 0 || row >= (int)heads_.size() || row == headRow_) return;
    SaveHead();
    headRow_ = row;
    loadHead();
}

void SetupCatalogueEditor::SetSetupName(const std::string& name)
{
    Setup.Name = PaddedSetupName(name);
    if (setupRow_ >= 0) setups_[setupRow_].Name = Setup.Name;
}

void SetupCatalogueEditor::SetSetupKind(int kind)
{
    Setup.Kind = kind;
    if (setupRow_ >= 0) setups_[setupRow_].Kind = kind;
}

void SetupCatalogueEditor::ChooseHead(int headRow)
{
    if (setupRow_ < 0 || headRow < 0 || headRow >= (int)heads_.size()) return;
    SetupItem& item = setups_[setupRow_];
    item.Refs.HeadID = heads_[headRow].ID;
    // Written at once, inside the session's transaction; Cancel undoes it.
    Statement s = db_.prepare("UPDATE TblTestSetups SET HeadID = ? WHERE ID = ?");
    s.bind(1, item.Refs.HeadID);
    s.bind(2, item.ID);
    s.run();
    // Only the head values in Setup are replaced; other edits on the page stay.
    HeadDataFromDBtoCondition(db_, item.Refs.HeadID, Setup);
}

long long SetupCatalogueEditor::ownRow(const char* column, long long id, long long setupId)
{
    // An ID of 0 or less means there is no row.
    if (id <= 0) return 0;
    Statement s = db_.prepare(std::string("SELECT COUNT(*) AS N FROM TblTestSetups WHERE ") + column +
                              " = ? AND ID <> ?");
    s.bind(1, id);
    s.bind(2, setupId);
    // E.g. setup 7 with MapID 3 while setup 9 also has MapID 3: the count is 1, so 0 is returned.
    return s.step() && s.readLong("N", 0) == 0 ? id : 0;
}

// ---- setup commands ---------------------------------------------------------------------

void SetupCatalogueEditor::NewSetup()
{
    std::optional<TestCondition> kept;
    SetupRefs keptRefs;
    // The highlighted setup is saved first and then copied, renamed "[NEW]".
    if (setupRow_ >= 0) {
        SaveSetup();
        kept = Setup;
        kept->Name = PaddedSetupName("[NEW]");
        keptRefs = setups_[setupRow_].Refs;
    }
    const long long headId = headRow_ >= 0 ? heads_[headRow_].ID : 0;
    SetupItem item;
    // Inserts the blank row; with no setup highlighted, these blank values are what gets saved.
    item.ID = NewBlankSetup(db_, headId, Setup);
    item.Refs.HeadID = headId;
    if (kept) {
        // A copy of the highlighted setup, with its head; its map or
        // carburetor definition is copied into rows of its own, so that
        // editing one setup's planes never changes the other's.
        Setup = *kept;
        item.Refs.HeadID = keptRefs.HeadID;
    }
    item.Name = Setup.Name;
    item.Kind = Setup.Kind;
    setups_.push_back(item);
    setupRow_ = (int)setups_.size() - 1;
    // CarbID and MapID are still 0, so for kind 4 or 6 this adds fresh rows and stores their IDs.
    SaveSetup();
}

void SetupCatalogueEditor::CopySetup()
{
    if (setupRow_ < 0) return;
    SaveSetup();
    // Taken after saving, so the buffer matches the stored row.
    copiedSetup_ = Setup;
    copiedRefs_ = setups_[setupRow_].Refs;
}

void SetupCatalogueEditor::PasteSetup()
{
    if (!copiedSetup_) {
        warn(kNothingToPaste);
        return;
    }
    if (setupRow_ < 0) return;
    SetupItem& item = setups_[setupRow_];
    // The pasted planes or carburetor go into this setup's own row; a row it
    // shares with another setup (the copied one in particular) is left alone.
    const long long mapId = ownRow("MapID", item.Refs.MapID, item.ID);
    const long long carbId = ownRow("CarbID", item.Refs.CarbID, item.ID);
    Setup = *copiedSetup_;
    // The head follows the copy; an own row equal to the copied row's ID becomes 0, so a new row
    // is added instead of overwriting the source's.
    item.Refs = {copiedRefs_.HeadID, carbId == copiedRefs_.CarbID ? 0 : carbId, mapId == copiedRefs_.MapID ? 0 : mapId};
    SaveSetup();
}

void SetupCatalogueEditor::DeleteSetup()
{
    if (setupRow_ < 0) return;
    if (setups_.size() == 1) {
        warn(kLastSetup);
        return;
    }
    // Deleting the active setup needs a Yes; the default answer is No.
    if (IsActiveSetup(setupRow_) && QuestionBox("Warning: That is the Active Test Setup\rDelete Active Test Setup?",
                                                MessageButtons::YesNo, MessageAnswer::No) != MessageAnswer::Yes)
        return;
    // Only the setup row is deleted; any map or carburetor row it referred to stays.
    Statement s = db_.prepare("DELETE FROM TblTestSetups WHERE ID = ?");
    s.bind(1, setups_[setupRow_].ID);
    s.run();
    setups_.erase(setups_.begin() + setupRow_);
    // Deleting the last row moves the highlight to the new last row.
    if (setupRow_ >= (int)setups_.size()) setupRow_ = (int)setups_.size() - 1;
    loadSetup();
}

// ---- head commands ----------------------------------------------------------------------

void SetupCatalogueEditor::NewHead()
{
    std::optional<TestCondition> kept;
    if (headRow_ >= 0) {
        SaveHead();
        kept = Head;
        kept->HeadDescription = "[NEW]";
    }
    HeadItem item;
    // Fills Head with blank values, which the kept copy then replaces.
    item.ID = NewBlankHead(db_, Head);
    heads_.push_back(item);
    headRow_ = (int)heads_.size() - 1;
    if (kept) Head = *kept;
    // Writes the values and also fills the new list item's description and model number.
    SaveHead();
}

void SetupCatalogueEditor::CopyHead()
{
    if (headRow_ < 0) return;
    SaveHead();
    // Taken after saving, so the buffer matches the stored row.
    copiedHead_ = Head;
}

void SetupCatalogueEditor::PasteHead()
{
    if (!copiedHead_) {
        warn(kNothingToPaste);
        return;
    }
    if (headRow_ < 0) return;
    Head = *copiedHead_;
    SaveHead();
}

void SetupCatalogueEditor::DeleteHead()
{
    if (headRow_ < 0) return;
    std::string blockedBy;
    // Refused while any setup other than a carburetor setup uses the head.
    if (!CheckHeadForOkToDelete(db_, heads_[headRow_].ID, &blockedBy)) {
        warn(rtrim(blockedBy));
        return;
    }
    Statement s = db_.prepare("DELETE FROM TblHead WHERE ID = ?");
    s.bind(1, heads_[headRow_].ID);
    s.run();
    heads_.erase(heads_.begin() + headRow_);
    // Deleting the last row moves the highlight to the new last row.
    if (headRow_ >= (int)heads_.size()) headRow_ = (int)heads_.size() - 1;
    loadHead();
}

// ---- closing ------------------------------------------------------------------------------

void SetupCatalogueEditor::OK(std::int32_t& activeSetupId, TestCondition& current)
{
    if (!InSession()) return;
    // The head is saved first; SaveHead refreshes Setup's head values, so SaveSetup writes the
    // updated ones.
    SaveHead();
    SaveSetup();
    if (setupRow_ >= 0) {
        TestCondition work;
        // Starts from a clone of current, so values a setup does not store (the weather, for one)
        // stay; current changes only after the commit succeeds.
        work.Clone(current);
        DataFromDBtoCondition(db_, setups_[setupRow_].ID, work);
        tx_->commit();
        current.Clone(work);
        activeSetupId = (std::int32_t)setups_[setupRow_].ID;
    } else {
        // With no setups, only the head edits are committed and the active ID is left as it is.
        tx_->commit();
    }
}

void SetupCatalogueEditor::Cancel()
{
    // After OK, the transaction is no longer active, so Cancel does nothing.
    if (InSession()) tx_->rollback();
}

}  // namespace brantel::TestSetupPick
