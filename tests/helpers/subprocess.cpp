/*
 * Starts programs through posix_spawn with stdout and stderr on pipes, stdin on /dev/null, and
 * this process's environment changed by the caller's entries. wait reads both pipes until each
 * reaches end of file or the deadline passes, then reaps the child and reports how it ended. A
 * child that was never waited for is asked to stop, then killed, when its ChildProcess is
 * destroyed. timesOf parses what ffprobe prints into seconds.
 */
#include "tests/helpers/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace glintara::testing_support {
namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    // The map is keyed by name, so a later entry replaces an earlier one and the output comes
    // sorted by name. For extra {"DISPLAY=:5", "QT_QPA_PLATFORM="}, DISPLAY is replaced and
    // QT_QPA_PLATFORM is removed.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        variables[text.substr(0, text.find('='))] = text;
    }
    for (const std::string& text : extra) {
        const std::string name = text.substr(0, text.find('='));
        if (text.size() == name.size() + 1) {
            variables.erase(name);
        } else {
            variables[name] = text;
        }
    }
    std::vector<std::string> merged;
    for (auto& [name, text] : variables) {
        merged.push_back(text);
    }
    return merged;
}

// The pointers point into `strings`, which must outlive them unchanged; the trailing null ends the
// list as posix_spawn expects.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv) {
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps these ends out of any program exec'd later; the dup2 copies on the child's
    // stdout and stderr do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(extraEnv);
    std::vector<char*> argPointers = pointersTo(args);
    std::vector<char*> envPointers = pointersTo(env);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must be a path. It returns an error number
    // instead of setting errno, hence strerror(spawned).
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                    envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends are closed so that reads see end of file once the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess() {
    // pid_ stays positive only for a child that wait has not yet reaped.
    if (pid_ > 0) {
        // Asked first, so that a server can remove its lock and socket files.
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // Checked every 10 ms for up to 3 s before a SIGKILL and a blocking reap.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            usleep(10000);
        }
    }
    for (int fd : {outFd_, errFd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
            break;
        }
        // A poll timeout or interruption loops back to check the deadline.
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, since a closed pipe may report only that. The read then returns
            // 0, which drops that fd from the set, because poll skips negative fds.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    // Reaps the child in every case, including after the timeout's SIGKILL. exitStatus stays -1
    // when a signal ended the child, for example signal 9 with timedOut set.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::vector<std::string>& extraEnv) {
    // wait leaves pid_ at -1, so the temporary's destructor only closes the pipes.
    return ChildProcess(argv, extraEnv).wait(timeout);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops each '\n', and a final newline adds no empty line; a '\r' stays.
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<double> timesOf(const std::string& path, const char* stream, const char* entries) {
    const ProcessResult probe =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                    entries, "-of", "csv=p=0", path});
    std::vector<double> times;
    for (const std::string& line : linesOf(probe.out)) {
        // csv=p=0 prints one value per line; lines not starting with a digit, such as N/A or empty
        // lines, are skipped.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0) {
            times.push_back(std::stod(line));
        }
    }
    return times;
}

std::vector<double> frameTimes(const std::string& path) {
    return timesOf(path, "v:0", "frame=best_effort_timestamp_time");
}

}  // namespace glintara::testing_support
