// benchsim: plays the bench electronics on four pseudo-terminals (sensor
// electronics, motor/drive control, swirl meter, tumble meter) so the program
// can be run and tested without a bench. Prints "sensor=/dev/pts/N" lines.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Config.h"
#include "Electronics.h"
#include "Faults.h"
#include "Recording.h"

using namespace brantel::benchsim;

namespace {

volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gTake = 0;
void onStop(int) { gStop = 1; }
void onTake(int) { gTake = 1; }

struct Pty {
    int fd = -1;
    std::string path;
    double idleUntil = 0;  // no reader on the other side: do not poll until then
    double reopenAt = -1;  // vanished: reappears at this time
};

bool openPty(Pty& p)
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
        close(fd);
        return false;
    }
    const char* name = ptsname(fd);
    if (!name) {
        close(fd);
        return false;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(fd, TCSANOW, &t);
    }
    p.fd = fd;
    p.path = name;
    p.idleUntil = 0;
    p.reopenAt = -1;
    return true;
}

// KIND[:rate][@port], the port by its role name (sensor when none is given).
bool parsePortFault(const std::string& text, Fault& f, int& port)
{
    port = static_cast<int>(Port::Sensor);
    std::string spec = text;
    const auto at = text.find('@');
    if (at != std::string::npos) {
        spec = text.substr(0, at);
        const std::string role = text.substr(at + 1);
        port = -1;
        for (int i = 0; i < kPortCount; ++i)
            if (role == portName(static_cast<Port>(i))) port = i;
        if (port < 0) return false;
    }
    return parseFault(spec, f);
}

void usage(std::ostream& out)
{
    out << "usage: benchsim [--hw N] [--bench-kind K] [--config FILE] [--set KEY=VALUE]... [--links DIR]\n"
           "                [--log FILE] [--frames FILE] [--fault KIND[:rate][@port]]... [--duration S] [--seed N]\n"
           "                [--control FIFO] [--truth FILE] [--replay LOG]\n"
           "faults: KIND[:rate][@port], KIND one of crc short split garbage silence vanish, rate the\n"
           "        probability per message (0..1), port sensor (default), motor, swirl or tumble\n"
           "control lines: take | range N | intake | exhaust | lift IN | vanish [S] | fault KIND[:rate] | fault off | "
           "quit\n";
}

// The command line.
struct Options {
    std::vector<std::pair<std::string, std::string>> overrides;
    std::vector<std::pair<int, Fault>> faults;  // port, fault
    std::string linksDir, logPath, controlPath, framesPath, truthPath, replayPath;
    double duration = 0;
    std::optional<std::string> configPath;
};

