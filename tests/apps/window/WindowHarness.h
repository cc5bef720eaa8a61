// tarn-viewer as a person uses it: its window on a virtual X display of its own (Xvfb), the mouse and the
// keys driven with xdotool (real input events through the XTEST extension), and the pictures it writes
// when P is pressed read back for checking.
#pragma once

#include "Process.h"

#include <Tarn/Image.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ViewerTest {

// An X server without a screen, on the first free display number, for as long as the object lives.
class VirtualDisplay {
public:
    // Without GLX, the server offers no OpenGL at all. Throws std::runtime_error when Xvfb does not start.
    explicit VirtualDisplay(bool withGlx = true);

    const std::string& getName() const { return name; }

private:
    std::unique_ptr<Process> server;
    std::string name;
};

// The viewer in a window of the given size on the display, writing its pictures into a folder of its own.
class ViewerSession {
public:
    // Waits until the window shows; throws std::runtime_error with the viewer's output when it does not.
    ViewerSession(const VirtualDisplay& display, unsigned int width, unsigned int height,
                  const std::map<std::string, std::optional<std::string>>& environment = {});
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    // A key by its X name ("f", "space", "Escape"), pressed and released with the pointer in the window.
    void key(const std::string& name);
    // Window pixels, x right and y down.
    void click(int x, int y);
    // Moves the pointer there with no button down; a pixel beyond the window's size is beside it.
    void move(int x, int y);
    // Gives the window the keys from now on, wherever the pointer goes (they follow the pointer otherwise).
    void focus();
    // Presses the left button at the start, moves there in steps, releases it.
    void drag(int fromX, int fromY, int toX, int toY, int steps = 8);
    // Wheel steps at a pixel, positive away from the user.
    void wheel(int x, int y, int steps);
    // Resizes the window and waits until the server has done it.
    void resize(unsigned int width, unsigned int height);

    // The window's title as the X server has it.
    std::string windowTitle();

    // Presses P and reads the picture the viewer says it wrote.
    Tarn::Image shot();
    // Shots until two in a row agree, so that whatever moves has come to rest.
    Tarn::Image stillShot();
    // Presses Esc; the exit status, or nullopt when it did not end in time.
    std::optional<int> quit();

    Process& getProcess() { return *viewer; }
    const std::filesystem::path& getShotFolder() const { return shotFolder; }
    // Leaves the pictures where they are when the session ends, to be looked at; returns their folder.
    std::string keepShots();

private:
    // Runs xdotool on the display; what it printed.
    std::string xdotool(std::vector<std::string> arguments);

    const VirtualDisplay& display;
    std::filesystem::path shotFolder;
    bool keep = false;
    std::unique_ptr<Process> viewer;
    std::string window;
};

// Whether Xvfb and xdotool are there; the window tests skip without them, or fail when CI is set.
bool haveVirtualDisplayTools(std::string& missing);

// The tarn-viewer program of this build.
std::string viewerPath();

} // namespace ViewerTest
