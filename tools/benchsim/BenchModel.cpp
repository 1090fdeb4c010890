#include "BenchModel.h"

#include <algorithm>
#include <cmath>

namespace brantel::benchsim {

BenchModel::BenchModel(const SimConfig& config)
    : config_(config), setpoint_(config.setpoint), power_(config.power), temp1_(config.ambientF),
      temp2_(config.ambientF + 1.5), range_(std::max(1, config.range)), exhaust_(config.exhaust), rng_(config.seed)
{
    setLift(config.startLift);
    motorsOn_ = config.motorsOn;
    if (motorsOn_) fanSpeed_ = fanTarget();
}

double BenchModel::gauss(double sigma)
{
    if (sigma <= 0 || config_.noise <= 0) return 0;
    std::normal_distribution<double> n(0.0, sigma * config_.noise);
    return n(rng_);
}

void BenchModel::setLift(double inches)
{
    liftPos_ = std::lround(inches * 1000.0);
    liftRemaining_ = 0;
    halted_ = false;
}

void BenchModel::moveLift(int steps)
{
    halted_ = false;
    liftRemaining_ += steps;
}
void BenchModel::moveFuelValve(int steps)
{
    halted_ = false;
    fuelRemaining_ += steps;
}

void BenchModel::stopMotion()
{
    halted_ = true;
    liftCarry_ = fuelCarry_ = 0;
}

void BenchModel::clearMotion()
{
    halted_ = false;
    liftRemaining_ = 0;
    fuelRemaining_ = 0;
    liftCarry_ = fuelCarry_ = 0;
}

void BenchModel::setRange(int range)
{
    if (range != range_) settleUntil_ = now_ + config_.rangeSettleS;
    range_ = std::max(1, range);
}

void BenchModel::setExhaust(bool exhaust)
{
    if (exhaust != exhaust_) settleUntil_ = now_ + config_.rangeSettleS;
    exhaust_ = exhaust;
}

// Valve curtain and port in series: 1/K^2 = 1/Kv^2 + 1/Kp^2, flow = K sqrt(dp).
double BenchModel::conductance() const
{
    const double lift = std::max(0.0, liftPos_ / 1000.0);
    const double kv = config_.valveK * lift + config_.leakK;
    const double kp = config_.portK;
    if (kv <= 0 || kp <= 0) return 0;
    return 1.0 / std::sqrt(1.0 / (kv * kv) + 1.0 / (kp * kp));
}

// Fan curve p = P0 n^2 - P0 (Q/Qmax)^2 meets Q = K sqrt(p):
// p = P0 n^2 / (1 + P0 K^2 / Qmax^2).
double BenchModel::depression() const
{
    const double k = conductance();
    const double p0 = config_.fanMaxDepression;
    const double qmax = std::max(1.0, config_.fanMaxFlow);
    return p0 * fanSpeed_ * fanSpeed_ / (1.0 + p0 * k * k / (qmax * qmax));
}

double BenchModel::flow() const { return conductance() * std::sqrt(std::max(0.0, depression())); }

// The controller's speed demand: the power level, or the speed that holds the
// setpoint for the test piece as it is now.
double BenchModel::fanTarget() const
{
    if (!motorsOn_) return 0;
    if (powerMode_) return std::clamp(power_ / 100.0, 0.0, 1.0);
    const double k = conductance();
    const double p0 = config_.fanMaxDepression;
    const double qmax = std::max(1.0, config_.fanMaxFlow);
    const double need = std::max(0.0, setpoint_) * (1.0 + p0 * k * k / (qmax * qmax)) / p0;
    return std::clamp(std::sqrt(need), 0.0, 1.0);
}

void BenchModel::stepMotion(long& position, int& remaining, double& carry, double dt)
{
    if (remaining == 0) return;
    carry += config_.liftSpeed * dt;
    const int steps = std::min(static_cast<int>(carry), std::abs(remaining));
    carry -= steps;
    if (remaining > 0) {
        position += steps;
        remaining -= steps;
    } else {
        position -= steps;
        remaining += steps;
    }
    if (remaining == 0) carry = 0;
}

void BenchModel::advanceTo(double now)
{
    double dt = now - now_;
    if (dt <= 0) return;
    now_ = now;
    // Long gaps are integrated in small steps so the lag stays stable.
    while (dt > 0) {
        const double h = std::min(dt, 0.05);
        dt -= h;
        if (!halted_) {
            stepMotion(liftPos_, liftRemaining_, liftCarry_, h);
            stepMotion(fuelPos_, fuelRemaining_, fuelCarry_, h);
        }
        const double lag = std::max(0.01, config_.motorLagS);
        fanSpeed_ += (fanTarget() - fanSpeed_) * (1.0 - std::exp(-h / lag));
        // The air warms while the motors run and holds while they stand
        // (the program waits for a still temperature-2 count after a range
        // change, with the motors off).
        if (motorsOn_) {
            const double heat = fanSpeed_ * fanSpeed_;
            temp1_ += (config_.ambientF + 6.0 * heat - temp1_) * (1.0 - std::exp(-h / 120.0));
            temp2_ += (config_.ambientF + 1.5 + 12.0 * heat - temp2_) * (1.0 - std::exp(-h / 180.0));
        }
    }
}

BenchSample BenchModel::sample()
{
    BenchSample s;
    s.liftIn = liftPos_ / 1000.0;
    s.fuelIn = fuelPos_ / 1000.0;
    s.movingSteps = std::abs(liftRemaining_) + std::abs(fuelRemaining_);
    s.motorsOn = motorsOn_;
    s.range = range_;
    s.exhaust = exhaust_;
    s.settling = now_ < settleUntil_;
    const double settle = s.settling ? 6.0 : 1.0;
    const double dp = depression();
    const double running = fanSpeed_ > 0.01 ? 1.0 : 0.0;
    s.depressionInH2O = std::max(0.0, dp + running * gauss(0.02 + 0.002 * dp) * settle);
    const double q = conductance() * std::sqrt(s.depressionInH2O);
    s.flowCfm = std::max(0.0, q * (1.0 + running * gauss(0.002) * settle));
    s.meterPercent = s.flowCfm / config_.rangeFlow(range_) * 100.0;
    // Port velocity from the flow through the port's area; the pitot sees its
    // dynamic pressure (air density about 1.2 kg/m3 at the bench).
    const double area = std::max(0.01, config_.portAreaSqIn);
    s.airSpeedFps = s.flowCfm / (area / 144.0) / 60.0;
    const double v = s.airSpeedFps / 73.1556667;
    s.pitotInH2O = std::max(0.0, 1.1995045 * v * v + running * gauss(0.01));
    // About one count of the finest temperature channel (FlowCom: 4095
    // counts per ten degrees) when settled.
    s.temp1F = temp1_ + gauss(0.003);
    // A range change shakes the second temperature channel: the program waits
    // for its count to settle before it restarts the motors.
    s.temp2F = temp2_ + gauss(0.003) * (s.settling ? 50.0 : 1.0);
    s.humidityPct = config_.humidityPct + gauss(0.2);
    s.swirl = config_.swirlPerCfm * s.flowCfm + running * gauss(5);
    s.tumbleLeft = config_.tumblePerCfm * s.flowCfm + running * gauss(4);
    s.tumbleRight = -0.8 * config_.tumblePerCfm * s.flowCfm + running * gauss(4);
    return s;
}

BenchSample BenchModel::truth() const
{
    BenchSample s;
    s.liftIn = liftPos_ / 1000.0;
    s.fuelIn = fuelPos_ / 1000.0;
    s.movingSteps = std::abs(liftRemaining_) + std::abs(fuelRemaining_);
    s.motorsOn = motorsOn_;
    s.range = range_;
    s.exhaust = exhaust_;
    s.settling = now_ < settleUntil_;
    s.depressionInH2O = std::max(0.0, depression());
    s.flowCfm = flow();
    s.meterPercent = s.flowCfm / config_.rangeFlow(range_) * 100.0;
    s.temp1F = temp1_;
    s.temp2F = temp2_;
    s.humidityPct = config_.humidityPct;
    return s;
}

}  // namespace brantel::benchsim
