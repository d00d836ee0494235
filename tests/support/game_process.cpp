/*
 * Drives the game as a separate process for end-to-end tests. Each launch starts its own Xvfb and
 * forks a child with a private environment: display, data folders, a disk sound file and sanitizer
 * log paths. The child then either execs a program or runs the game loop in the test binary. The
 * GameProcess record carries both pids and the run's file paths; waitForGameExit,
 * quitWithEscapeAndReturn and killGame end a run. xdotool, ImageMagick's import and Xlib send
 * input, capture the screen and close windows on whatever display DISPLAY names. sceneToWindow
 * maps scene points to pixels from the camera constants, and the sound helpers read the samples
 * SDL writes.
 */
#include "support/game_process.h"

#include "support/test_support.h"

#include "platform/platform.h"
#include "shell/shell.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines short macro names (None, Status, Bool).
#include <X11/Xlib.h>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The picture canvas's corner in the scene, and the frame's eye distance.
static const double kCanvasX = -11.716, kCanvasY = -14.607, kCanvasZ = 51.121;
// With kHalfFieldTangent, this sets the view: a point at depth d from the eye sees a half height
// of d times the tangent.
static const double kEyeDistance = 100.0;
static const double kHalfFieldTangent = 0.41421356237309503;  // tan(22.5 degrees)
// The screen size for launchGame and launchCommand; launchGameInProcess takes its own.
static const int kScreenWidth = 1280, kScreenHeight = 720;
// The sanitizers add ".<pid>" to this name in the game's folder.
static const char* const kSanitizerLogName = "sanitizer-report";

