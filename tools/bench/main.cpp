// tintaria-bench: frame, start-up, memory and content-build figures of the
// game on this machine. `make bench` runs it once per screen size under its
// own Xvfb screen and then writes the report.
//
//   tintaria-bench frames RUNFILE [WARMUP TIMED STARTUP_RUNS]   (needs an X screen)
//   tintaria-bench content STUDIO RUNFILE        adds the content build to a run file
//   tintaria-bench cpu GAME RUNFILE              adds the game's CPU share to a run file (needs an X screen)
//   tintaria-bench pages PAGETOOL RUNFILE LABEL=IMAGE...   adds tintaria-page's time and memory per image
//   tintaria-bench report MARKDOWN RUNFILE...    prints the table, writes the Markdown report
//   tintaria-bench profile PAGE DETAILED NUMBERS FRAMES   one main screen, for a profiler (see profiledFrames)
//   tintaria-bench first-frame                   (child) start-up, one frame, clock to stdout
#include "tools/bench/bench.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const FrameBudget kDefaultBudget = {10, 30};
// Start-up children spawned by frames when STARTUP_RUNS is missing or not a positive number.
static const int kDefaultStartupRuns = 5;
// Each LABEL=IMAGE operand of pages is made into a page this many times, each time in a scratch
// data folder of its own.
static const int kPageRuns = 3;

// Exit status 2, the same as for any command line that is not recognised; the profile and
// first-frame forms are not in this text.
static int usage() {
    fprintf(stderr,
            "usage: tintaria-bench frames RUNFILE [WARMUP TIMED STARTUP_RUNS]\n"
            "       tintaria-bench content STUDIO RUNFILE\n"
            "       tintaria-bench cpu GAME RUNFILE\n"
            "       tintaria-bench pages PAGETOOL RUNFILE LABEL=IMAGE...\n"
            "       tintaria-bench report MARKDOWN RUNFILE...\n");
    return 2;
}

// Path of the running binary, so the start-up children can be spawned as this same program with
// first-frame. readlink writes no terminating NUL, so one byte is kept back and set by hand; the
// result is an empty string when the link cannot be read.
static std::string selfPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    return path;
}

