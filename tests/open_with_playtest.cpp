// A picture opened with the game, as a file manager's "Open With" or
// `tintaria FILE` opens it: the real game is started with real picture files
// (photos and drawings from Debian's packages, tests/fixtures/family) and the
// real tintaria-page of the build beside it. The dialog shows while the page
// is made, then the new page is on the screen and is painted, and after a
// clean quit the settings name it as the current page. A file that is no
// picture gives the message, leaves the pages folder as it was, and the game
// goes on. Several files are made one after another.
//
// Stand-in tools (shell scripts beside a copy of the game, as the gate's test
// stands in for the browser) show what the real one cannot be made to do on
// purpose: crash, hang until Escape or until the game ends, or be missing
// altogether.
//
// The screenshots of the dialog are kept in the build's screenshots folder.
#include "game/game.h"
#include "resources/resources.h"
#include "store/store.h"
#include "support/play_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A region of a family page as its manifest gives it.
struct ManifestRegion {
    int key;
    int colourNumber;  // 0-based
    double x, y, radius;
};

// What a stand-in tool does and what the player sees of it.
enum StandInEnd { END_MESSAGE, END_ESCAPE, END_QUIT };
struct StandInCase {
    const char* name;
    const char* script;  // null: no tool at all
    StandInEnd end;
    const char* errorLine;  // a line the game writes on standard error
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

const char kFox[] = TINTARIA_FIXTURES_DIR "/family/drawing-flat-fox.svg";
const char kFruit[] = TINTARIA_FIXTURES_DIR "/family/fruit.jpg";
const std::string kShots = TINTARIA_BINARY_DIR "/screenshots/";

// The dialog on the confirmations' frame (x right, z up; panel 81.5 in front of the eye, its pieces 0.2
// nearer): a point of its sky-blue rim at the left edge, reached only once the panel has grown whole; the
// bar's trough from end to end; the OK button, and a point of it above the bar's trough (the fill passes where the button
// will stand, but never there).
const double kRim[2] = {-4.35, 0.0}, kPanelDepth = 81.5, kPieceDepth = 81.7;
const double kBarX0 = -3.1, kBarX1 = 3.5, kBarZ = -1.633;
const double kOk[2] = {0.187, -1.633}, kOkTop[2] = {0.187, -1.25};

// Page 1 of the test's pages: tube 1, and region 11, which it paints red.
const double kTube1[3] = {-9.857, 5.282, 77};
const uint8_t kPage1Red[3] = {204, 0, 0};

const StandInCase kStandIns[] = {
    {"ACrashedToolGivesTheMessage",
     "#!/bin/sh\necho progress 30\nsleep 1\necho 'tintaria-page: about to crash' >&2\nulimit -c 0\nkill -SEGV $$\n",
     END_MESSAGE, "tintaria-page was ended by signal 11"},
    {"AToolThatHangsIsStoppedByEscape", "#!/bin/sh\necho $$ > \"$0.pid\"\necho progress 5\nexec sleep 600\n",
     END_ESCAPE, "tintaria: stopped making a page of"},
    {"AMissingToolGivesTheMessage", nullptr, END_MESSAGE, "tintaria-page: cannot start it: No such file"},
    {"AToolStillRunningWhenTheGameEndsIsStopped", "#!/bin/sh\necho $$ > \"$0.pid\"\necho progress 5\nexec sleep 600\n",
     END_QUIT, ""},
};

void PrintTo(const StandInCase& c, std::ostream* out) { *out << c.name; }
std::string caseName(const ::testing::TestParamInfo<StandInCase>& info) { return info.param.name; }

bool isRim(const uint8_t rgb[3]) { return rgb[2] > 220 && rgb[1] > 160 && rgb[0] < 150; }
bool isGreen(const uint8_t rgb[3]) { return rgb[1] > rgb[0] + 50 && rgb[1] > rgb[2] + 40; }

// The regions of a family page's normal variant from its manifest, one a line:
// {"key": K, "entry": "...", "colour": N, ..., "label": [X, Y], "radius": R, ...}
std::vector<ManifestRegion> manifestRegions(const std::string& text) {
    std::vector<ManifestRegion> regions;
    size_t at = 0;
    while ((at = text.find("{\"key\":", at)) != std::string::npos) {
        size_t end = text.find('}', at);
        std::string line = text.substr(at, end - at);
        ManifestRegion r = {};
        char entry[64] = {0};
        int colour = 0;
        size_t label = line.find("\"label\": [");
        size_t radius = line.find("\"radius\": ");
        if (sscanf(line.c_str(), "{\"key\": %d, \"entry\": \"%63[^\"]\", \"colour\": %d", &r.key, entry, &colour) == 3 &&
            label != std::string::npos && radius != std::string::npos &&
            sscanf(line.c_str() + label, "\"label\": [%lf, %lf]", &r.x, &r.y) == 2 &&
            sscanf(line.c_str() + radius, "\"radius\": %lf", &r.radius) == 1) {
            r.colourNumber = colour - 1;
            regions.push_back(r);
        }
        at = end;
    }
    return regions;
}

// Every name in a folder but "." and ".."; none for a missing folder.
std::vector<std::string> folderNames(const std::string& folder) { return fileNamesStartingWith(folder, ""); }

class OpenWithTest : public PlayHarness {
protected:
    std::string pages;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayHarness::SetUp());
        pages = dir + "/user/tintaria/pages";
        mkdir(kShots.c_str(), 0755);
        Settings* s = playerOnPage1(true);
        ASSERT_NO_FATAL_FAILURE(writeStartingSettings(*s));
        delete s;
    }

    void startOn(const std::vector<std::string>& files, const std::string& program = TINTARIA_GAME_PATH) {
        std::vector<std::string> command = {program};
        command.insert(command.end(), files.begin(), files.end());
        game = launchCommand(command, dir, dir + "/user");
        ASSERT_NE(0, game.pid);
        width = game.width;
        height = game.height;
    }

    void pixel(const Screenshot& shot, const double at[2], double depth, uint8_t rgb[3]) {
        int x, y;
        sceneToWindow(at[0], at[1], depth, width, height, &x, &y);
        pixelAt(shot, x, y, rgb);
    }

    // Waits until the dialog stands grown whole (its rim where a whole panel has it), or, with open false,
    // until it is gone; the last screenshot in shot.
    void waitForTheDialog(bool open, int limitMs, Screenshot* shot) {
        uint8_t rgb[3] = {0, 0, 0};
        for (int waited = 0; waited < limitMs; waited += 50) {
            ASSERT_TRUE(takeScreenshot(shot));
            pixel(*shot, kRim, kPanelDepth, rgb);
            if (isRim(rgb) == open) return;
            waitMs(50);
        }
        FAIL() << "the dialog is " << (open ? "not shown" : "still shown") << "; its rim's place shows " << (int)rgb[0]
               << "," << (int)rgb[1] << "," << (int)rgb[2];
    }

    // Waits until the dialog has turned into the message: its OK button stands where the bar was.
    void waitForTheMessage(Screenshot* shot) {
        uint8_t rgb[3] = {0, 0, 0};
        for (int waited = 0; waited < 30000; waited += 100) {
            ASSERT_TRUE(takeScreenshot(shot));
            pixel(*shot, kOkTop, kPieceDepth, rgb);
            if (isGreen(rgb)) {
                waitMs(300);  // the button settles; the shot then shows it as the player sees it
                ASSERT_TRUE(takeScreenshot(shot));
                return;
            }
            waitMs(100);
        }
        FAIL() << "no OK button; its place shows " << (int)rgb[0] << "," << (int)rgb[1] << "," << (int)rgb[2];
    }

    // The one page archive in the pages folder, read as the game reads it.
    void readTheNewPage(const std::string& archivePath, FamilyPage* page, std::vector<ManifestRegion>* regions) {
        PakArchive archive;
        ASSERT_TRUE(loadArchiveFile(&archive, archivePath.c_str())) << archivePath;
        std::string reason;
        EXPECT_TRUE(checkFamilyArchive(&archive, page, &reason)) << reason;
        int32_t size = 0;
        const uint8_t* manifest = findEntry(&archive, "normal.json", &size);
        ASSERT_NE(nullptr, manifest) << "the archive holds its manifest";
        *regions = manifestRegions(std::string((const char*)manifest, (size_t)size));
        clearArchive(&archive);
        ASSERT_FALSE(regions->empty());
    }

    // Paints the roomiest region of a family page on the screen with its tube, as a child does.
    void paintARegionOf(const FamilyPage& page, const std::vector<ManifestRegion>& regions, int* key) {
        const ManifestRegion& r = *std::max_element(
            regions.begin(), regions.end(),
            [](const ManifestRegion& a, const ManifestRegion& b) { return a.radius < b.radius; });
        double place[3];
        ASSERT_TRUE(numberTubePlace(page.entry.colourCount, r.colourNumber, place));
        const uint8_t* colour = page.entry.palette[r.colourNumber];
        int x, y, bx, by;
        canvasToWindow(r.x, r.y, width, height, &x, &y);
        canvasToWindow(r.x + 0.7 * r.radius, r.y, width, height, &bx, &by);  // beside its number
        bool shown = false;
        uint8_t seen[3] = {0, 0, 0};
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(clickTube(place[0], place[1], place[2], true));
            waitMs(300);
            ASSERT_TRUE(clickAt(x, y));
            ASSERT_TRUE(moveTo(2, height - 2));  // the brush follows the pointer: off the picture
            shown = waitForColour(bx, by, colour, 16, 3000, seen);
        }
        ASSERT_TRUE(shown) << "region " << r.key << " of the new page takes its colour; seen " << (int)seen[0] << ","
                           << (int)seen[1] << "," << (int)seen[2];
        *key = r.key;
    }

    // Page 1 still plays: tube 1 paints region 11 red.
    void paintPage1() {
        clickTube(kTube1[0], kTube1[1], kTube1[2], true);
        waitMs(300);
        int x, y;
        regionPoint(regionWithKey(11), &x, &y);
        ASSERT_TRUE(clickAt(x, y));
        uint8_t seen[3];
        ASSERT_TRUE(waitForColour(x, y, kPage1Red, 16, 5000, seen))
            << "region 11 shows " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
    }

    // Clicks the message's OK button and waits until the dialog has gone.
    void clickOk() {
        sceneClick(kOk[0], kOk[1], kPieceDepth);
        Screenshot shot;
        ASSERT_NO_FATAL_FAILURE(waitForTheDialog(false, 5000, &shot));
        waitMs(600);  // the veil fades
    }

    void quitAndCheck(int pageId, int paintedKey) {
        ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
        ASSERT_EQ(0, waitForGameExit(&game, 15000)) << "a clean quit";
        Settings* saved = savedSettings();
        EXPECT_EQ(pageId, currentPageId(*saved)) << "the page on the screen at the end is the current one";
        EXPECT_TRUE(isRegionPainted(*saved, paintedKey)) << "its painted region is kept";
        delete saved;
    }

    std::vector<std::string> pageArchives() {
        std::vector<std::string> archives;
        for (const std::string& name : folderNames(pages))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pak") == 0) archives.push_back(pages + "/" + name);
        std::sort(archives.begin(), archives.end());
        return archives;
    }
};

