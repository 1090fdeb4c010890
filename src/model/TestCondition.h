#pragma once
// The conditions of one test: everything about it except its readings.
//
// A plain container. Values are in the internal units (inches, square inches,
// CFM, °F, inches of water, inches of mercury, ft/s) and stored in single
// precision like the database and exchange files keep them. Indexed
// accessors are forgiving: a read outside the valid range gives 0 (or empty
// text) and a write outside it is ignored; nothing here throws and nothing is
// validated on assignment.
//
// Getters carry the design's property names; the matching setters are named
// Set<Name> and take the index first, the value last.
#include <array>
#include <cstdint>
#include <string>

#include "model/Dates.h"
#include "model/TestKind.h"

namespace brantel {

// One plane of a port map.
struct PlaneRecord {
    static constexpr int kRegions = 64;

    std::int32_t PlaneKind = 0;         // 0 none, 1 open rectangle, 2 full rectangle, 3 circle
    std::int16_t PlaneWallRow = 0;      // rows; wall regions of a circle
    std::int16_t PlaneCenterCol = 0;    // columns; center regions of a circle
    std::int16_t PlaneWallRowCopy = 0;  // second copies, always written with the first
    std::int16_t PlaneCenterColCopy = 0;
    float PlaneDepression = 0;   // inches of water
    float PlaneTemperature = 0;  // °F
    float Reserved = 0;          // carried and compared, never set
    // Index 1..64; -1 = region not measured. Slot 0 is unused.
    std::array<float, kRegions + 1> PlaneInches;    // velocity pressure, inches of water
    std::array<float, kRegions + 1> PlaneVelocity;  // air speed, ft/s

    PlaneRecord()
    {
        PlaneInches.fill(-1.0f);
        PlaneVelocity.fill(-1.0f);
    }
    bool operator==(const PlaneRecord&) const = default;
};

class TestCondition {
public:
    static constexpr int kLifts = 40;
    static constexpr int kCustomData = 26;
    static constexpr int kPlanes = 10;

    TestCondition() = default;

    // --- Public members -------------------------------------------------
    std::int32_t Kind = TestKind::Unset;  // test kind code (model/TestKind.h)
    std::string Name;                     // name of the test setup
    bool AveragedTest = false;
    bool TotaledTest = false;
    bool UseLDRatio = false;       // planned lifts are lift/diameter ratios
    std::int16_t SwirlTumble = 0;  // 0 none, 1 swirl, 2 tumble
    bool WeatherCorrection = false;
    std::int32_t StdFlowMethod = 0;  // 0 round pipe, 1 wedge intake, 2 hemi & exhaust, 3 orifice
    std::int16_t PitotPerLift = 0;   // -1: pitot pressure per record, -2: pitot air speed per record
    float ValveArea = 0;
    float SeatArea = 0;
    float FudgeFactor = 0;  // flow multiplier (percent / 100)
    TestDate TheDate = 0;
    std::string TheTime;
    float Leakage = 0;            // CFM
    float Barometer = 0;          // inches of mercury
    float WetBulb = 0;            // °F
    float DryBulb = 0;            // °F
    float Humidity = 0;           // percent
    float HRatio = 0;             // kg water per kg dry air
    bool HumidityMethod = false;  // true: humidity entered, wet bulb derived

    std::string HeadDescription;
    std::string HeadMfg;
    std::string HeadModelNo;
    std::string HeadSerialNo;
    bool IsIntake = false;
    std::uint8_t CylinderNo = 0;
    std::uint8_t HeadIntakePer = 0;
    std::uint8_t HeadExhaustPer = 0;

    float HeadIntakeVDia = 0, HeadExhaustVDia = 0;
    float HeadIntakeStemDia = 0, HeadExhaustStemDia = 0;
    float HeadIntakeProfileDia = 0, HeadExhaustProfileDia = 0;
    float HeadIntakeSeatAngle = 0, HeadExhaustSeatAngle = 0;
    float HeadIntakeInnerDia = 0, HeadExhaustInnerDia = 0;
    float HeadIntakeXArea1 = 0, HeadIntakeXArea2 = 0, HeadIntakeXArea3 = 0, HeadIntakeXArea4 = 0;
    float HeadExhaustXArea1 = 0, HeadExhaustXArea2 = 0, HeadExhaustXArea3 = 0, HeadExhaustXArea4 = 0;
    float HeadIntakeProfileLength = 0, HeadExhaustProfileLength = 0;
    float HeadIntakeEdgeRadius = 0, HeadExhaustEdgeRadius = 0;
    std::uint8_t HeadIntakeEdge = 0, HeadExhaustEdge = 0;  // 0 sharp, 1 break, 2 radius
    float HeadIntakeBackcutWidth = 0, HeadExhaustBackcutWidth = 0;
    float HeadIntakeBackcutAngle = 0, HeadExhaustBackcutAngle = 0;
    float HeadIntakeProfileTaper = 0, HeadExhaustProfileTaper = 0;
    float HeadIntakeMargin = 0, HeadExhaustMargin = 0;
    float HeadIntakeBackAngle = 0, HeadExhaustBackAngle = 0;
    float HeadIntakeBackRadius = 0, HeadExhaustBackRadius = 0;
    float HeadIntakeSeatWidth = 0, HeadExhaustSeatWidth = 0;

