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
    std::string faultText = text;
    const auto at = text.find('@');
    if (at != std::string::npos) {
        faultText = text.substr(0, at);
        const std::string role = text.substr(at + 1);
        port = -1;
        for (int i = 0; i < kPortCount; ++i)
            if (role == portName(static_cast<Port>(i))) port = i;
        if (port < 0) return false;
    }
    return parseFault(faultText, f);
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

}  // namespace

int main(int argc, char** argv)
{
    SimConfig config;
    std::vector<std::pair<std::string, std::string>> overrides;
    std::vector<std::pair<int, Fault>> faults;  // port, fault
    std::string linksDir, logPath, controlPath, framesPath, truthPath, replayPath;
    double duration = 0;
    std::optional<std::string> configPath;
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
        } else if (a == "--hw") overrides.emplace_back("hw", value());
        else if (a == "--bench-kind") overrides.emplace_back("bench-kind", value());
        else if (a == "--seed") overrides.emplace_back("seed", value());
        else if (a == "--config") configPath = value();
        else if (a == "--set") {
            const std::string kv = value();
            const auto eq = kv.find('=');
            if (eq == std::string::npos) {
                std::cerr << "benchsim: --set needs KEY=VALUE\n";
                return 2;
            }
            overrides.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--links") linksDir = value();
        else if (a == "--log") logPath = value();
        else if (a == "--frames") framesPath = value();
        else if (a == "--truth") truthPath = value();
        else if (a == "--replay") replayPath = value();
        else if (a == "--control") controlPath = value();
        else if (a == "--duration") duration = std::atof(value().c_str());
        else if (a == "--fault") {
            Fault f;
            const std::string text = value();
            int port = 0;
            if (!parsePortFault(text, f, port)) {
                std::cerr << "benchsim: bad fault: " << text << "\n";
                return 2;
            }
            faults.emplace_back(port, f);
        } else {
            std::cerr << "benchsim: unknown option " << a << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    if (configPath) {
        const std::string err = config.load(*configPath);
        if (!err.empty()) {
            std::cerr << "benchsim: " << err << "\n";
            return 2;
        }
    }
    for (const auto& [k, v] : overrides) {
        if (!config.set(k, v)) {
            std::cerr << "benchsim: bad setting " << k << "=" << v << "\n";
            return 2;
        }
    }

    static const int kVersions[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    if (std::find(std::begin(kVersions), std::end(kVersions), config.hardwareVer) == std::end(kVersions)) {
        std::cerr << "benchsim: hardware version " << config.hardwareVer << " has no electronics to simulate\n";
        return 2;
    }

    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, onStop);
    signal(SIGINT, onStop);
    signal(SIGHUP, onStop);
    signal(SIGUSR1, onTake);

    std::ofstream logFile;
    if (!logPath.empty()) {
        logFile.open(logPath, std::ios::out | std::ios::trunc);
        if (!logFile) {
            std::cerr << "benchsim: cannot write " << logPath << "\n";
            return 2;
        }
    }
    // Every message the sensor electronics send, as sent (before faults), so
    // a test can check each reading against what was on the line.
    std::ofstream framesFile;
    if (!framesPath.empty()) {
        framesFile.open(framesPath, std::ios::out | std::ios::trunc);
        if (!framesFile) {
            std::cerr << "benchsim: cannot write " << framesPath << "\n";
            return 2;
        }
    }
    auto logFrame = [&](double now, const Bytes& msg) {
        if (!framesFile.is_open()) return;
        static const char* hex = "0123456789ABCDEF";
        std::string line = std::to_string(now) + " ";
        for (uint8_t b : msg) {
            line += hex[b >> 4];
            line += hex[b & 15];
        }
        framesFile << line << '\n' << std::flush;
    };
    TruthLog truth;
    ReplaySource replay;
    if ((!truthPath.empty() && !truth.open(truthPath)) || (!replayPath.empty() && !replay.load(replayPath))) return 2;
    CommandLog log;
    log.sink = [&](const std::string& line) {
        if (logFile.is_open()) logFile << line << '\n' << std::flush;
    };
    Electronics sim(config, log);
    std::vector<FaultInjector> injectors;
    for (int i = 0; i < kPortCount; ++i) injectors.emplace_back(config.seed ^ (0x5bd1e995u + i));
    for (const auto& [port, f] : faults) injectors[port].add(f);

    std::array<Pty, kPortCount> ptys;
    auto publish = [&](int i) {
        // The link first: whoever reads the line may open the link at once.
        const char* name = portName(static_cast<Port>(i));
        if (!linksDir.empty()) {
            const std::string link = linksDir + "/" + name;
            const std::string tmp = link + ".new";
            unlink(tmp.c_str());
            if (symlink(ptys[i].path.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link.c_str()) != 0)
                std::cerr << "benchsim: cannot link " << link << ": " << std::strerror(errno) << "\n";
        }
        std::cout << name << "=" << ptys[i].path << std::endl;
    };
    if (!linksDir.empty()) mkdir(linksDir.c_str(), 0755);
    for (int i = 0; i < kPortCount; ++i) {
        if (!openPty(ptys[i])) {
            std::cerr << "benchsim: cannot open a pseudo-terminal: " << std::strerror(errno) << "\n";
            return 1;
        }
        publish(i);
    }
    std::cout << "ready hw=" << config.hardwareVer << std::endl;

    int controlFd = -1, controlKeep = -1;
    if (!controlPath.empty()) {
        unlink(controlPath.c_str());
        if (mkfifo(controlPath.c_str(), 0600) == 0) {
            controlFd = open(controlPath.c_str(), O_RDONLY | O_NONBLOCK);
            // Held open for writing too, so the FIFO never reads as closed.
            controlKeep = open(controlPath.c_str(), O_WRONLY | O_NONBLOCK);
        }
        if (controlFd < 0) std::cerr << "benchsim: cannot make control FIFO " << controlPath << "\n";
    }
    std::string controlBuf;

    const auto start = std::chrono::steady_clock::now();
    auto clock = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::vector<std::pair<int, Chunk>> pending;  // port, write
    // A line delivers its bytes in order: a piece of a later message never
    // goes out before the last piece of an earlier one on the same port.
    std::array<double, kPortCount> lastWriteAt{};
    auto schedule = [&](int port, Chunk c) {
        c.time = std::max(c.time, lastWriteAt[port]);
        lastWriteAt[port] = c.time;
        pending.push_back({port, std::move(c)});
    };

    // The port disappears as an unplugged adapter would, and comes back as a
    // new device (the link, when asked for, follows it).
    auto vanish = [&](int i, double now, double seconds) {
        if (ptys[i].fd < 0) return;
        close(ptys[i].fd);
        ptys[i].fd = -1;
        ptys[i].reopenAt = now + seconds;
        if (!linksDir.empty()) unlink((linksDir + "/" + portName(static_cast<Port>(i))).c_str());
        log.add(now, static_cast<Port>(i), "vanish", "seconds=" + std::to_string(seconds));
    };

    auto control = [&](const std::string& line, double now) {
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd >> arg;
        if (cmd == "take") sim.pressTake(now);
        else if (cmd == "range") sim.setRange(std::atoi(arg.c_str()), now);
        else if (cmd == "intake") sim.setExhaust(false, now);
        else if (cmd == "exhaust") sim.setExhaust(true, now);
        else if (cmd == "lift") sim.model().setLift(std::atof(arg.c_str()));
        else if (cmd == "quit") gStop = 1;
        else if (cmd == "vanish")
            vanish(static_cast<int>(Port::Sensor), now, arg.empty() ? 1.5 : std::atof(arg.c_str()));
        else if (cmd == "fault" && arg == "off") {
            for (auto& inj : injectors) inj.clear();
            log.add(now, Port::Sensor, "fault-off");
        } else if (cmd == "fault") {
            Fault f;
            int port = 0;
            if (parsePortFault(arg, f, port)) {
                injectors[port].add(f);
                log.add(now, static_cast<Port>(port), "fault-on", arg);
            } else {
                std::cerr << "benchsim: bad fault: " << arg << "\n";
            }
        } else if (!cmd.empty()) {
            std::cerr << "benchsim: unknown control line: " << line << "\n";
        }
    };

    std::array<uint8_t, 4096> buf;
    while (!gStop) {
        double now = clock();
        if (duration > 0 && now >= duration) break;
        if (gTake) {
            gTake = 0;
            sim.pressTake(now);
        }
        std::vector<pollfd> fds;
        std::vector<int> which;
        for (int i = 0; i < kPortCount; ++i) {
            if (ptys[i].fd >= 0 && now >= ptys[i].idleUntil) {
                fds.push_back({ptys[i].fd, POLLIN, 0});
                which.push_back(i);
            }
        }
        if (controlFd >= 0) {
            fds.push_back({controlFd, POLLIN, 0});
            which.push_back(-1);
        }
        poll(fds.data(), fds.size(), 5);
        now = clock();
        for (size_t k = 0; k < fds.size(); ++k) {
            const int i = which[k];
            if (i < 0) {
                if (fds[k].revents & POLLIN) {
                    const ssize_t n = read(controlFd, buf.data(), buf.size());
                    if (n > 0) controlBuf.append(reinterpret_cast<char*>(buf.data()), n);
                    size_t nl;
                    while ((nl = controlBuf.find('\n')) != std::string::npos) {
                        control(controlBuf.substr(0, nl), now);
                        controlBuf.erase(0, nl + 1);
                    }
                }
                continue;
            }
            if (fds[k].revents & POLLIN) {
                const ssize_t n = read(ptys[i].fd, buf.data(), buf.size());
                if (n > 0 && i == static_cast<int>(Port::Sensor)) replay.start(now);
                if (n > 0) sim.receive(static_cast<Port>(i), buf.data(), static_cast<size_t>(n), now);
                else if (n < 0 && errno == EIO) ptys[i].idleUntil = now + 0.05;
            } else if (fds[k].revents & (POLLHUP | POLLERR)) {
                // Nobody has the other end open: look again a little later.
                ptys[i].idleUntil = now + 0.05;
            }
        }
        sim.advanceTo(now);
        for (auto& msg : replay.due(now)) schedule(static_cast<int>(Port::Sensor), Chunk{now, std::move(msg)});
        for (int i = 0; i < kPortCount; ++i) {
            for (auto& msg : sim.takeDue(static_cast<Port>(i), now)) {
                if (ptys[i].fd < 0) continue;                                          // vanished: the reply is lost
                if (i == static_cast<int>(Port::Sensor) && replay.active()) continue;  // the log answers
                if (i == static_cast<int>(Port::Sensor)) logFrame(now, msg);
                if (i == static_cast<int>(Port::Sensor)) truth.write(now, sim.model().truth());
                if (!injectors[i].empty()) {
                    bool gone = false;
                    std::string applied;
                    auto chunks = injectors[i].apply(msg, now, gone, applied);
                    if (!applied.empty()) log.add(now, static_cast<Port>(i), "fault", applied);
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
        for (int i = 0; i < kPortCount; ++i) {
            if (ptys[i].fd < 0 && ptys[i].reopenAt >= 0 && now >= ptys[i].reopenAt) {
                if (openPty(ptys[i])) {
                    publish(i);
                    log.add(now, static_cast<Port>(i), "reappear", ptys[i].path);
                }
            }
        }
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second.time > now) {
                ++it;
                continue;
            }
            const Pty& p = ptys[it->first];
            if (p.fd >= 0 && now >= p.idleUntil) {
                // A full buffer (nobody reading) drops the message, as a line would.
                const ssize_t n = write(p.fd, it->second.bytes.data(), it->second.bytes.size());
                (void)n;
            }
            it = pending.erase(it);
        }
    }
    for (auto& p : ptys)
        if (p.fd >= 0) close(p.fd);
    if (!linksDir.empty()) {
        for (int i = 0; i < kPortCount; ++i) unlink((linksDir + "/" + portName(static_cast<Port>(i))).c_str());
    }
    if (controlFd >= 0) {
        close(controlFd);
        close(controlKeep);
        unlink(controlPath.c_str());
    }
    return 0;
}
