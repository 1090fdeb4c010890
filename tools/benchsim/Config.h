#pragma once
// Settings of the simulated bench: the electronics it plays, its sensors'
// calibration (so the counts it sends read back as the intended values with
// the program's default calibration) and the physical bench.
#include <cstdint>
#include <string>
#include <vector>

#include "model/BenchKind.h"

namespace brantel::benchsim {

struct SimConfig {
    // electronics
    int hardwareVer = 11;
    int benchKind = BenchKind::SF300;  // flow element, as the program's bench code modulo 1000
    int benchModel = 0;                // product electronics (HardwareVer 8): 5 = binary frame, else text
    int dcVer = 1;
    // Lift indicator format, read as the program reads "DLG Kind": 1
    // six-digit, any other value (0 too) five-digit. The simulator plays the
    // six-digit indicator unless told otherwise.
    int dlgKind = 1;
    bool liftIndicator = true;  // false: no indicator, the lift-valid flag stays clear
    bool liftMetric = false;
    int swirlCode = 8;     // 4 in the extended frame, 5 aux channel, 6/7 FlowCom channels, 8 none
    int tumblePort = 1;    // 9: tumble in the extended frame
    int pressureCode = 1;  // FlowCom / Zizozivaz test-pressure code
    bool metric = false;   // product / Kavix electronics report metric values
    bool flowInCmm = false;
    // sensor calibration the counts are made for (the program's defaults)
    int deprLow = 990, deprHigh = 2200;
    double deprHiReal = 32;
    int flowLow = 990, flowHigh = 3200;
    double flowHiReal = 100;
    int pitotLow = 990, pitotHigh = 2200;
    double pitotHiReal = 32;
    int auxLow = 1000, auxHigh = 2000;
    double auxLoReal = 0, auxHiReal = 100;
    int rhLow = 800, rhHigh = 4000;
    double rhLoReal = 0, rhHiReal = 100;
    // platinum probes: bridge resistor and gain per channel; <= 0 picks the
    // value the program derives for the hardware version from its defaults
    double brRes1 = 0, brRes2 = 0, rtdGain1 = 0, rtdGain2 = 0;
    int tempKind1 = 1, tempKind2 = 1;  // 1 platinum probe, other thermistor
    // physical bench
    double ambientF = 70;
    double humidityPct = 45;
    double fanMaxDepression = 80;  // inches of water at full speed and no flow
    double fanMaxFlow = 600;       // CFM at full speed and no depression
    double motorLagS = 1.5;
    double portK = 47.0;    // port restriction, CFM per sqrt(inch of water)
    double valveK = 400.0;  // valve curtain, CFM per sqrt(inch of water) per inch of lift
    double leakK = 0.5;
    double portAreaSqIn = 2.5;
    double liftSpeed = 250;  // steps (0.001 in) per second
    double noise = 1.0;      // scale of all noise, 0 = none
    std::vector<double> rangeFlows{600, 300, 150, 75, 37.5, 18.75, 9.4, 4.7, 2.35, 1.2};
    int range = 2;
    bool exhaust = false;
    bool motorsOn = false;  // the vacuum motors run from the start
    double setpoint = 28;
    double power = 20;
    double startLift = 0;
    double swirlPerCfm = 6.0;
    double tumblePerCfm = 3.0;
    // timing
    double replyDelayS = 0.004;
    double streamIntervalS = 0.1;  // product text, swirl and tumble meters
    double takeEveryS = 0;         // press the take button periodically, 0 = never
    double rangeSettleS = 2.5;
    uint32_t seed = 1;

    // Sets one key ("hw", "bench-kind", ...); false for an unknown key or a
    // value that does not parse.
    bool set(const std::string& key, const std::string& value);
    // Reads "key = value" lines ('#' starts a comment); returns an error text
    // or an empty string.
    std::string load(const std::string& path);
    double rangeFlow(int range) const;
    double bridgeResistor(int channel) const;
    double rtdGain(int channel) const;
};

}  // namespace brantel::benchsim
