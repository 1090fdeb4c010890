/*
 * Turns the project's report settings into list box entries for the setup windows, and typed text
 * back into stored values. It checks stored definitions into range, moves X points on insert and
 * delete, and splits heading text into lines. ColumnChoices and ChoiceIndex work as a pair: a
 * stored code is looked up in the list built for the same kind. Compare-area X boxes are handled
 * as boundary pairs through AreaPairOfBox and AreaLowerBox / AreaUpperBox.
 */
#include "reports/ReportSetupLogic.h"

#include <algorithm>
#include <cstdlib>

#include "database/KDDatabase.h"
#include "reports/TestFields.h"

namespace brantel {

namespace {

// Slots count from 1. A slot outside the list, or one with an empty name, falls back to the
// default name of the slot's curve code in the current flow unit.
std::string SlotName(const std::vector<CurveListEntry>& list, int slot, bool carb, int unitSystem)
{
    if (slot >= 1 && slot <= int(list.size()) && !list[size_t(slot - 1)].Name.empty())
        return list[size_t(slot - 1)].Name;
    return CurveName(CurveCodeForPosition(slot, carb), FlowUnitName(unitSystem));
}

}  // namespace

const std::vector<std::string>& ReportSetupTabs()
{
    static const std::vector<std::string> tabs{"General",
                                               "Single Test Reports",
                                               "Compare Data Reports",
                                               "Compare Area Reports",
                                               "Carburetor Single Test Reports",
                                               "Carburetor Compare Data Reports",
                                               "Carburetor Compare Area Reports"};
    return tabs;
}

std::vector<SetupChoice> ColumnChoices(int kind, const AppState& state)
{
    std::vector<SetupChoice> c;
    // For compare kinds Average, Total and Variance take indexes 0..2 with codes -3..-1, so
    // "[Blank]" sits at index 3; for single-test kinds it is at index 0.
    if (IsCompareKind(kind)) c.insert(c.end(), {{"Average", -3}, {"Total", -2}, {"Variance", -1}});
    c.push_back({"[Blank]", 0});
    const bool carb = IsCarbKind(kind);
    const int slots = carb ? kCarbCurvePositions : kHeadCurvePositions;
    for (int row = 1; row <= slots; ++row) {
        // The row order is read from index 1. A stored slot outside 1..slots is replaced by the
        // row number itself, so every row still yields an entry.
        int slot = carb ? state.Prj.CarbCurveRowOrd[size_t(row)] : state.Prj.HeadCurveRowOrd[size_t(row)];
        if (slot < 1 || slot > slots) slot = row;
        c.push_back({SlotName(carb ? state.CarbCurves : state.HeadCurves, slot, carb, state.UnitSystem), slot});
    }
    if (!carb) {
        c.insert(c.end(), {{"RANGE", 39}, {"MANOMETER", 40}});
        return c;
    }
    static const char* const kExtra[8] = {"LF RANGE",     "LR RANGE",     "RF RANGE",     "RR RANGE",
                                          "LF MANOMETER", "LR MANOMETER", "RF MANOMETER", "RR MANOMETER"};
    // The eight carburetor range and manometer columns take codes 29..36.
    for (int i = 0; i < 8; ++i) c.push_back({kExtra[i], 29 + i});
    return c;
}

int ChoiceIndex(const std::vector<SetupChoice>& choices, int code)
{
    // An exact code match wins; otherwise the first entry with code 0 ("[Blank]") is used, and
    // index 0 when there is none.
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].Code == code) return int(i);
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].Code == 0) return int(i);
    return 0;
}

std::vector<SetupChoice> XModeChoices(int kind)
{
    if (IsCarbKind(kind)) return {{"Flow (CFM Or CMM)", 6}, {"Depression", 4}, {"Depression (Hg)", 7}};
    return {{"Lift", 1},         {"Lift/Diameter Ratio", 2}, {"Seat L/D Ratio", 3}, {"Depression", 4},
            {"Curtain Area", 5}, {"Flow (CFM Or CMM)", 6},   {"Depression (Hg)", 7}};
}

std::string XPointsCaption(int kind, int mode)
{
    switch (mode) {
    case 1: return IsCarbKind(kind) ? " Depressions " : " Lifts ";
    case 2:
    case 3: return " Lift/Diameter Ratios ";
    case 5: return " Curtain Areas ";
    case 6: return " Air Flows ";
    default: return " Depressions ";
    }
}

std::vector<SetupChoice> LegendChoices(int unitSystem)
{
    std::vector<SetupChoice> c{{"[NOT USED]", 0}};
    for (int code = 1; code <= 58; ++code) c.push_back({Trim(TestFieldTitle(code, unitSystem)), code});
    return c;
}

std::array<int, kReportKinds>& LastEditedReports()
{
    static std::array<int, kReportKinds> last{};
    return last;
}

