/*
 * Writes and replays the raw serial log. SerialLog appends one timestamped line per event, and
 * LoggingLine wraps a real line, logging each call around the delegation. ReadSerialLog parses a
 * log back into events. ReplaySerialLog walks those events and releases each handler's logged
 * reads, waits and pending answers into ReplayLine queues before running that handler. ReplayLine
 * then hands them out in logged order.
 */
#include "platform/SerialLog.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "model/Error.h"
#include "platform/Clock.h"

namespace brantel {

// "-" stands for no bytes, so the field is never missing when the line is split on blanks.
std::string HexOfBytes(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    if (bytes.empty()) return "-";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Accepts lower-case digits too, although HexOfBytes writes upper case.
bool BytesOfHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (text == "-") return true;
    if (text.size() % 2) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    return true;
}

SerialLog::SerialLog(const std::string& path)
{
    // "w" truncates an existing log; if opening fails, every write does nothing and ok() is false.
    file_ = std::fopen(path.c_str(), "w");
    if (file_) std::fprintf(file_, "%s\n", kSerialLogHeader);
}

SerialLog::~SerialLog()
{
    if (file_) std::fclose(file_);
}

void SerialLog::write(const std::string& port, const std::string& event, const std::string& detail)
{
    if (!file_) return;
    // The detail follows after a single space, and only when it is not empty.
    std::fprintf(file_, "%.6f %s %s%s%s\n", Clock().SecondsSinceMidnight(), port.c_str(), event.c_str(),
                 detail.empty() ? "" : " ", detail.c_str());
    std::fflush(file_);
}

LoggingLine::LoggingLine(SerialLine& inner, SerialLog& log, std::string port)
    : inner_(inner), log_(log), port_(std::move(port))
{
    // Each receive event is logged before it reaches this wrapper's own OnReceive; the hook
    // captures this, which is why the destructor clears it.
    inner_.OnReceive = [this] {
        log_.write(port_, "event");
        if (OnReceive) OnReceive();
    };
}

LoggingLine::~LoggingLine() { inner_.OnReceive = nullptr; }

SerialError LoggingLine::open(int comNumber)
{
    const SerialError e = inner_.open(comNumber);
    // A success logs the device path; a failure logs the error name.
    log_.write(port_, e == SerialError::None ? "open" : "open-failed",
               e == SerialError::None ? inner_.path() : SerialErrorName(e));
    return e;
}

void LoggingLine::close()
{
    if (inner_.isOpen()) log_.write(port_, "close");
    inner_.close();
}

SerialLine::Bytes LoggingLine::read(size_t maxBytes)
{
    Bytes b = inner_.read(maxBytes);
    // Empty reads are not logged, so a replay releases pieces only for reads that returned bytes.
    if (!b.empty()) log_.write(port_, "rx", HexOfBytes(b));
    return b;
}

void LoggingLine::clearInput()
{
    // What is thrown away was received too: a replay must see it arrive.
    const size_t waiting = inner_.bytesWaiting();
    // The waiting bytes are read through inner_ so they land in the log as a clear event before
    // the real discard.
    if (waiting) log_.write(port_, "clear", HexOfBytes(inner_.read(waiting)));
    inner_.clearInput();
}

void LoggingLine::send(const Bytes& bytes, int delayMs, int perCharMs)
{
    log_.write(port_, "tx", HexOfBytes(bytes) + " " + std::to_string(delayMs) + " " + std::to_string(perCharMs));
    inner_.send(bytes, delayMs, perCharMs);
}

size_t LoggingLine::bytesWaiting()
{
    const size_t n = inner_.bytesWaiting();
    // Answers to bytesWaiting and sendPending are logged because the program's control flow
    // depends on them and a replay must give the same ones.
    log_.write(port_, "waiting", std::to_string(n));
    return n;
}

bool LoggingLine::sendPending() const
{
    const bool pending = inner_.sendPending();
    log_.write(port_, "pending", pending ? "1" : "0");
    return pending;
}

// Each call consumes one logged answer; pending_ is mutable because the method is const.
bool ReplayLine::sendPending() const
{
    if (pending_.empty()) return false;
    const bool p = pending_.front();
    pending_.pop_front();
    return p;
}

SerialError ReplayLine::open(int comNumber)
{
    open_ = true;
    com_ = comNumber;
    return SerialError::None;
}

size_t ReplayLine::bytesWaiting()
{
    if (waiting_.empty()) return 0;
    const size_t n = waiting_.front();
    waiting_.pop_front();
    return n;
}

SerialLine::Bytes ReplayLine::read(size_t maxBytes)
{
    // A cleared piece at the front blocks every read until clearInput drops it, just as the
    // discarded bytes never reached a read.
    if (input_.empty() || input_.front().cleared) return {};
    Bytes& front = input_.front().bytes;
    const size_t n = std::min(maxBytes, front.size());
    Bytes b(front.begin(), front.begin() + long(n));
    // A read shorter than the piece splits it: read(2) on a 5-byte piece returns 2 bytes and
    // leaves 3 at the front.
    front.erase(front.begin(), front.begin() + long(n));
    if (front.empty()) input_.pop_front();
    return b;
}

void ReplayLine::clearInput()
{
    // Only a cleared piece is dropped; an ordinary unread piece stays for the next read.
    if (!input_.empty() && input_.front().cleared) input_.pop_front();
}

void ReplayLine::send(const Bytes& bytes, int, int) { Sent.push_back(bytes); }

void ReplayLine::release(const Bytes& bytes, bool cleared) { input_.push_back({bytes, cleared}); }

void ReplayLine::raiseEvent()
{
    if (open_ && OnReceive) OnReceive();
}

namespace {

// The event and tick lines start a handler run; every other line belongs to the run before it.
bool handlerLine(const SerialLogEvent& e) { return e.Event == "event" || e.Event == "tick"; }

}  // namespace

bool ReplaySerialLog(const std::vector<SerialLogEvent>& events, FakeClock& clock,
                     const std::map<std::string, ReplayLine*>& lines, const std::function<void()>& opening,
                     const std::function<bool()>& tick)
{
    // The reads logged after a handler's line up to the next handler are
    // that handler's; those before the first handler, the opening's.
    auto releaseUntilNextHandler = [&](size_t from) {
        // Stops at the next handler line; events for ports without a replay line, and open, close
        // and tx events, release nothing.
        for (size_t k = from; k < events.size() && !handlerLine(events[k]); ++k) {
            const SerialLogEvent& e = events[k];
            auto line = lines.find(e.Port);
            if (line == lines.end()) continue;
            if (e.Event == "pending") line->second->releasePending(e.Detail == "1");
            else if (e.Event == "waiting") line->second->releaseWaiting(size_t(std::stoul(e.Detail)));
            else if (e.Event == "rx" || e.Event == "clear") line->second->release(e.Bytes, e.Event == "clear");
        }
    };
    // The clock starts at the first event's time, so opening runs at the log's start.
    if (!events.empty()) clock.Set(events.front().Time);
    releaseUntilNextHandler(0);
    opening();
    for (size_t i = 0; i < events.size(); ++i) {
        const SerialLogEvent& e = events[i];
        if (!handlerLine(e)) continue;
        clock.Set(e.Time);
        // The handler's reads are released before it runs, so it finds them waiting.
        releaseUntilNextHandler(i + 1);
        if (e.Event == "tick") {
            if (tick()) return false;
        } else if (auto line = lines.find(e.Port); line != lines.end()) {
            line->second->raiseEvent();
        }
    }
    return true;
}

std::vector<SerialLogEvent> ReadSerialLog(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw Error(53, "File not found: " + path);
    std::vector<SerialLogEvent> events;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Blank lines and "#" lines, the header included, are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        SerialLogEvent e;
        std::string bytes;
        if (!(s >> e.Time >> e.Port >> e.Event)) throw Error(13, path + " line " + std::to_string(number));
        if (e.Event == "rx" || e.Event == "tx" || e.Event == "clear") {
            if (!(s >> bytes) || !BytesOfHex(bytes, e.Bytes))
                throw Error(13, path + " line " + std::to_string(number) + ": bad bytes");
        }
        // Whatever follows goes to Detail minus one leading space: the path for open, "delay
        // per-char" for tx, and the count or 0/1 for waiting and pending.
        std::getline(s, e.Detail);
        if (!e.Detail.empty() && e.Detail[0] == ' ') e.Detail.erase(0, 1);
        events.push_back(std::move(e));
    }
    return events;
}

}  // namespace brantel
