/*
 * Holds the main window's menu bar, the graph pop-up menus and the toolbar as static tables. It
 * also works out, from a snapshot of the child windows, which commands are enabled and which
 * pictures and tooltips the toolbar buttons show. The menu tree is built once, on first use, by a
 * chain of add functions that append entries in menu bar order, so every parent comes before its
 * children. Lookups then scan that vector from the start. AdjustMenus and AdjustToolbars only read
 * their arguments and return results; the window applies them.
 */
#include "shell/MenuTree.h"

#include <algorithm>

namespace brantel {

namespace {

// Appends entries to the tree: a top menu, a command, a submenu.
struct MenuBuilder {
    // The vector being filled. Entries appear in their menus in the order the builder calls append
    // them.
    std::vector<MenuItemDef>& t;
    // Top menus have an empty parent and are always enabled.
    void top(const char* name, const char* caption) { t.push_back({name, "", caption, "", true}); }
    // Commands default to disabled with no separator. Callers pass enabled=false explicitly when
    // they only need to reach separatorBefore, as mnuFileClose does.
    void item(const char* parent, const char* name, const char* caption, const char* shortcut = "",
              bool enabled = false, bool separatorBefore = false)
    {
        t.push_back({name, parent, caption, shortcut, enabled, separatorBefore});
    }
    // Submenus are created enabled. AdjustMenus later decides the state of the first three report
    // submenus.
    void sub(const char* parent, const char* name, const char* caption, bool separatorBefore = false)
    {
        t.push_back({name, parent, caption, "", true, separatorBefore});
    }
};

void addFileMenu(MenuBuilder& m)
{
    m.top("mnuFile", "&File");
    m.item("mnuFile", "mnuFileOpen", "&Open Tests in Database", "Ctrl+O");
    m.item("mnuFile", "mnuFileClose", "&Close", "", false, true);
    m.item("mnuFile", "mnuFileCloseAll", "Close &All Tests", "Ctrl+L");
    m.item("mnuFile", "mnuFileReference", "Make Highlighted Test the &Reference", "Ctrl+R");
    m.item("mnuFile", "mnuFileReorderTests", "Re-Order &Tests", "", false, true);
    m.item("mnuFile", "mnuFileReorderCurves", "Re-Order Cur&ves");
    m.sub("mnuFile", "mnuFileImport", "&Import", true);
    m.item("mnuFileImport", "mnuImportDos", "Tests from &DOS Corvex Files");
    m.item("mnuFileImport", "mnuImportWin", "&Tests from Windows Corvex File");
    m.item("mnuFileImport", "mnuImportSetups", "Test &Setups");
    m.sub("mnuFile", "mnuFileExport", "&Export");
    m.item("mnuFileExport", "mnuExportDos", "Tests as &DOS Corvex Files");
    m.item("mnuFileExport", "mnuExportWin", "&Tests to Windows Corvex File");
    m.item("mnuFileExport", "mnuExportSetups", "Test &Setups");
    m.item("mnuFile", "mnuFileDelete", "&Delete Tests from Database");
    m.item("mnuFile", "mnuFileChangeDatabase", "Change Database &File");
    m.item("mnuFile", "mnuFileSave", "&Save Report / Graph", "Ctrl+S", false, true);
    m.item("mnuFile", "mnuFilePrint", "&Print", "Ctrl+P");
    // Both exit commands start enabled, and the first of them opens a new group.
    m.item("mnuFile", "mnuFileExitNoPrj", "Exit -- No PR&J write", "Ctrl+J", true, true);
    m.item("mnuFile", "mnuFileExit", "E&xit", "", true);
}

void addProjectViewEditMenus(MenuBuilder& m)
{
    m.top("mnuProject", " &Project ");
    m.item("mnuProject", "mnuProjectOpen", "&Open Project");
    m.item("mnuProject", "mnuProjectSave", "&Save Project");
    m.item("mnuProject", "mnuProjectSaveAs", "Save Project &As");

    m.top("mnuView", "&View");
    m.item("mnuView", "mnuViewHeadGraph", "&Head Graph");
    m.item("mnuView", "mnuViewPortMap", "&Port Map");
    m.item("mnuView", "mnuViewCarbGraph", "&Carburetor Graph");
    m.item("mnuView", "mnuViewLists", "&Show/Hide Lists", "F9", false, true);

    m.top("mnuEdit", "&Edit");
    m.item("mnuEdit", "mnuEditDetails", "Details of &Highlighted Test", "Ctrl+E");
    m.item("mnuEdit", "mnuEditGraphSetup", "&Graph Setup", "Ctrl+G", false, true);
    m.item("mnuEdit", "mnuEditMapSetup", "Port &Map Diagram Setup", "Ctrl+M");
    m.item("mnuEdit", "mnuEditCarbSetup", "&Carburetor Graph Setup", "Ctrl+T");
    m.item("mnuEdit", "mnuEditColumns", "&Tests List Column Setup");
    m.item("mnuEdit", "mnuEditCustomers", "Customer &List", "", false, true);
    m.item("mnuEdit", "mnuEditOperators", "&Operator List");
    m.item("mnuEdit", "mnuEditCustomNames", "&Names for Custom Data Entries");
    m.item("mnuEdit", "mnuEditSelected", "Edit &Selected Tests", "F4", false, true);
    // "&&" shows as one literal ampersand, so the caption reads "Hardware, & Units Setup" with H
    // as the access key.
    m.item("mnuEdit", "mnuEditHardware", "&Hardware, && Units Setup", "Ctrl+H", false, true);
}

void addTestMenu(MenuBuilder& m)
{
    m.top("mnuTest", "&Test");
    m.item("mnuTest", "mnuTestNewSensors", "New &Test via Sensors");
    m.item("mnuTest", "mnuTestNewKeyboard", "New Test via &Keyboard");
    m.item("mnuTest", "mnuTestEditSensors", "Edit Highlighted Test via &Sensors", "", false, true);
    m.item("mnuTest", "mnuTestEditKeyboard", "Edit Highlighted Test via Ke&yboard");
    m.item("mnuTest", "mnuTestSetups", "Test Set&ups", "", false, true);
}

// The report menu with the six report control arrays.
void addReportMenu(MenuBuilder& m)
{
    m.top("mnuReport", "&Report");
    m.item("mnuReport", "mnuReportIntakeExhaust", "&Intake / Exhaust Report");
    // Row k pairs the submenu name and caption for report kind k. This order must match
    // customReportMenuBases and customReportSubmenus index for index, because items are named from
    // bases[k] and AdjustMenus picks submenus 0..2 by index.
    const char* reportSubs[6][2] = {{"mnuReportOne", "&One Test"},
                                    {"mnuReportData", "Compare &Data"},
                                    {"mnuReportArea", "Compare &Area"},
                                    {"mnuReportCarbOne", "One &Carburetor Test"},
                                    {"mnuReportCarbData", "Compare Car&buretor Data"},
                                    {"mnuReportCarbArea", "Compare Carburetor A&rea"}};
    for (int k = 0; k < 6; ++k) {
        // Separators go before the first head submenu (k 0) and the first carburetor submenu (k
        // 3), which splits the two groups of three.
        m.sub("mnuReport", reportSubs[k][0], reportSubs[k][1], k == 0 || k == 3);
        // Each submenu gets kCustomReportsPerKind disabled items named base(d). For example, k 1
        // and d 4 give "mnuRepData(4)", captioned from an empty title as "&E:  (Report 5)".
        for (int d = 0; d < kCustomReportsPerKind; ++d)
            m.t.push_back({menuArrayItemName(customReportMenuBases()[k], d), reportSubs[k][0],
                           customReportCaption(d, ""), "", false});
    }
    m.item("mnuReport", "mnuReportNotes", "&Notes Report", "", false, true);
    m.item("mnuReport", "mnuReportSetup", "Report &Setup", "", false, true);
}

void addWindowHelpMenus(MenuBuilder& m)
{
    m.top("mnuWindow", "&Window");
    m.item("mnuWindow", "mnuWindowUnzoom", "&UnZoom Graph");
    // Pushed directly because MenuBuilder cannot set checkable. Toolbar also starts a new group;
    // Status Window does not.
    m.t.push_back({"mnuWindowToolbar", "mnuWindow", "&Toolbar", "", true, true, true});
    m.t.push_back({"mnuWindowStatus", "mnuWindow", "&Status Window", "", true, false, true});
    m.item("mnuWindow", "mnuWindowTileHorizontal", "Tile &Horizontal", "", true, true);
    m.item("mnuWindow", "mnuWindowTileVertical", "Tile &Vertical", "", true);
    m.item("mnuWindow", "mnuWindowCascade", "&Cascade Windows", "", true);

    m.top("mnuHelp", "&Help");
    m.item("mnuHelp", "mnuHelpContents", "&Contents");
    m.item("mnuHelp", "mnuHelpAbout", "&About Brantel", "", true, true);
}

// Builds the tree once, menu by menu in menu bar order.
std::vector<MenuItemDef> buildMenuTree()
{
    std::vector<MenuItemDef> t;
    MenuBuilder m{t};
    // The call order is the menu bar order from left to right, and also the order menuChildren("")
    // returns.
    addFileMenu(m);
    addProjectViewEditMenus(m);
    addTestMenu(m);
    addReportMenu(m);
    addWindowHelpMenus(m);
    return t;
}

}  // namespace

// Joins base and index without a range check, so any int gives a name whether or not the tree
// holds such an item.
std::string menuArrayItemName(const std::string& base, int index) { return base + "(" + std::to_string(index) + ")"; }

const std::vector<std::string>& customReportMenuBases()
{
    // A function-local static is built on the first call and then returned by reference, so
    // callers can keep the reference.
    static const std::vector<std::string> bases{"mnuRepOne",  "mnuRepData",  "mnuRepArea",
                                                "mnuRepCOne", "mnuRepCData", "mnuRepCArea"};
    return bases;
}

const std::vector<std::string>& customReportSubmenus()
{
    // Must spell the submenu names exactly as addReportMenu does, or AdjustMenus would set state
    // for names that no menu item has.
    static const std::vector<std::string> subs{"mnuReportOne",     "mnuReportData",     "mnuReportArea",
                                               "mnuReportCarbOne", "mnuReportCarbData", "mnuReportCarbArea"};
    return subs;
}

std::string customReportCaption(int definition, const std::string& title)
{
    // Trims only spaces, not tabs. An empty or all-blank title leaves first at npos, so trimmed
    // stays empty.
    const auto first = title.find_first_not_of(' ');
    std::string trimmed;
    if (first != std::string::npos) trimmed = title.substr(first, title.find_last_not_of(' ') - first + 1);
    // The fallback numbers from one: definition 0 becomes "(Report 1)" and definition 9 becomes
    // "(Report 10)".
    if (trimmed.empty()) trimmed = "(Report " + std::to_string(definition + 1) + ")";
    // Definition 8 with title " Flow " gives "  &I:  Flow"; definition 2 with an empty title gives
    // "&C:  (Report 3)".
    std::string caption = definition == 8 ? "  &" : "&";
    // The letter is 'A' plus definition, so 0..9 map to A..J.
    caption += static_cast<char>('A' + definition);
    caption += ":  " + trimmed;
    return caption;
}

const std::vector<MenuItemDef>& menuTree()
{
    // Built once on the first call, so the pointers handed out by findMenuItem and menuChildren
    // stay valid afterwards.
    static const std::vector<MenuItemDef> tree = buildMenuTree();
    return tree;
}

const MenuItemDef* findMenuItem(const std::string& name)
{
    // Returns the first entry with that name, or nullptr when none matches.
    for (const auto& m : menuTree())
        if (m.name == name) return &m;
    return nullptr;
}

std::vector<const MenuItemDef*> menuChildren(const std::string& parent)
{
    std::vector<const MenuItemDef*> out;
    // Children come back in insertion order, which is their menu order. Passing "" yields the
    // top-level menus.
    for (const auto& m : menuTree())
        if (m.parent == parent) out.push_back(&m);
    return out;
}

bool isSubmenu(const std::string& name)
{
    const auto& t = menuTree();
    // True only if some entry names this one as its parent, so every top menu here counts while a
    // command item does not. An empty name is true as well, because top menus have an empty
    // parent.
    return std::any_of(t.begin(), t.end(), [&](const MenuItemDef& m) { return m.parent == name; });
}

const std::vector<MenuItemDef>& popupMenu(PopupKind kind)
{
    // Three separate statics with their own name prefixes. Every item starts disabled and has an
    // empty parent, and the port map list has no Reference item.
    static const std::vector<MenuItemDef> head{
        {"mnuPopEditDetails", "", "&Edit Test Details", "", false},
        {"mnuPopColor", "", "Change &Color", "", false},
        {"mnuPopReference", "", "Make this test the &Reference", "", false},
        {"mnuPopClose", "", "C&lose Test     [Remove from list]", "", false},
        {"mnuPopDelete", "", "&Delete Test   [Remove from database]", "", false},
    };
    static const std::vector<MenuItemDef> carb{
        {"mnuCPopEditDetails", "", "&Edit Test Details", "", false},
        {"mnuCPopColor", "", "Change &Color", "", false},
        {"mnuCPopReference", "", "Make This Test the &Reference", "", false},
        {"mnuCPopClose", "", "C&lose Test     [Remove from list]", "", false},
        {"mnuCPopDelete", "", "&Delete Test   [Remove from database]", "", false},
    };
    static const std::vector<MenuItemDef> map{
        {"mnuMPopEditDetails", "", "&Edit Test Details", "", false},
        {"mnuMPopColor", "", "Change &Color", "", false},
        {"mnuMPopClose", "", "C&lose Test     [Remove from list]", "", false},
        {"mnuMPopDelete", "", "&Delete Test   [Remove from database]", "", false},
    };
    switch (kind) {
    case PopupKind::HeadGraph: return head;
    case PopupKind::CarbGraph: return carb;
    case PopupKind::PortMap: return map;
    }
    // Reached only for a value outside the three enumerators, such as one cast from an int; it
    // falls back to the head graph list.
    return head;
}

// Pictures are indices into the toolbar's image list (see ui/ToolbarIcons).
const std::vector<ToolbarButtonDef>& toolbarButtons()
{
    // Separators start groups at Measure, EditSetup, PortMap and Exit. AdjustMenus may replace the
    // picture of Color, Measure, EditSensor, MeasureKbd, EditKbd and EditSetup.
    static const std::vector<ToolbarButtonDef> buttons{
        {"Open", "Open", "mnuFileOpen", 1},
        {"Close", "Close (Unload)", "mnuFileClose", 2},
        {"Save", "Save Report / Graph", "mnuFileSave", 3},
        {"Print", "Print", "mnuFilePrint", 4},
        {"Measure", "New Test via Sensors", "mnuTestNewSensors", 8, true},
        {"EditSensor", "Edit Test via Sensors", "mnuTestEditSensors", 17},
        {"MeasureKbd", "New Test via Keyboard", "mnuTestNewKeyboard", 12},
        {"EditKbd", "Edit Test via Keyboard", "mnuTestEditKeyboard", 16},
        {"EditSetup", "Pick && Edit Test Setup", "mnuTestSetups", 13, true},
        {"PortMap", "Port Map", "mnuViewPortMap", 5, true},
        {"Carb", "Carburetor Graph", "mnuViewCarbGraph", 6},
        {"Graph", "Head Graph", "mnuViewHeadGraph", 7},
        {"Unzoom", "UnZoom", "mnuWindowUnzoom", 11},
        {"Color", "Change Color", "QuickColorEdit", 10},
        {"Exit", "Close Window", "CloseActiveWindow", 14, true},
    };
    return buttons;
}

const ToolbarButtonDef* findToolbarButton(const std::string& key)
{
    // Returns the first button with that key, or nullptr for an unknown key.
    for (const auto& b : toolbarButtons())
        if (b.key == key) return &b;
    return nullptr;
}

MenuState AdjustMenus(const AdjustMenusInput& in)
{
    using namespace windows;
    const std::string& a = in.activeName;
    // An empty active name matches none of the listed names.
    auto activeIs = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return a == n; });
    };

    // For example, two visible children with one of them closing give n = 1 + 2 - 1 = 2. The
    // closing window is subtracted whether or not it was counted as visible.
    int n = 1;  // the main window itself
    for (const auto& c : in.children)
        if (c.visible) ++n;
    if (!in.closingName.empty()) --n;

    MenuState s;
    const bool graphActive = activeIs({kGraph, kPortMap, kCarbGraph});
    s.buttonEnabled["Color"] = graphActive;
    // The Color button shows picture 9 while a graph is active and picture 10 otherwise.
    s.buttonPicture["Color"] = graphActive ? 9 : 10;

    // Exit stays enabled only while some child window remains. One visible child that is closing
    // gives n = 1 and disables it.
    s.buttonEnabled["Exit"] = n > 1;
    s.buttonTooltip["Exit"] = a == kMeasure ? "Save Data && Exit" : "Close Window";

    s.menuEnabled["mnuEditDetails"] = activeIs({kPortMap, kGraph, kCarbGraph});

    // Only the three head report submenus (kinds 0..2) are set here, and they are disabled while
    // the port map is active. The carburetor submenus keep their state.
    const bool headReports = a != kPortMap;
    for (int k = 0; k < 3; ++k) s.menuEnabled[customReportSubmenus()[k]] = headReports;

    // n is 0 only when no child is visible and a window is closing.
    const bool canSave = n != 0 && activeIs({kReport, kGraph, kCarbGraph});
    s.menuEnabled["mnuFileSave"] = canSave;
    s.buttonEnabled["Save"] = canSave;

    // Unzoom needs a head or carburetor graph that is zoomed. The port map never enables it.
    const bool canUnzoom = activeIs({kGraph, kCarbGraph}) && in.activeZoomed;
    s.menuEnabled["mnuWindowUnzoom"] = canUnzoom;
    s.buttonEnabled["Unzoom"] = canUnzoom;

    // A measuring or entry window that is open and not on its way out shows
    // which kind of work it holds on the two buttons of its kind.
    auto pairState = [&](std::initializer_list<const char*> names, const char* newKey, const char* editKey,
                         int newBusyPic, int editBusyPic, int newPic, int editPic) {
        // Takes the first child, in the order of children, whose name is listed and which is not
        // the closing window; later matches are ignored.
        const ChildWindowFacts* open = nullptr;
        for (const auto& c : in.children)
            for (const char* nm : names)
                if (c.name == nm && c.name != in.closingName && !open) open = &c;
        // Defaults are set first, so a pair with no open window goes back to its idle pictures
        // with both buttons enabled.
        s.buttonPicture[newKey] = newPic;
        s.buttonPicture[editKey] = editPic;
        s.buttonEnabled[newKey] = true;
        s.buttonEnabled[editKey] = true;
        if (!open) return;
        // A caption equal to kNewTestCaption means a new test: the New button shows its busy
        // picture and Edit is disabled. Any other caption means an edit; for the keyboard pair,
        // EditKbd gets picture 22 and MeasureKbd is disabled.
        if (open->caption == kNewTestCaption) {
            s.buttonPicture[newKey] = newBusyPic;
            s.buttonEnabled[editKey] = false;
        } else {
            s.buttonPicture[editKey] = editBusyPic;
            s.buttonEnabled[newKey] = false;
        }
    };
    pairState({kMeasure}, "Measure", "EditSensor", 15, 21, 8, 17);
    pairState({kKbdEntry, kKbdMap}, "MeasureKbd", "EditKbd", 23, 22, 12, 16);

    const bool canPrint = activeIs({kGraph, kReport, kCarbGraph, kPortMap});
    s.menuEnabled["mnuFilePrint"] = canPrint;
    s.buttonEnabled["Print"] = canPrint;

    // With no active child the EditSetup picture and tooltip are left unset, so they keep their
    // state.
    if (!a.empty()) {
        const bool entry = activeIs({kKbdEntry, kKbdMap});
        s.buttonPicture["EditSetup"] = entry ? 18 : 13;
        s.buttonTooltip["EditSetup"] = entry ? "Edit Test Details" : "Pick && Edit Test Setup";
    }

    s.menuEnabled["mnuViewLists"] = activeIs({kGraph, kCarbGraph});
    return s;
}

ToolbarVisibility AdjustToolbars(const std::string& activeName, bool toolbarChecked, bool measureToolbarSetting,
                                 bool measureOpen)
{
    // While frmMeasure is active the main toolbar is hidden, the measuring toolbar follows its
    // setting, and no lost-focus notice is sent.
    if (activeName == windows::kMeasure) return {false, measureToolbarSetting, false};
    // Otherwise the main toolbar follows the Toolbar check, the measuring toolbar is hidden, and
    // an open measuring window is told it lost focus.
    return {toolbarChecked, false, measureOpen};
}

std::string statusProjectText(const std::string& projectFilePath) { return "Project = " + projectFilePath; }

std::string statusSetupText(const std::string& kindName, const std::string& setupName)
{
    // Two blanks after "=" and five after the colon: ("Head", "Std") gives "Test Setup =  Head:
    // Std".
    return "Test Setup =  " + kindName + ":     " + setupName;
}

}  // namespace brantel