class StandInToolTest : public OpenWithTest, public ::testing::WithParamInterface<StandInCase> {};

}  // namespace

TEST_F(OpenWithTest, APictureBecomesAPageThatOpensAndIsPainted) {
    ASSERT_NO_FATAL_FAILURE(startOn({kFruit}));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(waitForTheDialog(true, 30000, &shot));
    EXPECT_TRUE(saveScreenshot(kShots + "open-with-making.png"));
    uint8_t rgb[3];
    pixel(shot, kOkTop, kPieceDepth, rgb);
    EXPECT_FALSE(isGreen(rgb)) << "no OK button while the page is made";
    // The fill stands in the trough: grown from its left end with the progress, or swaying before it.
    int green = 0;
    for (double x = kBarX0; x <= kBarX1; x += 0.05) {
        const double at[2] = {x, kBarZ};
        pixel(shot, at, kPieceDepth - 0.1, rgb);
        green += isGreen(rgb);
    }
    EXPECT_GE(green, 8) << "the bar's fill shows along its trough";

    ASSERT_NO_FATAL_FAILURE(waitForTheDialog(false, 60000, &shot));
    std::vector<std::string> archives = pageArchives();
    ASSERT_EQ(1u, archives.size()) << "one page in the pages folder";
    EXPECT_EQ(pages + "/fruit.pak", archives[0]);
    FamilyPage page;
    std::vector<ManifestRegion> regions;
    ASSERT_NO_FATAL_FAILURE(readTheNewPage(archives[0], &page, &regions));
    waitMs(1500);  // the page is built and the tubes grow
    ASSERT_TRUE(saveScreenshot(kShots + "open-with-made.png"));
    int key = 0;
    ASSERT_NO_FATAL_FAILURE(paintARegionOf(page, regions, &key));
    ASSERT_NO_FATAL_FAILURE(quitAndCheck(page.entry.pageId, key));
    std::string errors = gameErrorOutput(game);
    EXPECT_EQ(std::string::npos, errors.find("no page was made")) << errors;
}

