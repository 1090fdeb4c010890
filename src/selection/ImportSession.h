#pragma once
// The logic of the import window (OpenTests): the tree of the exchange files
// of one folder and the tests in them, tagging, the notes shown for a node,
// and converting the tagged tests into the test database. The window only
// binds widgets to this class, so it runs headless in the tests.
//
// Tree: version 3 files first (a file node with tag 0 and one child per test),
// then version 2 files (one node each); both lists sorted by name. A node's
// tag is the index of its entry in the selection table (kind and file
// number), negative while the node is tagged.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/KDDatabase.h"
#include "selection/ImportKD.h"

namespace brantel {

struct AppState;

class ImportSession {
public:
    struct Selection {
        std::int32_t Kind = 0;    // ExchangeLift: a version 2 file; else the directory entry's full kind
        std::int16_t FileNo = 0;  // 1-based position in its file list; 0 no file
    };
    struct Node {
        std::string Text;
        int Tag = 0;
        int Parent = -1;  // index of the file node, -1 for a top-level node
        bool Expanded = false;
        bool Selected() const { return Tag < 0; }
    };
    struct Failure {
        std::string Label;
        std::string Reason;
    };

    static constexpr const char* kWaitInstruction = ">>>>  PLEASE WAIT: READING TESTS FROM FILES  <<<<";
    static constexpr const char* kReadyInstruction = "Hit the Spacebar or Double Click to Select Tests";
    static constexpr const char* kNotesError = "*** ERROR READING FILE ***";

    // The state whose project settings ("KDPath", "FNOnI", "LdOnI"), test
    // database and loaded lists the session uses.
    explicit ImportSession(AppState& state);

    // ---- the tree -------------------------------------------------------------
    // Lists the folder's ".KD3" and ".KD" files (any case) and builds the
    // tree. Empty ".KD3" files are deleted; unreadable ones and those without
    // tests are left out. The first node becomes the selected one.
    void RefillTestList(const std::string& folder);
    const std::string& Folder() const { return folder_; }
    const std::vector<Node>& Nodes() const { return nodes_; }
    const std::vector<std::string>& KD2Files() const { return kd2Files_; }
    const std::vector<std::string>& KD3Files() const { return kd3Files_; }
    const Selection& Entry(int tag) const;
    int TaggedCount() const { return tagged_; }
    bool OpenEnabled() const { return tagged_ > 0; }
    const std::string& Instruction() const { return instruction_; }
    bool Waiting() const { return waiting_; }
    // Called with true before the files are read and false after, so a
    // window can show its wait panel.
    std::function<void(bool)> WaitChanged;

    int SelectedNode() const { return selected_; }
    void SelectNode(int node);

    // ---- tagging -----------------------------------------------------------------
    // A test or version 2 node toggles; a collapsed version 3 file node
    // toggles every test under it and is expanded; an expanded one is left.
    void TagLobe(int node);
    // The space key on the selected node: an expanded file node is collapsed
    // first, so that its tests are always toggled.
    void SpaceKey();
    void SelectAll();
    void ClearAll();
    void ShowAll();  // expands every file node
    void HideAll();  // collapses every file node

    // ---- notes -------------------------------------------------------------------
    // The notes of the selected node: empty for a version 3 file node, the
    // test's notes, or kNotesError. Returns false when the node is the one
    // last shown (nothing to change).
    bool ShowNotes(std::string& text);

    // ---- converting ------------------------------------------------------------
    // The label of a node: the file name, or file name ": " test name.
    std::string Label(int node) const;
    // Imports every tagged test in tree order into the test database with
    // the customer (-2 none), all in one transaction (a program killed
    // half-way stores none of them); then loads each imported test into the
    // lists when OpenAfter is set. banner is called with "Importing: " +
    // label before each test; the bar's maximum is the number of tagged
    // tests and its value the number done. Returns the tests that could not
    // be imported or opened.
    std::vector<Failure> Convert(std::int32_t customerId, const std::function<void(const std::string&)>& banner = {},
                                 KDDatabase::ProgressBar* bar = nullptr);
    // The text that lists failures for the user ("" when there are none).
    static std::string FailureText(const std::vector<Failure>& failures);

    // ---- settings ------------------------------------------------------------------
    bool AddFileName = true;  // "Add File Name to Notes"
    bool OpenAfter = true;    // "Open after converting"
    // The remembered folder ("KDPath").
    std::string RememberedFolder() const;
    // Keeps the folder shown (with a closing "/") and both check boxes in the
    // project settings.
    void Remember();

    // ---- customers ----------------------------------------------------------------
    // The customer box's lines: an empty first line (-2), then every
    // customer in name order.
    std::vector<CustomerLine> CustomerLines() const;
    // The box lost the focus with this text: the customer's ID (added when
    // new), -2 for empty text.
    std::int32_t CustomerForText(const std::string& text);

private:
    int addSelection(std::int32_t kind, std::int16_t fileNo);
    void toggle(int node);
    std::string nodeName(int node) const;
    std::string filePath(const Selection& s) const;

    AppState& state_;
    std::string folder_;
    std::vector<std::string> kd2Files_, kd3Files_;
    std::vector<Selection> table_;
    std::vector<Node> nodes_;
    int tagged_ = 0;
    int selected_ = -1;
    int shown_ = -2;
    bool waiting_ = false;
    std::string instruction_;
};

}  // namespace brantel
