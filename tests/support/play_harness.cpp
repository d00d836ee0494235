/*
 * Sets up and drives the real game for play tests in a temporary folder of its own. SetUp copies
 * the built archives there and writes test pages 1 to 3, keeping page 1's regions for the tests. A
 * start kills any earlier run, can write starting settings, and launches the game, either as its
 * own binary or linked in. Only after a start do width and height hold the screen's size, which
 * the scene, canvas and tube helpers need to turn points into pixels to click or sample. The sound
 * helpers measure the run's recorded audio, and TearDown ends the run and checks its sanitizer
 * report.
 */
#include "support/play_harness.h"

#include "game/game.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const double kHalfFieldTangent = 0.41421356237309503;  // tan(22.5 degrees)

// ---------------------------------------------------------------------------
// Harness
// ---------------------------------------------------------------------------

Settings* playerOnPage1(bool numbersMode) {
    // Page 1 is chosen in the caller's numbers mode, and both the start help and the music are
    // switched off.
    Settings* s = defaultSettings();
    s->showHelpAtStart = false;
    s->musicOn = false;
    s->numbersMode = numbersMode;
    selectPage(*s, 1);
    return s;
}

void PlayHarness::SetUp() {
    dir = makeTempDir("play");
    // A missing or unwritable archive fails fatally, which ends SetUp at once.
    for (const char* name : {"interface.pak", "langall.pak", "langen.pak", "langde.pak", "langes.pak", "langru.pak",
                             "langfr.pak", "sound.pak", "music.pak"}) {
        std::vector<uint8_t> bytes = readWholeFile(std::string(TINTARIA_BINARY_DIR "/data/") + name);
        ASSERT_FALSE(bytes.empty()) << name << " was not built";
        ASSERT_TRUE(writeFileBytes(dir + "/" + name, bytes));
    }
    // Each page is written twice, as "page%02d.pak" and as "hpage%02d.pak" with the flag true
    // (page 2 gives "page02.pak" and "hpage02.pak"); only page 1's regions are kept.
    for (int id = 1; id <= 3; ++id) {
        char name[64];
        snprintf(name, sizeof name, "%s/page%02d.pak", dir.c_str(), id);
        std::vector<TestRegion> regions = writeTestPage(name, id, false);
        if (id == 1) page1 = regions;
        snprintf(name, sizeof name, "%s/hpage%02d.pak", dir.c_str(), id);
        writeTestPage(name, id, true);
    }
}

// Replaces the test page 1 with the built one and reads its regions from the manifest; radii then
// runs parallel to page1 by index. False when either file is empty or no region parses.
bool PlayHarness::useBuiltPage1(std::vector<double>* radii) {
    std::string data = TINTARIA_BINARY_DIR "/data/";
    std::vector<uint8_t> archive = readWholeFile(data + "page01.pak");
    std::vector<uint8_t> manifest = readWholeFile(data + "page01.json");
    if (archive.empty() || manifest.empty()) return false;
    if (!writeFileBytes(dir + "/page01.pak", archive)) return false;
    page1.clear();
    radii->clear();
    // One region a line: {"key": K, "entry": "...", "colour": N, ..., "label": [X, Y], "radius": R, ...}
    std::string text(manifest.begin(), manifest.end());
    size_t at = 0;
    // A region counts only when key, entry and colour come first in that order and both label and
    // radius appear; any other region is skipped. When no '}' follows, the rest of the text is
    // taken, and the next search starts at npos and ends the loop.
    while ((at = text.find("{\"key\":", at)) != std::string::npos) {
        size_t end = text.find('}', at);
        std::string line = text.substr(at, end - at);
        TestRegion r;
        char entry[64] = {0};
        double radius = 0;
        int colour = 0;
        if (sscanf(line.c_str(), "{\"key\": %d, \"entry\": \"%63[^\"]\", \"colour\": %d", &r.key, entry, &colour) == 3) {
            size_t label = line.find("\"label\": [");
            size_t rad = line.find("\"radius\": ");
            if (label != std::string::npos && rad != std::string::npos &&
                sscanf(line.c_str() + label, "\"label\": [%f, %f]", &r.cx, &r.cy) == 2 &&
                sscanf(line.c_str() + rad, "\"radius\": %lf", &radius) == 1) {
                r.entry = entry;
                // The manifest counts colours from 1, so colour 3 becomes colourNumber 2.
                r.colourNumber = colour - 1;
                page1.push_back(r);
                radii->push_back(radius);
            }
        }
        at = end;
    }
    return !page1.empty();
}

void PlayHarness::TearDown() {
    // The game is killed before its sanitizer report is read, and its standard error is printed
    // only for a failed test.
    killGame(&game);
    if (HasFailure()) printf("The game's standard error:\n%s\n", gameErrorOutput(game).c_str());
    EXPECT_EQ("", gameSanitizerReport(game)) << "the game's memory or behaviour faults";
    removeTree(dir);
}

