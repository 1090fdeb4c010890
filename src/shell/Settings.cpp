/*
 * Builds the project file's key table, one section at a time, and walks it to read, write, default
 * or format the settings. Each SettingKey ties a key name to a typed field, reached through a
 * SettingsScope, and to a default. A key may also carry a ReadRule or the report-column shift.
 * Placeholder keys carry only an Expand function, which walk replaces with keys built from the
 * scope at that moment: the curve lists and the report heading lines. Reading takes the file's
 * value or the default and then runs any ReadRule; writing emits only values that differ from
 * their defaults. DefaultIniValues and CheckSettingsAfterRead adjust the result after defaults or
 * a read.
 */
#include "shell/Settings.h"

#include "model/Units.h"

#include <algorithm>
#include <cmath>

namespace brantel {

namespace {

using S = const SettingsScope&;
using FieldFn = std::function<SettingRef(S)>;
using DefaultFn = std::function<SettingValue(S)>;

// Decimal text for building numbered key names, e.g. "TListW" + num(3) gives "TListW3".
std::string num(int n) { return std::to_string(n); }

// Uses the scope's Today hook when one is set, otherwise the system clock's current day, so tests
// can fix the date.
std::chrono::year_month_day today(S s)
{
    if (s.Today) return s.Today();
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
}

// Appends keys of one section.
class Builder {
public:
    // Keeps a reference to the caller's vector, so the vector must outlive the builder.
    Builder(std::vector<SettingKey>& out, std::string section) : out_(out), section_(std::move(section)) {}

