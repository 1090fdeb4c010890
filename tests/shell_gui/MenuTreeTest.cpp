// The command table: exact captions and shortcuts, report captions, and the
// enabling rules for the active child window.
#include <gtest/gtest.h>

#include <set>

#include "shell/MenuTree.h"

using namespace brantel;

namespace {

struct Expected {
    const char* name;
    const char* parent;
    const char* caption;
    const char* shortcut;
};

// The whole menu bar except the report control arrays, in menu order.
const Expected kTree[] = {
    {"mnuFile", "", "&File", ""},
    {"mnuFileOpen", "mnuFile", "&Open Tests in Database", "Ctrl+O"},
    {"mnuFileClose", "mnuFile", "&Close", ""},
    {"mnuFileCloseAll", "mnuFile", "Close &All Tests", "Ctrl+L"},
    {"mnuFileReference", "mnuFile", "Make Highlighted Test the &Reference", "Ctrl+R"},
    {"mnuFileReorderTests", "mnuFile", "Re-Order &Tests", ""},
    {"mnuFileReorderCurves", "mnuFile", "Re-Order Cur&ves", ""},
    {"mnuFileImport", "mnuFile", "&Import", ""},
    {"mnuImportDos", "mnuFileImport", "Tests from &DOS Corvex Files", ""},
    {"mnuImportWin", "mnuFileImport", "&Tests from Windows Corvex File", ""},
    {"mnuImportSetups", "mnuFileImport", "Test &Setups", ""},
    {"mnuFileExport", "mnuFile", "&Export", ""},
    {"mnuExportDos", "mnuFileExport", "Tests as &DOS Corvex Files", ""},
    {"mnuExportWin", "mnuFileExport", "&Tests to Windows Corvex File", ""},
    {"mnuExportSetups", "mnuFileExport", "Test &Setups", ""},
    {"mnuFileDelete", "mnuFile", "&Delete Tests from Database", ""},
    {"mnuFileChangeDatabase", "mnuFile", "Change Database &File", ""},
    {"mnuFileSave", "mnuFile", "&Save Report / Graph", "Ctrl+S"},
    {"mnuFilePrint", "mnuFile", "&Print", "Ctrl+P"},
    {"mnuFileExitNoPrj", "mnuFile", "Exit -- No PR&J write", "Ctrl+J"},
    {"mnuFileExit", "mnuFile", "E&xit", ""},
    {"mnuProject", "", " &Project ", ""},
    {"mnuProjectOpen", "mnuProject", "&Open Project", ""},
    {"mnuProjectSave", "mnuProject", "&Save Project", ""},
    {"mnuProjectSaveAs", "mnuProject", "Save Project &As", ""},
    {"mnuView", "", "&View", ""},
    {"mnuViewHeadGraph", "mnuView", "&Head Graph", ""},
    {"mnuViewPortMap", "mnuView", "&Port Map", ""},
    {"mnuViewCarbGraph", "mnuView", "&Carburetor Graph", ""},
    {"mnuViewLists", "mnuView", "&Show/Hide Lists", "F9"},
    {"mnuEdit", "", "&Edit", ""},
    {"mnuEditDetails", "mnuEdit", "Details of &Highlighted Test", "Ctrl+E"},
    {"mnuEditGraphSetup", "mnuEdit", "&Graph Setup", "Ctrl+G"},
    {"mnuEditMapSetup", "mnuEdit", "Port &Map Diagram Setup", "Ctrl+M"},
    {"mnuEditCarbSetup", "mnuEdit", "&Carburetor Graph Setup", "Ctrl+T"},
    {"mnuEditColumns", "mnuEdit", "&Tests List Column Setup", ""},
    {"mnuEditCustomers", "mnuEdit", "Customer &List", ""},
    {"mnuEditOperators", "mnuEdit", "&Operator List", ""},
    {"mnuEditCustomNames", "mnuEdit", "&Names for Custom Data Entries", ""},
    {"mnuEditSelected", "mnuEdit", "Edit &Selected Tests", "F4"},
    {"mnuEditHardware", "mnuEdit", "&Hardware, && Units Setup", "Ctrl+H"},
    {"mnuTest", "", "&Test", ""},
    {"mnuTestNewSensors", "mnuTest", "New &Test via Sensors", ""},
    {"mnuTestNewKeyboard", "mnuTest", "New Test via &Keyboard", ""},
    {"mnuTestEditSensors", "mnuTest", "Edit Highlighted Test via &Sensors", ""},
    {"mnuTestEditKeyboard", "mnuTest", "Edit Highlighted Test via Ke&yboard", ""},
    {"mnuTestSetups", "mnuTest", "Test Set&ups", ""},
    {"mnuReport", "", "&Report", ""},
    {"mnuReportIntakeExhaust", "mnuReport", "&Intake / Exhaust Report", ""},
    {"mnuReportOne", "mnuReport", "&One Test", ""},
    {"mnuReportData", "mnuReport", "Compare &Data", ""},
    {"mnuReportArea", "mnuReport", "Compare &Area", ""},
    {"mnuReportCarbOne", "mnuReport", "One &Carburetor Test", ""},
    {"mnuReportCarbData", "mnuReport", "Compare Car&buretor Data", ""},
    {"mnuReportCarbArea", "mnuReport", "Compare Carburetor A&rea", ""},
    {"mnuReportNotes", "mnuReport", "&Notes Report", ""},
    {"mnuReportSetup", "mnuReport", "Report &Setup", ""},
    {"mnuWindow", "", "&Window", ""},
    {"mnuWindowUnzoom", "mnuWindow", "&UnZoom Graph", ""},
    {"mnuWindowToolbar", "mnuWindow", "&Toolbar", ""},
    {"mnuWindowStatus", "mnuWindow", "&Status Window", ""},
    {"mnuWindowTileHorizontal", "mnuWindow", "Tile &Horizontal", ""},
    {"mnuWindowTileVertical", "mnuWindow", "Tile &Vertical", ""},
    {"mnuWindowCascade", "mnuWindow", "&Cascade Windows", ""},
    {"mnuHelp", "", "&Help", ""},
    {"mnuHelpContents", "mnuHelp", "&Contents", ""},
    {"mnuHelpAbout", "mnuHelp", "&About Brantel", ""},
};

bool isReportArrayItem(const MenuItemDef& m) { return m.name.find('(') != std::string::npos; }

}  // namespace

