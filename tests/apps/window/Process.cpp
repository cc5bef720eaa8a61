/*
 * Starts a program with its standard output and error on pipes and gathers both as text while a
 * test waits for a line, an error or the exit. Each wait first looks at what is already gathered
 * or at the child's state, then calls readSome with the time left. No thread reads in between, so
 * a child that fills a pipe stands still until the next wait. The exit status is stored once the
 * child is reaped, and from then on neither a wait nor the destructor touches the pid.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ViewerTest {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time from stretching or cutting a wait.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Drops each inherited entry whose name is overridden, then appends the overrides that have a
// value. No overridden name thus appears twice, and {"DISPLAY", nullopt} removes "DISPLAY=:0" and
// adds nothing.
std::vector<std::string> makeEnvironment(const std::map<std::string, std::optional<std::string>>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (overrides.count(text.substr(0, text.find('='))) == 0)
            entries.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        if (value)
            entries.push_back(name + "=" + *value);
    return entries;
}

// Makes the null-terminated array that exec-style calls take. It points into the strings, which
// must outlive it and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::optional<std::string>>& environment, int extraFd)
{
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these ends out of other children, where an open write end would hide the
    // end of the output. The copies made by dup2 as 1 and 2 do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input meets the end at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    // Its own process group, so that a kill reaches whatever it starts.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is why kill(-pid) reaches it.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = makeEnvironment(environment);
    // posix_spawnp returns the error number rather than setting errno, hence strerror(failed)
    // below.
    const int failed =
        ::posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, pointers(args).data(), pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The write ends are closed here by now; with one still open, reading would never meet the end
    // of the output.
    outFd = outPipe[0];
    errFd = errPipe[0];
    // The destructor does not run for an object whose constructor throws, so the read ends are
    // closed by hand.
    if (failed != 0) {
        ::close(outFd);
        ::close(errFd);
        pid = -1;
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failed));
    }
}

Process::~Process()
{
    // A reaped pid may already belong to another process and must not be signalled.
    if (pid > 0 && !exitStatus) {
        // Asked first, so that an X server takes its socket and lock file away; told when it does not go.
        ::kill(-pid, SIGTERM);
        int status = 0;
        const Clock::time_point start = Clock::now();
        // Returns 0 while the child runs. It has two seconds to go, looked at every 10 ms; SIGKILL
        // cannot be ignored, so the blocking wait after it ends.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (secondsSince(start) > 2) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            ::usleep(10000);
        }
    }
    if (outFd >= 0)
        ::close(outFd);
    if (errFd >= 0)
        ::close(errFd);
}

// Takes at most one buffer from each pipe that is ready. It returns true after a timeout too, so
// callers must watch their own deadline.
bool Process::readSome(double seconds)
{
    // poll skips negative descriptors, so a pipe closed earlier takes no part.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const int count = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
    if (count == 0)
        return false;
    if (outFd < 0)
        fds[0].fd = -1;
    if (errFd < 0)
        fds[1].fd = -1;
    if (::poll(fds, 2, static_cast<int>(seconds * 1000)) <= 0)
        return true;
    for (int i = 0; i < 2; ++i) {
        // A hang-up may come without POLLIN; the read that then returns 0 is how the end is
        // noticed.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        int& fd = i == 0 ? outFd : errFd;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? output : errors).append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fd);
            // Through the reference this clears the member, so neither a later poll nor the
            // destructor uses the closed descriptor.
            fd = -1;
        }
    }
    return outFd >= 0 || errFd >= 0;
}

// Each full line is looked at once over all calls, so a second call for the same text finds the
// next such line. With "a\nb" read, "a" is examined and "b" waits for its newline.
std::optional<std::string> Process::waitForLine(const std::string& text, double seconds)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        for (std::size_t end; (end = output.find('\n', lineStart)) != std::string::npos;) {
            const std::string line = output.substr(lineStart, end - lineStart);
            lineStart = end + 1;
            if (line.find(text) != std::string::npos)
                return line;
        }
        const double left = seconds - secondsSince(start);
        if (left <= 0 || !readSome(left))
            return std::nullopt;
    }
}

// Searches all of the errors from the start, so text that an earlier call found counts again,
// unlike in waitForLine.
bool Process::waitForError(const std::string& text, double seconds)
{
    const Clock::time_point start = Clock::now();
    while (errors.find(text) == std::string::npos) {
        const double left = seconds - secondsSince(start);
        if (left <= 0 || !readSome(left))
            return false;
    }
    return true;
}

// Exit status 2 stays 2; an end by SIGSEGV, signal 11, becomes 139.
void Process::reap(int status)
{
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> Process::waitForExit(double seconds)
{
    const Clock::time_point start = Clock::now();
    // Skipped once the child is reaped, so a repeated call returns the stored status.
    while (!exitStatus) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reap(status);
            break;
        }
        // Reads in slices of at most 20 ms so that the exit is noticed soon. With both pipes
        // closed readSome returns at once, and the sleep keeps the loop from spinning.
        const double left = seconds - secondsSince(start);
        if (left <= 0)
            return std::nullopt;
        // Reading keeps a child that writes much from blocking on a full pipe.
        if (!readSome(std::min(left, 0.02)))
            ::usleep(10000);
    }
    // What it wrote before it ended, unless something it started keeps the pipes open.
    const Clock::time_point ended = Clock::now();
    // A quiet tenth of a second also returns true, so only closed pipes or the two seconds end
    // this loop.
    while (readSome(0.1) && secondsSince(ended) < 2) {
    }
    return exitStatus;
}

// An unset PATH finds nothing, and empty entries are passed over.
bool Process::isOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// After a timeout the output is still handed over, and the destructor then ends the program.
std::optional<int> runToEnd(const std::vector<std::string>& argv,
                            const std::map<std::string, std::optional<std::string>>& environment, double seconds,
                            std::string* output)
{
    Process process(argv, environment);
    const std::optional<int> status = process.waitForExit(seconds);
    if (output)
        *output = process.getOutput() + process.getErrors();
    return status;
}

} // namespace ViewerTest