TEST_F(OpenWithTest, AFileThatIsNoPictureGivesTheMessageAndTheGameGoesOn) {
    std::string bad = dir + "/x.png";
    std::string text = "This is a shopping list, not a picture.\n";
    ASSERT_TRUE(writeFileBytes(bad, std::vector<uint8_t>(text.begin(), text.end())));
    ASSERT_NO_FATAL_FAILURE(startOn({bad}));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(waitForTheMessage(&shot));
    EXPECT_TRUE(saveScreenshot(kShots + "open-with-failed.png"));
    uint8_t rgb[3];
    pixel(shot, kRim, kPanelDepth, rgb);
    EXPECT_TRUE(isRim(rgb)) << "the message stands in the dialog's frame";
    EXPECT_TRUE(pageArchives().empty()) << "no page";
    for (const std::string& name : folderNames(pages)) ADD_FAILURE() << "the pages folder holds " << name;
    std::string errors = gameErrorOutput(game);
    EXPECT_NE(std::string::npos, errors.find("tintaria: tintaria-page: " + bad)) << errors;

    ASSERT_NO_FATAL_FAILURE(clickOk());
    ASSERT_NO_FATAL_FAILURE(paintPage1());
    ASSERT_NO_FATAL_FAILURE(quitAndCheck(1, 11));
}

