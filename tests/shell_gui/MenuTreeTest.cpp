// The command table's rules (names, menus, access keys, shortcuts), the
// report captions, and the enabling rules for the active child window.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/MenuTree.h"

using namespace brantel;

namespace {

// The access key of a caption ("&" marks it, "&&" is a literal ampersand),
// in upper case; 0 for none. `marks` counts the markers.
char accessKey(const std::string& caption, int* marks = nullptr)
{
    // The key is kept as 0 until the first marker is found, so a caption with no single "&"
    // returns 0 and the test can tell "no key" apart from any letter.
    char key = 0;
    int count = 0;
    // The bound i + 1 < size stops one short of the end, so a lone "&" as the last character has
    // no letter after it and is neither counted nor taken as a key.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            // Together with the loop's own ++i this steps over both ampersands of "&&", so in
            // "&Hardware, && Units Setup" the "U" is not read as marked: the result is 'H' with
            // one marker.
            ++i;
            continue;
        }
        ++count;
        // Only the first marker sets the key; later markers are just counted, so "&A&B" gives 'A'
        // with marks 2. The cast to unsigned char keeps std::toupper defined for bytes above 127.
        if (!key) key = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
    }
    if (marks) *marks = count;
    return key;
}

// Items of one menu whose access keys clash: "menu: key (item, item)".
std::vector<std::string> accessKeyClashes(const std::string& menu, const std::vector<const MenuItemDef*>& items)
{
    // Keyed by the upper-case key, so "&File" and "&find" land together. Items with no marker all
    // gather under key 0 and would be reported as a clash with each other. The map also sorts the
    // report lines by key.
    std::map<char, std::vector<std::string>> byKey;
    for (const MenuItemDef* m : items) byKey[accessKey(m->caption)].push_back(m->name);
    std::vector<std::string> clashes;
    for (const auto& [key, names] : byKey) {
        if (names.size() < 2) continue;
        std::string line = menu + ": " + std::string(1, key) + " (";
        // The separator is chosen by comparing with the first name, giving "a, b, c" without a
        // leading comma.
        for (const auto& n : names) line += (n == names.front() ? "" : ", ") + n;
        clashes.push_back(line + ")");
    }
    return clashes;
}

// The window names the rules know, with none active.
const char* const kWindowNames[] = {"",
                                    windows::kGraph,
                                    windows::kCarbGraph,
                                    windows::kPortMap,
                                    windows::kReport,
                                    windows::kMeasure,
                                    windows::kKbdEntry,
                                    windows::kKbdMap};

}  // namespace

// Every entry hangs under a submenu listed before it, top-level entries are
// menus, and only commands carry shortcuts.
TEST(MenuTree, EveryEntryHangsUnderAMenuListedBeforeIt)
{
    // Holds the names already visited, so a parent found here was listed earlier in the table, not
    // merely somewhere in it.
    std::set<std::string> seen;
    for (const auto& m : menuTree()) {
        SCOPED_TRACE(m.name);
        // rfind with position 0 only looks for "mnu" at the start, so it works as a prefix check.
        EXPECT_EQ(m.name.rfind("mnu", 0), 0u);
        if (m.parent.empty()) {
            EXPECT_TRUE(isSubmenu(m.name)) << "a top-level entry that opens nothing";
        } else {
            EXPECT_TRUE(seen.count(m.parent)) << "parent " << m.parent << " missing or listed later";
            EXPECT_TRUE(isSubmenu(m.parent));
        }
        if (isSubmenu(m.name)) {
            EXPECT_TRUE(m.shortcut.empty()) << "a menu with a shortcut";
            EXPECT_TRUE(m.enabledByDefault) << "a menu that can never open";
            EXPECT_FALSE(m.checkable);
        }
        seen.insert(m.name);
    }
}