void CheckReportDefinitions(ReportDefinitions& defs, std::array<int, kReportKinds>& lastEdited)
{
    for (int kind = 0; kind < kReportKinds; ++kind) {
        int& last = lastEdited[size_t(kind)];
        if (last < 0 || last > 9) last = 0;
        const bool carb = IsCarbKind(kind);
        const int lowest = IsCompareKind(kind) ? -3 : 0;
        const int highest = carb ? 36 : 40;
        for (ReportDefinition& d : defs[size_t(kind)]) {
            for (std::int32_t& code : d.Co) {
                // Carburetor codes 38..73 are first shifted down by 37 into 1..36, e.g. 40 becomes
                // 3. Codes below the kind's lowest then become 0, and codes above the highest are
                // capped.
                if (carb && code >= 38 && code <= 73) code -= 37;
                if (code < lowest) code = 0;
                code = std::min(code, highest);
            }
            if (carb) {
                if (d.XAx != 4 && d.XAx != 6 && d.XAx != 7) d.XAx = 7;
            } else {
                d.XAx = std::clamp(d.XAx, 1, 7);
            }
        }
    }
}

double NumberFromText(const std::string& text)
{
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod reads only a leading number, so "12abc" gives 12. When nothing is read, end stays at
    // the start and the result is 0.
    return end == t.c_str() ? 0 : v;
}

std::string XPointText(float x, int mode, const UnitSettings& u) { return Trim(FormatXValue(x, mode, u)); }

float XPointFromText(const std::string& text, int mode, const UnitSettings& u)
{
    return XValueFromDisplay(float(NumberFromText(text)), mode, u);
}

// The 24 area boxes lie in three rows of eight: the first four of each row are lower boxes and the
// next four upper boxes. E.g. box 13 is pair (13/8)*4 + 13%4 = 5, whose lower box is (5/4)*8 + 5%4
// = 9 and upper box 13.
int AreaPairOfBox(int box) { return (box / 8) * 4 + box % 4; }
int AreaLowerBox(int pair) { return (pair / 4) * 8 + pair % 4; }

void InsertXPoint(std::array<float, 24>& p, int box, bool area)
{
    if (box < 0 || box > 23) return;
    if (!area) {
        // Copying runs from the end down to the box so each value is read before it is
        // overwritten; the old value of box 23 is lost.
        for (int i = 23; i > box; --i) p[size_t(i)] = p[size_t(i - 1)];
        p[size_t(box)] = 0;
        return;
    }
    const int pair = AreaPairOfBox(box);
    // Whole pairs move one place later, from pair 11 down to the chosen pair, and then both boxes
    // of the chosen pair are set to 0.
    for (int q = 11; q > pair; --q) {
        p[size_t(AreaLowerBox(q))] = p[size_t(AreaLowerBox(q - 1))];
        p[size_t(AreaUpperBox(q))] = p[size_t(AreaUpperBox(q - 1))];
    }
    p[size_t(AreaLowerBox(pair))] = p[size_t(AreaUpperBox(pair))] = 0;
}

void DeleteXPoint(std::array<float, 24>& p, int box, bool area)
{
    if (box < 0 || box > 23) return;
    if (!area) {
        for (int i = box; i < 23; ++i) p[size_t(i)] = p[size_t(i + 1)];
        p[23] = 0;
        return;
    }
    for (int q = AreaPairOfBox(box); q < 11; ++q) {
        p[size_t(AreaLowerBox(q))] = p[size_t(AreaLowerBox(q + 1))];
        p[size_t(AreaUpperBox(q))] = p[size_t(AreaUpperBox(q + 1))];
    }
    p[size_t(AreaLowerBox(11))] = p[size_t(AreaUpperBox(11))] = 0;
}

std::string HeadingText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

std::vector<std::string> HeadingLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        // CR LF, a lone CR and a lone LF each end one line, and an empty line between two breaks
        // is kept.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void SetHeadingLines(Settings& prj, const std::vector<std::string>& lines)
{
    prj.Hdng = lines;
    // HdLnes holds the last index, so an empty list stores -1.
    prj.HdLnes = std::int16_t(int(lines.size()) - 1);
}

std::vector<SetupChoice> IETestChoices(const AppState& state)
{
    std::vector<SetupChoice> c{{kNoTestEntry, -1}};
    const UnitSettings u(state.UnitSystem, state.CarbDeprInMercury);
    auto customer = [&state](long id) {
        // Customer names are looked up only when a test database path is set; otherwise the
        // customer field shows no name.
        return state.TestDatabasePath.empty() ? std::string() : KDDatabase::CustomerName(id, state.TestDatabasePath);
    };
    for (const TestPtr& t : state.LoadedHeadTests) {
        std::string text;
        for (size_t f = 0; f < state.Prj.TCol.size(); ++f) {
            if (f > 0) text += "     ";
            std::string v = TestFieldValue(state.Prj.TCol[f], *t, u, customer);
            // Leading blanks of each right-aligned field are dropped. For an all-blank value
            // find_first_not_of gives npos, and the min with the size turns that into an empty
            // string.
            text += v.substr(std::min(v.find_first_not_of(' '), v.size()));
        }
        c.push_back({text, t->TestID});
    }
    return c;
}

int IETestIndex(const std::vector<SetupChoice>& choices, int testId)
{
    // The search starts at 1 so the dashes entry is never matched; a test number not in the list
    // gives 0.
    for (size_t i = 1; i < choices.size(); ++i)
        if (choices[i].Code == testId) return int(i);
    return 0;
}

std::string IELiftText(float lift, const UnitSettings& u) { return Trim(FormatLift(lift, 1, 3, u)); }

float IELiftFromText(const std::string& text, const UnitSettings& u)
{
    return LiftFromDisplay(float(NumberFromText(text)), u);
}

}  // namespace brantel