TEST(MenuTree, CaptionsShortcutsAndOrderAreExact)
{
    std::vector<const MenuItemDef*> actual;
    for (const auto& m : menuTree())
        if (!isReportArrayItem(m)) actual.push_back(&m);
    ASSERT_EQ(actual.size(), std::size(kTree));
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(kTree[i].name);
        EXPECT_EQ(actual[i]->name, kTree[i].name);
        EXPECT_EQ(actual[i]->parent, kTree[i].parent);
        EXPECT_EQ(actual[i]->caption, kTree[i].caption);
        EXPECT_EQ(actual[i]->shortcut, kTree[i].shortcut);
    }
}

TEST(MenuTree, NamesAreUniqueAndShortcutsDoNotCollide)
{
    std::set<std::string> names, shortcuts;
    for (const auto& m : menuTree()) {
        EXPECT_TRUE(names.insert(m.name).second) << m.name;
        if (!m.shortcut.empty()) {
            EXPECT_TRUE(shortcuts.insert(m.shortcut).second) << m.shortcut;
        }
    }
}

TEST(MenuTree, EachReportMenuHoldsTenItemsWithDefaultCaptions)
{
    ASSERT_EQ(customReportMenuBases().size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        const auto items = menuChildren(customReportSubmenus()[k]);
        ASSERT_EQ(items.size(), 10u);
        for (int d = 0; d < 10; ++d) {
            EXPECT_EQ(items[d]->name, menuArrayItemName(customReportMenuBases()[k], d));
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
    EXPECT_EQ(captions(PopupKind::CarbGraph)[2], "Make This Test the &Reference");
    EXPECT_EQ(captions(PopupKind::PortMap),
              (std::vector<std::string>{"&Edit Test Details", "Change &Color", "C&lose Test     [Remove from list]",
                                        "&Delete Test   [Remove from database]"}));
}

TEST(MenuTree, ToolbarButtonsRunExistingCommands)
{
    const char* keys[] = {"Open",      "Close",   "Save", "Print", "Measure", "EditSensor", "MeasureKbd", "EditKbd",
                          "EditSetup", "PortMap", "Carb", "Graph", "Unzoom",  "Color",      "Exit"};
    ASSERT_EQ(toolbarButtons().size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        const auto& b = toolbarButtons()[i];
        EXPECT_EQ(b.key, keys[i]);
        if (b.command != "QuickColorEdit" && b.command != "CloseActiveWindow") {
            EXPECT_NE(findMenuItem(b.command), nullptr) << b.key;
        }
    }
    EXPECT_EQ(findToolbarButton("EditSetup")->tooltip, "Pick && Edit Test Setup");
    EXPECT_EQ(findToolbarButton("Close")->tooltip, "Close (Unload)");
    EXPECT_EQ(findToolbarButton("Exit")->tooltip, "Close Window");
}

// --- AdjustMenus --------------------------------------------------------------

namespace {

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
    EXPECT_FALSE(AdjustMenus(with("", {})).buttonEnabled.at("Exit"));
    EXPECT_TRUE(AdjustMenus(with("Report", {{"Report", "Report"}})).buttonEnabled.at("Exit"));
    EXPECT_FALSE(AdjustMenus(with("Report", {{"Report", "Report"}}, "Report")).buttonEnabled.at("Exit"));
    // A hidden child window is not counted.
    EXPECT_FALSE(AdjustMenus(with("", {{"Graph", "Head Graph", false}})).buttonEnabled.at("Exit"));
    EXPECT_EQ(AdjustMenus(with("frmMeasure", {{"frmMeasure", "x"}})).buttonTooltip.at("Exit"), "Save Data && Exit");
    EXPECT_EQ(AdjustMenus(with("Graph", {{"Graph", "x"}})).buttonTooltip.at("Exit"), "Close Window");
}

TEST(AdjustMenus, HeadReportMenusOffOnlyForThePortMap)
{
    for (const char* active : {"", "Graph", "frmCarbGraph", "frmPortMap"}) {
        const auto s = AdjustMenus(with(active, {{active, "x"}}));
        const bool expected = std::string(active) != "frmPortMap";
        for (const char* m : {"mnuReportOne", "mnuReportData", "mnuReportArea"})
            EXPECT_EQ(s.menuEnabled.at(m), expected) << active << " " << m;
        EXPECT_EQ(s.menuEnabled.count("mnuReportCarbOne"), 0u);  // never touched
    }
}

TEST(AdjustMenus, CommandsFollowTheActiveWindow)
{
    struct Case {
        const char* active;
        bool details, save, print, lists, color;
    } cases[] = {
        {"", false, false, false, false, false},         {"Graph", true, true, true, true, true},
        {"frmCarbGraph", true, true, true, true, true},  {"frmPortMap", true, false, true, false, true},
        {"Report", false, true, true, false, false},     {"frmMeasure", false, false, false, false, false},
        {"KbdEntry", false, false, false, false, false},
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
            const bool expected = zoomed && (std::string(active) == "Graph" || std::string(active) == "frmCarbGraph");
            EXPECT_EQ(s.menuEnabled.at("mnuWindowUnzoom"), expected) << active << zoomed;
            EXPECT_EQ(s.buttonEnabled.at("Unzoom"), expected) << active << zoomed;
        }
    }
}

TEST(AdjustMenus, MeasuringAndEntryButtonsShowTheWorkInProgress)
{
    struct Case {
        std::vector<ChildWindowFacts> children;
        std::string closing;
        int measurePic, editSensorPic;
        bool measureOn, editSensorOn;
        int kbdPic, editKbdPic;
        bool kbdOn, editKbdOn;
    } cases[] = {
        {{}, "", 8, 17, true, true, 12, 16, true, true},
        {{{"frmMeasure", "New Test"}}, "", 15, 17, true, false, 12, 16, true, true},
        {{{"frmMeasure", "FLOW 12"}}, "", 8, 21, false, true, 12, 16, true, true},
        {{{"frmMeasure", "New Test"}}, "frmMeasure", 8, 17, true, true, 12, 16, true, true},
        {{{"KbdEntry", "New Test"}}, "", 8, 17, true, true, 23, 16, true, false},
        {{{"frmKbdMap", "MAP 3"}}, "", 8, 17, true, true, 12, 22, false, true},
        {{{"frmKbdMap", "MAP 3"}}, "frmKbdMap", 8, 17, true, true, 12, 16, true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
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
    EXPECT_EQ(AdjustMenus(with("", {})).buttonPicture.count("EditSetup"), 0u);
    const auto kbd = AdjustMenus(with("KbdEntry", {{"KbdEntry", "x"}}));
    EXPECT_EQ(kbd.buttonPicture.at("EditSetup"), 18);
    EXPECT_EQ(kbd.buttonTooltip.at("EditSetup"), "Edit Test Details");
    const auto graph = AdjustMenus(with("Graph", {{"Graph", "x"}}));
    EXPECT_EQ(graph.buttonPicture.at("EditSetup"), 13);
    EXPECT_EQ(graph.buttonTooltip.at("EditSetup"), "Pick && Edit Test Setup");
}

TEST(AdjustToolbarsRule, MeasuringWindowTakesOverTheToolbar)
{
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
    EXPECT_EQ(statusProjectText("/d/PRJ/Brantel.PRJ"), "Project = /d/PRJ/Brantel.PRJ");
    EXPECT_EQ(statusSetupText("By Lift (Auto)", "SBC 23"), "Test Setup =  By Lift (Auto):     SBC 23");
}
