/*
 * Covers two file jobs. TruthLog appends one text line per sample to the file that open created.
 * ReplaySource reads a recorded serial log once with load; start then fixes its clock, and due
 * hands back the sensor replies whose recorded offset has passed. The call order is load, start,
 * then due repeatedly, and due returns nothing before start.
 */
#include "Recording.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace brantel::benchsim {

TruthLog::~TruthLog()
{
    if (file_) std::fclose(file_);
}

bool TruthLog::open(const std::string& path)
{
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) std::cerr << "benchsim: cannot write " << path << "\n";
    return file_ != nullptr;
}

void TruthLog::write(double now, const BenchSample& s)
{
    if (!file_) return;
    std::fprintf(file_,
                 "%.6f lift=%.5f depression=%.4f flow=%.4f meter=%.4f temp1=%.3f temp2=%.3f humidity=%.2f range=%d "
                 "exhaust=%d motors=%d\n",
                 now, s.liftIn, s.depressionInH2O, s.flowCfm, s.meterPercent, s.temp1F, s.temp2F, s.humidityPct,
                 s.range, s.exhaust ? 1 : 0, s.motorsOn ? 1 : 0);
    // Flushed on every line so the file can be read while the simulator runs.
    std::fflush(file_);
}

namespace {

// "-" stands for an empty piece and odd-length text fails; load keeps neither.
bool hexBytes(const std::string& text, Bytes& out)
{
    out.clear();
    if (text == "-") return true;
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

}  // namespace

bool ReplaySource::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "benchsim: cannot read " << path << "\n";
        return false;
    }
    std::string line;
    double first = -1;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double t = 0;
        std::string port, event, hex;
        // A line needs a time, a port and an event, and only the sensor port is used.
        if (!(s >> t >> port >> event) || port != "sensor") continue;
        // The first tx time becomes zero; any rx lines before it are dropped.
        if (event == "tx" && first < 0) first = t;
        if (event != "rx" || first < 0 || !(s >> hex)) continue;
        // A first request at 86395 and a reply at 5 give 5 - 86395 + 86400 = 10 seconds.
        Piece p{t - first, {}};
        if (t < first) p.at += 86400;  // the log ran past midnight
        if (hexBytes(hex, p.bytes) && !p.bytes.empty()) pieces_.push_back(std::move(p));
    }
    loaded_ = true;
    return true;
}

void ReplaySource::start(double now)
{
    // Only the first call after a load sets the start; later calls are ignored.
    if (loaded_ && startedAt_ < 0) startedAt_ = now;
}

std::vector<Bytes> ReplaySource::due(double now)
{
    std::vector<Bytes> out;
    // Pieces leave in file order and next_ moves past each one, so each is served once. A piece
    // not yet due holds back every piece after it.
    if (startedAt_ < 0) return out;
    while (next_ < pieces_.size() && startedAt_ + pieces_[next_].at <= now) out.push_back(pieces_[next_++].bytes);
    return out;
}

}  // namespace brantel::benchsim
