/*
 * Runs the viewer on a virtual X server and acts as its user. VirtualDisplay starts Xvfb and
 * learns its number; ViewerSession starts the viewer there, waits for its window and keeps the
 * window's id, which nearly all later input is aimed at. Input goes through separate xdotool runs,
 * while pictures come back as files: P is pressed, the viewer's output names the file, and the
 * file is read. The display must keep running as long as the session does. Steps that fail or take
 * too long mostly end in a std::runtime_error that carries the output gathered.
 */
#include "WindowHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace ViewerTest {

namespace {

// Generous, for a loaded machine and a sanitizer build; a passing test waits far less.
constexpr double startSeconds = 30;
// Bounds one xdotool run or one wait for a picture; startSeconds bounds the starts of Xvfb and the
// viewer, and the viewer's exit.
constexpr double stepSeconds = 15;

// Reads up to the newline, since the number may arrive in pieces: "99\n" gives "99". The result is
// empty on a timeout, a read error or a pipe closed early.
std::string readDisplayNumber(int fd, double seconds)
{
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    while (text.find('\n') == std::string::npos) {
        // Worked out anew each round, so the limit holds for the whole wait and not for each
        // piece.
        const double left = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left * 1000)) <= 0)
            return {};
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

} // namespace

VirtualDisplay::VirtualDisplay(bool withGlx)
{
    // Xvfb picks a free display number itself and writes it to descriptor 3. The screen holds the largest
    // window the tests open.
    int numberPipe[2];
    // Close-on-exec leaves Xvfb only its copy at descriptor 3.
    if (::pipe2(numberPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe for Xvfb's display number");
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    // Without GLX the server still shows windows, but offers no way to an OpenGL context.
    if (!withGlx)
        argv.insert(argv.end(), {"-extension", "GLX"});
    // The pipe's ends are plain integers that nothing else closes when the start throws.
    try {
        server = std::make_unique<Process>(argv, std::map<std::string, std::optional<std::string>>{}, numberPipe[1]);
    } catch (...) {
        ::close(numberPipe[0]);
        ::close(numberPipe[1]);
        throw;
    }
    ::close(numberPipe[1]);
    // This process's write end is closed first, so an Xvfb that dies ends the read at once instead
    // of using up the whole wait.
    const std::string number = readDisplayNumber(numberPipe[0], startSeconds);
    ::close(numberPipe[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start: " + server->getErrors());
    name = ":" + number;
}

ViewerSession::ViewerSession(const VirtualDisplay& display, unsigned int width, unsigned int height,
                             const std::map<std::string, std::optional<std::string>>& environment)
    : display(display)
{
    // mkdtemp writes the chosen name into this array, so it cannot be a literal. Each session gets
    // a folder of its own, and shot numbers do not mix.
    char folder[] = "/tmp/tarn-viewer-shots-XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("no temporary folder for the shots");
    shotFolder = folder;
    auto env = environment;
    // Set after the copy, so the caller's environment cannot send the viewer to another display.
    env["DISPLAY"] = display.getName();
    viewer = std::make_unique<Process>(std::vector<std::string>{viewerPath(), "--shots", shotFolder.string(), "--size",
                                                                std::to_string(width) + "x" + std::to_string(height)},
                                       env);
    // The search for the window starts only after the viewer has reported it, so a viewer that
    // fails to start is reported with its own messages.
    if (!viewer->waitForLine("tarn-viewer: window", startSeconds))
        throw std::runtime_error("the viewer's window did not open:\n" + viewer->getOutput() + viewer->getErrors());
    std::string found;
    const std::optional<int> status =
        runToEnd({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(viewer->getPid())},
                 {{"DISPLAY", display.getName()}}, stepSeconds, &found);
    if (status != 0 || found.empty())
        throw std::runtime_error("xdotool finds no window of the viewer: " + found);
    // The output has one id a line; the first is taken.
    window = found.substr(0, found.find('\n'));
    // Keys go where the pointer is, as on a screen without a window manager.
    xdotool({"mousemove", "--window", window, "1", "1"});
}

ViewerSession::~ViewerSession()
{
    // The viewer ends first, so it cannot write a shot into the folder while that is being
    // removed. The error code keeps the removal from throwing out of a destructor.
    viewer.reset();
    std::error_code ignored;
    if (!keep)
        std::filesystem::remove_all(shotFolder, ignored);
}

// Makes the destructor leave the folder in place, so the pictures can be looked at after the
// session.
std::string ViewerSession::keepShots()
{
    keep = true;
    return shotFolder.string();
}

// Returns once xdotool has ended, which does not mean that the viewer has handled the input yet.
// The arguments must hold at least the command, which the error message names.
std::string ViewerSession::xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::string output;
    const std::optional<int> status = runToEnd(arguments, {{"DISPLAY", display.getName()}}, stepSeconds, &output);
    // A run that timed out gives nullopt, which also differs from 0.
    if (status != 0)
        throw std::runtime_error("xdotool " + arguments[1] + " failed: " + output);
    return output;
}

std::string ViewerSession::windowTitle()
{
    const std::string title = xdotool({"getwindowname", window});
    return title.substr(0, title.find('\n'));
}

// Takes an X key name such as "p" or "Escape". No window is named, so the key goes to whichever
// has the focus.
void ViewerSession::key(const std::string& name)
{
    xdotool({"key", name});
}

// Moving and clicking share one run, in which xdotool carries out its commands in order.
// Coordinates count from the window's top left corner.
void ViewerSession::click(int x, int y)
{
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void ViewerSession::move(int x, int y)
{
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
}

void ViewerSession::focus()
{
    xdotool({"windowfocus", "--sync", window});
}

// Sends the press, the moves and the release in one run. With no steps the button goes down and up
// at the start without moving.
void ViewerSession::drag(int fromX, int fromY, int toX, int toY, int steps)
{
    std::vector<std::string> arguments = {"mousemove",           "--window",  window, std::to_string(fromX),
                                          std::to_string(fromY), "mousedown", "1"};
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last move land exactly on the target: from 100 to
        // 200 in 4 steps gives 125, 150, 175 and 200.
        const int x = fromX + (toX - fromX) * i / steps, y = fromY + (toY - fromY) * i / steps;
        arguments.insert(arguments.end(), {"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
    }
    arguments.insert(arguments.end(), {"mouseup", "1"});
    xdotool(arguments);
}

// The sign picks the direction and the size the number of clicks: 3 clicks button 4 three times,
// -2 clicks button 5 twice.
void ViewerSession::wheel(int x, int y, int steps)
{
    // Button 4 turns the wheel away from the user, 5 towards.
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "--repeat",
             std::to_string(steps < 0 ? -steps : steps), "--delay", "20", steps > 0 ? "4" : "5"});
}

// Waits for the window's size to change, not for the viewer to draw at that size.
void ViewerSession::resize(unsigned int width, unsigned int height)
{
    xdotool({"windowsize", "--sync", window, std::to_string(width), std::to_string(height)});
}

// waitForLine never returns a line twice, so each call gets the report of a new picture as long as
// every earlier one was read.
Tarn::Image ViewerSession::shot()
{
    key("p");
    const std::optional<std::string> line = viewer->waitForLine("tarn-viewer: wrote ", stepSeconds);
    if (!line)
        throw std::runtime_error("P wrote no picture:\n" + viewer->getOutput() + viewer->getErrors());
    // Skips the six characters of "wrote ", which leaves the path up to the end of the line.
    return Tarn::readPng(line->substr(line->find("wrote ") + 6));
}

// Takes pictures until two in a row are equal. After 40 comparisons, at least six seconds, it
// gives up and throws.
Tarn::Image ViewerSession::stillShot()
{
    // A key wakes the viewer for a frame at once, so two shots in a row may lie a few milliseconds apart:
    // too little for a running fade to show. Apart by this long, it shows.
    constexpr useconds_t apart = 150000;
    Tarn::Image last = shot();
    for (int tries = 0; tries < 40; ++tries) {
        ::usleep(apart);
        Tarn::Image next = shot();
        // The sizes are compared too, since equal bytes could fill pictures of different shapes.
        if (next.width == last.width && next.height == last.height && next.pixels == last.pixels)
            return next;
        last = std::move(next);
    }
    throw std::runtime_error("the picture does not come to rest");
}

// Gives nullopt when the viewer still runs after the wait; its process is then ended with the
// session.
std::optional<int> ViewerSession::quit()
{
    key("Escape");
    return viewer->waitForExit(startSeconds);
}

// Names all missing tools at once, as in "Xvfb, xdotool", so that one message tells everything to
// install.
bool haveVirtualDisplayTools(std::string& missing)
{
    missing.clear();
    for (const char* program : {"Xvfb", "xdotool"})
        if (!Process::isOnPath(program))
            missing += std::string(missing.empty() ? "" : ", ") + program;
    return missing.empty();
}

// The build must define this macro as the path of the viewer's program.
std::string viewerPath()
{
    return TARN_VIEWER_PATH;
}

} // namespace ViewerTest