    // The returned reference points into out_ and is invalidated by the next push_back; callers
    // use it at once, only to set ReadRule or CodeShift.
    SettingKey& add(std::string key, SettingType type, FieldFn field, DefaultFn def)
    {
        SettingKey k;
        k.Section = section_;
        k.Key = std::move(key);
        k.Type = type;
        k.Field = std::move(field);
        k.Default = std::move(def);
        out_.push_back(std::move(k));
        return out_.back();
    }
    SettingKey& b(std::string key, bool def, FieldFn f)
    {
        // The constant default is captured by value; each call of Default gives the same value.
        return add(std::move(key), SettingType::Bool, std::move(f), [def](S) { return SettingValue(def); });
    }
    SettingKey& i16(std::string key, int def, FieldFn f)
    {
        // The default is narrowed to int16_t once, at build time, to match the field's type.
        auto v = std::int16_t(def);
        return add(std::move(key), SettingType::Int16, std::move(f), [v](S) { return SettingValue(v); });
    }
    SettingKey& i32(std::string key, std::int32_t def, FieldFn f)
    {
        return add(std::move(key), SettingType::Int32, std::move(f), [def](S) { return SettingValue(def); });
    }
    SettingKey& r(std::string key, double def, FieldFn f)
    {
        // The default is stored as float, the fields' own type, so a field left at e.g. 0.05
        // compares exactly equal to it and is not written.
        auto v = float(def);
        return add(std::move(key), SettingType::Real, std::move(f), [v](S) { return SettingValue(v); });
    }
    SettingKey& t(std::string key, std::string def, FieldFn f)
    {
        // A fixed text default; tf is used instead when the default depends on the scope.
        return add(std::move(key), SettingType::Text, std::move(f), [def](S) { return SettingValue(def); });
    }
    SettingKey& tf(std::string key, DefaultFn def, FieldFn f)
    {
        // The default is computed from the scope on each request, e.g. folders under DataRoot.
        return add(std::move(key), SettingType::Text, std::move(f), std::move(def));
    }
    SettingKey& placeholder(std::function<std::vector<SettingKey>(S)> expand)
    {
        // A placeholder has no Key, Field or Default: only walk looks at it, through Expand.
        SettingKey k;
        k.Section = section_;
        k.Expand = std::move(expand);
        out_.push_back(std::move(k));
        return out_.back();
    }
    // Real scale pairs and other groups.
    void rpair(const char* k1, double d1, const char* k2, double d2, FieldFn f1, FieldFn f2)
    {
        // Adds the two keys in order, k1 then k2, each with its own default.
        r(k1, d1, std::move(f1));
        r(k2, d2, std::move(f2));
    }

private:
    std::vector<SettingKey>& out_;
    std::string section_;
};

// Captures nothing, so the member expression must be fixed; PRJI captures the loop's i by value,
// so each key in a loop addresses its own element.
#define PRJ(expr) [](S s) -> SettingRef { return &(s.Prj->expr); }
#define PRJI(expr) [i](S scope) -> SettingRef { return &(scope.Prj->expr); }

void graphKeys(Builder& B)
{
    // This key's field is the scope's unit system, not a member of Prj.
    B.i32("Metric", 0, [](S s) -> SettingRef { return s.UnitSystem; });
    B.b("Nums", false, PRJ(Nums));
    B.b("Stacked", true, PRJ(Stacked));
    B.b("UScale", false, PRJ(UScale));
    B.r("MapsPer", 3.01, PRJ(MapsPer));
    B.r("Y1Z", 0, PRJ(Y1Z));
    B.r("Y2Z", 1, PRJ(Y2Z));
    B.r("X1Z", 0, PRJ(X1Z));
    B.r("X2Z", 1, PRJ(X2Z));
    B.t("AuxName", "EXTRA", PRJ(AuxName));
    B.i16("GridTh", 3, PRJ(GridTh));
    B.b("ColorCtrl", true, PRJ(ColorCtrl));
    B.b("Grids", true, PRJ(Grids));
    B.r("CrsrStp", 0.05, PRJ(CrsrStp));
    B.b("CrsrLines", true, PRJ(CrsrLines));
    B.b("ThkLine", false, PRJ(ThkLine));
    B.r("LftLine", 0.1, PRJ(LftLine));
    B.r("RhtLine", 0.4, PRJ(RhtLine));
    B.r("VLine", 0.2, PRJ(VLine));
    B.r("RefLine", 0.15, PRJ(RefLine));
    B.b("RefUsed", false, PRJ(RefUsed));
    B.b("Annotate", false, PRJ(Annotate));
    B.i16("GPrintNotes", 2, PRJ(GPrintNotes));
    B.i16("MPrintNotes", 2, PRJ(MPrintNotes));
    // Entry 0 of each list-width array has its own default (200 or 270); the rest default to 700.
    B.i16("CListW0", 200, PRJ(CListW[0]));
    B.i16("TListW0", 270, PRJ(TListW[0]));
    for (int i = 1; i <= 8; ++i) B.i16("TListW" + num(i), 700, PRJI(TListW[i]));
    B.i16("MListW0", 270, PRJ(MListW[0]));
    for (int i = 1; i <= 5; ++i) B.i16("MListW" + num(i), 700, PRJI(MListW[i]));
    for (int i = 1; i <= 4; ++i) B.i16("CListW" + num(i), 700, PRJI(CListW[i]));
    B.t("GAnnotation", "", PRJ(GAnnotation));
    B.i32("GBkgClr", 12632256, PRJ(GBkgClr));
    B.i32("MBkgClr", 12632256, PRJ(MBkgClr));
    for (int i = 0; i <= 12; ++i) B.i32("PStyle " + num(i), 0, PRJI(PStyle[i]));
    for (int i = 0; i <= 5; ++i) B.i32("GLegend " + num(i), 0, PRJI(GLegend[i]));
    B.r("CY1Z", 0, PRJ(CY1Z));
    B.r("CY2Z", 1, PRJ(CY2Z));
    B.r("CX1Z", 0, PRJ(CX1Z));
    B.r("CX2Z", 1, PRJ(CX2Z));
    B.i16("CGridThd", 3, PRJ(CGridThd));
    B.b("CColorCtrl", true, PRJ(CColorCtrl));
    B.b("CGLines", true, PRJ(CGLines));
    B.r("CCrsrStp", 0.05, PRJ(CCrsrStp));
    B.b("CCrsrLines", true, PRJ(CCrsrLines));
    B.b("CThkLine", false, PRJ(CThkLine));
    B.r("CLftLine", 0.1, PRJ(CLftLine));
    B.r("CRhtLine", 0.4, PRJ(CRhtLine));
    B.r("CVLine", 0.2, PRJ(CVLine));
    B.r("CRefLine", 0.15, PRJ(CRefLine));
    B.b("CRefUsed", false, PRJ(CRefUsed));
    B.b("CAnnotate", false, PRJ(CAnnotate));
    B.i16("CPrintNotes", 2, PRJ(CPrintNotes));
    B.i16("CCListW0", 200, PRJ(CCListW[0]));
    B.i16("CTListW0", 270, PRJ(CTListW[0]));
    for (int i = 1; i <= 8; ++i) B.i16("CTListW" + num(i), 700, PRJI(CTListW[i]));
    for (int i = 1; i <= 4; ++i) B.i16("CCListW" + num(i), 700, PRJI(CCListW[i]));
    B.i32("CBkgClr", 12632256, PRJ(CBkgClr));
    for (int i = 0; i <= 5; ++i) B.i32("CPStyle " + num(i), 0, PRJI(CPStyle[i]));
    for (int i = 0; i <= 5; ++i) B.i32("CGLegend " + num(i), 0, PRJI(CGLegend[i]));
}

void scaleKeys(Builder& B)
{
    // Each pair is listed in the order of its two keys in the file.
    B.rpair("LiftLft", 0, "LiftRht", 1, PRJ(LiftLft), PRJ(LiftRht));
    B.rpair("LDLft", 0, "LDRht", 0.5, PRJ(LDLft), PRJ(LDRht));
    B.rpair("DprLft", 0, "DprRht", 30, PRJ(DprLft), PRJ(DprRht));
    B.rpair("HgLft", 0, "HgRht", 3, PRJ(HgLft), PRJ(HgRht));
    B.rpair("CrtnLft", 0, "CrtnRht", 5, PRJ(CrtnLft), PRJ(CrtnRht));
    // The key defaults here are 400 and 0, but DefaultIniValues sets 0 and 400, so after
    // defaulting a write stores both values.
    B.rpair("Cfm Scale Left", 400, "CfmRht", 0, PRJ(CfmLft), PRJ(CfmRht));
    B.rpair("CfmTop", 400, "CfmBot", 0, PRJ(CfmTop), PRJ(CfmBot));
    B.rpair("CfmDTop", 100, "CfmDBot", -100, PRJ(CfmDTop), PRJ(CfmDBot));
    B.rpair("PcntDTop", 100, "PcntDBot", -100, PRJ(PcntDTop), PRJ(PcntDBot));
    B.rpair("SwTop", 2000, "SwBot", 0, PRJ(SwTop), PRJ(SwBot));
    B.rpair("TempTop", 250, "TempBot", 50, PRJ(TempTop), PRJ(TempBot));
    B.rpair("LiftTop", 1, "LiftBot", 0, PRJ(LiftTop), PRJ(LiftBot));
    B.rpair("PcOfTop", 100, "PcOfBot", 0, PRJ(PcOfTop), PRJ(PcOfBot));
    B.rpair("ExTop", 100, "ExBot", 0, PRJ(ExTop), PRJ(ExBot));
    B.rpair("VelTop", 400, "VelBot", 0, PRJ(VelTop), PRJ(VelBot));
    B.rpair("CoefTop", 1.5, "CoefBot", 0, PRJ(CoefTop), PRJ(CoefBot));
    B.rpair("DeprTop", 30, "DeprBot", 0, PRJ(DeprTop), PRJ(DeprBot));
    B.rpair("HgTop", 3, "HgBot", 0, PRJ(HgTop), PRJ(HgBot));
    B.b("Scales2", false, PRJ(Scales2));
    B.i16("LftScale", 1, PRJ(LftScale));
    B.i16("RhtScale", 2, PRJ(RhtScale));
    B.i32("XScale", 1, PRJ(XScale));
    B.rpair("CDeprLft", 0, "CDeprRht", 30, PRJ(CDeprLft), PRJ(CDeprRht));
    B.rpair("CHgLft", 0, "CHgRht", 3, PRJ(CHgLft), PRJ(CHgRht));
    B.rpair("CCfmLft", 400, "CCfmRht", 0, PRJ(CCfmLft), PRJ(CCfmRht));
    B.rpair("CCfmTop", 400, "CCfmBot", 0, PRJ(CCfmTop), PRJ(CCfmBot));
    B.rpair("CCfmDTop", 100, "CCfmDBot", -100, PRJ(CCfmDTop), PRJ(CCfmDBot));
    B.rpair("CPcDTop", 100, "CPcDBot", -100, PRJ(CPcDTop), PRJ(CPcDBot));
    B.rpair("JetTop", 30, "JetBot", 0, PRJ(JetTop), PRJ(JetBot));
    B.rpair("CDeprTop", 30, "CDeprBot", 0, PRJ(CDeprTop), PRJ(CDeprBot));
    B.rpair("CHgTop", 3, "CHgBot", 0, PRJ(CHgTop), PRJ(CHgBot));
    B.rpair("EquJetTop", 0.1, "EquJetBot", 0, PRJ(EquJetTop), PRJ(EquJetBot));
    B.b("CScales2", false, PRJ(CScales2));
    B.i16("CLftScale", 1, PRJ(CLftScale));
    B.i16("CRhtScale", 2, PRJ(CRhtScale));
    B.i32("CXScale", 1, PRJ(CXScale));
}

void windowKeys(Builder& B)
{
    B.r("P0H", 3528, PRJ(P0H));
    B.r("P0W", 2160, PRJ(P0W));
    B.r("P2H", 192, PRJ(P2H));
    B.r("BP0H", 2000, PRJ(BP0H));
    B.r("BP0W", 4000, PRJ(BP0W));
    B.r("BP2H", 192, PRJ(BP2H));
    B.i16("GLay", 0, PRJ(GLay));
    B.r("MP0H", 3528, PRJ(MP0H));
    B.r("MP0W", 2160, PRJ(MP0W));
    B.r("MP2H", 192, PRJ(MP2H));
    B.r("CP0H", 3528, PRJ(CP0H));
    B.r("CP0W", 2160, PRJ(CP0W));
    B.r("CP2H", 192, PRJ(CP2H));
    B.r("CBP0H", 2000, PRJ(CBP0H));
    B.r("CBP0W", 4000, PRJ(CBP0W));
    B.r("CBP2H", 192, PRJ(CBP2H));
    B.i16("CLay", 0, PRJ(CLay));
    B.b("MTbar", true, PRJ(MTbar));
    B.b("Tbar", true, PRJ(Tbar));
    B.b("SBar", true, PRJ(SBar));
    // Runs after every read, whether from the file or the default: a size of 6 becomes 9, while 7
    // is kept.
    B.i16("FontSz", 9, PRJ(FontSz)).ReadRule = [](S s) {
        if (s.Prj->FontSz < 7) s.Prj->FontSz = 9;
    };
    B.r("SUCW0", 753, PRJ(SUCW0));
    B.r("SUCW1", 1275, PRJ(SUCW1));
    B.r("HdCW0", 753, PRJ(HdCW0));
    B.r("HdCW1", 1275, PRJ(HdCW1));
}

void kbdKeys(Builder& B)
{
    // Col1Ord to Col29Ord default to their own index; CheckSettingsAfterRead resets the array if
    // it is not a permutation of 1 to 29.
    for (int i = 1; i <= 29; ++i) B.i16("Col" + num(i) + "Ord", i, PRJI(KbdColOrd[i]));
    B.b("MKbdMode", false, PRJ(MKbdMode));
}

// Tag and colour keys of one curve list; the names are the ones in force.
std::vector<SettingKey> curveKeys(S s, bool carb)
{
    // Key names come from the entry names at walk time, so renaming curves changes which keys are
    // read or written.
    std::vector<SettingKey> keys;
    std::vector<CurveListEntry>* list = carb ? s.CarbCurves : s.HeadCurves;
    // Without a list in the scope the placeholder expands to no keys.
    if (!list) return keys;
    Builder B(keys, "C LIST");
    // At most 38 head or 28 carb entries get keys; a head list of 40 entries gives keys for the
    // first 38.
    const int count = std::min<int>(int(list->size()), carb ? 28 : 38);
    for (int i = 0; i < count; ++i) {
        // The lambdas keep this pointer into the list, so the keys must be used before the list is
        // resized.
        CurveListEntry* e = &(*list)[size_t(i)];
        B.b(e->Name + (carb ? "CTag" : "Tag"), false, [e](S) -> SettingRef { return &e->Tag; });
        // The colour default depends on the one-based position, not on the name.
        const auto colour = std::int32_t(DefaultCurveColour(i + 1));
        B.add(
            e->Name + (carb ? "CClr" : "Clr"), SettingType::Int32, [e](S) -> SettingRef { return &e->Color; },
            [colour](S) { return SettingValue(colour); });
    }
    return keys;
}

void curveListKeys(Builder& B)
{
    // Order in the file: head tags and colours, head column and row orders, then the same for the
    // carb list.
    B.placeholder([](S s) { return curveKeys(s, false); });
    for (int i = 0; i <= 4; ++i) B.i16("Col" + num(i) + "Ord", i, PRJI(HeadCurveColOrd[i]));
    for (int i = 1; i <= 38; ++i) B.i16("Crv" + num(i) + "Rw", i, PRJI(HeadCurveRowOrd[i]));
    B.placeholder([](S s) { return curveKeys(s, true); });
    // The carburetor list's orders have keys of their own.
    for (int i = 0; i <= 4; ++i) B.i16("CCCol" + num(i) + "Ord", i, PRJI(CarbCurveColOrd[i]));
    for (int i = 1; i <= 28; ++i) B.i16("CCrv" + num(i) + "Rw", i, PRJI(CarbCurveRowOrd[i]));
}

void reportKeys(Builder& B)
{
    B.b("UAnn", false, PRJ(UAnn));
    B.t("Ann", "", PRJ(Ann));
    B.b("Note", false, PRJ(Note));
    B.b("Date", false, PRJ(RepDate));
    B.b("Time", false, PRJ(RepTime));
    B.b("Col80", false, PRJ(Col80));
    // Values below -1 become -1, so a file value of -5 is read as -1 (no heading lines).
    B.i16("HdLnes", 0, PRJ(HdLnes)).ReadRule = [](S s) {
        if (s.Prj->HdLnes < -1) s.Prj->HdLnes = -1;
    };
    // One key per heading line, as many as "HdLnes" says.
    B.placeholder([](S s) {
        std::vector<SettingKey> keys;
        Builder H(keys, "REPORTS");
        // Line count is HdLnes + 1: -1 gives none, 0 gives "Hdng 0", 2 gives three lines.
        int count = std::max(0, s.Prj->HdLnes + 1);
        // Each walk, a write included, resizes Hdng so every key has an element, dropping any
        // entries beyond the count.
        s.Prj->Hdng.resize(size_t(count));
        for (int i = 0; i < count; ++i) H.t("Hdng " + num(i), "", PRJI(Hdng[size_t(i)]));
        return keys;
    });
    const std::int32_t lgnd[6] = {4, 1, 5, 6, 8, 9};
    for (int i = 0; i <= 5; ++i) B.i32("Lgnd " + num(i), lgnd[i], PRJI(Lgnd[i]));
    for (int i = 0; i <= 5; ++i) {
        // The width default is the title length of the code in Lgnd[i], read just before it,
        // clamped to the int16 range; it is 0 while no hook is installed.
        B.add("LgWd " + num(i), SettingType::Int16, PRJI(LgWd[i]), [i](S s) {
             int len = s.TestFieldTitleLength ? s.TestFieldTitleLength(s.Prj->Lgnd[i]) : 0;
             return SettingValue(std::int16_t(std::clamp(len, 0, 32767)));
         }).ReadRule = [i](S s) {
            if (s.Prj->LgWd[i] < 0) s.Prj->LgWd[i] = 0;
        };
    }
    B.i32("IER_I1", -1, PRJ(IER_I1));
    B.i32("IER_I2", -1, PRJ(IER_I2));
    B.i32("IER_E1", -1, PRJ(IER_E1));
    B.i32("IER_E2", -1, PRJ(IER_E2));
    // Defaults rise in steps of 0.05: IER_Lft 1 is 0.05 and IER_Lft 12 is 0.6.
    for (int i = 1; i <= 12; ++i) B.r("IER_Lft " + num(i), 0.05f * float(i), PRJI(IER_Lft[i]));
    // Entry 0 is unused; the loop reads indexes 1 to 6.
    const bool cols[7] = {false, true, false, true, false, false, true};
    for (int i = 1; i <= 6; ++i) B.b("IER_Col " + num(i), cols[i], PRJI(IER_Col[i]));
}

void reportDefKeys(Builder& B, int kind)
{
    // The kind indexes the prefix table; the section letter A to F gives kinds 0 to 5.
    const std::string p = kReportKindPrefix[kind];
    // The two "One" kinds have no Li keys.
    const bool lists = kind != RepHeadOne && kind != RepCarbOne;
    for (int d = 0; d < kReportDefinitions; ++d) {
        const std::string pd = p + num(d);
        for (int k = 0; k <= 7; ++k)
            B.i32(pd + "Co" + num(k), 0, [kind, d, k](S s) -> SettingRef {
                 return &s.Prj->RepDefs[size_t(kind)][size_t(d)].Co[size_t(k)];
             }).CodeShift = true;
        if (lists)
            for (int k = 0; k <= 23; ++k)
                B.r(pd + "Li" + num(k), 0,
                    [kind, d, k](S s) -> SettingRef { return &s.Prj->RepDefs[size_t(kind)][size_t(d)].Li[size_t(k)]; });
        B.t(pd + "Tit", "", [kind, d](S s) -> SettingRef { return &s.Prj->RepDefs[size_t(kind)][size_t(d)].Tit; });
        B.i32(pd + "XAx", 1, [kind, d](S s) -> SettingRef { return &s.Prj->RepDefs[size_t(kind)][size_t(d)].XAx; });
        B.b(pd + "AFt", false, [kind, d](S s) -> SettingRef { return &s.Prj->RepDefs[size_t(kind)][size_t(d)].AFt; });
        B.b(pd + "Nte", false, [kind, d](S s) -> SettingRef { return &s.Prj->RepDefs[size_t(kind)][size_t(d)].Nte; });
    }
}

bool liveItemOnByDefault(int i)
{
    // Item numbers switched on by default, e.g. 2 gives false and 50 gives true.
    return i == 1 || i == 3 || i == 4 || i == 5 || i == 6 || i == 36 || i == 37 || i == 38 || (i >= 42 && i <= 57);
}

void livePrintKeys(Builder& B)
{
    // Keys CH0 to CH77, 78 in all.
    for (int i = 0; i <= 77; ++i) B.b("CH" + num(i), liveItemOnByDefault(i), PRJI(CH[i]));
}

// Folder defaults. The program's own folder is not writable on this
// platform, so folder keys default to the data folders the program starts
// with.
std::string dataFolder(S s, const char* folder) { return s.DataRoot + folder; }

void otherKeys(Builder& B)
{
    // Several keys in this section point at scope members outside Prj; those pointers, including
    // CurrentCondition, must be set before walking.
    B.t("TInc", "TEST NO 000000", [](S s) -> SettingRef { return s.NextTestName; });
    B.tf(
        "KDPath", [](S s) { return SettingValue(dataFolder(s, "DOS KD/")); }, PRJ(KDPath));
    B.b("CarbUHg", true, [](S s) -> SettingRef { return s.CarbDeprInMercury; });
    B.r("TrgtDpr", 28, PRJ(DeprSetpoint));
    B.r("DprPLv", 20, PRJ(PowerLevel));
    B.b("DCbyLv", false, PRJ(UsePowerLevel));
    B.r("LiftInc", 0.05, PRJ(LiftStep));
    B.r("DspIntv", 0.25, PRJ(DspIntv));
    B.i32("TempDec", 0, PRJ(TempDec));
    B.i32("FlwDec", 0, PRJ(FlowDisplayMode));
    B.i32("DprDec", 0, PRJ(DepressionDisplayMode));
    B.i32("MRMthd", 0, PRJ(MRMthd));
    B.r("DCRng", 0.5, PRJ(DCRng));
    B.i32("MRSmpls", 2, PRJ(MRSmpls));
    B.r("MRSecs", 5, PRJ(MRSecs));
    B.i32("CustID", -1, [](S s) -> SettingRef { return s.CurrentCustomerID; });
    B.t("Oper", "", [](S s) -> SettingRef { return s.CurrentOperator; });
    B.b("FNOnI", true, PRJ(FNOnI));
    B.b("LdOnI", true, PRJ(LdOnI));
    B.i16("DBLdWm2", 6300, PRJ(DBLdWm2));
    B.i16("DBLdWm1", 6780, PRJ(DBLdWm1));
    B.i16("DBLdW0", 200, PRJ(DBLdW[0]));
    B.i16("DBLdW1", 150, PRJ(DBLdW[1]));
    for (int i = 2; i <= 6; ++i) B.i16("DBLdW" + num(i), 900, PRJI(DBLdW[i]));
    B.tf(
        "NwTstF", [](S s) { return SettingValue(dataFolder(s, "DOS KD/")); }, PRJ(NwTstF));
    B.tf(
        "NwTstFW", [](S s) { return SettingValue(dataFolder(s, "Win KD/")); }, PRJ(NwTstFW));
    B.tf(
        "NwTstStp", [](S s) { return SettingValue(dataFolder(s, "Win KD/")); }, PRJ(NwTstStp));
    B.tf(
        "RepF", [](S s) { return SettingValue(dataFolder(s, "Reports/")); }, PRJ(RepF));
    B.tf(
        "BmpF", [](S s) { return SettingValue(dataFolder(s, "Graph Captures/")); }, PRJ(BmpF));
    B.r("AFR", 14, PRJ(AFR));
    B.i32("TSetupID", -1, [](S s) -> SettingRef { return s.CurrentSetupID; });
    B.t("TstSetupName", "", [](S s) -> SettingRef { return &s.CurrentCondition->Name; });
    B.i32("TstSetupK", -100, [](S s) -> SettingRef { return &s.CurrentCondition->Kind; });
    B.r("Baro", 29.92, [](S s) -> SettingRef { return &s.CurrentCondition->Barometer; });
    B.r("DBlb", 70, [](S s) -> SettingRef { return &s.CurrentCondition->DryBulb; });
    B.r("WBlb", 60, [](S s) -> SettingRef { return &s.CurrentCondition->WetBulb; });
    B.b("UWB", false, [](S s) -> SettingRef { return &s.CurrentCondition->HumidityMethod; });
    // The humidity's default follows the weather just read.
    B.add(
        "RH", SettingType::Real, [](S s) -> SettingRef { return &s.CurrentCondition->Humidity; },
        [](S s) {
            // On a write the same formula runs on the current weather, so a humidity equal to the
            // computed value is left out of the file.
            const TestCondition& c = *s.CurrentCondition;
            return SettingValue(RelativeHumidity(c.WetBulb, c.DryBulb, c.Barometer));
        });
    B.r("Leak", 0, [](S s) -> SettingRef { return &s.CurrentCondition->Leakage; });
}

void loadedKeysBeforeTests(Builder& B)
{
    for (int i = 0; i <= 4; ++i) B.i16("TCol" + num(i), i, PRJI(TCol[i]));
}

void loadedKeysHeadOrder(Builder& B)
{
    for (int i = 0; i <= 8; ++i) B.i16("Col" + num(i) + "Ord", i, PRJI(HeadTestColOrd[i]));
}
void loadedKeysMapOrder(Builder& B)
{
    for (int i = 0; i <= 5; ++i) B.i16("MCol" + num(i) + "Ord", i, PRJI(MapTestColOrd[i]));
}
void loadedKeysCarbOrder(Builder& B)
{
    for (int i = 0; i <= 8; ++i) B.i16("CCol " + num(i) + "Ord", i, PRJI(CarbTestColOrd[i]));
}

void loadedKeysSearch(Builder& B)
{
    B.t("LdOp", "", PRJ(LdOp));
    B.t("LdCust", "", PRJ(LdCust));
    // The date defaults move with the day, so a stored date equal to today is left out of the
    // file.
    auto todayDefault = [](S s) { return SettingValue(today(s)); };
    B.add("LdFDat", SettingType::Date, PRJ(LdFDat), todayDefault);
    B.add("LdTDat", SettingType::Date, PRJ(LdTDat), todayDefault);
    B.b("LdADat", true, PRJ(LdADat));
    B.b("LdTdy", false, PRJ(LdTdy));
    B.i16("LdIE", 0, PRJ(LdIE));
    B.i16("LdTKind", 0, PRJ(LdTKind));
    for (int i = 0; i <= 3; ++i) {
        B.i16("LdUAO" + num(i), 0, PRJI(LdUAO[i]));
        B.i16("LdFld" + num(i), 0, PRJI(LdFld[i]));
        B.i16("LdRel" + num(i), 0, PRJI(LdRel[i]));
        B.t("LdPrm" + num(i), "", PRJI(LdPrm[size_t(i)]));
    }
    for (int i = 0; i <= 2; ++i) B.i16("LdSrt" + num(i), 0, PRJI(LdSrt[i]));
    // Default columns are 1 to 5, not 0 to 4.
    for (int i = 0; i <= 4; ++i) B.i16("ShCol" + num(i), i + 1, PRJI(ShCol[i]));
}

// ---- walking ----------------------------------------------------------------------

bool sameValue(const SettingRef& ref, const SettingValue& def)
{
    // A key's default must hold the alternative matching its field type, or std::get throws;
    // uint32 fields use int32 defaults, so 0xFFFFFFFF matches -1.
    return std::visit(
        [&](auto* p) -> bool {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, std::uint32_t>) return std::int32_t(*p) == std::get<std::int32_t>(def);
            else if constexpr (std::is_same_v<T, float>) return *p == std::get<float>(def);
            else return *p == std::get<T>(def);
        },
        ref);
}

// Same type pairing as sameValue; an int32 default is converted to an unsigned field, e.g. -1
// becomes 0xFFFFFFFF.
void assignDefault(const SettingRef& ref, const SettingValue& def)
{
    std::visit(
        [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, std::uint32_t>) *p = std::uint32_t(std::get<std::int32_t>(def));
            else *p = std::get<T>(def);
        },
        ref);
}

