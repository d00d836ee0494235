// Links out of the real game wait for a grown-up. A stand-in xdg-open first
// on PATH records every call. A click on a link of the settings menu or of
// the about box only opens the grown-up gate: no browser, the game runs on.
// Closing the gate or Escape leave the player where they were (the link can
// be clicked again at once); a wrong answer leaves the gate open with a new
// sum; the right answer calls the browser once with the page's address and
// the game ends normally, saving.
//
// The test answers as a grown-up does: it reads the sum's three words off the
// screen and types the value on the keypad. The game draws each word from its
// image in the language's archive; the test lays out every word image of that
// language at each word's place and takes the word whose dark ink best
// matches the screenshot. The sum is drawn with rand(), seeded from the
// clock, so every run meets other sums.
//
// With TINTARIA_GATE_SHOTS set to a folder, the test also saves a screenshot
// of the open gate there for each language it meets.
#include "dialogs/dialogs.h"
#include "store/store.h"
#include "support/play_harness.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How a grown-up (or a child) leaves the gate: a wrong answer leaves it open, and the close button then does.
enum GateLeave { LEAVE_CLOSE_BUTTON, LEAVE_ESCAPE, LEAVE_WRONG_ANSWER, LEAVE_RIGHT_ANSWER };

// One opening of the gate: the interface language it is opened in, the link clicked, how it is left.
struct GateVisit {
    int language;
    int link;
    GateLeave leave;
};

struct GateCase {
    const char* name;  // also the test's name
    bool throughAbout;  // the links of the about box, else the settings menu's
    std::vector<GateVisit> visits;  // the last one answers rightly
};

// A word model of a language archive: where its image lies on its node (y: its depth there), and the image.
struct WordImage {
    double x0, z0, x1, z1, y;
    int width, height;
    std::vector<uint8_t> rgba;
};