// Each caption marks one access key, and within one menu no two entries
// share it, so a key press picks one entry. The program's own Edit menu has
// two "H" entries ("Details of &Highlighted Test", "&Hardware, && Units
// Setup"), kept as they stand: the key cycles between them.
TEST(MenuTree, AccessKeysAreMarkedOnceAndDoNotClashWithinAMenu)
{
    // The clash list must equal this list exactly, so a new clash, or this one disappearing, both
    // fail the test.
    const std::vector<std::string> kept = {"mnuEdit: H (mnuEditDetails, mnuEditHardware)"};
    std::vector<std::string> clashes;
    // The empty name stands for the top level. Each submenu is then added in table order.
    std::vector<std::string> menus = {""};
    for (const auto& m : menuTree())
        if (isSubmenu(m.name)) menus.push_back(m.name);
    for (const auto& menu : menus) {
        const auto items = menuChildren(menu);
        for (const MenuItemDef* m : items) {
            int marks = 0;
            EXPECT_NE(accessKey(m->caption, &marks), 0) << m->name << " '" << m->caption << "'";
            EXPECT_EQ(marks, 1) << m->name << " '" << m->caption << "'";
        }
        // The empty menu name is printed as "menu bar" so that top-level clashes read clearly in
        // the failure message.
        for (const auto& c : accessKeyClashes(menu.empty() ? "menu bar" : menu, items)) clashes.push_back(c);
    }
    EXPECT_EQ(clashes, kept);
    // The pop-up menus are only checked for clashing keys, not for each caption having one marker.
    for (PopupKind kind : {PopupKind::HeadGraph, PopupKind::CarbGraph, PopupKind::PortMap}) {
        std::vector<const MenuItemDef*> items;
        for (const auto& m : popupMenu(kind)) items.push_back(&m);
        EXPECT_EQ(accessKeyClashes("pop-up", items), std::vector<std::string>{}) << int(kind);
    }
}

// The captions whose form is easy to lose when the table is edited: the
// literal ampersand, the padded Project menu and the report arrays' letters.
TEST(MenuTree, CaptionsKeepTheirLiteralAmpersandPaddingAndLetters)
{
    EXPECT_EQ(findMenuItem("mnuEditHardware")->caption, "&Hardware, && Units Setup");
    EXPECT_EQ(findMenuItem("mnuProject")->caption, " &Project ");
    EXPECT_EQ(findMenuItem("mnuFileExitNoPrj")->caption, "Exit -- No PR&J write");
    // The letter follows the index within a kind: d = 0 must show 'A' and d = 9 must show 'J', in
    // every report kind.
    for (size_t k = 0; k < customReportMenuBases().size(); ++k)
        for (int d = 0; d < kCustomReportsPerKind; ++d)
            EXPECT_EQ(accessKey(findMenuItem(menuArrayItemName(customReportMenuBases()[k], d))->caption), 'A' + d);
}

// The enabling rules only name commands, menus and buttons that exist, for
// every window the rules know, zoomed or not, closing or not: a renamed
// entry cannot fall out of the rules unnoticed.
TEST(AdjustMenus, RulesNameOnlyExistingCommandsAndButtons)
{
    // Eight names (the empty one included) × zoomed × closing gives 32 inputs, each checked
    // separately.
    for (const char* active : kWindowNames) {
        for (bool zoomed : {false, true}) {
            for (bool closing : {false, true}) {
                SCOPED_TRACE(std::string(active) + (zoomed ? " zoomed" : "") + (closing ? " closing" : ""));
                AdjustMenusInput in;
                in.activeName = active;
                // The empty name means no window is open, so it gets no child. Otherwise the one
                // child is the active window, so "closing" below closes the only window.
                if (*active) in.children = {{active, kNewTestCaption}};
                if (closing) in.closingName = active;
                in.activeZoomed = zoomed;
                const MenuState s = AdjustMenus(in);
                // Only the names are checked here, not the on/off values; the other AdjustMenus
                // tests pin those.
                for (const auto& [name, on] : s.menuEnabled) EXPECT_NE(findMenuItem(name), nullptr) << name;
                for (const auto& [key, on] : s.buttonEnabled) EXPECT_NE(findToolbarButton(key), nullptr) << key;
                for (const auto& [key, picture] : s.buttonPicture) EXPECT_NE(findToolbarButton(key), nullptr) << key;
                for (const auto& [key, tip] : s.buttonTooltip) EXPECT_NE(findToolbarButton(key), nullptr) << key;
            }
        }
    }
}

TEST(MenuTree, NamesAreUniqueAndShortcutsDoNotCollide)
{
    std::set<std::string> names, shortcuts;
    for (const auto& m : menuTree()) {
        // insert(...).second is false when the name was already in the set, so a duplicate fails
        // with its own name.
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
        if (!m.shortcut.empty()) {
            // Shortcuts are compared as plain strings. Entries without a shortcut are skipped, so
            // any number of them may share the empty one.
            EXPECT_TRUE(shortcuts.insert(m.shortcut).second) << m.shortcut;
        }
    }
}

