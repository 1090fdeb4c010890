#pragma once
// Faults the simulated line can inject into the sensor electronics' replies,
// each with a probability per message.
#include <random>
#include <string>
#include <vector>

#include "Frames.h"

namespace brantel::benchsim {

enum class FaultKind { BadCrc, Short, Split, Garbage, Silence, Vanish };

struct Fault {
    FaultKind kind = FaultKind::BadCrc;
    double rate = 0.25;
};

// "crc", "short", "split", "garbage", "silence", "vanish", optionally ":rate".
bool parseFault(const std::string& text, Fault& out);
const char* faultName(FaultKind k);

struct Chunk {
    double time;
    Bytes bytes;
};

class FaultInjector {
public:
    explicit FaultInjector(uint32_t seed) : rng_(seed) {}
    void add(const Fault& f) { faults_.push_back(f); }
    void clear() { faults_.clear(); }
    bool empty() const { return faults_.empty(); }
    // The writes one message turns into (none when it is swallowed). When the
    // message makes the port vanish, `vanish` is set and nothing is written.
    std::vector<Chunk> apply(const Bytes& msg, double now, bool& vanish, std::string& applied);

private:
    bool roll(double rate);
    std::vector<Fault> faults_;
    std::mt19937 rng_;
};

}  // namespace brantel::benchsim