// What the gate shows: first × second + third.
struct GateSum {
    int first, second, third;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// Dialog coordinates (x right, z up) and the eye-facing scene depth of each plane: panels at 81.5
// (the menu), 82.5 (the about box) and 83.5 (the gate), their pieces 0.2 in front.
const double kMenuPieces = 81.7, kAboutPieces = 82.7, kGatePanel = 83.5, kGatePieces = 83.7;
const double kMenuLink[2] = {-1.324, -0.73};
const double kAboutButton[2] = {2.246, -0.73};
const double kFlagX[5] = {-2.401, -1.17, 0.061, 1.292, 2.523}, kFlagZ = -2.582;
const double kAboutLinkX[2] = {-2.0, 2.45}, kAboutLinkZ = -0.25;  // links 3 and 4
// The gate: the keys 1 to 5 and 6 to 9 and 0 in two rows, the back key left of them, the tick right.
const double kGateKeyX[5] = {-2.8, -1.4, 0.0, 1.4, 2.8}, kGateKeyZ[2] = {-1.55, -2.95};
const double kGateOk[2] = {4.35, -2.25};
const double kGateClose[2] = {4.7, 3.2};
// The sum's three words, 0.1 in front of the gate's panel.
const double kGateWordX[3] = {-3.55, -0.25, 3.05}, kGateWordZ = 1.075;
const double kGateWords = 83.6;
// A point of the gate's teal rim, at its left edge: covered only when the gate has grown to its full size.
const double kGateRim[2] = {-5.4, 0.0};
const char* const kLanguageCodes[5] = {"en", "de", "es", "ru", "fr"};

const GateCase kGateCases[] = {
    {"ThroughTheSettingsMenu",
     false,
     {{0, 3, LEAVE_CLOSE_BUTTON},
      {1, 3, LEAVE_WRONG_ANSWER},
      {2, 3, LEAVE_ESCAPE},
      {3, 3, LEAVE_CLOSE_BUTTON},
      {4, 3, LEAVE_RIGHT_ANSWER}}},
    {"ThroughTheAboutBox",
     true,
     {{3, 4, LEAVE_CLOSE_BUTTON}, {3, 3, LEAVE_WRONG_ANSWER}, {3, 4, LEAVE_ESCAPE}, {3, 4, LEAVE_RIGHT_ANSWER}}},
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; }

// ---------------------------------------------------------------------------
// Reading numbers off the screen
// ---------------------------------------------------------------------------

// Dark letters: the words' ink, not the slate's paper.
bool isInk(int r, int g, int b) { return r + g + b < 3 * 110; }

bool loadWordImage(const PakArchive& archive, const std::string& key, WordImage* image) {
    int32_t size = 0;
    const uint8_t* bytes = findEntry(&archive, key.c_str(), &size);
    std::vector<MeshRecord> records;
    if (!bytes || !parseModelStream(bytes, (size_t)size, &records) || records.size() != 1) return false;
    const MeshRecord& r = records[0];
    image->x0 = image->z0 = 1e9;
    image->x1 = image->z1 = -1e9;
    for (int32_t v = 0; v < 3 * r.triangleCount; ++v) {
        float x, y, z;
        memcpy(&x, r.positions + 12 * v, 4);
        memcpy(&y, r.positions + 12 * v + 4, 4);
        memcpy(&z, r.positions + 12 * v + 8, 4);
        image->x0 = std::min(image->x0, (double)x);
        image->x1 = std::max(image->x1, (double)x);
        image->z0 = std::min(image->z0, (double)z);
        image->z1 = std::max(image->z1, (double)z);
        image->y = y;
    }
    const uint8_t* png = findEntry(&archive, r.textureName, &size);
    SDL_Surface* surface = png ? decodeImageEntry(png, size) : nullptr;
    if (!surface) return false;
    image->width = surface->w;
    image->height = surface->h;
    image->rgba.resize((size_t)surface->w * surface->h * 4);
    for (int y = 0; y < surface->h; ++y)
        memcpy(&image->rgba[(size_t)y * surface->w * 4], (uint8_t*)surface->pixels + (size_t)y * surface->pitch,
               (size_t)surface->w * 4);
    SDL_FreeSurface(surface);
    return true;
}

// Whether the image puts ink at a point of its node's plane (the image's top row at z1).
bool inkOf(const WordImage& image, double x, double z) {
    if (x < image.x0 || x >= image.x1 || z <= image.z0 || z > image.z1) return false;
    int px = (int)((x - image.x0) / (image.x1 - image.x0) * image.width);
    int py = (int)((image.z1 - z) / (image.z1 - image.z0) * image.height);
    const uint8_t* p = &image.rgba[((size_t)py * image.width + px) * 4];
    return p[3] > 128 && isInk(p[0], p[1], p[2]);
}

// The numbers a word of the sum can be: the first and third from 2 to 9, the second from 11 to 19.
std::vector<int> numbersAt(int place) {
    std::vector<int> numbers;
    for (int n = place == 1 ? 11 : 2; n <= (place == 1 ? 19 : 9); ++n) numbers.push_back(n);
    return numbers;
}

class GateTest : public PlayHarness, public ::testing::WithParamInterface<GateCase> {
protected:
    std::map<int, WordImage> words[5];  // by language, then number
    std::string browserCalls;
    std::string previousPath;
    int language = 0;

    void SetUp() override {
        PlayHarness::SetUp();
        for (int l = 0; l < 5; ++l) {
            PakArchive archive;
            ASSERT_TRUE(loadArchiveFile(&archive, (dir + "/lang" + kLanguageCodes[l] + ".pak").c_str()));
            for (int place = 0; place < 3; ++place)
                for (int n : numbersAt(place)) {
                    std::string key = "gate_number" + std::to_string(n);
                    ASSERT_TRUE(loadWordImage(archive, key, &words[l][n])) << kLanguageCodes[l] << " " << key;
                }
            clearArchive(&archive);
        }

        // The browser: a stand-in that records its arguments, one line a call.
        std::string bin = dir + "/bin";
        browserCalls = dir + "/browser-calls";
        ASSERT_EQ(0, mkdir(bin.c_str(), 0700));
        std::string script = "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$*\" >> '" + browserCalls + "'\n";
        ASSERT_TRUE(writeFileBytes(bin + "/xdg-open", std::vector<uint8_t>(script.begin(), script.end())));
        ASSERT_EQ(0, chmod((bin + "/xdg-open").c_str(), 0700));
        const char* path = getenv("PATH");
        previousPath = path ? path : "/usr/bin:/bin";
        setenv("PATH", (bin + ":" + previousPath).c_str(), 1);
    }

    void TearDown() override {
        setenv("PATH", previousPath.c_str(), 1);
        PlayHarness::TearDown();
    }

    std::vector<std::string> browserCallLines() {
        std::vector<uint8_t> bytes = readWholeFile(browserCalls);
        std::vector<std::string> lines;
        std::string text(bytes.begin(), bytes.end());
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
        }
        return lines;
    }