TEST(MenuTree, EachReportMenuHoldsTenItemsWithDefaultCaptions)
{
    // ASSERT ends the test right away, so the loops below never index past six bases.
    ASSERT_EQ(customReportMenuBases().size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        const auto items = menuChildren(customReportSubmenus()[k]);
        // Stops before items[d] could read past a short menu.
        ASSERT_EQ(items.size(), 10u);
        for (int d = 0; d < 10; ++d) {
            EXPECT_EQ(items[d]->name, menuArrayItemName(customReportMenuBases()[k], d));
            // With an empty title each default caption is the letter plus "(Report n)", e.g. d = 0
            // gives "&A:  (Report 1)".
            EXPECT_EQ(items[d]->caption, customReportCaption(d, ""));
        }
    }
}

TEST(MenuTree, CustomReportCaptions)
{
    struct Case {
        int d;
        const char* title;
        const char* caption;
    } cases[] = {
        {0, "", "&A:  (Report 1)"},   {2, "", "&C:  (Report 3)"},   {2, "   ", "&C:  (Report 3)"},
        {8, "", "  &I:  (Report 9)"}, {8, "Ports", "  &I:  Ports"}, {9, "  Exhaust  flow  ", "&J:  Exhaust  flow"},
    };
    // The cases show the rules: a blank or empty title falls back to "(Report d+1)". The title is
    // trimmed at both ends but keeps its inner double spaces ("  Exhaust  flow  " → "Exhaust
    // flow"). Only d = 8 ('I') carries two leading spaces.
    for (const auto& c : cases)
        EXPECT_EQ(customReportCaption(c.d, c.title), c.caption) << c.d << " '" << c.title << "'";
}

TEST(MenuTree, PopupMenusOfTheGraphLists)
{
    auto captions = [](PopupKind k) {
        std::vector<std::string> out;
        for (const auto& m : popupMenu(k)) out.push_back(m.caption);
        return out;
    };
    EXPECT_EQ(
        captions(PopupKind::HeadGraph),
        (std::vector<std::string>{"&Edit Test Details", "Change &Color", "Make this test the &Reference",
                                  "C&lose Test     [Remove from list]", "&Delete Test   [Remove from database]"}));
    // The carb graph's third entry differs from the head graph's only in capitals; only that entry
    // is pinned here.
    EXPECT_EQ(captions(PopupKind::CarbGraph)[2], "Make This Test the &Reference");
    // The port map pop-up is the head graph's list without the "Reference" entry.
    EXPECT_EQ(captions(PopupKind::PortMap),
              (std::vector<std::string>{"&Edit Test Details", "Change &Color", "C&lose Test     [Remove from list]",
                                        "&Delete Test   [Remove from database]"}));
}

TEST(MenuTree, ToolbarButtonsRunExistingCommands)
{
    const char* keys[] = {"Open",      "Close",   "Save", "Print", "Measure", "EditSensor", "MeasureKbd", "EditKbd",
                          "EditSetup", "PortMap", "Carb", "Graph", "Unzoom",  "Color",      "Exit"};
    // Checks the count first, so the loop never indexes past the end of toolbarButtons().
    ASSERT_EQ(toolbarButtons().size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        const auto& b = toolbarButtons()[i];
        EXPECT_EQ(b.key, keys[i]);
        // These two commands are not entries of the menu table, so they cannot be looked up there.
        if (b.command != "QuickColorEdit" && b.command != "CloseActiveWindow") {
            EXPECT_NE(findMenuItem(b.command), nullptr) << b.key;
        }
    }
    // The "&&" in a tooltip is kept as written in the table.
    EXPECT_EQ(findToolbarButton("EditSetup")->tooltip, "Pick && Edit Test Setup");
    EXPECT_EQ(findToolbarButton("Close")->tooltip, "Close (Unload)");
    EXPECT_EQ(findToolbarButton("Exit")->tooltip, "Close Window");
}

// --- AdjustMenus --------------------------------------------------------------

namespace {

// Builds an input with activeZoomed left at its default, so only the unzoom test sets it.
AdjustMenusInput with(std::string active, std::vector<ChildWindowFacts> children, std::string closing = "")
{
    AdjustMenusInput in;
    in.activeName = std::move(active);
    in.children = std::move(children);
    in.closingName = std::move(closing);
    return in;
}

}  // namespace