// Reads the command line into `o`; returns the exit status when the program
// is to stop at once (help asked for, or a bad option).
std::optional<int> parseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "benchsim: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else if (a == "--hw") o.overrides.emplace_back("hw", value());
        else if (a == "--bench-kind") o.overrides.emplace_back("bench-kind", value());
        else if (a == "--seed") o.overrides.emplace_back("seed", value());
        else if (a == "--config") o.configPath = value();
        else if (a == "--set") {
            const std::string kv = value();
            const auto eq = kv.find('=');
            if (eq == std::string::npos) {
                std::cerr << "benchsim: --set needs KEY=VALUE\n";
                return 2;
            }
            o.overrides.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--links") o.linksDir = value();
        else if (a == "--log") o.logPath = value();
        else if (a == "--frames") o.framesPath = value();
        else if (a == "--truth") o.truthPath = value();
        else if (a == "--replay") o.replayPath = value();
        else if (a == "--control") o.controlPath = value();
        else if (a == "--duration") o.duration = std::atof(value().c_str());
        else if (a == "--fault") {
            Fault f;
            const std::string text = value();
            int port = 0;
            if (!parsePortFault(text, f, port)) {
                std::cerr << "benchsim: bad fault: " << text << "\n";
                return 2;
            }
            o.faults.emplace_back(port, f);
        } else {
            std::cerr << "benchsim: unknown option " << a << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    return std::nullopt;
}

// The configuration file, then the settings of the command line over it;
// false (after saying why) when one is bad or the hardware is not simulated.
bool makeConfig(const Options& o, SimConfig& config)
{
    if (o.configPath) {
        const std::string err = config.load(*o.configPath);
        if (!err.empty()) {
            std::cerr << "benchsim: " << err << "\n";
            return false;
        }
    }
    for (const auto& [k, v] : o.overrides) {
        if (!config.set(k, v)) {
            std::cerr << "benchsim: bad setting " << k << "=" << v << "\n";
            return false;
        }
    }
    static const int kVersions[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    if (std::find(std::begin(kVersions), std::end(kVersions), config.hardwareVer) == std::end(kVersions)) {
        std::cerr << "benchsim: hardware version " << config.hardwareVer << " has no electronics to simulate\n";
        return false;
    }
    return true;
}

// A file written from scratch when a path is given; false when it cannot be.
bool openOutput(std::ofstream& file, const std::string& path)
{
    if (path.empty()) return true;
    file.open(path, std::ios::out | std::ios::trunc);
    if (file) return true;
    std::cerr << "benchsim: cannot write " << path << "\n";
    return false;
}

// The electronics on their pseudo-terminals: bytes in, replies out through
// the fault injectors, the control FIFO, ports that vanish and come back.
class Simulation {
public:
    Simulation(const SimConfig& config, const Options& o) : options_(o), sim_(config, log_)
    {
        log_.sink = [this](const std::string& line) {
            if (logFile_.is_open()) logFile_ << line << '\n' << std::flush;
        };
        for (int i = 0; i < kPortCount; ++i) injectors_.emplace_back(config.seed ^ (0x5bd1e995u + i));
        for (const auto& [port, f] : o.faults) injectors_[port].add(f);
    }

    // The log of commands and the log of frames sent; false when one cannot be written.
    bool openLogs()
    {
        if (!openOutput(logFile_, options_.logPath)) return false;
        // Every message the sensor electronics send, as sent (before faults), so
        // a test can check each reading against what was on the line.
        if (!openOutput(framesFile_, options_.framesPath)) return false;
        // What the simulated bench truly flowed at each reading, and a
        // recorded serial log to answer with instead of the model.
        return (options_.truthPath.empty() || truth_.open(options_.truthPath)) &&
               (options_.replayPath.empty() || replay_.load(options_.replayPath));
    }

    bool openPorts()
    {
        if (!options_.linksDir.empty()) mkdir(options_.linksDir.c_str(), 0755);
        for (int i = 0; i < kPortCount; ++i) {
            if (!openPty(ptys_[i])) {
                std::cerr << "benchsim: cannot open a pseudo-terminal: " << std::strerror(errno) << "\n";
                return false;
            }
            publish(i);
        }
        return true;
    }

    void openControl();
    void run();
    void close();

private:
    double clock() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    void publish(int i);
    void logFrame(double now, const Bytes& msg);
    void schedule(int port, Chunk c);
    void vanish(int i, double now, double seconds);
    void control(const std::string& line, double now);
    double readInputs(double now);
    void readControl(double now);
    void sendReplies(double now);
    void reopenVanished(double now);
    void writeDue(double now);

    const Options& options_;
    std::ofstream logFile_, framesFile_;
    TruthLog truth_;
    ReplaySource replay_;
    CommandLog log_;
    Electronics sim_;
    std::vector<FaultInjector> injectors_;
    std::array<Pty, kPortCount> ptys_;
    int controlFd_ = -1, controlKeep_ = -1;
    std::string controlBuf_;
    std::chrono::steady_clock::time_point start_;  // the clock starts with run()
    std::vector<std::pair<int, Chunk>> pending_;   // port, write
    // A line delivers its bytes in order: a piece of a later message never
    // goes out before the last piece of an earlier one on the same port.
    std::array<double, kPortCount> lastWriteAt_{};
    std::array<uint8_t, 4096> buf_;
};

void Simulation::publish(int i)
{
    // The link first: whoever reads the line may open the link at once.
    const char* name = portName(static_cast<Port>(i));
    if (!options_.linksDir.empty()) {
        const std::string link = options_.linksDir + "/" + name;
        const std::string tmp = link + ".new";
        unlink(tmp.c_str());
        if (symlink(ptys_[i].path.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link.c_str()) != 0)
            std::cerr << "benchsim: cannot link " << link << ": " << std::strerror(errno) << "\n";
    }
    std::cout << name << "=" << ptys_[i].path << std::endl;
}

void Simulation::logFrame(double now, const Bytes& msg)
{
    if (!framesFile_.is_open()) return;
    static const char* hex = "0123456789ABCDEF";
    std::string line = std::to_string(now) + " ";
    for (uint8_t b : msg) {
        line += hex[b >> 4];
        line += hex[b & 15];
    }
    framesFile_ << line << '\n' << std::flush;
}

void Simulation::openControl()
{
    const std::string& path = options_.controlPath;
    if (path.empty()) return;
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) == 0) {
        controlFd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // Held open for writing too, so the FIFO never reads as closed.
        controlKeep_ = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    }
    if (controlFd_ < 0) std::cerr << "benchsim: cannot make control FIFO " << path << "\n";
}

