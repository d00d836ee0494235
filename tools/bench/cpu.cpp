// What the game costs the machine while a child looks at it: the CPU time of
// the real game process, started as a player starts it, idle on the main
// screen, with the pointer circling over the picture, and while a painted
// region fades in; beside it the same for Tux Paint, when it is installed.
#include "tools/bench/bench.h"

#include "game/game.h"
#include "store/store.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One program to measure: how it starts, where a click paints, and where the pointer circles.
struct CpuSubject {
    const char* name;
    std::vector<std::string> command;
    std::vector<std::pair<std::string, std::string>> environment;
    int startMs;                  // until its main screen stands
    std::vector<std::pair<int, int>> paintClicks;  // window pixels, clicked in turn before the fade
    int centreX, centreY;         // the pointer circles around here
    int toolX, toolY;             // playing: where the pointer goes back to between paints (a tube)
    std::vector<std::pair<int, int>> playClicks;   // playing: painted in turn, one every 2 s
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const int kIdleSeconds = 10;
static const int kMovingSeconds = 10;
static const int kMovesPerSecond = 60;
static const int kFadeMs = 2000;
static const int kPlayingSeconds = 20;
static const int kPaintEveryMs = 2000;

// The picture canvas's corner in the scene, and the frame's eye distance.
static const double kCanvasX = -11.716, kCanvasY = -14.607, kCanvasZ = 51.121;
static const double kHalfFieldTangent = 0.41421356237309503;  // tan(22.5 degrees)

static void sceneToWindow(double sx, double sy, double sz, int width, int height, int* x, int* y) {
    double halfHeight = (100.0 - sz) * kHalfFieldTangent;
    double halfWidth = halfHeight * width / height;
    *x = (int)lround(width / 2.0 + sx / halfWidth * width / 2.0);
    *y = (int)lround(height / 2.0 - sy / halfHeight * height / 2.0);
}

// The label points of page 1's roomiest regions, roomiest first, from the
// build's manifest: points well inside them.
static std::vector<std::pair<double, double>> roomiestRegions(size_t most) {
    std::vector<std::pair<double, std::pair<double, double>>> found;
    FILE* f = fopen("page01.json", "r");
    if (!f) return {};
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        const char* label = strstr(line, "\"label\": [");
        const char* radius = strstr(line, "\"radius\": ");
        double x, y, r;
        if (!label || !radius || sscanf(label, "\"label\": [%lf, %lf]", &x, &y) != 2 ||
            sscanf(radius, "\"radius\": %lf", &r) != 1)
            continue;
        found.push_back(std::make_pair(-r, std::make_pair(x, y)));
    }
    fclose(f);
    std::sort(found.begin(), found.end());
    std::vector<std::pair<double, double>> points;
    for (size_t i = 0; i < found.size() && i < most; ++i) points.push_back(found[i].second);
    return points;
}

// A glide of the pointer at the rate a mouse reports moves, taking `ms`.
static void addGlide(std::string* script, int fromX, int fromY, int toX, int toY, int ms) {
    int moves = std::max(1, ms * kMovesPerSecond / 1000);
    for (int i = 1; i <= moves; ++i) {
        char line[96];
        snprintf(line, sizeof line, "mousemove %d %d\nsleep %.3f\n", fromX + (toX - fromX) * i / moves,
                 fromY + (toY - fromY) * i / moves, 1.0 / kMovesPerSecond);
        *script += line;
    }
}