// Expand runs on each walk, so expanded keys follow the scope at that moment; the recursion lets
// expanded keys contain placeholders too.
template <class Fn>
void walk(S s, const std::vector<SettingKey>& keys, Fn&& fn)
{
    for (const SettingKey& k : keys) {
        if (k.Expand) {
            walk(s, k.Expand(s), fn);
            continue;
        }
        fn(k);
    }
}

// Booleans, reals, dates and text use the profile formatters, text escaped; only int32 fields
// honour codeShift.
std::string valueText(const SettingRef& ref, bool codeShift)
{
    return std::visit(
        [&](auto* p) -> std::string {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, bool>) return FormatProfileBool(*p);
            else if constexpr (std::is_same_v<T, float>) return FormatProfileReal(*p);
            else if constexpr (std::is_same_v<T, std::string>) return EscapeProfileText(*p);
            else if constexpr (std::is_same_v<T, std::chrono::year_month_day>) return FormatProfileDate(*p);
            else if constexpr (std::is_same_v<T, std::uint32_t>) return FormatProfileInt(std::int32_t(*p));
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return FormatProfileInt(codeShift ? ShiftReportColumnForFile(*p) : *p);
            else return FormatProfileInt(*p);
        },
        ref);
}

}  // namespace

// ---- public -------------------------------------------------------------------------

