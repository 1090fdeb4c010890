#pragma once
// The simulator's two recordings: the truth file (the bench's own state,
// without instrument noise, beside each sensor reply) and the replay of a
// program's raw serial log (the sensor replies it once received, served
// again on the pseudo-terminal).
#include <cstdio>
#include <string>
#include <vector>

#include "BenchModel.h"
#include "Frames.h"

namespace brantel::benchsim {

// One line per sensor reply, the seconds since start and the state:
//   12.345678 lift=0.10000 depression=28.0012 flow=123.4567 meter=41.1522 temp1=70.012
//   temp2=71.534 humidity=40.00 range=1 exhaust=0 motors=1
// flow is the actual flow in CFM through the test piece at that depression
// and the bench's air.
class TruthLog {
public:
    ~TruthLog();
    bool open(const std::string& path);
    void write(double now, const BenchSample& s);

private:
    std::FILE* file_ = nullptr;
};

// The received bytes of the "sensor" port of a raw serial log, at their
// times counted from the program's first request in the log; they are
// served counted from the first byte the program sends now.
class ReplaySource {
public:
    bool load(const std::string& path);
    bool active() const { return loaded_; }
    void start(double now);
    std::vector<Bytes> due(double now);

private:
    struct Piece {
        double at;
        Bytes bytes;
    };
    std::vector<Piece> pieces_;
    size_t next_ = 0;
    bool loaded_ = false;
    double startedAt_ = -1;
};

}  // namespace brantel::benchsim
