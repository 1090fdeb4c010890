#pragma once
// The main window's commands as data: the menu tree, the graph lists' pop-up
// menus and the toolbar, plus the rules that decide which commands are
// enabled for the active child window. The window only turns these tables
// into menus and applies the computed state, so every caption, shortcut and
// rule can be checked without a display.
#include <map>
#include <string>
#include <vector>

namespace brantel {

// One entry of the menu bar. Top-level menus have an empty parent; an entry
// that other entries name as parent is a submenu. Names are the control
// names ("mnu..."); the ten items of a report menu form a control array
// whose names carry their index: "mnuRepOne(0)" .. "mnuRepOne(9)".
struct MenuItemDef {
    std::string name;
    std::string parent;
    std::string caption;    // "&" marks the access key, "&&" is a literal ampersand
    std::string shortcut;   // portable key text ("Ctrl+O", "F9"), empty for none
    bool enabledByDefault;  // false: present but disabled until a handler is registered
    bool separatorBefore = false;
    bool checkable = false;  // "&Toolbar" and "&Status Window"
};

const std::vector<MenuItemDef>& menuTree();
const MenuItemDef* findMenuItem(const std::string& name);
std::vector<const MenuItemDef*> menuChildren(const std::string& parent);
bool isSubmenu(const std::string& name);

// Name of the index-th item of a menu control array, e.g. ("mnuRepOne", 3).
std::string menuArrayItemName(const std::string& base, int index);

// The six custom report menus, in the order of the report kinds 0..5 (one
// test, compare data, compare area, then the three carburetor kinds).
const std::vector<std::string>& customReportMenuBases();  // "mnuRepOne", ...
const std::vector<std::string>& customReportSubmenus();   // their parent submenus
constexpr int kCustomReportsPerKind = 10;

// Caption of report definition d (0..9) with the given title: the title
// without surrounding blanks, or "(Report d+1)" when empty; prefixed by the
// access letter A+d, and two blanks in front for the letter I.
std::string customReportCaption(int definition, const std::string& title);

// Pop-up menus of the graph windows' test lists.
enum class PopupKind { HeadGraph, CarbGraph, PortMap };
const std::vector<MenuItemDef>& popupMenu(PopupKind kind);

// One toolbar button. `command` is the menu item it runs, or a routine name
// ("QuickColorEdit", "CloseActiveWindow") for buttons without a menu item.
struct ToolbarButtonDef {
    std::string key;
    std::string tooltip;
    std::string command;
    int picture;  // picture shown when no rule chooses another
    bool separatorBefore = false;
};

const std::vector<ToolbarButtonDef>& toolbarButtons();
const ToolbarButtonDef* findToolbarButton(const std::string& key);

// Names of the child windows the rules know.
namespace windows {
inline constexpr const char* kGraph = "Graph";
inline constexpr const char* kCarbGraph = "frmCarbGraph";
inline constexpr const char* kPortMap = "frmPortMap";
inline constexpr const char* kReport = "Report";
inline constexpr const char* kMeasure = "frmMeasure";
inline constexpr const char* kKbdEntry = "KbdEntry";
inline constexpr const char* kKbdMap = "frmKbdMap";
}  // namespace windows

// Caption a measuring or entry window carries while it works on a new test.
inline constexpr const char* kNewTestCaption = "New Test";

// What AdjustMenus needs to know about the windows at the moment it runs.
struct ChildWindowFacts {
    std::string name;     // form name of the child window
    std::string caption;  // its window caption
    bool visible = true;
};

struct AdjustMenusInput {
    std::string activeName;                  // child window with the focus, empty for none
    std::string closingName;                 // window about to close, empty for none
    std::vector<ChildWindowFacts> children;  // every open child window
    bool activeZoomed = false;               // active graph's zoom differs from full (0, 0, 1, 1)
};

// The enabled state, pictures and tooltips AdjustMenus decides. Commands it
// does not mention keep their state.
struct MenuState {
    std::map<std::string, bool> menuEnabled;    // by menu item name
    std::map<std::string, bool> buttonEnabled;  // by toolbar key
    std::map<std::string, int> buttonPicture;   // by toolbar key
    std::map<std::string, std::string> buttonTooltip;
};

MenuState AdjustMenus(const AdjustMenusInput& in);

// AdjustToolbars: the measuring window hides the main toolbar while it is
// active and shows its own one per its project setting.
struct ToolbarVisibility {
    bool mainToolbarVisible;
    bool measureToolbarVisible;  // only meaningful while frmMeasure is active
    bool tellMeasureLostFocus;   // an open measuring window is no longer active
};
ToolbarVisibility AdjustToolbars(const std::string& activeName, bool toolbarChecked, bool measureToolbarSetting,
                                 bool measureOpen);

// The two status bar panels.
std::string statusProjectText(const std::string& projectFilePath);
std::string statusSetupText(const std::string& kindName, const std::string& setupName);

}  // namespace brantel
