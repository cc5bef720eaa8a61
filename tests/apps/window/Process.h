// A child process for the window tests: started with its own environment, its standard output and error
// read as they come, killed and reaped when the test lets go of it.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ViewerTest {

class Process {
public:
    // The environment is this process's, with the overrides set and those mapped to nullopt removed.
    // extraFd, when not negative, is handed to the child as its file descriptor 3. Throws std::runtime_error
    // when the program cannot be started.
    Process(const std::vector<std::string>& argv,
            const std::map<std::string, std::optional<std::string>>& environment = {}, int extraFd = -1);
    // Ends the child and whatever it started if it still runs.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The next line of standard output that contains the text, waiting at most that long; nullopt when
    // none came in time or the output ended. Lines before it are passed over.
    std::optional<std::string> waitForLine(const std::string& text, double seconds);
    // Whether standard error shows the text, waiting at most that long.
    bool waitForError(const std::string& text, double seconds);
    // The exit status, or 128 + the signal that ended it; nullopt when it still runs after that long.
    std::optional<int> waitForExit(double seconds);
    // Everything read so far.
    const std::string& getOutput() const { return output; }
    const std::string& getErrors() const { return errors; }
    pid_t getPid() const { return pid; }

    // A program of that name on PATH.
    static bool isOnPath(const std::string& program);

private:
    // Reads what the child wrote, waiting at most that long for something; false once both pipes closed.
    bool readSome(double seconds);
    void reap(int status);

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    std::string output;
    std::size_t lineStart = 0; // where waitForLine goes on reading
    std::string errors;
    std::optional<int> exitStatus;
};

// Runs a program to its end: its exit status, or nullopt when it did not end within that long.
std::optional<int> runToEnd(const std::vector<std::string>& argv,
                            const std::map<std::string, std::optional<std::string>>& environment, double seconds,
                            std::string* output = nullptr);

} // namespace ViewerTest