TEST_F(OpenWithTest, SeveralPicturesAreMadeOneAfterAnother) {
    std::string bad = dir + "/notes.jpg";
    std::string text = "not a picture either\n";
    ASSERT_TRUE(writeFileBytes(bad, std::vector<uint8_t>(text.begin(), text.end())));
    // The desktop's form of the first: a file: address, its blank and letters percent-encoded.
    std::string fox = kFox;
    ASSERT_NO_FATAL_FAILURE(startOn({"file://" + fox, bad, kFruit}));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(waitForTheDialog(true, 30000, &shot));
    // The fox is made and opened; the next picture's dialog follows, and turns into the message.
    ASSERT_NO_FATAL_FAILURE(waitForTheMessage(&shot));
    std::vector<std::string> archives = pageArchives();
    ASSERT_EQ(1u, archives.size()) << "the fox's page";
    EXPECT_EQ(pages + "/drawing-flat-fox.pak", archives[0]);
    ASSERT_NO_FATAL_FAILURE(clickOk());
    // Then the fruit: made and opened.
    for (int waited = 0; waited < 60000 && pageArchives().size() < 2; waited += 200) waitMs(200);
    archives = pageArchives();
    ASSERT_EQ(2u, archives.size()) << "the fruit's page too";
    ASSERT_NO_FATAL_FAILURE(waitForTheDialog(false, 30000, &shot));
    FamilyPage fruit;
    std::vector<ManifestRegion> regions;
    ASSERT_NO_FATAL_FAILURE(readTheNewPage(pages + "/fruit.pak", &fruit, &regions));
    waitMs(1500);
    int key = 0;
    ASSERT_NO_FATAL_FAILURE(paintARegionOf(fruit, regions, &key));
    ASSERT_NO_FATAL_FAILURE(quitAndCheck(fruit.entry.pageId, key));
}

