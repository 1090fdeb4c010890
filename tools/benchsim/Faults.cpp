/*
 * Parses fault specs such as "split:0.1" into a kind and rate, and turns one outgoing message into
 * the timed writes a faulty line delivers. Each configured fault rolls on its own, in order,
 * against a copy of the message. Silence and vanish end processing with no writes, and splitting
 * is applied last to whatever the other faults left. The seeded generator makes a run repeatable.
 */
#include "Faults.h"

#include <algorithm>
#include <cstdlib>

namespace brantel::benchsim {

const char* faultName(FaultKind k)
{
    switch (k) {
    case FaultKind::BadCrc: return "crc";
    case FaultKind::Short: return "short";
    case FaultKind::Split: return "split";
    case FaultKind::Garbage: return "garbage";
    case FaultKind::Silence: return "silence";
    case FaultKind::Vanish: return "vanish";
    }
    return "?";
}

bool parseFault(const std::string& text, Fault& out)
{
    // With no colon, npos makes substr keep the whole text as the name.
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    static const FaultKind kinds[] = {FaultKind::BadCrc,  FaultKind::Short,   FaultKind::Split,
                                      FaultKind::Garbage, FaultKind::Silence, FaultKind::Vanish};
    bool found = false;
    for (FaultKind k : kinds) {
        if (name == faultName(k)) {
            out.kind = k;
            found = true;
        }
    }
    if (!found) return false;
    out.rate = out.kind == FaultKind::Vanish ? 0.05 : 0.25;
    if (colon != std::string::npos) {
        const std::string r = text.substr(colon + 1);
        char* end = nullptr;
        const double v = std::strtod(r.c_str(), &end);
        // The rate must parse completely, so "" and "0.3x" fail; a NaN fails the range test too.
        if (r.empty() || *end != 0 || !(v >= 0 && v <= 1)) return false;
        out.rate = v;
    }
    return true;
}

bool FaultInjector::roll(double rate)
{
    // Rates at the ends return without a draw, so they leave the random sequence untouched.
    if (rate >= 1) return true;
    if (rate <= 0) return false;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    return u(rng_) < rate;
}

std::vector<Chunk> FaultInjector::apply(const Bytes& msg, double now, bool& vanish, std::string& applied)
{
    vanish = false;
    Bytes m = msg;
    bool split = false;
    for (const auto& f : faults_) {
        // An empty message passes through unchanged, and no fault is recorded for it.
        if (m.empty() || !roll(f.rate)) continue;
        if (!applied.empty()) applied += ",";
        applied += faultName(f.kind);
        switch (f.kind) {
        case FaultKind::BadCrc: m.back() ^= 0x01; break;
        case FaultKind::Short: {
            // A 5-byte message keeps 1 to 4 bytes; a 1-byte message keeps its byte.
            std::uniform_int_distribution<size_t> len(1, std::max<size_t>(1, m.size() - 1));
            m.resize(len(rng_));
            break;
        }
        case FaultKind::Garbage: {
            std::uniform_int_distribution<int> count(1, 8), byte(0, 255);
            Bytes g(count(rng_));
            for (auto& b : g) b = static_cast<uint8_t>(byte(rng_));
            m.insert(m.begin(), g.begin(), g.end());
            break;
        }
        case FaultKind::Split: split = true; break;
        case FaultKind::Silence: return {};
        case FaultKind::Vanish: vanish = true; return {};
        }
    }
    if (!split || m.size() < 2) return {{now, m}};
    std::vector<Chunk> chunks;
    std::uniform_int_distribution<int> pieces(2, 4);
    std::uniform_real_distribution<double> gap(0.015, 0.04);
    // Capping by size leaves enough distinct cut points: a 3-byte message gets at most cuts 1 and
    // 2.
    const int n = std::min<int>(pieces(rng_), static_cast<int>(m.size()));
    std::vector<size_t> cuts;
    std::uniform_int_distribution<size_t> at(1, m.size() - 1);
    while (static_cast<int>(cuts.size()) < n - 1) {
        const size_t c = at(rng_);
        if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    size_t from = 0;
    double t = now;
    cuts.push_back(m.size());
    // Size 6 with cuts {2,4,6} gives bytes [0,2), [2,4) and [4,6) at now, then each later by a gap
    // of 0.015 to 0.04.
    for (size_t c : cuts) {
        chunks.push_back({t, Bytes(m.begin() + from, m.begin() + c)});
        from = c;
        t += gap(rng_);
    }
    return chunks;
}

}  // namespace brantel::benchsim
