/*
 * Builds and drives the import window's tree of exchange-file tests, then stores the tagged ones
 * in the test database. RefillTestList lists the folder's files, reads each version 3 directory
 * and records a Selection (kind and 1-based file number) per importable node in table_, whose
 * index becomes that node's Tag; entry 0 stands for no file. Tagging flips a tag's sign, with
 * tagged_ counting the negative ones, and Convert resolves each negative tag back through Entry to
 * a file path and test name. Project settings are read in the constructor and written back by
 * Remember.
 */
#include "selection/ImportSession.h"

#include <filesystem>

#include "shell/AppState.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "platform/Messages.h"
#include "shell/TestLoading.h"

namespace brantel {

namespace {

std::string padded(const std::string& text, size_t width)
{
    std::string s = text;
    // Texts shorter than the width are padded with blanks; longer ones are kept whole.
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

std::string withoutTrailingBlanks(std::string s)
{
    const size_t end = s.find_last_not_of(' ');
    // All-blank text becomes empty, since npos erases from 0.
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

}  // namespace

ImportSession::ImportSession(AppState& state) : state_(state)
{
    AddFileName = state.Prj.FNOnI;
    OpenAfter = state.Prj.LdOnI;
    table_.push_back({});  // entry 0: no file
}

const ImportSession::Selection& ImportSession::Entry(int tag) const
{
    // Tagged nodes hold negative tags, so the sign is dropped first, e.g. tag -3 reads table_[3];
    // an index past the table gives entry 0, the no-file entry.
    const size_t i = size_t(tag < 0 ? -tag : tag);
    return i < table_.size() ? table_[i] : table_[0];
}

int ImportSession::addSelection(std::int32_t kind, std::int16_t fileNo)
{
    // The table grows in steps of 100 entries.
    if (table_.size() == table_.capacity()) table_.reserve(table_.size() + 100);
    table_.push_back({kind, fileNo});
    // The returned index becomes the node's tag; it is never 0 because entry 0 is always present.
    return int(table_.size() - 1);
}

void ImportSession::RefillTestList(const std::string& folder)
{
    ETracker trk("OpenTests", "RefillTestList");
    waiting_ = true;
    instruction_ = kWaitInstruction;
    if (WaitChanged) WaitChanged(true);
    nodes_.clear();
    // Resetting the table to its single empty entry keeps old tags from pointing at files of the
    // previous folder.
    table_.assign(1, Selection{});
    tagged_ = 0;
    selected_ = -1;
    // -2 differs from every value selected_ can hold, including -1, so the next ShowNotes always
    // refreshes.
    shown_ = -2;
    folder_ = folder;
    kd2Files_ = dirLister(folder, "KD", true);
    kd3Files_ = dirLister(folder, "KD3", true);
    const std::filesystem::path dir(folder);
    for (size_t f = 0; f < kd3Files_.size(); ++f) {
        std::vector<std::string> names;
        std::vector<int> kinds;
        // A version 3 file that cannot be read or holds no tests gets no node at all.
        if (ReadKD3TestNames((dir / kd3Files_[f]).string(), names, kinds) != 0 || names.empty()) continue;
        const int parent = int(nodes_.size());
        // The file node keeps tag 0, so tagging it falls through to its children; each child is
        // indented by one blank, which nodeName strips.
        nodes_.push_back({padded(kd3Files_[f], 30), 0, -1, false});
        for (size_t t = 0; t < names.size(); ++t)
            nodes_.push_back({" " + padded(names[t], 30), addSelection(kinds[t], std::int16_t(f + 1)), parent, false});
    }
    // Version 2 files follow as top-level nodes, one test each with kind ExchangeLift; FileNo
    // counts from 1 into kd2Files_.
    for (size_t f = 0; f < kd2Files_.size(); ++f)
        nodes_.push_back(
            {padded(kd2Files_[f], 30), addSelection(TestKind::ExchangeLift, std::int16_t(f + 1)), -1, false});
    if (!nodes_.empty()) selected_ = 0;
    waiting_ = false;
    if (WaitChanged) WaitChanged(false);
    instruction_ = kReadyInstruction;
}

void ImportSession::SelectNode(int node)
{
    if (node >= 0 && node < int(nodes_.size())) selected_ = node;
}

void ImportSession::toggle(int node)
{
    Node& n = nodes_[size_t(node)];
    // Tag 0 is a file node and is left unchanged; tagged_ follows every sign change.
    if (n.Tag > 0) {
        n.Tag = -n.Tag;
        ++tagged_;
    } else if (n.Tag < 0) {
        n.Tag = -n.Tag;
        --tagged_;
    }
}

void ImportSession::TagLobe(int node)
{
    if (node < 0 || node >= int(nodes_.size())) return;
    Node& n = nodes_[size_t(node)];
    // A file node toggles its children only while collapsed and is then marked expanded, so
    // clicking it again does nothing until it is collapsed.
    if (n.Tag != 0) {
        toggle(node);
    } else if (!n.Expanded) {
        for (size_t k = 0; k < nodes_.size(); ++k)
            if (nodes_[k].Parent == node) toggle(int(k));
        n.Expanded = true;
    }
}

void ImportSession::SpaceKey()
{
    if (selected_ < 0) return;
    Node& n = nodes_[size_t(selected_)];
    // Collapsing a file node first makes TagLobe toggle its tests on every press, e.g. all three
    // tests of a file flip on, then off on the next press.
    if (n.Tag == 0 && n.Parent < 0) n.Expanded = false;
    TagLobe(selected_);
}

// Only untagged nodes are flipped and counted, so calling this twice does not inflate tagged_.
void ImportSession::SelectAll()
{
    for (auto& n : nodes_)
        if (n.Tag > 0) {
            n.Tag = -n.Tag;
            ++tagged_;
        }
}

void ImportSession::ClearAll()
{
    for (auto& n : nodes_)
        if (n.Tag < 0) n.Tag = -n.Tag;
    // After the loop no tag is negative, so the count is reset outright.
    tagged_ = 0;
}

void ImportSession::ShowAll()
{
    for (auto& n : nodes_)
        if (n.Parent < 0 && n.Tag == 0) n.Expanded = true;
}

void ImportSession::HideAll()
{
    for (auto& n : nodes_)
        if (n.Parent < 0 && n.Tag == 0) n.Expanded = false;
}

std::string ImportSession::nodeName(int node) const
{
    const std::string& text = nodes_[size_t(node)].Text;
    // Drops the leading indent blank, then QPTrim; a text of one character or less gives an empty
    // name.
    return text.size() > 1 ? QPTrim(text.substr(1)) : std::string();
}

std::string ImportSession::filePath(const Selection& s) const
{
    const auto& list = s.Kind == TestKind::ExchangeLift ? kd2Files_ : kd3Files_;
    // FileNo 0 (entry 0) or a number past the list gives an empty path.
    if (s.FileNo < 1 || size_t(s.FileNo) > list.size()) return {};
    return (std::filesystem::path(folder_) / list[size_t(s.FileNo - 1)]).string();
}

bool ImportSession::ShowNotes(std::string& text)
{
    // The file is read again only when the selection has moved since the last call.
    if (selected_ == shown_) return false;
    shown_ = selected_;
    text.clear();
    if (selected_ < 0) return true;
    const Selection& s = Entry(nodes_[size_t(selected_)].Tag);
    // A file node's tag 0 resolves to entry 0, whose FileNo is 0, so the text stays empty.
    if (s.FileNo == 0) return true;
    FlowTest t;
    t.SetPathFile(filePath(s));
    std::int16_t flag;
    if (s.Kind == TestKind::ExchangeLift) {
        flag = R2Notes(t);
    } else {
        t.SetName(nodeName(selected_));
        t.Condition.Kind = s.Kind;
        flag = R3Notes(t);
    }
    // Any reader flag other than 0 shows kNotesError instead of partial notes.
    text = flag == 0 ? t.Notes() : kNotesError;
    return true;
}

std::string ImportSession::Label(int node) const
{
    const Selection& s = Entry(nodes_[size_t(node)].Tag);
    const auto& list = s.Kind == TestKind::ExchangeLift ? kd2Files_ : kd3Files_;
    const std::string file = s.FileNo >= 1 && size_t(s.FileNo) <= list.size() ? list[size_t(s.FileNo - 1)] : "";
    if (s.Kind == TestKind::ExchangeLift) return file;
    return file + ": " + nodeName(node);
}

std::vector<ImportSession::Failure> ImportSession::Convert(std::int32_t customerId,
                                                           const std::function<void(const std::string&)>& banner,
                                                           KDDatabase::ProgressBar* bar)
{
    // Tagged nodes in tree order; a node whose text starts with '*' is not imported even when
    // tagged.
    std::vector<size_t> tagged;
    for (size_t k = 0; k < nodes_.size(); ++k)
        if (nodes_[k].Tag < 0 && (nodes_[k].Text.empty() || nodes_[k].Text[0] != '*')) tagged.push_back(k);
    // The bar is touched only when given; Changed lets the window repaint it.
    auto advance = [bar](int value, int max) {
        if (!bar) return;
        bar->Max = max;
        bar->Value = value;
        if (bar->Changed) bar->Changed(*bar);
    };
    advance(0, int(tagged.size()));

    // Every test is read and stored one at a time inside one transaction:
    // a program killed half-way leaves none of them in the database. A test
    // that cannot be read or stored is passed over and listed.
    std::vector<Failure> failures;
    struct Imported {
        std::int32_t Id;
        std::int32_t Kind;
        std::string Label;
    };
    std::vector<Imported> imported;
    {
        DatabaseSession session(state_.TestDatabasePath);
        DatabaseSession::Batch batch(session, DatabaseSession::Failure::EachOnItsOwn);
        for (size_t k : tagged) {
            const Selection& s = Entry(nodes_[k].Tag);
            const std::string label = Label(int(k));
            if (banner) banner("Importing: " + withoutTrailingBlanks(label));
            std::int32_t kind = s.Kind;
            std::string why;
            // Version 2 tests are read without a name; `kind` comes back as the stored test's
            // plain kind, which the later load uses.
            const std::int32_t id = ImportKDTest(session, filePath(s),
                                                 s.Kind == TestKind::ExchangeLift ? std::string() : nodeName(int(k)),
                                                 kind, AddFileName, customerId, &why);
            if (id < 0) failures.push_back({withoutTrailingBlanks(label), why});
            else imported.push_back({id, kind, label});
            // The bar counts finished tests whether imported or failed, e.g. 3 of 5 after two
            // imports and one failure.
            advance(int(imported.size() + failures.size()), int(tagged.size()));
        }
        // The session closes at the following brace, after the commit and before any test is
        // loaded.
        batch.commit();
    }
    if (!OpenAfter) return failures;
    for (auto& t : imported) {
        // Each test is loaded by its new ID with the kind kept at import; a load failure is
        // appended after the import failures.
        if (LoadKDTest(state_, "", "", t.Kind, true, t.Id) != 0) {
            Beep();
            WarningBox("Error trying to read DOS file " + t.Label);
            failures.push_back({withoutTrailingBlanks(t.Label), "imported, but could not be opened"});
        }
    }
    // The loaded-list listeners are told once after all loads, not once per test.
    if (KDDatabase::LoadedListChanged) KDDatabase::LoadedListChanged(KDDatabase::kHeadList);
    return failures;
}

std::string ImportSession::FailureText(const std::vector<Failure>& failures)
{
    if (failures.empty()) return {};
    // Two failures give "2 tests were not imported:" followed by one "label - reason" line each.
    std::string text = failures.size() == 1 ? "One test was not imported:"
                                            : std::to_string(failures.size()) + " tests were not imported:";
    for (const auto& f : failures) text += "\r\n" + f.Label + " - " + f.Reason;
    return text;
}

std::string ImportSession::RememberedFolder() const { return state_.Prj.KDPath; }

void ImportSession::Remember()
{
    std::string folder = folder_;
    // A closing slash is added, so "/data/kd" is kept as "/data/kd/"; an empty folder leaves
    // KDPath unchanged.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!folder.empty()) state_.Prj.KDPath = folder;
    state_.Prj.FNOnI = AddFileName;
    state_.Prj.LdOnI = OpenAfter;
}

std::vector<CustomerLine> ImportSession::CustomerLines() const
{
    // The first line, ID -2, is the no-customer choice that CustomerForText also returns for empty
    // text.
    std::vector<CustomerLine> lines = {{-2, ""}};
    try {
        for (auto& c : ListCustomers(state_.TestDatabasePath)) lines.push_back(std::move(c));
    } catch (const Error&) {
        ErrorTrace().Clear();  // no database: only the empty line
    }
    return lines;
}

std::int32_t ImportSession::CustomerForText(const std::string& text)
{
    return FindOrAddCustomer(state_.TestDatabasePath, text);
}

}  // namespace brantel