TEST_P(StandInToolTest, TheGameGoesOnAndNothingOfTheToolIsLeft) {
    const StandInCase& c = GetParam();
    // A copy of the game in a folder of its own, with the stand-in beside it (or nothing), so that the game
    // takes it for tintaria-page; PATH holds no other.
    std::string bin = dir + "/bin";
    ASSERT_EQ(0, mkdir(bin.c_str(), 0755));
    ASSERT_TRUE(writeFileBytes(bin + "/tintaria", readWholeFile(TINTARIA_GAME_PATH)));
    ASSERT_EQ(0, chmod((bin + "/tintaria").c_str(), 0755));
    if (c.script) {
        std::string script = c.script;
        ASSERT_TRUE(writeFileBytes(bin + "/tintaria-page", std::vector<uint8_t>(script.begin(), script.end())));
        ASSERT_EQ(0, chmod((bin + "/tintaria-page").c_str(), 0755));
    }
    const char* path = getenv("PATH");
    std::string previousPath = path ? path : "/usr/bin:/bin";
    setenv("PATH", "/usr/bin:/bin", 1);
    startOn({kFox}, bin + "/tintaria");
    setenv("PATH", previousPath.c_str(), 1);
    ASSERT_NE(0, game.pid);

    Screenshot shot;
    if (c.end == END_MESSAGE) {
        ASSERT_NO_FATAL_FAILURE(waitForTheMessage(&shot));
        ASSERT_NO_FATAL_FAILURE(clickOk());
    } else {
        ASSERT_NO_FATAL_FAILURE(waitForTheDialog(true, 30000, &shot));
        std::string pidFile = bin + "/tintaria-page.pid";
        int toolPid = 0;
        for (int waited = 0; waited < 10000 && toolPid == 0; waited += 100) {
            std::ifstream in(pidFile);
            in >> toolPid;
            if (toolPid == 0) waitMs(100);
        }
        ASSERT_GT(toolPid, 0) << "the stand-in ran";
        waitMs(1000);
        ASSERT_EQ(0, kill(toolPid, 0)) << "it still runs";
        if (c.end == END_QUIT) {
            // Ended as a log-out ends it: the game saves and ends normally, and takes the tool with it.
            ASSERT_EQ(0, kill(game.pid, SIGTERM));
            ASSERT_EQ(0, waitForGameExit(&game, 15000));
            EXPECT_NE(0, kill(toolPid, 0)) << "the game stopped the tool and reaped it before it ended";
            Settings* saved = savedSettings();
            EXPECT_EQ(1, currentPageId(*saved));
            delete saved;
            return;
        }
        ASSERT_TRUE(pressKey("Escape"));
        ASSERT_NO_FATAL_FAILURE(waitForTheDialog(false, 5000, &shot));
        waitMs(600);
        EXPECT_NE(0, kill(toolPid, 0)) << "Escape stopped it, and the game reaped it";
    }
    EXPECT_TRUE(pageArchives().empty());
    ASSERT_NO_FATAL_FAILURE(paintPage1());
    std::string errors = gameErrorOutput(game);
    EXPECT_NE(std::string::npos, errors.find(c.errorLine)) << errors;
    ASSERT_NO_FATAL_FAILURE(quitAndCheck(1, 11));
}

INSTANTIATE_TEST_SUITE_P(Tools, StandInToolTest, ::testing::ValuesIn(kStandIns), caseName);