TEST(AdjustMenus, ExitButtonCountsVisibleWindowsLessTheClosingOne)
{
    // With no child windows at all, there is nothing for Exit to close.
    EXPECT_FALSE(AdjustMenus(with("", {})).buttonEnabled.at("Exit"));
    EXPECT_TRUE(AdjustMenus(with("Report", {{"Report", "Report"}})).buttonEnabled.at("Exit"));
    // The only visible window is the one closing, so the count drops to zero and Exit goes off.
    EXPECT_FALSE(AdjustMenus(with("Report", {{"Report", "Report"}}, "Report")).buttonEnabled.at("Exit"));
    // A hidden child window is not counted.
    EXPECT_FALSE(AdjustMenus(with("", {{"Graph", "Head Graph", false}})).buttonEnabled.at("Exit"));
    // Only the measuring window changes the Exit tooltip; a graph keeps "Close Window".
    EXPECT_EQ(AdjustMenus(with("frmMeasure", {{"frmMeasure", "x"}})).buttonTooltip.at("Exit"), "Save Data && Exit");
    EXPECT_EQ(AdjustMenus(with("Graph", {{"Graph", "x"}})).buttonTooltip.at("Exit"), "Close Window");
}

TEST(AdjustMenus, HeadReportMenusOffOnlyForThePortMap)
{
    for (const char* active : {"", "Graph", "frmCarbGraph", "frmPortMap"}) {
        const auto s = AdjustMenus(with(active, {{active, "x"}}));
        // The empty name also counts as "not the port map", so with no active window these three
        // stay on.
        const bool expected = std::string(active) != "frmPortMap";
        for (const char* m : {"mnuReportOne", "mnuReportData", "mnuReportArea"})
            EXPECT_EQ(s.menuEnabled.at(m), expected) << active << " " << m;
        // count 0 means the rules leave this entry out of the map entirely, rather than setting it
        // either way.
        EXPECT_EQ(s.menuEnabled.count("mnuReportCarbOne"), 0u);  // never touched
    }
}

