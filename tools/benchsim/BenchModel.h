#pragma once
// The physical bench behind the simulated electronics: a test piece of two
// restrictions in series (valve curtain growing with lift, fixed port), vacuum
// motors on a fan curve with a first-order lag, the lift and fuel-valve
// steppers, temperatures drifting with the motors' heat. Time is explicit.
#include <random>

#include "Config.h"

namespace brantel::benchsim {

struct BenchSample {
    double liftIn = 0;
    double fuelIn = 0;
    int movingSteps = 0;  // remaining steps of the running move, 0 when stopped
    double depressionInH2O = 0;
    double flowCfm = 0;
    double meterPercent = 0;  // of the current range's full flow
    double pitotInH2O = 0;
    double airSpeedFps = 0;
    double temp1F = 0, temp2F = 0;
    double humidityPct = 0;
    double swirl = 0, tumbleLeft = 0, tumbleRight = 0;
    int range = 1;
    bool exhaust = false;
    bool motorsOn = false;
    bool settling = false;  // a range change is still settling
};

class BenchModel {
public:
    explicit BenchModel(const SimConfig& config);

    void advanceTo(double now);
    double now() const { return now_; }

    // Lift and fuel valve steppers: steps of 0.001 inch, positive opens.
    void moveLift(int steps);
    void moveFuelValve(int steps);
    // "T": the steppers stop; the steps not yet made stay reported.
    void stopMotion();
    // "U": the steps not yet made are forgotten.
    void clearMotion();
    bool moving() const { return liftRemaining_ != 0 || fuelRemaining_ != 0; }

    // Vacuum motors.
    void setMotors(bool on) { motorsOn_ = on; }
    bool motorsOn() const { return motorsOn_; }
    void setPowerMode(bool powerMode) { powerMode_ = powerMode; }
    bool powerMode() const { return powerMode_; }
    void setSetpoint(double inH2O) { setpoint_ = inH2O; }
    double setpoint() const { return setpoint_; }
    void setPower(double percent) { power_ = percent; }
    double power() const { return power_; }
    double fanSpeed() const { return fanSpeed_; }

    void setRange(int range);
    int range() const { return range_; }
    void setExhaust(bool exhaust);
    bool exhaust() const { return exhaust_; }
    void setLift(double inches);

    // Noise-free values at the current time.
    double depression() const;
    double flow() const;
    // One noisy reading at the current time.
    BenchSample sample();
    // The state itself, without noise: what a perfect instrument would read.
    BenchSample truth() const;

    std::mt19937& rng() { return rng_; }
    double gauss(double sigma);

private:
    double conductance() const;
    double fanTarget() const;
    void stepMotion(long& position, int& remaining, double& carry, double dt);

    SimConfig config_;
    double now_ = 0;
    long liftPos_ = 0;  // steps
    int liftRemaining_ = 0;
    double liftCarry_ = 0;
    long fuelPos_ = 0;
    int fuelRemaining_ = 0;
    double fuelCarry_ = 0;
    bool halted_ = false;
    bool motorsOn_ = false;
    bool powerMode_ = false;
    double setpoint_ = 28;
    double power_ = 20;
    double fanSpeed_ = 0;  // 0..1
    double temp1_ = 70, temp2_ = 70;
    int range_ = 1;
    bool exhaust_ = false;
    double settleUntil_ = -1;
    std::mt19937 rng_;
};

}  // namespace brantel::benchsim
