#pragma once
// The user settings kept in the project file, and the one key table that
// names each of them: section, key, type, default and the field it lives in.
//
// The same table serves reading and writing the project file
// (shell/ProjectFile.h), the program's initial values (DefaultIniValues) and
// the command-line listing, so a default is written down once.
//
// Most settings live in `Settings` (the application state holds one as
// `Prj`). A few keyed values belong to the application state itself
// (UnitSystem, CarbDeprInMercury, NextTestName, CurrentSetupID,
// CurrentCustomerID, CurrentOperator and the weather and name of
// CurrentCondition); the table reaches them through a SettingsScope, which
// also carries the curve lists (whose names are part of the "C LIST" keys)
// and the folders used by the folder defaults.
//
// Reals are single precision, as the file has always stored them.
#include "model/Curves.h"
#include "model/TestCondition.h"
#include "platform/Profile.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brantel {

// One custom report definition (ten per report kind).
struct ReportDefinition {
    std::array<std::int32_t, 8> Co{};  // curve-list position of each column, 0 = empty (unshifted form)
    std::array<float, 24> Li{};        // x positions (data and area comparisons)
    std::string Tit;
    std::int32_t XAx = 0;
    bool AFt = false;  // column averages printed
    bool Nte = false;  // notes printed
};

// Report kinds of the "REP DEF " sections A..F, in section order.
enum ReportKind { RepHeadOne = 0, RepHeadData, RepHeadArea, RepCarbOne, RepCarbData, RepCarbArea, kReportKinds };
inline constexpr const char* kReportKindPrefix[kReportKinds] = {"O", "D", "A", "CO", "CD", "CA"};
inline constexpr int kReportDefinitions = 10;

// Every setting with a project-file key that is not part of the application
// state proper. Member names follow the keys (or the design's names where it
// gives one). Values are only meaningful after ApplyKeyDefaults or
// DefaultIniValues; a default-constructed object holds zeros.
struct Settings {
    // ---- "GRAPH" ------------------------------------------------------------
    bool Nums = false, Stacked = false, UScale = false;
    float MapsPer = 0;
    float Y1Z = 0, Y2Z = 0, X1Z = 0, X2Z = 0;
    std::string AuxName;
    std::int16_t GridTh = 0;
    bool ColorCtrl = false, Grids = false;
    float CrsrStp = 0;
    bool CrsrLines = false, ThkLine = false;
    float LftLine = 0, RhtLine = 0, VLine = 0, RefLine = 0;
    bool RefUsed = false, Annotate = false;
    std::int16_t GPrintNotes = 0, MPrintNotes = 0;
    std::array<std::int16_t, 5> CListW{};  // head curve list column widths 0-4
    std::array<std::int16_t, 9> TListW{};  // head test list column widths 0-8
    std::array<std::int16_t, 6> MListW{};  // port-map test list column widths 0-5
    std::string GAnnotation;
    std::int32_t GBkgClr = 0, MBkgClr = 0;
    std::array<std::int32_t, 13> PStyle{};
    std::array<std::int32_t, 6> GLegend{};
    float CY1Z = 0, CY2Z = 0, CX1Z = 0, CX2Z = 0;
    std::int16_t CGridThd = 0;
    bool CColorCtrl = false, CGLines = false;
    float CCrsrStp = 0;
    bool CCrsrLines = false, CThkLine = false;
    float CLftLine = 0, CRhtLine = 0, CVLine = 0, CRefLine = 0;
    bool CRefUsed = false, CAnnotate = false;
    std::int16_t CPrintNotes = 0;
    std::array<std::int16_t, 5> CCListW{};
    std::array<std::int16_t, 9> CTListW{};
    std::int32_t CBkgClr = 0;
    std::array<std::int32_t, 6> CPStyle{};
    std::array<std::int32_t, 6> CGLegend{};