    // The number whose word, laid out at the word's place, best matches the screen's ink over the room the
    // longest of its words takes.
    int readWord(const Screenshot& shot, int place) {
        const std::vector<int> numbers = numbersAt(place);
        double area[4] = {1e9, 1e9, -1e9, -1e9};
        for (int n : numbers) {
            const WordImage& w = words[language].at(n);
            area[0] = std::min(area[0], w.x0);
            area[1] = std::min(area[1], w.z0);
            area[2] = std::max(area[2], w.x1);
            area[3] = std::max(area[3], w.z1);
        }
        const int columns = 96, rows = 24;
        const double depth = kGateWords - words[language].at(numbers[0]).y;
        std::vector<bool> seen((size_t)columns * rows);
        auto point = [&](int i, int j, double* x, double* z) {
            *x = area[0] + (i + 0.5) / columns * (area[2] - area[0]);
            *z = area[1] + (j + 0.5) / rows * (area[3] - area[1]);
        };
        double x, z;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                point(i, j, &x, &z);
                int wx, wy;
                sceneToWindow(kGateWordX[place] + x, kGateWordZ + z, depth, width, height, &wx, &wy);
                uint8_t rgb[3];
                pixelAt(shot, wx, wy, rgb);
                seen[(size_t)j * columns + i] = isInk(rgb[0], rgb[1], rgb[2]);
            }
        int best = -1, bestMisses = columns * rows + 1;
        for (int n : numbers) {
            int misses = 0;
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < columns; ++i) {
                    point(i, j, &x, &z);
                    misses += inkOf(words[language].at(n), x, z) != seen[(size_t)j * columns + i];
                }
            if (misses < bestMisses) {
                bestMisses = misses;
                best = n;
            }
        }
        EXPECT_LT(bestMisses, columns * rows / 10) << "a word stands at place " << place;
        return best;
    }

    GateSum readGate() {
        Screenshot shot;
        EXPECT_TRUE(takeScreenshot(&shot));
        return GateSum{readWord(shot, 0), readWord(shot, 1), readWord(shot, 2)};
    }

    // Types the value's digits on the keypad and presses the tick.
    void typeAnswer(int value) {
        for (char c : std::to_string(value)) {
            int d = c - '0';
            int key = d == 0 ? 9 : d - 1;  // 1 to 5, then 6 to 9 and 0
            sceneClick(kGateKeyX[key % 5], kGateKeyZ[key / 5], kGatePieces);
        }
        sceneClick(kGateOk[0], kGateOk[1], kGatePieces);
    }

    void openTheSettingsMenu() {
        uint8_t before[3];
        colourAt(kMenuLink[0], kMenuLink[1], kMenuPieces, before);
        sceneClick(0.92 - 39 * 0.41421356237309503 * width / height + 0.1, toolbarRowY(), 61);
        waitForChangeAt(kMenuLink[0], kMenuLink[1], kMenuPieces, before);
    }

    void switchLanguage(int to) {
        // Just above the flag, where the glow that marks the current language shows.
        uint8_t before[3];
        colourAt(kFlagX[to], kFlagZ + 0.55, kMenuPieces, before);
        sceneClick(kFlagX[to], kFlagZ, kMenuPieces);
        waitForChangeAt(kFlagX[to], kFlagZ + 0.55, kMenuPieces, before);
        language = to;
    }

    void openTheAboutBox() {
        uint8_t before[3];
        colourAt(kAboutLinkX[1], kAboutLinkZ, kAboutPieces, before);
        sceneClick(kAboutButton[0], kAboutButton[1], kMenuPieces);
        waitForChangeAt(kAboutLinkX[1], kAboutLinkZ, kAboutPieces, before);
    }

    // Clicks a link and waits until the gate has grown to its full size; the pointer then goes aside, where
    // neither it nor the brush covers the words.
    void clickLink(bool inAboutBox, int link, uint8_t rim[3]) {
        uint8_t before[3];
        colourAt(kGateRim[0], kGateRim[1], kGatePanel, before);
        if (inAboutBox)
            sceneClick(kAboutLinkX[link - 3], kAboutLinkZ, kAboutPieces);
        else
            sceneClick(kMenuLink[0], kMenuLink[1], kMenuPieces);
        waitForChangeAt(kGateRim[0], kGateRim[1], kGatePanel, before);
        ASSERT_TRUE(moveTo(width - 4, height - 4));
        waitMs(400);  // the keys shrink back from any hover
        colourAt(kGateRim[0], kGateRim[1], kGatePanel, rim);
    }

    void saveGateShot(const char* suffix) {
        const char* folder = getenv("TINTARIA_GATE_SHOTS");
        if (!folder || !*folder) return;
        EXPECT_TRUE(saveScreenshot(std::string(folder) + "/gate-" + kLanguageCodes[language] + suffix + ".png"));
    }
};

}  // namespace