static double cpuSecondsOf(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    char text[2048];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    // The command name may hold spaces: the fields counted from after its closing bracket.
    const char* rest = strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (!rest || sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

static pid_t spawnSubject(const CpuSubject& subject) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
    }
    for (const auto& variable : subject.environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : subject.command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

static bool runXdotool(const std::string& script) {
    FILE* p = popen("xdotool - >/dev/null 2>&1", "w");
    if (!p) return false;
    fputs(script.c_str(), p);
    return pclose(p) == 0;
}

// Per cent of one core the process used between two readings.
static double share(double cpuBefore, double cpuAfter, double msBefore, double msAfter) {
    return 100.0 * (cpuAfter - cpuBefore) / ((msAfter - msBefore) / 1000.0);
}

static void measureSubject(const CpuSubject& subject, BenchRun* run) {
    pid_t pid = spawnSubject(subject);
    if (pid <= 0) return;
    usleep((useconds_t)subject.startMs * 1000);
    char move[64];
    snprintf(move, sizeof move, "mousemove %d %d\n", subject.centreX, subject.centreY);
    runXdotool(move);
    usleep(2000 * 1000);

    double c0 = cpuSecondsOf(pid), t0 = nowMs();
    usleep(kIdleSeconds * 1000000);
    double c1 = cpuSecondsOf(pid), t1 = nowMs();

    // Circles of a fifth of the window's height, at the rate a mouse reports moves.
    std::string script;
    int radius = subject.centreY / 3;
    for (int i = 0; i < kMovingSeconds * kMovesPerSecond; ++i) {
        double a = 2.0 * M_PI * i / kMovesPerSecond;  // one circle a second
        char line[96];
        snprintf(line, sizeof line, "mousemove %d %d\nsleep %.3f\n", subject.centreX + (int)(radius * cos(a)),
                 subject.centreY + (int)(radius * sin(a)), 1.0 / kMovesPerSecond);
        script += line;
    }
    double c2 = cpuSecondsOf(pid), t2 = nowMs();
    runXdotool(script);
    double c3 = cpuSecondsOf(pid), t3 = nowMs();
    usleep(1000 * 1000);

    script.clear();
    for (size_t i = 0; i < subject.paintClicks.size(); ++i) {
        char line[96];
        snprintf(line, sizeof line, "mousemove %d %d\nsleep 0.3\nclick 1\nsleep 0.5\n", subject.paintClicks[i].first,
                 subject.paintClicks[i].second);
        script += line;
    }
    runXdotool(script.substr(0, script.rfind("sleep 0.5")));  // the last click starts the fade
    double c4 = cpuSecondsOf(pid), t4 = nowMs();
    usleep(kFadeMs * 1000);
    double c5 = cpuSecondsOf(pid), t5 = nowMs();

    // Playing as a child plays: from the tool to a region and back, gliding,
    // a paint every 2 s.
    script.clear();
    runXdotool("mousemove " + std::to_string(subject.toolX) + " " + std::to_string(subject.toolY) + "\nclick 1\n");
    usleep(1000 * 1000);
    for (int paint = 0; paint < kPlayingSeconds * 1000 / kPaintEveryMs && !subject.playClicks.empty(); ++paint) {
        const std::pair<int, int>& at = subject.playClicks[(size_t)paint % subject.playClicks.size()];
        addGlide(&script, subject.toolX, subject.toolY, at.first, at.second, kPaintEveryMs / 4);
        script += "click 1\nsleep 0.5\n";
        addGlide(&script, at.first, at.second, subject.toolX, subject.toolY, kPaintEveryMs / 4);
        script += "click 1\nsleep 0.5\n";
    }
    double c6 = cpuSecondsOf(pid), t6 = nowMs();
    runXdotool(script);
    double c7 = cpuSecondsOf(pid), t7 = nowMs();

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (c0 < 0 || c7 < 0) {
        fprintf(stderr, "tintaria-bench: %s did not keep running\n", subject.name);
        return;
    }
    std::string name = subject.name;
    run->series.push_back(BenchSeries{"cpu idle on the main screen: " + name, "%", {share(c0, c1, t0, t1)}});
    run->series.push_back(BenchSeries{"cpu pointer circling: " + name, "%", {share(c2, c3, t2, t3)}});
    run->series.push_back(BenchSeries{"cpu 2 s after a paint: " + name, "%", {share(c4, c5, t4, t5)}});
    run->series.push_back(BenchSeries{"cpu playing (glides, a paint every 2 s): " + name, "%", {share(c6, c7, t6, t7)}});
}

static bool onPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------

void measureCpu(const char* gamePath, BenchRun* run) {
    int width = 0, height = 0;
    if (sscanf(run->screen.c_str(), "%dx%d", &width, &height) != 2) return;
    // The game starts as a player who has played before: no help screen, free colours, page 1.
    std::string home = scratchFolder("cpu");
    std::string settingsFolder = home + "/data/tintaria";
    mkdir((home + "/data").c_str(), 0700);
    mkdir(settingsFolder.c_str(), 0700);
    Settings* s = defaultSettings();
    s->showHelpAtStart = false;
    s->numbersMode = false;
    std::vector<uint8_t> bytes;
    saveSettings(*s, bytes);
    delete s;
    FILE* f = fopen((settingsFolder + "/pigmora-tintaria-cfg").c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    CpuSubject game = {"tintaria", {gamePath}, {{"XDG_DATA_HOME", home + "/data"}, {"HOME", home}}, 6000, {}, 0, 0,
                       0, 0, {}};
    int x = width / 2, y = height / 2;
    std::vector<std::pair<double, double>> regions = roomiestRegions(10);
    if (regions.empty()) regions.push_back(std::make_pair(15.0, 15.0));
    sceneToWindow(regions[0].first + kCanvasX, regions[0].second + kCanvasY, kCanvasZ, width, height, &game.centreX,
                  &game.centreY);
    double red[3];
    if (tubeMiddle("interface.pak", -11.54, 2.575, 75, false, red)) {
        sceneToWindow(red[0], red[1], red[2], width, height, &x, &y);
        game.paintClicks.push_back(std::make_pair(x, y));
    }
    game.paintClicks.push_back(std::make_pair(game.centreX, game.centreY));
    game.toolX = x;
    game.toolY = y;
    // Regions other than the one the fade above painted, each painted red once.
    for (size_t i = 1; i < regions.size(); ++i) {
        int rx, ry;
        sceneToWindow(regions[i].first + kCanvasX, regions[i].second + kCanvasY, kCanvasZ, width, height, &rx, &ry);
        game.playClicks.push_back(std::make_pair(rx, ry));
    }
    measureSubject(game, run);

    if (onPath("tuxpaint")) {
        CpuSubject tuxPaint = {"Tux Paint",
                               {"tuxpaint", "--fullscreen=native", "--nosound", "--nolockfile"},
                               {{"HOME", home}},
                               8000,
                               {std::make_pair(width / 2, height / 2)},
                               width / 2,
                               height / 2,
                               width / 2 - width / 5,
                               height / 2,
                               {}};
        // Brush dots on the canvas, away from its edges and from each other.
        for (int i = 0; i < 10; ++i)
            tuxPaint.playClicks.push_back(std::make_pair(width / 2 + (i % 5 - 2) * width / 12,
                                                         height / 2 + (i / 5 * 2 - 1) * height / 8));
        measureSubject(tuxPaint, run);
    } else {
        fprintf(stderr, "tintaria-bench: tuxpaint is not installed; its figures are left out\n");
    }
    std::string command = "rm -rf '" + home + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", home.c_str());
}