void Simulation::schedule(int port, Chunk c)
{
    c.time = std::max(c.time, lastWriteAt_[port]);
    lastWriteAt_[port] = c.time;
    pending_.push_back({port, std::move(c)});
}

// The port disappears as an unplugged adapter would, and comes back as a
// new device (the link, when asked for, follows it).
void Simulation::vanish(int i, double now, double seconds)
{
    if (ptys_[i].fd < 0) return;
    ::close(ptys_[i].fd);
    ptys_[i].fd = -1;
    ptys_[i].reopenAt = now + seconds;
    if (!options_.linksDir.empty()) unlink((options_.linksDir + "/" + portName(static_cast<Port>(i))).c_str());
    log_.add(now, static_cast<Port>(i), "vanish", "seconds=" + std::to_string(seconds));
}

void Simulation::control(const std::string& line, double now)
{
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd >> arg;
    if (cmd == "take") sim_.pressTake(now);
    else if (cmd == "range") sim_.setRange(std::atoi(arg.c_str()), now);
    else if (cmd == "intake") sim_.setExhaust(false, now);
    else if (cmd == "exhaust") sim_.setExhaust(true, now);
    else if (cmd == "lift") sim_.model().setLift(std::atof(arg.c_str()));
    else if (cmd == "quit") gStop = 1;
    else if (cmd == "vanish") vanish(static_cast<int>(Port::Sensor), now, arg.empty() ? 1.5 : std::atof(arg.c_str()));
    else if (cmd == "fault" && arg == "off") {
        for (auto& inj : injectors_) inj.clear();
        log_.add(now, Port::Sensor, "fault-off");
    } else if (cmd == "fault") {
        Fault f;
        int port = 0;
        if (parsePortFault(arg, f, port)) {
            injectors_[port].add(f);
            log_.add(now, static_cast<Port>(port), "fault-on", arg);
        } else {
            std::cerr << "benchsim: bad fault: " << arg << "\n";
        }
    } else if (!cmd.empty()) {
        std::cerr << "benchsim: unknown control line: " << line << "\n";
    }
}

void Simulation::run()
{
    start_ = std::chrono::steady_clock::now();
    while (!gStop) {
        double now = clock();
        if (options_.duration > 0 && now >= options_.duration) break;
        if (gTake) {
            gTake = 0;
            sim_.pressTake(now);
        }
        now = readInputs(now);
        sim_.advanceTo(now);
        for (auto& msg : replay_.due(now)) schedule(static_cast<int>(Port::Sensor), Chunk{now, std::move(msg)});
        sendReplies(now);
        reopenVanished(now);
        writeDue(now);
    }
}

