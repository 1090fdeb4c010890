#pragma once
// Child processes for the tests: a program run with a deadline (its stdout
// and stderr kept apart), a line reader over a pipe, and the bench simulator
// as a child that is killed when the test ends, whatever happens. Every wait
// has a deadline; a program that hangs is killed, never waited for.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brantel::test {

// A point in time that a wait must not pass.
class Deadline {
public:
    explicit Deadline(double seconds)
        : end_(std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)))
    {
    }
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }
    // What is left, never below zero.
    double secondsLeft() const
    {
        const double left = std::chrono::duration<double>(end_ - std::chrono::steady_clock::now()).count();
        return left > 0 ? left : 0;
    }
    int millisecondsLeft() const { return static_cast<int>(secondsLeft() * 1000) + 1; }

private:
    std::chrono::steady_clock::time_point end_;
};

// Checks `done` until it holds or `seconds` have passed and returns the last
// check. `between` runs after each failed check (processing events, reading a
// pipe); then the wait pauses `pause` so a busy machine is not made busier.
inline bool WaitUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& between = {},
                      std::chrono::milliseconds pause = std::chrono::milliseconds(1))
{
    const Deadline deadline(seconds);
    while (!done()) {
        if (deadline.passed()) return done();
        if (between) between();
        std::this_thread::sleep_for(pause);
    }
    return true;
}

inline double SecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Starts argv[0] (a path, not searched) in its own process group, with stdin
// from /dev/null and stdout/stderr on the given descriptors (-1: inherited).
inline pid_t Spawn(const std::vector<std::string>& argv, int outFd, int errFd)
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (outFd >= 0) dup2(outFd, 1);
        if (errFd >= 0) dup2(errFd, 2);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Kills a child's whole process group: politely, then after a second for good.
inline void StopProcessGroup(pid_t pid)
{
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 1.0, {},
                                 std::chrono::milliseconds(10));
    if (!ended) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// Reads whole lines from a pipe with a deadline.
class LineReader {
public:
    explicit LineReader(int fd = -1) : fd_(fd) {}
    void reset(int fd)
    {
        fd_ = fd;
        buf_.clear();
    }
    // Next line within `timeout` seconds; false on timeout or end of file.
    bool next(std::string& line, double timeout)
    {
        const Deadline deadline(timeout);
        for (;;) {
            const auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            if (deadline.passed() || fd_ < 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, deadline.millisecondsLeft()) <= 0) continue;
            char b[4096];
            const ssize_t n = read(fd_, b, sizeof b);
            if (n <= 0) return false;
            buf_.append(b, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string buf_;
};

struct RunResult {
    int exitCode = -1;  // -1: killed at the deadline or by a signal
    std::string out;
    std::vector<std::string> lines;  // `out` split at its line ends
    std::string err;
    double seconds = 0;
};

// Runs a program with a deadline in seconds, collecting its stdout and
// stderr; at the deadline its process group is killed.
inline RunResult RunProcess(const std::vector<std::string>& argv, double deadline)
{
    int out[2], err[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe");
    }
    const auto start = std::chrono::steady_clock::now();
    const Deadline until(deadline);
    const pid_t pid = Spawn(argv, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    RunResult r;
    bool openOut = true, openErr = true;
    while (openOut || openErr) {
        if (until.passed()) {
            kill(-pid, SIGKILL);
            break;
        }
        pollfd p[2] = {{openOut ? out[0] : -1, POLLIN, 0}, {openErr ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, until.millisecondsLeft()) <= 0) continue;
        char b[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(p[i].fd, b, sizeof b);
            if (n <= 0) (i == 0 ? openOut : openErr) = false;
            else (i == 0 ? r.out : r.err).append(b, static_cast<size_t>(n));
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    close(err[0]);
    r.seconds = SecondsSince(start);
    r.exitCode = (openOut || openErr) ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    size_t from = 0, nl;
    while ((nl = r.out.find('\n', from)) != std::string::npos) {
        r.lines.push_back(r.out.substr(from, nl - from));
        from = nl + 1;
    }
    return r;
}

#ifdef BRANTEL_BENCHSIM_PATH
// The bench simulator as a child process. Reads the device paths it prints
// and kills it (its whole process group) in the destructor.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        args.insert(args.begin(), BRANTEL_BENCHSIM_PATH);
        pid_ = Spawn(args, out[1], -1);
        close(out[1]);
        fd_ = out[0];
        reader_.reset(fd_);
        std::string line;
        while (reader_.next(line, 5.0)) {
            if (line.rfind("ready", 0) == 0) return;
            const auto eq = line.find('=');
            if (eq != std::string::npos) paths_[line.substr(0, eq)] = line.substr(eq + 1);
        }
        stop();
        throw std::runtime_error("benchsim did not start");
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    std::string path(const std::string& role) const
    {
        const auto it = paths_.find(role);
        return it == paths_.end() ? std::string() : it->second;
    }
    // Waits for the simulator to announce a role's device again (after the
    // port vanished); returns the new path or an empty string.
    std::string nextPath(const std::string& role, double timeout)
    {
        std::string line;
        const Deadline deadline(timeout);
        while (reader_.next(line, deadline.secondsLeft())) {
            if (line.rfind(role + "=", 0) == 0) {
                paths_[role] = line.substr(role.size() + 1);
                return paths_[role];
            }
        }
        return {};
    }
    bool running()
    {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    void stop()
    {
        StopProcessGroup(pid_);
        pid_ = -1;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        reader_.reset(-1);
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    LineReader reader_;
    std::map<std::string, std::string> paths_;
};
#endif

}  // namespace brantel::test