TEST_P(GateTest, ALinkOpensOnlyOnceAGrownUpHasAnsweredTheSum) {
    const GateCase& c = GetParam();
    Settings* s = defaultSettings();
    s->showHelpAtStart = false;
    s->musicOn = false;
    setLanguage(*s, c.visits[0].language);
    language = c.visits[0].language;
    selectPage(*s, 1);
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    delete s;
    ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
    ASSERT_TRUE(pressKey("Right"));  // page 2: a change the game must save when it ends
    waitMs(800);
    ASSERT_NO_FATAL_FAILURE(openTheSettingsMenu());
    if (c.throughAbout) {
        ASSERT_NO_FATAL_FAILURE(openTheAboutBox());
    }

    for (const GateVisit& visit : c.visits) {
        SCOPED_TRACE(std::string(kLanguageCodes[visit.language]) + ", link " + std::to_string(visit.link) +
                     ", leave " + std::to_string(visit.leave));
        if (visit.language != language) {
            ASSERT_NO_FATAL_FAILURE(switchLanguage(visit.language));
        }
        uint8_t rim[3];
        ASSERT_NO_FATAL_FAILURE(clickLink(c.throughAbout, visit.link, rim));
        EXPECT_EQ(-1, waitForGameExit(&game, 0)) << "a click on the link alone ends nothing";
        EXPECT_TRUE(browserCallLines().empty()) << "a click on the link alone opens no browser";
        saveGateShot(c.throughAbout ? "-about" : "");

        GateSum sum = readGate();
        int value = sum.first * sum.second + sum.third;

        switch (visit.leave) {
        case LEAVE_CLOSE_BUTTON: sceneClick(kGateClose[0], kGateClose[1], kGatePieces); break;
        case LEAVE_ESCAPE: ASSERT_TRUE(pressKey("Escape")); break;
        case LEAVE_WRONG_ANSWER: {
            typeAnswer(value + 1);
            waitMs(300);
            uint8_t still[3];
            colourAt(kGateRim[0], kGateRim[1], kGatePanel, still);
            EXPECT_TRUE(memcmp(still, rim, 3) == 0) << "a wrong answer leaves the gate open";
            EXPECT_TRUE(browserCallLines().empty()) << "and opens no browser";
            ASSERT_TRUE(moveTo(width - 4, height - 4));
            waitMs(400);
            readGate();  // a new sum, in words again
            sceneClick(kGateClose[0], kGateClose[1], kGatePieces);
            break;
        }
        case LEAVE_RIGHT_ANSWER: typeAnswer(value); break;
        }
        if (visit.leave == LEAVE_RIGHT_ANSWER) {
            ASSERT_EQ(0, waitForGameExit(&game, 10000)) << "the game ends normally after the link";
            std::vector<std::string> calls;
            for (int waited = 0; waited < 5000 && (calls = browserCallLines()).empty(); waited += 100) waitMs(100);
            ASSERT_EQ(1u, calls.size()) << "the browser is called once";
            EXPECT_EQ("1 " + webLinkAddress(visit.link, visit.language), calls[0]);
            Settings* saved = savedSettings();
            EXPECT_EQ(2, currentPageId(*saved)) << "the settings were saved";
            EXPECT_EQ(visit.language, getLanguage(*saved));
            delete saved;
            return;
        }
        // The gate goes, the dialog beneath it stays: its link works again in the next round.
        waitForChangeAt(kGateRim[0], kGateRim[1], kGatePanel, rim);
        waitMs(300);
        EXPECT_EQ(-1, waitForGameExit(&game, 0)) << "the game runs on";
        EXPECT_TRUE(browserCallLines().empty()) << "no browser";
    }
    FAIL() << "the last visit answers rightly";
}

INSTANTIATE_TEST_SUITE_P(Links, GateTest, ::testing::ValuesIn(kGateCases), caseName);