// Waits a little for bytes on the ports and the control FIFO, and takes them;
// returns the time after the wait.
double Simulation::readInputs(double now)
{
    std::vector<pollfd> fds;
    std::vector<int> which;
    for (int i = 0; i < kPortCount; ++i) {
        if (ptys_[i].fd >= 0 && now >= ptys_[i].idleUntil) {
            fds.push_back({ptys_[i].fd, POLLIN, 0});
            which.push_back(i);
        }
    }
    if (controlFd_ >= 0) {
        fds.push_back({controlFd_, POLLIN, 0});
        which.push_back(-1);
    }
    poll(fds.data(), fds.size(), 5);
    now = clock();
    for (size_t k = 0; k < fds.size(); ++k) {
        const int i = which[k];
        if (i < 0) {
            if (fds[k].revents & POLLIN) readControl(now);
            continue;
        }
        if (fds[k].revents & POLLIN) {
            const ssize_t n = read(ptys_[i].fd, buf_.data(), buf_.size());
            if (n > 0 && i == static_cast<int>(Port::Sensor)) replay_.start(now);
            if (n > 0) sim_.receive(static_cast<Port>(i), buf_.data(), static_cast<size_t>(n), now);
            else if (n < 0 && errno == EIO) ptys_[i].idleUntil = now + 0.05;
        } else if (fds[k].revents & (POLLHUP | POLLERR)) {
            // Nobody has the other end open: look again a little later.
            ptys_[i].idleUntil = now + 0.05;
        }
    }
    return now;
}

void Simulation::readControl(double now)
{
    const ssize_t n = read(controlFd_, buf_.data(), buf_.size());
    if (n > 0) controlBuf_.append(reinterpret_cast<char*>(buf_.data()), n);
    size_t nl;
    while ((nl = controlBuf_.find('\n')) != std::string::npos) {
        control(controlBuf_.substr(0, nl), now);
        controlBuf_.erase(0, nl + 1);
    }
}

// The replies that fall due, through each port's faults, into the queue of writes.
void Simulation::sendReplies(double now)
{
    for (int i = 0; i < kPortCount; ++i) {
        for (auto& msg : sim_.takeDue(static_cast<Port>(i), now)) {
            if (ptys_[i].fd < 0) continue;                                          // vanished: the reply is lost
            if (i == static_cast<int>(Port::Sensor) && replay_.active()) continue;  // the log answers
            if (i == static_cast<int>(Port::Sensor)) logFrame(now, msg);
            if (i == static_cast<int>(Port::Sensor)) truth_.write(now, sim_.model().truth());
            if (!injectors_[i].empty()) {
                bool gone = false;
                std::string applied;
                auto chunks = injectors_[i].apply(msg, now, gone, applied);
                if (!applied.empty()) log_.add(now, static_cast<Port>(i), "fault", applied);
                if (gone) {
                    vanish(i, now, 1.5);
                    continue;
                }
                for (auto& c : chunks) schedule(i, std::move(c));
            } else {
                schedule(i, Chunk{now, std::move(msg)});
            }
        }
    }
}

void Simulation::reopenVanished(double now)
{
    for (int i = 0; i < kPortCount; ++i) {
        if (ptys_[i].fd < 0 && ptys_[i].reopenAt >= 0 && now >= ptys_[i].reopenAt) {
            if (openPty(ptys_[i])) {
                publish(i);
                log_.add(now, static_cast<Port>(i), "reappear", ptys_[i].path);
            }
        }
    }
}

void Simulation::writeDue(double now)
{
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.time > now) {
            ++it;
            continue;
        }
        const Pty& p = ptys_[it->first];
        if (p.fd >= 0 && now >= p.idleUntil) {
            // A full buffer (nobody reading) drops the message, as a line would.
            const ssize_t n = write(p.fd, it->second.bytes.data(), it->second.bytes.size());
            (void)n;
        }
        it = pending_.erase(it);
    }
}

void Simulation::close()
{
    for (auto& p : ptys_)
        if (p.fd >= 0) ::close(p.fd);
    if (!options_.linksDir.empty()) {
        for (int i = 0; i < kPortCount; ++i) unlink((options_.linksDir + "/" + portName(static_cast<Port>(i))).c_str());
    }
    if (controlFd_ >= 0) {
        ::close(controlFd_);
        ::close(controlKeep_);
        unlink(options_.controlPath.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto status = parseOptions(argc, argv, options)) return *status;
    SimConfig config;
    if (!makeConfig(options, config)) return 2;

    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, onStop);
    signal(SIGINT, onStop);
    signal(SIGHUP, onStop);
    signal(SIGUSR1, onTake);

    Simulation simulation(config, options);
    if (!simulation.openLogs()) return 2;
    if (!simulation.openPorts()) return 1;
    std::cout << "ready hw=" << config.hardwareVer << std::endl;
    simulation.openControl();
    simulation.run();
    simulation.close();
    return 0;
}