    // ---- "G SCALES" (stored units) -----------------------------------------------
    float LiftLft = 0, LiftRht = 0, LDLft = 0, LDRht = 0, DprLft = 0, DprRht = 0, HgLft = 0, HgRht = 0;
    float CrtnLft = 0, CrtnRht = 0;
    float CfmLft = 0, CfmRht = 0;  // "Cfm Scale Left", "CfmRht"
    float CfmTop = 0, CfmBot = 0, CfmDTop = 0, CfmDBot = 0, PcntDTop = 0, PcntDBot = 0;
    float SwTop = 0, SwBot = 0, TempTop = 0, TempBot = 0, LiftTop = 0, LiftBot = 0;
    float PcOfTop = 0, PcOfBot = 0, ExTop = 0, ExBot = 0, VelTop = 0, VelBot = 0;
    float CoefTop = 0, CoefBot = 0, DeprTop = 0, DeprBot = 0, HgTop = 0, HgBot = 0;
    bool Scales2 = false;
    std::int16_t LftScale = 0, RhtScale = 0;
    std::int32_t XScale = 0;
    float CDeprLft = 0, CDeprRht = 0, CHgLft = 0, CHgRht = 0, CCfmLft = 0, CCfmRht = 0;
    float CCfmTop = 0, CCfmBot = 0, CCfmDTop = 0, CCfmDBot = 0, CPcDTop = 0, CPcDBot = 0;
    float JetTop = 0, JetBot = 0, CDeprTop = 0, CDeprBot = 0, CHgTop = 0, CHgBot = 0;
    float EquJetTop = 0, EquJetBot = 0;
    bool CScales2 = false;
    std::int16_t CLftScale = 0, CRhtScale = 0;
    std::int32_t CXScale = 0;

    // ---- "WINDOWS" (twips) -------------------------------------------------------
    float P0H = 0, P0W = 0, P2H = 0, BP0H = 0, BP0W = 0, BP2H = 0;
    std::int16_t GLay = 0;
    float MP0H = 0, MP0W = 0, MP2H = 0;
    float CP0H = 0, CP0W = 0, CP2H = 0, CBP0H = 0, CBP0W = 0, CBP2H = 0;
    std::int16_t CLay = 0;
    bool MTbar = false;
    bool Tbar = false;  // the main window's "Toolbar" menu check
    bool SBar = false;  // the main window's "Status Window" menu check
    std::int16_t FontSz = 0;
    float SUCW0 = 0, SUCW1 = 0, HdCW0 = 0, HdCW1 = 0;

    // ---- "KBD" -------------------------------------------------------------------
    std::array<std::int16_t, 30> KbdColOrd{};  // 1..29 (0 unused)
    bool MKbdMode = false;

    // ---- "C LIST" (curve tags and colours live in the curve lists) -------------
    std::array<std::int16_t, 5> HeadCurveColOrd{};   // 0..4
    std::array<std::int16_t, 39> HeadCurveRowOrd{};  // 1..38 (0 unused)
    std::array<std::int16_t, 5> CarbCurveColOrd{};   // 0..4
    std::array<std::int16_t, 29> CarbCurveRowOrd{};  // 1..28 (0 unused)

    // ---- "REPORTS" ---------------------------------------------------------------
    bool UAnn = false;
    std::string Ann;
    bool Note = false;
    bool RepDate = false, RepTime = false;  // "Date", "Time"
    bool Col80 = false;
    std::int16_t HdLnes = 0;        // index of the last heading line, -1 none
    std::vector<std::string> Hdng;  // HdLnes + 1 lines
    std::array<std::int32_t, 6> Lgnd{};
    std::array<std::int16_t, 6> LgWd{};
    std::int32_t IER_I1 = 0, IER_I2 = 0, IER_E1 = 0, IER_E2 = 0;
    std::array<float, 13> IER_Lft{};  // 1..12 (0 unused)
    std::array<bool, 7> IER_Col{};    // 1..6 (0 unused)