const std::vector<std::string>& ProjectSectionOrder()
{
    // Built once; both read and write follow this order.
    static const std::vector<std::string> order = {
        "ID",        "GRAPH",     "G SCALES",  "WINDOWS",   "KBD",       "C LIST",   "REPORTS", "REP DEF A",
        "REP DEF B", "REP DEF C", "REP DEF D", "REP DEF E", "REP DEF F", "RT_PRINT", "OTHER",   "LOADED"};
    return order;
}

// "ID" and unknown names give an empty vector.
std::vector<SettingKey> SectionKeys(const std::string& section)
{
    std::vector<SettingKey> keys;
    Builder B(keys, section);
    if (section == "GRAPH") graphKeys(B);
    else if (section == "G SCALES") scaleKeys(B);
    else if (section == "WINDOWS") windowKeys(B);
    else if (section == "KBD") kbdKeys(B);
    else if (section == "C LIST") curveListKeys(B);
    else if (section == "REPORTS") reportKeys(B);
    else if (section.size() == 9 && section.rfind("REP DEF ", 0) == 0 && section[8] >= 'A' && section[8] <= 'F')
        reportDefKeys(B, section[8] - 'A');
    else if (section == "RT_PRINT") livePrintKeys(B);
    else if (section == "OTHER") otherKeys(B);
    else if (section == "LOADED") {
        // The per-test keys and counts are the project file's own; these are
        // the list settings around them, in file order.
        loadedKeysBeforeTests(B);
        loadedKeysHeadOrder(B);
        loadedKeysMapOrder(B);
        loadedKeysCarbOrder(B);
        loadedKeysSearch(B);
    }
    return keys;
}