// Missing, non-numeric, zero and negative text all give the fallback: atoi reads "abc" as 0, so
// positiveArgument("abc", 30) is 30, while "12x" gives 12.
static int positiveArgument(const char* text, int fallback) {
    int value = text ? atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// The game changes into its data folder at start-up: a relative run file is
// taken from where the benchmark was started.
static std::string absolutePath(const char* path) {
    // Absolute paths pass unchanged; otherwise the current folder is put in front, so run.txt
    // started in /work becomes /work/run.txt.
    if (path[0] == '/') return path;
    // getcwd with a null buffer and size 0 allocates the string, which is freed below; if it
    // fails, the relative path is returned as it was.
    char* here = getcwd(nullptr, 0);
    std::string joined = here ? std::string(here) + "/" + path : path;
    free(here);
    return joined;
}

// The optional counts are positional: WARMUP can be given alone, but TIMED needs WARMUP before it.
// The run file path is made absolute before measureFrames runs the game's start-up in this
// process.
static int runFrames(int argc, char** argv) {
    std::string runFile = absolutePath(argv[2]);
    FrameBudget budget = kDefaultBudget;
    budget.warmupFrames = positiveArgument(argc > 3 ? argv[3] : nullptr, budget.warmupFrames);
    budget.timedFrames = positiveArgument(argc > 4 ? argv[4] : nullptr, budget.timedFrames);
    int startupRuns = positiveArgument(argc > 5 ? argv[5] : nullptr, kDefaultStartupRuns);
    // Frames are measured in this process; measureStartup then adds the start-up series from child
    // processes to the same run.
    BenchRun run = measureFrames(budget);
    // The children need the window closed: each opens its own on the same screen.
    measureStartup(selfPath().c_str(), startupRuns, &run);
    // The run file is written once, after both measurements; exit status 1 when it cannot be
    // written.
    if (!saveRun(run, runFile)) {
        fprintf(stderr, "tintaria-bench: cannot write %s\n", runFile.c_str());
        return 1;
    }
    return 0;
}

// Reads an existing run file, adds the content build's series and writes it back to the same path.
// The path is used as given, because nothing here changes the current folder.
static int runContent(char** argv) {
    BenchRun run;
    if (!loadRun(argv[3], &run)) {
        fprintf(stderr, "tintaria-bench: cannot read %s\n", argv[3]);
        return 1;
    }
    // A failed build only prints a message; the run is still saved without the series and the
    // status stays 0.
    measureContentBuild(argv[2], &run);
    if (!saveRun(run, argv[3])) {
        fprintf(stderr, "tintaria-bench: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

static int runCpu(char** argv) {
    BenchRun run;
    // Both paths are made absolute before platformEnterDataDirectory changes the current folder;
    // otherwise relative paths would be looked up inside the data folder.
    std::string runFile = absolutePath(argv[3]);
    std::string game = absolutePath(argv[2]);
    if (!loadRun(runFile, &run)) {
        fprintf(stderr, "tintaria-bench: cannot read %s\n", runFile.c_str());
        return 1;
    }
    platformEnterDataDirectory();  // where the game's manifests and archives are
    measureCpu(game.c_str(), &run);
    if (!saveRun(run, runFile)) {
        fprintf(stderr, "tintaria-bench: cannot write %s\n", runFile.c_str());
        return 1;
    }
    return 0;
}

// Each operand after RUNFILE is LABEL=IMAGE, split at its first '='. The label names the series
// and the image is given to tintaria-page.
static int runPages(int argc, char** argv) {
    BenchRun run;
    std::string runFile = absolutePath(argv[3]);
    if (!loadRun(runFile, &run)) {
        fprintf(stderr, "tintaria-bench: cannot read %s\n", runFile.c_str());
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const char* equals = strchr(argv[i], '=');
        // An operand without '=' ends with the usage status 2 and the run file is not saved, even
        // when earlier operands were already measured.
        if (!equals) return usage();
        // For "a 512-pixel photo=small.png" the label is "a 512-pixel photo", so the series become
        // "family page from a 512-pixel photo" and its peak-memory twin, which the report's
        // targets match.
        std::string label(argv[i], (size_t)(equals - argv[i]));
        measurePageMaking(argv[2], label.c_str(), equals + 1, kPageRuns, &run);
    }
    if (!saveRun(run, runFile)) {
        fprintf(stderr, "tintaria-bench: cannot write %s\n", runFile.c_str());
        return 1;
    }
    return 0;
}

// Placed as it stands under the Method heading of the Markdown report.
static const char* const kMethod =
    "Figures come from `make bench` (tools/bench). For each screen size a private Xvfb screen of that\n"
    "size is started and the game's scene is made by its own start-up functions (settings, window,\n"
    "sound, createScene) and drawn by the shell's renderFrame, unpaced: no frame sleep, the pointer over\n"
    "the middle of the window. Each scenario draws its warm-up frames untimed, then its timed frames;\n"
    "a cell shows the median / 95th percentile in ms and, in brackets, the median as a multiple of the\n"
    "floor. The floor is renderFrame over two empty roots (clear, colour read-back, swap, a selection\n"
    "pass without candidates), timed at the start and the end of the same run.\n"
    "\n"
    "- main pNN: the main screen of every picture, normal and detailed, in numbers mode and free mode,\n"
    "  entered the way the settings switches do (selectPageBuilder);\n"
    "- page rebuild frame: the frame that builds a page (archive read, texture decode, region nodes), one\n"
    "  per switch above; its target is on the slowest one;\n"
    "- dialog open frame: the frame that builds a screen opened through the toolbar's table;\n"
    "- settings menu open: the main screen with the settings menu over it;\n"
    "- celebration: the detailed picture with the most regions, painted, during the twelve bursts up to\n"
    "  the last bubble;\n"
    "- painting every 100 ms: that picture in free mode, every page's lists full (the largest settings\n"
    "  record), a region painted every 100 ms for 3 s; one sample is the slowest loop iteration of a\n"
    "  session (frame and save scheduler, no sleep), sessions without and with saving taking turns;\n"
    "- save scheduler's look per frame: its time on the frame path in those sessions (the record\n"
    "  written into bytes once a second, compared and handed to the writer thread); target on its max;\n"
    "- start-up to first frame: a child process of the benchmark calling startGame and renderFrame, as a\n"
    "  first start (no settings file: the help screen opens), from the spawn to the end of the first swap;\n"
    "- peak resident memory: the start-up children, and the whole benchmark after visiting every screen;\n"
    "- content build: tintaria-studio writing every archive into a scratch folder;\n"
    "- family page: `tintaria-page add` making both variants of a page from a real photo (a\n"
    "  12-megapixel one and one of 512 pixels) into an empty data folder, three runs each: wall-clock\n"
    "  seconds from the spawn to its exit, and its peak resident memory (the kernel's maximum RSS);\n"
    "- cpu: the game binary started as a player starts it (a settings file: no help screen, free\n"
    "  colours, page 1), on the screen of its size; per cent of one core (user and system time of the whole\n"
    "  process, its rendering threads included) over 10 s idle on the main screen, over 10 s of the\n"
    "  pointer circling over the picture at 60 moves a second (xdotool, XTest), and over the 2 s after\n"
    "  the red tube and then a region are clicked (the region's fade). Tux Paint (Debian's tuxpaint, which\n"
    "  `make bench` installs) is measured the same way in the same run: --fullscreen=native --nosound\n"
    "  --nolockfile, its canvas clicked with the default brush.\n";

// Every run file is read before any output, so a single unreadable file stops with status 1 before
// anything is printed or written. The columns follow the order of the run files on the command
// line.
static int runReport(int argc, char** argv) {
    std::vector<BenchRun> runs;
    for (int i = 3; i < argc; ++i) {
        BenchRun run;
        if (!loadRun(argv[i], &run)) {
            fprintf(stderr, "tintaria-bench: cannot read %s\n", argv[i]);
            return 1;
        }
        runs.push_back(run);
    }
    // The padded plain table goes to stdout; the Markdown file gets the same rows as a Markdown
    // table.
    printf("%s", formatReport(runs, false).c_str());

    FILE* f = fopen(argv[2], "w");
    if (!f) {
        fprintf(stderr, "tintaria-bench: cannot write %s\n", argv[2]);
        return 1;
    }
    // The file holds the method text, then each run's machine facts under its screen size, then
    // the results table.
    fprintf(f, "# Benchmarks\n\n## Method\n\n%s\n## Machine\n\n", kMethod);
    for (const BenchRun& run : runs) {
        fprintf(f, "%s:\n\n", run.screen.c_str());
        for (const auto& fact : run.facts) fprintf(f, "- %s: %s\n", fact.first.c_str(), fact.second.c_str());
        fputc('\n', f);
    }
    fprintf(f, "## Results\n\n%s", formatReport(runs, true).c_str());
    // fclose reports write errors of buffered output, so its result is checked too.
    if (fclose(f) != 0) {
        fprintf(stderr, "tintaria-bench: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------

int main(int argc, char** argv) {
    // Commands are matched in order together with their argument counts; a known word with the
    // wrong count falls through to usage and status 2. first-frame ignores any further arguments.
    if (argc >= 2 && strcmp(argv[1], "first-frame") == 0) return reportFirstFrame();
    if (argc >= 3 && strcmp(argv[1], "frames") == 0) return runFrames(argc, argv);
    if (argc == 6 && strcmp(argv[1], "profile") == 0)
        return profileFrames(atoi(argv[2]), atoi(argv[3]) != 0, atoi(argv[4]) != 0, positiveArgument(argv[5], 1));
    if (argc == 4 && strcmp(argv[1], "content") == 0) return runContent(argv);
    if (argc == 4 && strcmp(argv[1], "cpu") == 0) return runCpu(argv);
    if (argc >= 5 && strcmp(argv[1], "pages") == 0) return runPages(argc, argv);
    if (argc >= 4 && strcmp(argv[1], "report") == 0) return runReport(argc, argv);
    return usage();
}