    // ---- "REP DEF A".."REP DEF F" --------------------------------------------------
    std::array<std::array<ReportDefinition, kReportDefinitions>, kReportKinds> RepDefs{};

    // ---- "RT_PRINT" ----------------------------------------------------------------
    std::array<bool, 78> CH{};  // live printout items 0..77

    // ---- "OTHER" -------------------------------------------------------------------
    std::string KDPath;
    float DeprSetpoint = 0;      // "TrgtDpr", inches of water
    float PowerLevel = 0;        // "DprPLv", percent
    bool UsePowerLevel = false;  // "DCbyLv"
    float LiftStep = 0;          // "LiftInc", inches
    float DspIntv = 0;           // maximum refresh interval of live readings, seconds
    std::int32_t TempDec = 0;
    std::int32_t FlowDisplayMode = 0;        // "FlwDec"
    std::int32_t DepressionDisplayMode = 0;  // "DprDec"
    std::int32_t MRMthd = 0;
    float DCRng = 0;
    std::int32_t MRSmpls = 0;
    float MRSecs = 0;
    bool FNOnI = false, LdOnI = false;
    std::int16_t DBLdWm2 = 0, DBLdWm1 = 0;
    std::array<std::int16_t, 7> DBLdW{};  // 0..6
    std::string NwTstF, NwTstFW, NwTstStp, RepF, BmpF;
    float AFR = 0;

    // ---- "LOADED" (the loaded tests themselves live in the application state) --
    std::array<std::int16_t, 5> TCol{};
    std::array<std::int16_t, 9> HeadTestColOrd{};  // "Col" + n + "Ord"
    std::array<std::int16_t, 6> MapTestColOrd{};   // "MCol" + n + "Ord"
    std::array<std::int16_t, 9> CarbTestColOrd{};  // "CCol " + n + "Ord"
    std::string LdOp, LdCust;
    std::chrono::year_month_day LdFDat{}, LdTDat{};
    bool LdADat = false, LdTdy = false;
    std::int16_t LdIE = 0, LdTKind = 0;
    std::array<std::int16_t, 4> LdUAO{}, LdFld{}, LdRel{};
    std::array<std::string, 4> LdPrm{};
    std::array<std::int16_t, 3> LdSrt{};
    std::array<std::int16_t, 5> ShCol{};
};

// Everything the key table can reach. Built from the application state
// (ScopeOf in shell/AppState.h's area) or, in tests and tools, from a
// StandaloneSettings.
struct SettingsScope {
    Settings* Prj = nullptr;
    std::int32_t* UnitSystem = nullptr;
    bool* CarbDeprInMercury = nullptr;
    std::string* NextTestName = nullptr;
    std::int32_t* CurrentSetupID = nullptr;
    std::int32_t* CurrentCustomerID = nullptr;
    std::string* CurrentOperator = nullptr;
    TestCondition* CurrentCondition = nullptr;
    // Paths set by DefaultIniValues (may be null).
    std::string* TestDatabasePath = nullptr;
    std::string* BenchCalDatabasePath = nullptr;
    std::string* SensorCalFilePath = nullptr;
    std::string AppDir;     // ends with "/"
    std::string DataRoot;   // ends with "/"
    std::string ConfigDir;  // ends with "/"; home of "Corvex.cal"
    // Curve lists (element i is list position i + 1). Null: no curve keys.
    std::vector<CurveListEntry>* HeadCurves = nullptr;
    std::vector<CurveListEntry>* CarbCurves = nullptr;
    // Length of the column title of a test field code (legend widths).
    std::function<int(int code)> TestFieldTitleLength;
    // Today's date (the search filter's date defaults); the system clock when empty.
    std::function<std::chrono::year_month_day()> Today;
};