TEST(AdjustMenus, CommandsFollowTheActiveWindow)
{
    struct Case {
        const char* active;
        // Every flag defaults to false, so each case names only the commands its window turns on.
        // The measuring and keyboard entry windows turn none on.
        bool details = false, save = false, print = false, lists = false, color = false;
    } cases[] = {
        {.active = ""},
        {.active = "Graph", .details = true, .save = true, .print = true, .lists = true, .color = true},
        {.active = "frmCarbGraph", .details = true, .save = true, .print = true, .lists = true, .color = true},
        {.active = "frmPortMap", .details = true, .print = true, .color = true},
        {.active = "Report", .save = true, .print = true},
        {.active = "frmMeasure"},
        {.active = "KbdEntry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        const auto s = AdjustMenus(with(c.active, {{c.active, "x"}}));
        EXPECT_EQ(s.menuEnabled.at("mnuEditDetails"), c.details);
        EXPECT_EQ(s.menuEnabled.at("mnuFileSave"), c.save);
        EXPECT_EQ(s.buttonEnabled.at("Save"), c.save);
        EXPECT_EQ(s.menuEnabled.at("mnuFilePrint"), c.print);
        EXPECT_EQ(s.buttonEnabled.at("Print"), c.print);
        EXPECT_EQ(s.menuEnabled.at("mnuViewLists"), c.lists);
        EXPECT_EQ(s.buttonEnabled.at("Color"), c.color);
        // The colour button's picture follows its state: 9 when enabled, 10 when disabled.
        EXPECT_EQ(s.buttonPicture.at("Color"), c.color ? 9 : 10);
    }
}

TEST(AdjustMenus, UnzoomOnlyForAZoomedGraph)
{
    for (const char* active : {"Graph", "frmCarbGraph", "frmPortMap", "Report"}) {
        for (bool zoomed : {false, true}) {
            auto in = with(active, {{active, "x"}});
            in.activeZoomed = zoomed;
            const auto s = AdjustMenus(in);
            // Zoom matters only for the head and carb graphs; the port map and report never enable
            // Unzoom.
            const bool expected = zoomed && (std::string(active) == "Graph" || std::string(active) == "frmCarbGraph");
            EXPECT_EQ(s.menuEnabled.at("mnuWindowUnzoom"), expected) << active << zoomed;
            EXPECT_EQ(s.buttonEnabled.at("Unzoom"), expected) << active << zoomed;
        }
    }
}

TEST(AdjustMenus, MeasuringAndEntryButtonsShowTheWorkInProgress)
{
    // Each case states what differs from no work in progress.
    struct Case {
        // The defaults are the result with no work in progress: pictures 8, 17, 12 and 16, and all
        // four buttons on.
        std::vector<ChildWindowFacts> children{};
        std::string closing{};
        int measurePic = 8, editSensorPic = 17;
        bool measureOn = true, editSensorOn = true;
        int kbdPic = 12, editKbdPic = 16;
        bool kbdOn = true, editKbdOn = true;
    } cases[] = {
        {},
        {.children = {{"frmMeasure", "New Test"}}, .measurePic = 15, .editSensorOn = false},
        {.children = {{"frmMeasure", "FLOW 12"}}, .editSensorPic = 21, .measureOn = false},
        {.children = {{"frmMeasure", "New Test"}}, .closing = "frmMeasure"},
        {.children = {{"KbdEntry", "New Test"}}, .kbdPic = 23, .editKbdOn = false},
        {.children = {{"frmKbdMap", "MAP 3"}}, .editKbdPic = 22, .kbdOn = false},
        {.children = {{"frmKbdMap", "MAP 3"}}, .closing = "frmKbdMap"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // No active window, so only the children and the closing name decide. A measuring window
        // titled "New Test" gives Measure picture 15 and turns EditSensor off. Any other title
        // (e.g. "FLOW 12") gives EditSensor picture 21 and turns Measure off. Closing the window
        // restores the defaults.
        const auto s = AdjustMenus(with("", c.children, c.closing));
        EXPECT_EQ(s.buttonPicture.at("Measure"), c.measurePic);
        EXPECT_EQ(s.buttonPicture.at("EditSensor"), c.editSensorPic);
        EXPECT_EQ(s.buttonEnabled.at("Measure"), c.measureOn);
        EXPECT_EQ(s.buttonEnabled.at("EditSensor"), c.editSensorOn);
        EXPECT_EQ(s.buttonPicture.at("MeasureKbd"), c.kbdPic);
        EXPECT_EQ(s.buttonPicture.at("EditKbd"), c.editKbdPic);
        EXPECT_EQ(s.buttonEnabled.at("MeasureKbd"), c.kbdOn);
        EXPECT_EQ(s.buttonEnabled.at("EditKbd"), c.editKbdOn);
    }
}

TEST(AdjustMenus, SetupButtonFollowsAnActiveWindowOnly)
{
    // With no active window the rules set no picture for EditSetup at all, so at() would throw;
    // count is used instead.
    EXPECT_EQ(AdjustMenus(with("", {})).buttonPicture.count("EditSetup"), 0u);
    const auto kbd = AdjustMenus(with("KbdEntry", {{"KbdEntry", "x"}}));
    // The keyboard entry window shows picture 18 with the details tooltip; a graph shows 13 with
    // the setup-picking tooltip.
    EXPECT_EQ(kbd.buttonPicture.at("EditSetup"), 18);
    EXPECT_EQ(kbd.buttonTooltip.at("EditSetup"), "Edit Test Details");
    const auto graph = AdjustMenus(with("Graph", {{"Graph", "x"}}));
    EXPECT_EQ(graph.buttonPicture.at("EditSetup"), 13);
    EXPECT_EQ(graph.buttonTooltip.at("EditSetup"), "Pick && Edit Test Setup");
}

TEST(AdjustToolbarsRule, MeasuringWindowTakesOverTheToolbar)
{
    // With these flags the measuring window hides both toolbars and sends no lost-focus notice,
    // while the graph case asks for that notice.
    const auto m = AdjustToolbars("frmMeasure", true, false, true);
    EXPECT_FALSE(m.mainToolbarVisible);
    EXPECT_FALSE(m.measureToolbarVisible);
    EXPECT_FALSE(m.tellMeasureLostFocus);
    const auto g = AdjustToolbars("Graph", false, true, true);
    EXPECT_FALSE(g.mainToolbarVisible);
    EXPECT_TRUE(g.tellMeasureLostFocus);
    EXPECT_TRUE(AdjustToolbars("", true, false, false).mainToolbarVisible);
}

TEST(StatusPanels, Texts)
{
    // The setup text keeps two spaces after "=" and five after the colon, exactly as shown.
    EXPECT_EQ(statusProjectText("/d/PRJ/Brantel.PRJ"), "Project = /d/PRJ/Brantel.PRJ");
    EXPECT_EQ(statusSetupText("By Lift (Auto)", "SBC 23"), "Test Setup =  By Lift (Auto):     SBC 23");
}