void PlayHarness::writeStartingSettings(const Settings& s) {
    std::string folder = dir + "/user/tintaria";
    // The results of mkdir are not checked, so a folder that already exists does no harm; only the
    // write is asserted. The path lies below dir/user, which startWith passes as the run's user
    // data folder.
    mkdir((dir + "/user").c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::vector<uint8_t> bytes;
    saveSettings(s, bytes);
    ASSERT_TRUE(writeFileBytes(folder + "/pigmora-tintaria-cfg", bytes));
}

void PlayHarness::startWith(const Settings* s) {
    // An earlier run's X screen goes first: it would otherwise outlive the test, holding its output open.
    killGame(&game);
    // Without settings, the game finds whatever settings file an earlier run in this test left, or
    // none.
    if (s) ASSERT_NO_FATAL_FAILURE(writeStartingSettings(*s));
    game = launchGame(dir, dir + "/user");
    ASSERT_NE(0, game.pid);
    width = game.width;
    height = game.height;
}

void PlayHarness::startInProcessWith(const Settings* s, int w, int h, GameSetup setup, void* data) {
    killGame(&game);
    if (s) ASSERT_NO_FATAL_FAILURE(writeStartingSettings(*s));
    game = launchGameInProcess(dir, dir + "/user", w, h, setup, data);
    ASSERT_NE(0, game.pid);
    width = game.width;
    height = game.height;
}

void PlayHarness::waitForTheSheet() {
    const uint8_t paper[3] = {255, 255, 255};
    uint8_t seen[3];
    // Waits up to 20 seconds for the middle pixel to be white within 8, then 300 ms more.
    ASSERT_TRUE(waitForColour(width / 2, height / 2, paper, 8, 20000, seen))
        << "the picture's sheet, seen " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
    waitMs(300);
}

Settings* PlayHarness::savedSettings() {
    std::vector<uint8_t> bytes = readWholeFile(settingsFileOf(game));
    return loadSettings(bytes.data(), bytes.size());
}

void PlayHarness::sceneClick(double sx, double sy, double sz) {
    int x, y;
    sceneToWindow(sx, sy, sz, width, height, &x, &y);
    ASSERT_TRUE(clickAt(x, y));
}

void PlayHarness::colourAt(double sx, double sy, double sz, uint8_t rgb[3]) {
    int x, y;
    sceneToWindow(sx, sy, sz, width, height, &x, &y);
    Screenshot shot;
    ASSERT_TRUE(takeScreenshot(&shot));
    pixelAt(shot, x, y, rgb);
}

void PlayHarness::waitForChangeAt(double sx, double sy, double sz, const uint8_t before[3]) {
    int x, y;
    sceneToWindow(sx, sy, sz, width, height, &x, &y);
    uint8_t seen[3];
    ASSERT_TRUE(waitForSettledPixel(x, y, before, 20000, seen)) << "nothing changed at " << x << "," << y;
}

void PlayHarness::leaveThroughTheExitConfirmation() {
    // The Yes button of the confirmation, on its panel 18.5 units in front of the eye.
    const double yes[3] = {-1.323, -1.633, 81.7};
    uint8_t before[3];
    // The Yes button's colour is sampled before Escape, so the wait ends only once the
    // confirmation has covered that point and settled; Return then answers it.
    colourAt(yes[0], yes[1], yes[2], before);
    ASSERT_TRUE(pressKey("Escape"));
    waitForChangeAt(yes[0], yes[1], yes[2], before);
    ASSERT_TRUE(pressKey("Return"));
}

void PlayHarness::regionPoint(const TestRegion& r, int* x, int* y) { canvasToWindow(r.cx, r.cy, width, height, x, y); }

const TestRegion& PlayHarness::regionWithKey(int key) {
    for (const TestRegion& r : page1)
        if (r.key == key) return r;
    // An unknown key falls back to the first region.
    return page1.front();
}

void PlayHarness::clickTube(double x, double y, double z, bool numbersMode) {
    int wx = 0, wy = 0;
    ASSERT_NO_FATAL_FAILURE(tubePoint(x, y, z, numbersMode, &wx, &wy));
    ASSERT_TRUE(clickAt(wx, wy));
}

void PlayHarness::tubePoint(double x, double y, double z, bool numbersMode, int* wx, int* wy) {
    double p[3];
    // The tube is looked up in the folder's copy of interface.pak.
    ASSERT_TRUE(tubeMiddle((dir + "/interface.pak").c_str(), x, y, z, numbersMode, p));
    sceneToWindow(p[0], p[1], p[2], width, height, wx, wy);
}

// 39 × tan 22.5° is about 16.154; less 0.92 this gives about 15.234.
double PlayHarness::toolbarRowY() { return 39 * kHalfFieldTangent - 0.92; }

// The root mean square over both channels from byte offset from, or 0 with nothing recorded:
// samples 300 and -400 give √125000, about 353.6.
double PlayHarness::loudnessSince(size_t from) {
    std::vector<int16_t> samples = recordedSound(game, from);
    double sum = 0;
    for (int16_t s : samples) sum += (double)s * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

double PlayHarness::brightnessSince(size_t from) {
    std::vector<int16_t> samples = recordedSound(game, from);
    int crossings = 0, counted = 0;
    // Pairs of left-channel samples in which both lie below 200 in size are skipped as near
    // silence. The result is sign changes per thousand counted pairs, so 50 changes over 1000
    // pairs gives 50.
    for (size_t i = 2; i < samples.size(); i += 2) {  // left channel
        if (std::abs(samples[i]) < 200 && std::abs(samples[i - 2]) < 200) continue;
        crossings += (samples[i] >= 0) != (samples[i - 2] >= 0);
        ++counted;
    }
    return counted ? 1000.0 * crossings / counted : 0;
}