// Standalone owner of every field a scope points to (tests and tools).
struct StandaloneSettings {
    Settings Prj;
    std::int32_t UnitSystem = 0;
    bool CarbDeprInMercury = false;
    std::string NextTestName;
    std::int32_t CurrentSetupID = -1, CurrentCustomerID = -1;
    std::string CurrentOperator;
    TestCondition CurrentCondition;
    std::string TestDatabasePath, BenchCalDatabasePath, SensorCalFilePath;
    std::vector<CurveListEntry> HeadCurves = MakeCurveList(false), CarbCurves = MakeCurveList(true);
    SettingsScope Scope(const std::string& appDir = "/", const std::string& dataRoot = "/",
                        const std::string& configDir = "/");
};

// ---- the key table --------------------------------------------------------
enum class SettingType { Bool, Int16, Int32, Real, Date, Text };
// A colour of a curve-list entry is unsigned in memory and a signed 32-bit
// number in the file.
using SettingRef = std::variant<bool*, std::int16_t*, std::int32_t*, float*, std::chrono::year_month_day*, std::string*,
                                std::uint32_t*>;
using SettingValue = std::variant<bool, std::int16_t, std::int32_t, float, std::chrono::year_month_day, std::string>;

struct SettingKey {
    std::string Section;
    std::string Key;
    SettingType Type = SettingType::Int32;
    std::function<SettingRef(const SettingsScope&)> Field;
    std::function<SettingValue(const SettingsScope&)> Default;
    // A rule applied to the value just read (for example "a value below 7
    // is read as 9"); empty when none.
    std::function<void(const SettingsScope&)> ReadRule;
    // Report columns are stored with a code shift.
    bool CodeShift = false;
    // Keys whose number or names depend on values read before them (heading
    // lines, curve names): when set, the walker expands this placeholder
    // at its place, after the keys before it have been applied.
    std::function<std::vector<SettingKey>(const SettingsScope&)> Expand;
};

// Section names in the order they are written.
const std::vector<std::string>& ProjectSectionOrder();

// The keys of one section, in file order, placeholders included.
std::vector<SettingKey> SectionKeys(const std::string& section);
// The list settings of "LOADED" around the per-test keys: 0 the test-list
// field codes, 1 the head list's column order, 2 the port-map list's, 3 the
// carburetor list's, 4 the search settings.
std::vector<SettingKey> LoadedSectionKeys(int part);
// All sections' keys in file order ("ID" and "LOADED" per-test keys excluded).
std::vector<SettingKey> AllSettingKeys();

// The code shift of report column keys.
std::int32_t ShiftReportColumnForFile(std::int32_t position);
std::int32_t ShiftReportColumnFromFile(std::int32_t stored);

// Walks one section's keys: reading takes each key's value from the section
// (or its default) into its field; writing collects every field that differs
// from its key's default. Placeholders are expanded as they are met.
void ReadSectionKeys(const SettingsScope& scope, const std::vector<SettingKey>& keys, const ProfileSection& section);
void WriteSectionKeys(const SettingsScope& scope, const std::vector<SettingKey>& keys, ProfileSectionWriter& out);
// Sets every key of the table to its default (placeholders expanded).
void ApplyKeyDefaults(const SettingsScope& scope);
// Current value of a field and its key's default, as text in file form.
std::string SettingValueText(const SettingsScope& scope, const SettingKey& key);
std::string SettingDefaultText(const SettingsScope& scope, const SettingKey& key);

// The program's initial values: every key's default, then the values the
// program starts with where they differ from the key defaults (grid lines
// off, the percent-difference and percent-of scales, the graph test-list
// field codes, the report definitions), and the folders and file paths that
// have no key.
void DefaultIniValues(const SettingsScope& scope);

// Gives the curve lists the names in force for the scope's unit system and
// auxiliary name (the flow curves' unit, the auxiliary curve). The curve keys
// of "C LIST" are built from these names, so this runs before they are read.
void RenameCurvesForSettings(const SettingsScope& scope);

// Checks applied after a project file was read: invalid orders, widths,
// scale numbers and scale pairs are put right.
void CheckSettingsAfterRead(Settings& prj);

}  // namespace brantel