// Parts 0 to 3 are as listed; any other part, negatives included, gives the search keys. Taken in
// order 0 to 4 they match SectionKeys("LOADED").
std::vector<SettingKey> LoadedSectionKeys(int part)
{
    std::vector<SettingKey> keys;
    Builder B(keys, "LOADED");
    switch (part) {
    case 0: loadedKeysBeforeTests(B); break;
    case 1: loadedKeysHeadOrder(B); break;
    case 2: loadedKeysMapOrder(B); break;
    case 3: loadedKeysCarbOrder(B); break;
    default: loadedKeysSearch(B); break;
    }
    return keys;
}

// Placeholders stay unexpanded here; only walk expands them.
std::vector<SettingKey> AllSettingKeys()
{
    std::vector<SettingKey> all;
    for (const std::string& section : ProjectSectionOrder()) {
        auto keys = SectionKeys(section);
        all.insert(all.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    }
    return all;
}

std::int32_t ShiftReportColumnForFile(std::int32_t position)
{
    // Positions 35 to 38 move up two and 39 and 40 wrap to 35 and 36, e.g. 36 is stored as 38 and
    // 39 as 35; other values are unchanged.
    if (position >= 35 && position <= 38) return position + 2;
    if (position == 39) return 35;
    if (position == 40) return 36;
    return position;
}

std::int32_t ShiftReportColumnFromFile(std::int32_t stored)
{
    // The inverse of ShiftReportColumnForFile on 35 to 40, e.g. 38 reads as 36, so a write
    // followed by a read gives back the same code.
    if (stored == 35) return 39;
    if (stored == 36) return 40;
    if (stored >= 37 && stored <= 40) return stored - 2;
    return stored;
}

void ReadSectionKeys(const SettingsScope& scope, const std::vector<SettingKey>& keys, const ProfileSection& section)
{
    // Keys are handled in table order, so a default or ReadRule that depends on earlier keys sees
    // values already read.
    walk(scope, keys, [&](const SettingKey& k) {
        SettingRef ref = k.Field(scope);
        const std::string* v = section.Find(k.Key);
        // A missing key takes the default, which may be computed from values read before it.
        if (!v) {
            assignDefault(ref, k.Default(scope));
        } else {
            std::visit(
                [&](auto* p) {
                    using T = std::remove_pointer_t<decltype(p)>;
                    if constexpr (std::is_same_v<T, bool>) *p = ParseProfileBool(*v);
                    else if constexpr (std::is_same_v<T, std::int16_t>) *p = ParseProfileInt16(*v);
                    else if constexpr (std::is_same_v<T, std::int32_t>)
                        *p = k.CodeShift ? ShiftReportColumnFromFile(ParseProfileInt32(*v)) : ParseProfileInt32(*v);
                    else if constexpr (std::is_same_v<T, std::uint32_t>) *p = std::uint32_t(ParseProfileInt32(*v));
                    else if constexpr (std::is_same_v<T, float>) *p = ParseProfileSingle(*v);
                    else if constexpr (std::is_same_v<T, std::chrono::year_month_day>)
                        *p = ParseProfileDate(*v).value_or(std::get<std::chrono::year_month_day>(k.Default(scope)));
                    else *p = UnescapeProfileText(*v);
                },
                ref);
        }
        // The ReadRule runs whether the value came from the file or from the default.
        if (k.ReadRule) k.ReadRule(scope);
    });
}

void WriteSectionKeys(const SettingsScope& scope, const std::vector<SettingKey>& keys, ProfileSectionWriter& out)
{
    // Keys are written in table order; a value equal to its default is skipped entirely, not
    // written blank.
    walk(scope, keys, [&](const SettingKey& k) {
        SettingRef ref = k.Field(scope);
        if (sameValue(ref, k.Default(scope))) return;
        out.Raw(k.Key, valueText(ref, k.CodeShift));
    });
}

// Defaults follow the walk order: HdLnes becomes 0 before its placeholder expands, so Hdng gets
// one entry, and RH is computed from the Baro, DBlb and WBlb defaults just set.
void ApplyKeyDefaults(const SettingsScope& scope)
{
    for (const std::string& section : ProjectSectionOrder())
        walk(scope, SectionKeys(section),
             [&](const SettingKey& k) { assignDefault(k.Field(scope), k.Default(scope)); });
}

// The key must not be a placeholder, since Field is called directly.
std::string SettingValueText(const SettingsScope& scope, const SettingKey& key)
{
    return valueText(key.Field(scope), key.CodeShift);
}

std::string SettingDefaultText(const SettingsScope& scope, const SettingKey& key)
{
    // Format the default through a temporary of the field's type.
    SettingValue def = key.Default(scope);
    return std::visit(
        [&](auto* p) -> std::string {
            using T = std::remove_pointer_t<decltype(p)>;
            // A value-initialised temporary of the field's type takes the default, so it is
            // formatted exactly as a stored value would be, code shift included.
            T tmp{};
            SettingRef r = &tmp;
            assignDefault(r, def);
            return valueText(r, key.CodeShift);
        },
        key.Field(scope));
}

void RenameCurvesForSettings(const SettingsScope& scope)
{
    // Needs both lists; with no unit system pointer the rename uses system 0.
    if (!scope.HeadCurves || !scope.CarbCurves) return;
    RenameFlowCurves(*scope.HeadCurves, *scope.CarbCurves, scope.UnitSystem ? *scope.UnitSystem : 0);
    // Entries with code 30 take the AuxName setting. Renames change C LIST key names, so they must
    // come before that section is walked.
    for (CurveListEntry& e : *scope.HeadCurves)
        if (e.Code == 30) e.Name = scope.Prj->AuxName;
}

void DefaultIniValues(const SettingsScope& scope)
{
    // Key defaults first, then the values below override some of them; a write then stores every
    // override that differs from its key default.
    ApplyKeyDefaults(scope);
    Settings& p = *scope.Prj;
    // Where the program starts differently from the key defaults.
    p.CfmLft = 0;
    p.CfmRht = 400;
    p.PcntDBot = -50;
    p.PcntDTop = 50;
    p.PcOfBot = 50;
    p.PcOfTop = 150;
    p.Grids = false;
    p.TCol = {5, 4, 6, 11, 12};
    p.Tbar = true;
    for (int kind = 0; kind < kReportKinds; ++kind) {
        // Kinds from RepCarbOne up are carb reports, taking the carb axis and columns.
        const bool carb = kind >= RepCarbOne;
        for (ReportDefinition& d : p.RepDefs[size_t(kind)]) {
            d.XAx = carb ? 4 : 1;
            d.Co = carb ? std::array<std::int32_t, 8>{38, 39, 40, 41, 54, 55, 56, 57}
                        : std::array<std::int32_t, 8>{3, 6, 21, 0, 34, 33, 35, 0};
            static const float areaLifts[24] = {0,    0,    0.1f, 0.1f, 0.05f, 0.1f, 0.2f, 0.3f,
                                                0.1f, 0.1f, 0.2f, 0.2f, 0.4f,  0.5f, 0.3f, 0.4f,
                                                0.2f, 0.2f, 0.2f, 0.2f, 0.5f,  0.6f, 0.7f, 0.8f};
            static const float carbAreas[24] = {5,  10, 15, 20, 10, 15, 20, 25, 25, 30, 35, 5,
                                                30, 35, 40, 15, 5,  5,  5,  5,  20, 25, 30, 35};
            // Li is filled by kind: head data gives 0.05 to 1.2, carb data 5 to 120, and the "One"
            // kinds stay at their key default of 0.
            for (int n = 0; n < 24; ++n) {
                switch (kind) {
                case RepHeadData: d.Li[size_t(n)] = 0.05f * float(n + 1); break;
                case RepHeadArea: d.Li[size_t(n)] = areaLifts[n]; break;
                case RepCarbData: d.Li[size_t(n)] = 5.0f * float(n + 1); break;
                case RepCarbArea: d.Li[size_t(n)] = carbAreas[n]; break;
                default: break;
                }
            }
        }
    }
    p.NwTstF = scope.DataRoot + "DOS KD/";
    p.NwTstFW = scope.DataRoot + "Win KD/";
    p.NwTstStp = scope.DataRoot + "Win KD/";
    p.RepF = scope.DataRoot + "Reports/";
    p.BmpF = scope.DataRoot + "Graph Captures/";
    // Path settings without keys are set only when the scope provides a pointer for them.
    if (scope.BenchCalDatabasePath) *scope.BenchCalDatabasePath = scope.DataRoot + "FlowBenchCal.mdb";
    if (scope.TestDatabasePath) *scope.TestDatabasePath = scope.DataRoot + "BN Tests.mdb";
    if (scope.SensorCalFilePath) *scope.SensorCalFilePath = scope.ConfigDir + "Corvex.cal";
}

namespace {

template <size_t N>
void checkOrder(std::array<std::int16_t, N>& order, int first, int last)
{
    // seen is indexed only after v is checked against first and last, so it never reads out of
    // range.
    std::vector<int> seen(size_t(last + 1), 0);
    bool ok = true;
    for (int i = first; i <= last; ++i) {
        int v = order[size_t(i)];
        // Entries first to last must be a permutation of first to last: {0,1,1,3,4} for 0 to 4
        // fails on the repeated 1 and becomes 0,1,2,3,4. Entries outside that range are left
        // alone.
        if (v < first || v > last || seen[size_t(v)]++) ok = false;
    }
    if (!ok)
        for (int i = first; i <= last; ++i) order[size_t(i)] = std::int16_t(i);
}

template <size_t N>
void minWidth(std::array<std::int16_t, N>& widths)
{
    // Every entry, index 0 included, is raised to at least 150; e.g. 100 becomes 150.
    for (auto& w : widths)
        if (w < 150) w = 150;
}

void pair(float& low, float& high, float lowReset, float highReset)
{
    // Resets when low is not strictly below high, including equal values and NaN; e.g. 5 and 5
    // become the reset values.
    if (!(low < high)) {
        low = lowReset;
        high = highReset;
    }
}

void zoom(float& y1, float& y2, float& x1, float& x2)
{
    // Both axes reset together when either one is empty or inverted.
    if (!(y1 < y2) || !(x1 < x2)) {
        y1 = 0;
        y2 = 1;
        x1 = 0;
        x2 = 1;
    }
}

std::int16_t layout(std::int16_t v)
{
    // Values 10 to 19 drop by 10; only 0 or 1 survive. E.g. 11 gives 1, 12 gives 2 and then 0, and
    // -1 gives 0.
    if (v > 9) v = std::int16_t(v - 10);
    return (v < 0 || v > 1) ? std::int16_t(0) : v;
}

}  // namespace

void CheckSettingsAfterRead(Settings& p)
{
    // Meant to run after a project read; several resets differ from key defaults, e.g. RhtScale
    // resets to 3 though its key default is 2.
    p.GLay = layout(p.GLay);
    p.CLay = layout(p.CLay);

    checkOrder(p.HeadTestColOrd, 0, 8);
    checkOrder(p.MapTestColOrd, 0, 5);
    checkOrder(p.CarbTestColOrd, 0, 8);
    checkOrder(p.HeadCurveColOrd, 0, 4);
    checkOrder(p.CarbCurveColOrd, 0, 4);
    checkOrder(p.HeadCurveRowOrd, 1, 38);
    checkOrder(p.CarbCurveRowOrd, 1, 28);
    checkOrder(p.KbdColOrd, 1, 29);

    minWidth(p.TListW);
    minWidth(p.MListW);
    minWidth(p.CListW);

    // XScale must be 1 to 7; the side scales 1 to 13.
    if (p.XScale < 1 || p.XScale > 7) p.XScale = 1;
    if (p.LftScale < 1 || p.LftScale > 13) p.LftScale = 1;
    if (p.RhtScale < 1 || p.RhtScale > 13) p.RhtScale = 3;

    pair(p.LiftLft, p.LiftRht, 0, 1);
    pair(p.LDLft, p.LDRht, 0, 0.5f);
    pair(p.DprLft, p.DprRht, 0, 30);
    pair(p.CrtnLft, p.CrtnRht, 0, 5);
    pair(p.CfmLft, p.CfmRht, 0, 400);
    pair(p.HgLft, p.HgRht, 0, 3);
    pair(p.CfmBot, p.CfmTop, 0, 400);
    pair(p.CfmDBot, p.CfmDTop, -100, 100);
    pair(p.PcntDBot, p.PcntDTop, -100, 100);
    pair(p.SwBot, p.SwTop, 0, 2000);
    pair(p.LiftBot, p.LiftTop, 0, 1);
    pair(p.TempBot, p.TempTop, 50, 250);
    pair(p.ExBot, p.ExTop, 0, 100);
    pair(p.VelBot, p.VelTop, 0, 400);
    pair(p.CoefBot, p.CoefTop, 0, 1.5f);
    pair(p.JetBot, p.JetTop, 0, 30);
    pair(p.DeprBot, p.DeprTop, 0, 30);
    // The mercury scales reset to their key defaults (0 to 3 inches), which
    // a write then leaves out of the file.
    pair(p.HgBot, p.HgTop, 0, 3);
    pair(p.PcOfBot, p.PcOfTop, 0, 100);
    zoom(p.Y1Z, p.Y2Z, p.X1Z, p.X2Z);

    // Only 4, 6 or 7 are kept, so a missing CXScale, whose key default is 1, ends as 6.
    if (p.CXScale != 4 && p.CXScale != 6 && p.CXScale != 7) p.CXScale = 6;
    if (p.CLftScale < 1 || p.CLftScale > 7) p.CLftScale = 1;
    if (p.CRhtScale < 1 || p.CRhtScale > 7) p.CRhtScale = 3;

    // Carb flow pairs reset to 0 and 600, while their key defaults are 400 and 0.
    pair(p.CCfmLft, p.CCfmRht, 0, 600);
    pair(p.CHgLft, p.CHgRht, 0, 3);
    pair(p.CCfmBot, p.CCfmTop, 0, 600);
    pair(p.CCfmDBot, p.CCfmDTop, -100, 100);
    pair(p.CPcDBot, p.CPcDTop, -100, 100);
    pair(p.CDeprBot, p.CDeprTop, 0, 30);
    pair(p.CHgBot, p.CHgTop, 0, 3);
    pair(p.EquJetBot, p.EquJetTop, 0, 0.1f);
    zoom(p.CY1Z, p.CY2Z, p.CX1Z, p.CX2Z);
}

SettingsScope StandaloneSettings::Scope(const std::string& appDir, const std::string& dataRoot,
                                        const std::string& configDir)
{
    // The scope points at this object's members, so it is valid only while the object lives; the
    // Today and title-length hooks are not set here.
    SettingsScope s;
    s.Prj = &Prj;
    s.UnitSystem = &UnitSystem;
    s.CarbDeprInMercury = &CarbDeprInMercury;
    s.NextTestName = &NextTestName;
    s.CurrentSetupID = &CurrentSetupID;
    s.CurrentCustomerID = &CurrentCustomerID;
    s.CurrentOperator = &CurrentOperator;
    s.CurrentCondition = &CurrentCondition;
    s.TestDatabasePath = &TestDatabasePath;
    s.BenchCalDatabasePath = &BenchCalDatabasePath;
    s.SensorCalFilePath = &SensorCalFilePath;
    s.HeadCurves = &HeadCurves;
    s.CarbCurves = &CarbCurves;
    s.AppDir = appDir;
    s.DataRoot = dataRoot;
    s.ConfigDir = configDir;
    return s;
}

}  // namespace brantel