// Captures nothing: quiet sends both output streams to /dev/null, otherwise they go to the test's
// own output. Gives -1 when fork or wait fails or the program died by a signal.
static int runProgram(const std::vector<std::string>& args, bool quiet = false) {
    pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------------------
// The game process
// ---------------------------------------------------------------------------

// Starts Xvfb on a free display; its process id, and the display's number in *number.
static pid_t startXvfb(int width, int height, int* number) {
    // Xvfb's -displayfd writes the number of the display it picked to this pipe, so concurrent
    // runs get free displays without guessing.
    int fds[2];
    // 0 means failure to the callers, since no child has pid 0.
    if (pipe(fds) != 0) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        int devnull = open("/dev/null", O_WRONLY);
        // Only standard error is silenced; the display number comes through the pipe.
        if (devnull >= 0) dup2(devnull, 2);
        // -noreset: a client that connects and leaves before the game (xdotool, a screenshot) would otherwise
        // reset the server under the game, which then finds no window to open.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", (char*)nullptr);
        _exit(127);
    }
    // The parent closes its copy of the write end, so read sees end of file if Xvfb dies before
    // announcing its display.
    close(fds[1]);
    // The server may write its number and the newline separately, and it
    // gives up if the pipe is closed before the newline: read up to it.
    char text[32] = {0};
    size_t got = 0;
    ssize_t n = 1;
    // Stops at a newline, at end of file or error, or after 31 bytes. The last byte of text is
    // never read into, so it stays terminated for strchr and atoi.
    while (pid > 0 && got < sizeof text - 1 && !strchr(text, '\n') &&
           (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0)
        got += (size_t)n;
    close(fds[0]);
    // Nothing read means Xvfb did not announce a display; it is killed and reaped, so no server is
    // left behind.
    if (got == 0) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    *number = atoi(text);
    // The server has announced its display; wait until it takes connections.
    std::string name = ":" + std::to_string(*number);
    // atoi stops at the newline, e.g. "99\n" gives display 99. xdpyinfo then succeeds once the
    // server accepts clients; 100 tries 50 ms apart give it about 5 s.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (runProgram({"xdpyinfo", "-display", name}, true) == 0) return pid;
        usleep(50 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
}

GameProcess launchGame(const std::string& folder, const std::string& userData) {
    // Runs the built game binary at the default screen size.
    return launchCommand({TINTARIA_GAME_PATH}, folder, userData);
}

// A child process in the game's folder with the game's environment, on a new X screen of its own;
// in the parent, the run with the child's pid (0 when nothing could start), in the child pid 0.
static GameProcess forkGame(const std::string& folder, const std::string& userData, int width, int height,
                            pid_t* child) {
    // Both pids start at 0 and *child at -1, so if Xvfb fails the caller neither execs nor runs
    // the game and the record shows nothing running.
    GameProcess game = {0, 0, width, height, folder, userData, folder + "/sound-output.raw",
                        folder + "/standard-error.txt"};
    *child = -1;
    int display = 0;
    game.xvfbPid = startXvfb(game.width, game.height, &display);
    if (!game.xvfbPid) return game;
    // DISPLAY is set in this process before the fork, so the child inherits it and the test's own
    // xdotool, import and sendCloseRequest calls reach the same screen.
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    pid_t pid = fork();
    if (pid == 0) {
        *child = 0;
        // A child that cannot enter the folder exits at once with 127.
        if (chdir(folder.c_str()) != 0) _exit(127);
        // O_APPEND keeps output from earlier runs. O_CLOEXEC closes the opened descriptor on exec,
        // while the duplicated standard error stays open.
        int errors = open(game.errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (errors >= 0) dup2(errors, 2);
        setenv("XDG_DATA_HOME", userData.c_str(), 1);
        // Finished pictures are kept in the pictures folder below HOME: the run's own.
        setenv("HOME", (folder + "/home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        // SDL's disk audio driver writes the mixed output as raw data to SDL_DISKAUDIOFILE, which
        // recordedBytes and recordedSound read.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", game.soundFile.c_str(), 1);
        // A sanitized game writes its findings into the run's folder, where
        // gameSanitizerReport reads them; other builds ignore these variables.
        for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* inherited = getenv(variable);
            // Appends to any inherited options, e.g. "halt_on_error=1" becomes
            // "halt_on_error=1:log_path=<folder>/sanitizer-report".
            std::string options = std::string(inherited ? inherited : "") + ":log_path=" + folder + "/" +
                                  kSanitizerLogName;
            setenv(variable, options.c_str(), 1);
        }
        // The child returns with its environment ready; the caller decides what runs in it.
        return game;
    }
    // A failed fork leaves pid 0 with Xvfb still running, so killGame is still needed.
    game.pid = pid > 0 ? pid : 0;
    *child = game.pid;
    return game;
}

GameProcess launchCommand(const std::vector<std::string>& command, const std::string& folder,
                          const std::string& userData) {
    // An empty command starts nothing: no Xvfb and no file paths.
    if (command.empty()) return GameProcess{0, 0, kScreenWidth, kScreenHeight, folder, userData, "", ""};
    // argv is built before forking, so the child only has to call execvp.
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    GameProcess game = forkGame(folder, userData, kScreenWidth, kScreenHeight, &child);
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent gets the record even when the child's exec fails; waitForGameExit then reports
    // that as exit status 127.
    return game;
}

GameProcess launchGameInProcess(const std::string& folder, const std::string& userData, int width, int height,
                                GameSetup setup, void* data) {
    pid_t child = -1;
    GameProcess game = forkGame(folder, userData, width, height, &child);
    // The child runs the game inside this test binary. setup receives data after startGame and
    // before the main loop, so it acts on a started game.
    if (child == 0) {
        // The binary's path through start-up, loop and shutdown.
        platformEnterDataDirectory();
        startGame();
        if (setup) setup(data);
        runMainLoop();
        shutdownGame();
        // _exit skips the atexit handlers and static destructors that this forked copy of the test
        // binary would otherwise run.
        _exit(0);
    }
    return game;
}

int waitForGameExit(GameProcess* game, int limitMs) {
    // Polls every 20 ms; a record whose pid is already 0 returns -1 at once.
    for (int waited = 0; game->pid; waited += 20) {
        int status = 0;
        if (waitpid(game->pid, &status, WNOHANG) == game->pid) {
            game->pid = 0;
            // A death by signal maps to 128 plus the signal, e.g. SIGKILL gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // After limitMs with the game still running, returns -1; the pid stays set for a later
        // wait or killGame.
        if (waited >= limitMs) return -1;
        usleep(20 * 1000);
    }
    return -1;
}

int quitWithEscapeAndReturn(GameProcess* game) {
    int status = -1;
    // Up to 6 rounds of Escape, an 800 ms pause and Return, each round waiting 2 s for the exit; a
    // failed keypress ends at once with -1.
    for (int round = 0; round < 6 && status == -1; ++round) {
        // The confirmation ignores Return for its first 150 ms.
        if (!pressKey("Escape")) return -1;
        waitMs(800);
        if (!pressKey("Return")) return -1;
        status = waitForGameExit(game, 2000);
    }
    return status;
}

void killGame(GameProcess* game) {
    // The game first, then its Xvfb; each is killed, reaped and zeroed, so a second call does
    // nothing.
    pid_t* pids[2] = {&game->pid, &game->xvfbPid};
    for (pid_t* pid : pids) {
        if (!*pid) continue;
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
        *pid = 0;
    }
}

// Built from userData alone, so the path is known before the game writes the file.
std::string settingsFileOf(const GameProcess& game) { return game.userData + "/tintaria/pigmora-tintaria-cfg"; }

std::string gameErrorOutput(const GameProcess& game) {
    std::vector<uint8_t> bytes = readWholeFile(game.errorFile);
    return std::string(bytes.begin(), bytes.end());
}

// Collects every file whose name starts with "sanitizer-report.", each headed by its own name. The
// result is empty when none exists or the folder cannot be opened.
std::string gameSanitizerReport(const GameProcess& game) {
    std::string report;
    DIR* folder = opendir(game.folder.c_str());
    if (!folder) return report;
    std::string prefix = std::string(kSanitizerLogName) + ".";
    while (struct dirent* entry = readdir(folder)) {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        std::vector<uint8_t> bytes = readWholeFile(game.folder + "/" + entry->d_name);
        report += std::string(entry->d_name) + ":\n" + std::string(bytes.begin(), bytes.end());
    }
    closedir(folder);
    return report;
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command(1, "xdotool");
    command.insert(command.end(), args.begin(), args.end());
    // xdotool acts on the display that DISPLAY names, which is the last screen forkGame set up.
    return runProgram(command) == 0;
}

void waitMs(int ms) { usleep((useconds_t)ms * 1000); }

bool moveTo(int x, int y) { return xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }

bool clickAt(int x, int y) {
    // Picking answers one frame after the pointer arrives: let a few frames pass.
    if (!moveTo(x, y)) return false;
    waitMs(300);
    return xdotool({"click", "1"});
}

bool holdAt(int x, int y, int holdMs) {
    if (!moveTo(x, y)) return false;
    // A short pause before the press lets the game see the pointer arrive first.
    waitMs(150);
    if (!xdotool({"mousedown", "1"})) return false;
    waitMs(holdMs);
    return xdotool({"mouseup", "1"});
}

bool pressKey(const char* name) { return xdotool({"key", name}); }

// Sends WM_DELETE_WINDOW to each window that lists it in WM_PROTOCOLS, the message a window's
// close request carries; true when at least one send succeeded.
bool sendCloseRequest() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(display), parent;
    Window* children = nullptr;
    unsigned count = 0;
    int sent = 0;
    // Only the root's direct children are searched.
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            Atom* supported = nullptr;
            int supportedCount = 0;
            if (!XGetWMProtocols(display, children[i], &supported, &supportedCount)) continue;
            bool takesCloseRequests = false;
            for (int k = 0; k < supportedCount; ++k) takesCloseRequests |= supported[k] == deleteWindow;
            XFree(supported);
            if (!takesCloseRequests) continue;
            XEvent event = XEvent();
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long)deleteWindow;
            event.xclient.data.l[1] = CurrentTime;
            if (XSendEvent(display, children[i], False, NoEventMask, &event)) ++sent;
        }
        if (children) XFree(children);
    }
    // XSync pushes the queued events to the server before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return sent > 0;
}

// ---------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------

bool takeScreenshot(Screenshot* shot) {
    // mkstemp creates the file so that its name is unique; import then writes over it.
    char path[] = "/tmp/tintaria-shot-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    std::string target = std::string("ppm:") + path;
    // An 8-bit binary PPM keeps parsing to one text header followed by raw RGB bytes.
    bool ok = runProgram({"import", "-window", "root", "-depth", "8", target}) == 0;
    std::vector<uint8_t> bytes = readWholeFile(path);
    unlink(path);
    if (!ok || bytes.empty()) return false;
    int w = 0, h = 0, max = 0, offset = 0;
    // The appended 0 ends the bytes as a C string for sscanf; it lies past the pixel data, whose
    // size is checked next.
    bytes.push_back(0);
    // Only a maxval of 255 is accepted, so each channel is one byte; %n records where the header's
    // last number ends.
    if (sscanf((const char*)bytes.data(), "P6 %d %d %d%n", &w, &h, &max, &offset) != 3 || max != 255) return false;
    // One whitespace byte follows maxval before the pixels, hence offset + 1; e.g. 1280 by 720
    // needs 2764800 bytes after it.
    size_t start = (size_t)offset + 1, size = (size_t)w * h * 3;
    if (bytes.size() < start + size) return false;
    shot->width = w;
    shot->height = h;
    shot->rgb.assign(bytes.begin() + start, bytes.begin() + start + size);
    return true;
}

bool saveScreenshot(const std::string& path) {
    return runProgram({"import", "-window", "root", "-depth", "8", "png:" + path}) == 0;
}

void pixelAt(const Screenshot& shot, int x, int y, uint8_t rgb[3]) {
    // x and y must lie inside the shot. Pixels are row-major at 3 bytes each: (10, 2) in a
    // 1280-wide shot starts at byte (2 * 1280 + 10) * 3 = 7710.
    size_t at = ((size_t)y * shot.width + x) * 3;
    for (int i = 0; i < 3; ++i) rgb[i] = shot.rgb[at + i];
}

bool waitForColour(int x, int y, const uint8_t want[3], int tolerance, int limitMs, uint8_t seen[3]) {
    // Tries about every 100 ms plus the screenshot's own time, so a limit of 1000 gives 11 tries;
    // seen keeps the last pixel read.
    for (int waited = 0; waited <= limitMs; waited += 100) {
        Screenshot shot;
        if (takeScreenshot(&shot)) {
            pixelAt(shot, x, y, seen);
            bool close = true;
            // Every channel must be within tolerance; e.g. want 200 with tolerance 5 accepts 195
            // to 205.
            for (int i = 0; i < 3; ++i) close = close && std::abs((int)seen[i] - (int)want[i]) <= tolerance;
            if (close) return true;
        }
        waitMs(100);
    }
    return false;
}

bool waitForSettledPixel(int x, int y, const uint8_t* from, int limitMs, uint8_t seen[3]) {
    // Success needs two shots in a row with the same colour, both different from from (or any
    // colour when from is null), so a pixel that is still changing does not count.
    uint8_t last[3] = {0, 0, 0};
    bool haveLast = false;
    for (int waited = 0; waited <= limitMs; waited += 150) {
        Screenshot shot;
        if (takeScreenshot(&shot)) {
            pixelAt(shot, x, y, seen);
            bool left = !from || seen[0] != from[0] || seen[1] != from[1] || seen[2] != from[2];
            bool still = haveLast && seen[0] == last[0] && seen[1] == last[1] && seen[2] == last[2];
            if (left && still) return true;
            for (int i = 0; i < 3; ++i) last[i] = seen[i];
            // last serves as a reference only when it already differed from from, so two shots of
            // the old colour cannot end the wait.
            haveLast = left;
        }
        waitMs(150);
    }
    return false;
}

void sceneToWindow(double sx, double sy, double sz, int width, int height, int* x, int* y) {
    // Perspective projection with the eye at z = 100: the visible half height at this depth is
    // depth times tan(22.5°), and the half width is that scaled by width / height.
    double depth = kEyeDistance - sz;
    double halfHeight = depth * kHalfFieldTangent;
    // E.g. sz = 0 in a 1280 by 720 window gives a half height of 41.42, so sy = 41.42 maps to y =
    // 0. Scene y grows upward and window y downward, hence the minus.
    double halfWidth = halfHeight * width / height;
    *x = (int)lround(width / 2.0 + sx / halfWidth * width / 2.0);
    *y = (int)lround(height / 2.0 - sy / halfHeight * height / 2.0);
}

void canvasToWindow(double cx, double cy, int width, int height, int* x, int* y) {
    // Canvas points are offsets from the canvas corner, which sits at one fixed depth, so every
    // canvas point is drawn at the same scale.
    sceneToWindow(cx + kCanvasX, cy + kCanvasY, kCanvasZ, width, height, x, y);
}

// ---------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------

size_t recordedBytes(const GameProcess& game) {
    struct stat info;
    // 0 when the file does not exist yet; a test can note the size before a sound and pass it to
    // recordedSound as fromByte.
    return stat(game.soundFile.c_str(), &info) == 0 ? (size_t)info.st_size : 0;
}

std::vector<int16_t> recordedSound(const GameProcess& game, size_t fromByte) {
    std::vector<uint8_t> bytes = readWholeFile(game.soundFile);
    std::vector<int16_t> samples;
    // Samples are 16-bit little-endian. An odd fromByte is rounded down to a sample start, e.g. 5
    // becomes 4, and a trailing odd byte is left out.
    for (size_t i = fromByte & ~(size_t)1; i + 1 < bytes.size(); i += 2)
        samples.push_back((int16_t)(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}
