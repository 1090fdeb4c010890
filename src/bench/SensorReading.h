#pragma once
// One decoded reading of the bench electronics. Each client of the sensor
// link keeps its own record and reuses it from reading to reading: a frame
// that fails its check leaves the previous values in place with Status 0.
#include <cstdint>

namespace brantel {

struct SensorReading {
    float Lift = 0;              // inches, from the digital lift indicator
    float TargetDepression = 0;  // inches of water the bench is set to
    float Depression = 0;        // inches of water
    float Temperature1 = 0;      // °F
    float Temperature2 = 0;      // °F
    float MeterReading = 0;      // flow element: percent of full flow or inches
    float Flow = 0;              // CFM measured by the electronics themselves
    float FlowCopy = 0;
    float Pitot = 0;     // inches of water
    float AirSpeed = 0;  // ft/s
    float Swirl = 0;
    int32_t DeprCount = 0;
    int32_t FlowCount = 0;
    int32_t PitotCount = 0;
    int32_t Temp1Count = 0;
    int32_t Temp2Count = 0;
    float AuxCount = 0;
    // 0 no new reading, 1 reading, 2 reading with a valid lift, 3 out of range.
    int32_t Status = 0;
    // Flow range number, positive for intake, negative for exhaust. Kept wider
    // than the electronics' 16 bits because one version puts a raw word here
    // before the link reduces it to its sign.
    int32_t Range = 0;
    int16_t Moving = 0;
    bool TakeReading = false;
    float Aux2 = 0;
    float RH = 0;
    int32_t RHCount = 0;
    int32_t Aux2Count = 0;
    bool FlowComStatus = false;
    int16_t RangeFlags = 0;
    // -1 when the values are already engineering units; the FlowCom and
    // Zizozivaz frames store their test-pressure code here instead.
    int16_t Converted = 0;
    float FlowComFlow = 0;          // CFM
    float FullScaleDepression = 0;  // inches
    int16_t DepressionExponent = 0;
    float TumbleLeft = 0;
    float TumbleRight = 0;
    int32_t RangeRaw = 0;
    int16_t AckRequest = 0;      // 0 or -1
    int16_t PitotSpeedMode = 0;  // 0 or -1
};

}  // namespace brantel