    std::int16_t CarbVenturis = 0;
    float CarbRestrictor = 0;
    float CarbJetSize = 0;  // jet number when CarbJetMethod, else a diameter in inches
    bool CarbJetMethod = false;
    float CarbAirBleed = 0;
    float CarbPrimaryVenturi = 0, CarbSecondaryVenturi = 0;
    float CarbPrimaryBody = 0, CarbSecondaryBody = 0;
    float CarbPrimaryBoosterID = 0, CarbPrimaryBoosterOD = 0;
    float CarbSecondaryBoosterID = 0, CarbSecondaryBoosterOD = 0;

    // --- Properties that follow IsIntake ---------------------------------
    int NumValves() const;
    void SetNumValves(int v);  // stored as 8-bit, clamped to 0..255
    float ValveDiameter() const;
    void SetValveDiameter(double v);
    float StemDiameter() const;
    void SetStemDiameter(double v);
    float SeatDiameter() const;
    void SetSeatDiameter(double v);
    float SeatAngle() const;
    void SetSeatAngle(double v);
    float ProfileDia() const;
    void SetProfileDia(double v);
    float ProfileLength() const;
    void SetProfileLength(double v);
    float ProfileTaper() const;
    void SetProfileTaper(double v);
    float BackcutWidth() const;
    void SetBackcutWidth(double v);
    float BackcutAngle() const;
    void SetBackcutAngle(double v);
    float BackAngle() const;
    void SetBackAngle(double v);
    float BackRadius() const;
    void SetBackRadius(double v);
    float Margin() const;
    void SetMargin(double v);
    int edge() const;
    void SetEdge(int v);  // stored as 8-bit, clamped to 0..255
    float EdgeRadius() const;
    void SetEdgeRadius(double v);
    float SeatWidth() const;
    void SetSeatWidth(double v);

    // --- Indexed properties ------------------------------------------------
    // 1..4 intake areas, -1..-4 exhaust areas.
    float XArea(int i) const;
    void SetXArea(int i, double v);
    float IntakeXArea(int i) const { return XArea(i); }
    void SetIntakeXArea(int i, double v) { SetXArea(i, v); }
    float ExhaustXArea(int i) const { return XArea(-i); }
    void SetExhaustXArea(int i, double v) { SetXArea(-i, v); }

    float Lift(int intNo) const;  // 1..40
    void SetLift(int intNo, double v);

    std::string CustomData(int i) const;  // 1..26 ("Custom Data A".."Z")
    void SetCustomData(int i, std::string v);

    // Planes 1..10, regions 1..64.
    int PlaneKind(int Number) const;
    void SetPlaneKind(int Number, int v);
    float PlaneTemperature(int Number) const;
    void SetPlaneTemperature(int Number, double v);
    float PlaneDepression(int Number) const;
    void SetPlaneDepression(int Number, double v);
    float PlaneInches(int PlaneNo, int Region) const;
    void SetPlaneInches(int PlaneNo, int Region, double v);
    float PlaneVelocity(int PlaneNo, int Region) const;
    void SetPlaneVelocity(int PlaneNo, int Region, double v);
    // Setting writes both copies; getting reads the first.
    int PlaneWallRow(int Number) const;
    void SetPlaneWallRow(int Number, int v);
    int PlaneCenterCol(int Number) const;
    void SetPlaneCenterCol(int Number, int v);
    // The whole plane record (1..10); an out-of-range number gives an empty plane.
    const PlaneRecord& Plane(int Number) const;

    // Number of measured regions of a plane: 0 outside 1..10 or for kind 0;
    // wall + center regions for a circle; the border cells of an open
    // rectangle larger than 2 x 2; rows x columns otherwise.
    int PlaneRegionCnt(int intPlaneNo) const;

    // --- Derived values -------------------------------------------------------
    // "I3" / "E3".
    std::string IntExhCylinderNo() const;
    // Kind + 100 when averaged + 200 when totaled.
    int FullTestKind() const;
    // HRatio from the dry and wet bulbs and the barometer.
    void SetHRatio();
    // Wet bulb from the humidity (HumidityMethod) or humidity from the wet bulb.
    void CalcHumidity();
    // Jet diameter in inches (a jet number is converted).
    double CarbJetDia() const;

    // Makes this condition an exact copy of OldOne.
    void Clone(const TestCondition& OldOne);
    // True when every compared field is equal. Custom data and the detailed
    // valve shape (profile length, edge, edge radius, backcut, taper, margin,
    // back angle and radius, seat width) are not compared.
    bool SameAs(const TestCondition& Reference) const;

private:
    std::array<float, kLifts + 1> lifts_{};                  // slot 0 unused
    std::array<std::string, kCustomData + 1> customData_{};  // slot 0 unused
    std::array<PlaneRecord, kPlanes + 1> planes_{};          // slot 0 unused
};

}  // namespace brantel
