#pragma once
// The logic of the report setup windows: ReportSetup (report settings and
// the sixty custom report definitions) and frmIE_ReportSetup (the tests,
// lifts and columns of the intake / exhaust report). The dialogs in
// reports/ui only bind widgets to these.
#include <array>
#include <string>
#include <vector>

#include "shell/AppState.h"

namespace brantel {

// One entry of a list box: its text and the code it stands for.
struct SetupChoice {
    std::string Text;
    int Code = 0;
};

// Tab captions of ReportSetup: "General", then the six report kinds.
const std::vector<std::string>& ReportSetupTabs();
inline bool IsCompareKind(int kind) { return kind % 3 != 0; }
inline bool IsAreaKind(int kind) { return kind % 3 == 2; }
inline bool IsCarbKind(int kind) { return kind >= RepCarbOne; }

// The eight column lists of a kind: "Average", "Total", "Variance" (compare
// kinds), "[Blank]", the curve slots in the curve list's row order, then the
// range and manometer columns.
std::vector<SetupChoice> ColumnChoices(int kind, const AppState& state);
// Index of a code in the choices ("[Blank]" when absent).
int ChoiceIndex(const std::vector<SetupChoice>& choices, int code);
// "List Data by:" entries of a kind (text, X mode).
std::vector<SetupChoice> XModeChoices(int kind);
// Caption of the X-points frame (" Lifts ", " Air Flows ", ...).
std::string XPointsCaption(int kind, int mode);
// The legend combos: "[NOT USED]" then the catalogue titles 1..58.
std::vector<SetupChoice> LegendChoices(int unitSystem);

// The last-edited definition of each kind (kept while the program runs).
std::array<int, kReportKinds>& LastEditedReports();

using ReportDefinitions = std::array<std::array<ReportDefinition, kReportDefinitions>, kReportKinds>;

// Puts the definitions within what the window can show: column codes below
// 0 (single test) or -3 (compare) become 0; carburetor curve codes 38..73
// (the program's default definitions) become their slots; codes above 40
// (head) or 36 (carburetor) that limit; head X modes 1..7; carburetor X
// modes other than 4, 6, 7 become 7. Last-edited numbers outside 0..9
// become 0.
void CheckReportDefinitions(ReportDefinitions& defs, std::array<int, kReportKinds>& lastEdited);

// Text of an X box and back (text that is not a number counts as 0).
std::string XPointText(float x, int mode, const UnitSettings& u);
float XPointFromText(const std::string& text, int mode, const UnitSettings& u);
// A number typed in a box (0 when the text is not a number).
double NumberFromText(const std::string& text);

// Insert and Delete at X box `box` (0..23). Compare data: the points from
// the box on move one place down (the last is dropped) and the box empties;
// Delete moves the later ones up and empties the last. Compare area: the
// box stands for its boundary pair and whole pairs move.
void InsertXPoint(std::array<float, 24>& points, int box, bool area);
void DeleteXPoint(std::array<float, 24>& points, int box, bool area);
// Boundary pair (0..11) of an area box, and the boxes of a pair.
int AreaPairOfBox(int box);
int AreaLowerBox(int pair);
inline int AreaUpperBox(int pair) { return AreaLowerBox(pair) + 4; }

// "Printout Heading": every line followed by a line break; and back (a
// break at the very end starts no further line).
std::string HeadingText(const std::vector<std::string>& lines);
std::vector<std::string> HeadingLines(const std::string& text);
// Stores heading lines as the project keeps them (HdLnes is the last index).
void SetHeadingLines(Settings& prj, const std::vector<std::string>& lines);

// --- frmIE_ReportSetup -----------------------------------------------------------
inline constexpr const char* kNoTestEntry = "  --------------------  ";
// "  --------------------  " then one entry per loaded head test (the five
// graph-list fields joined by five blanks); Code is the test's TestID (-1
// for the dashes).
std::vector<SetupChoice> IETestChoices(const AppState& state);
// The entry of a stored test number (0, the dashes, when not loaded).
int IETestIndex(const std::vector<SetupChoice>& choices, int testId);
// A lift box's text and back, in display length units.
std::string IELiftText(float lift, const UnitSettings& u);
float IELiftFromText(const std::string& text, const UnitSettings& u);

}  // namespace brantel
