/*
 * Starts child processes for the end-to-end bench tests and talks to them through pipes. spawn
 * forks, puts the child in a process group of its own, points its stdout and stderr at the given
 * descriptors and its stdin at /dev/null, then execs, so a later kill with the negative pid
 * reaches the child and anything it started. SimProcess reads the simulator's "role=path" lines
 * through a LineReader until a "ready" line, and nextPath keeps reading from that same reader, so
 * text buffered past one line carries over to the next call. run polls both pipes of a program
 * until both close or the deadline passes, then reaps it and splits its stdout into lines.
 */
#pragma once
// Child processes for the end-to-end bench tests: the simulator (killed when
// the test ends, whatever happens) and brantel-cli runs with a deadline.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

inline double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// argv[0] must be a path, since execv does not search PATH; the parent gets the child's pid, or -1
// if fork fails, and a child whose exec fails exits with 127.
inline pid_t spawn(const std::vector<std::string>& argv, int outFd, int errFd)
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's group id becomes its own pid, which is what kill(-pid_) in stop and
        // kill(-pid) in run rely on.
        setpgid(0, 0);
        if (outFd >= 0) dup2(outFd, 1);
        if (errFd >= 0) dup2(errFd, 2);
        // Standard input is /dev/null, so a child that reads it sees end of file at once instead
        // of waiting on the test's terminal.
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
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
        // A line already buffered is returned even when the timeout has run out; the timeout only
        // bounds waiting for more bytes.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            const double left = timeout - secondsSince(start);
            if (left <= 0 || fd_ < 0) return false;
            pollfd p{fd_, POLLIN, 0};
            // One millisecond is added so a remainder below a millisecond still waits (0.0004 s
            // left gives a 1 ms poll); a poll timeout or error loops back to the deadline check.
            if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
            char b[4096];
            const ssize_t n = read(fd_, b, sizeof b);
            // Zero means the writer closed; a trailing piece without a newline stays in buf_ and
            // is never returned.
            if (n <= 0) return false;
            buf_.append(b, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string buf_;
};

// The bench simulator as a child process. Reads the device paths it prints
// and kills it (its whole process group) in the destructor.
class SimProcess {
public:
    // Only stdout is piped; stderr is passed as -1, so the simulator keeps the test's stderr.
    explicit SimProcess(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        args.insert(args.begin(), BRANTEL_BENCHSIM_PATH);
        pid_ = spawn(args, out[1], -1);
        // Closing the parent's write end lets read return 0 once the simulator exits; otherwise
        // next would wait out its whole timeout.
        close(out[1]);
        fd_ = out[0];
        reader_.reset(fd_);
        std::string line;
        // Each line gets up to 5 seconds; a line "x=/dev/pts/3" stores "/dev/pts/3" under "x", and
        // lines without '=' are skipped.
        while (reader_.next(line, 5.0)) {
            if (line.rfind("ready", 0) == 0) return;
            const auto eq = line.find('=');
            if (eq != std::string::npos) paths_[line.substr(0, eq)] = line.substr(eq + 1);
        }
        // A constructor that throws gets no destructor call, so the child is stopped here before
        // the exception leaves.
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
        // The timeout covers the whole search; lines for other roles are read and dropped without
        // updating paths_.
        std::string line;
        const auto start = std::chrono::steady_clock::now();
        while (reader_.next(line, timeout - secondsSince(start))) {
            if (line.rfind(role + "=", 0) == 0) {
                paths_[role] = line.substr(role.size() + 1);
                return paths_[role];
            }
        }
        return {};
    }
    // Reaps the child if it has exited, after which every call returns false.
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
    // Sends SIGTERM to the group, waits up to 100 polls of 10 ms (about one second), then SIGKILL
    // and a blocking wait; a second call only resets the reader.
    void stop()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100; ++i) {
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (pid_ > 0) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
            }
        }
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

struct RunResult {
    // Also -1 when the child ended through a signal rather than an exit.
    int exitCode = -1;  // -1: killed at the deadline
    std::vector<std::string> lines;
    std::string err;
    double seconds = 0;
};

// Runs a program with a deadline, collecting its stdout lines and stderr.
inline RunResult run(std::vector<std::string> argv, double deadline)
{
    // The child's stdin is /dev/null; a pipe that closes at end of output is what ends the loop
    // below.
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(argv, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    std::string o, e;
    RunResult r;
    bool openOut = true, openErr = true;
    while (openOut || openErr) {
        const double left = deadline - secondsSince(start);
        // After the kill the open flags stay set, which is what makes exitCode -1; output not yet
        // read is lost.
        if (left <= 0) {
            kill(-pid, SIGKILL);
            break;
        }
        // A negative fd is ignored by poll, so a pipe already at end of file is no longer watched.
        pollfd p[2] = {{openOut ? out[0] : -1, POLLIN, 0}, {openErr ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char b[4096];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also lead to a read, whose 0 or -1 marks that pipe closed.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(p[i].fd, b, sizeof b);
            if (n <= 0) (i == 0 ? openOut : openErr) = false;
            else (i == 0 ? o : e).append(b, static_cast<size_t>(n));
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    close(err[0]);
    r.seconds = secondsSince(start);
    r.exitCode = (openOut || openErr) ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    r.err = e;
    size_t from = 0, nl;
    // Text after the last newline is not put into lines.
    while ((nl = o.find('\n', from)) != std::string::npos) {
        r.lines.push_back(o.substr(from, nl - from));
        from = nl + 1;
    }
    return r;
}

}  // namespace e2e
