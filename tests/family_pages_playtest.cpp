// A family's own pages in the real game: the arrows lead from page 15 through
// them and back to page 1; a page of four colours stands four tubes high, is
// painted region by region, celebrated, and is still painted at the next
// start, and free mode paints it too. Pages whose archive was removed or is
// damaged are left out with one line each on standard error while the game
// plays the others, and the removed page's progress stays in the settings.
// The pages are made from a test picture with the picture library, as
// tintaria-page makes them, into the pages folder of the run.
#include "game/game.h"
#include "resources/resources.h"
#include "store/store.h"
#include "support/family_page.h"
#include "support/play_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace {

const char kGarden[] = TINTARIA_FIXTURES_DIR "/pictures/garden/page07.svg";
// Where the picture of a family page's few tubes is kept for a look.
const char kScreenshotPath[] = TINTARIA_BINARY_DIR "/screenshots/family-page-four-tubes.png";
const uint8_t kRed[3] = {255, 0, 0};

// The lines of a text that start with a prefix.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Pixels (of every third row and column) that differ from the settled screen by more than a blend's
// rounding, outside those where the screen before the click differs from it too (the region the click
// painted) and outside the brush's reach from the click at (cx, cy), should a frame still show it there:
// bubbles, when a celebration is under way.
long bubblePixels(const Screenshot& before, const Screenshot& during, const Screenshot& after, int cx, int cy) {
    auto differs = [](const Screenshot& a, const Screenshot& b, size_t at) {
        for (int c = 0; c < 3; ++c)
            if (std::abs((int)a.rgb[at + c] - (int)b.rgb[at + c]) > 40) return true;
        return false;
    };
    long count = 0;
    for (int y = 0; y < after.height; y += 3)
        for (int x = 0; x < after.width; x += 3) {
            if (x > cx - 40 && x < cx + 160 && y > cy - 180 && y < cy + 40) continue;
            size_t at = ((size_t)y * after.width + x) * 3;
            if (differs(during, after, at) && !differs(before, after, at)) ++count;
        }
    return count;
}

class FamilyPlayTest : public PlayHarness {
protected:
    std::string pages;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlayHarness::SetUp());
        writeTestPage(dir + "/page15.pak", 15, false);
        writeTestPage(dir + "/hpage15.pak", 15, true);
        pages = dir + "/user/tintaria/pages";
        for (const std::string& folder : {dir + "/user", dir + "/user/tintaria", pages}) mkdir(folder.c_str(), 0755);
    }

    void makePage(const std::string& name, int pageId, int colours, int64_t added, TestFamilyPage* page) {
        ASSERT_TRUE(writeFamilyPage(pages + "/" + name, kGarden, pageId, colours, added, "Garden", page));
    }

    // Waits until the settings file names the page as the current one (a page turn is saved within
    // about two seconds).
    void waitForCurrentPage(int pageId) {
        int seen = 0;
        for (int waited = 0; waited < 10000; waited += 200) {
            Settings* saved = savedSettings();
            seen = currentPageId(*saved);
            delete saved;
            if (seen == pageId) return;
            waitMs(200);
        }
        FAIL() << "the game shows page " << seen << ", not " << pageId;
    }

    // Waits until the tube in the slot at place has grown and stands still.
    void waitForTube(const double place[3], bool numbersMode) {
        int x = 0, y = 0;
        ASSERT_NO_FATAL_FAILURE(tubePoint(place[0], place[1], place[2], numbersMode, &x, &y));
        const uint8_t black[3] = {0, 0, 0};
        uint8_t seen[3];
        ASSERT_TRUE(waitForSettledPixel(x, y, black, 20000, seen)) << "the tubes have grown";
    }

    // A point inside the region beside its number, as a window pixel.
    void besideTheNumber(const TestFamilyPage& page, size_t i, int* x, int* y) {
        const TestRegion& r = page.normal[i];
        canvasToWindow(r.cx + 0.75 * page.normalRadii[i], r.cy, width, height, x, y);
    }

    // Clicks a region with the tube of its number (chosen first unless it is already), until the region
    // shows that colour: on a busy machine a click can land before the frame has picked what is under it.
    void paintWithItsTube(const TestFamilyPage& page, size_t i, bool* tubeTaken) {
        const TestRegion& r = page.normal[i];
        const uint8_t* colour = page.page.entry.palette[r.colourNumber];
        double place[3];
        ASSERT_TRUE(numberTubePlace(page.page.entry.colourCount, r.colourNumber, place));
        int x, y, bx, by;
        canvasToWindow(r.cx, r.cy, width, height, &x, &y);
        besideTheNumber(page, i, &bx, &by);
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            if (!*tubeTaken || attempt > 0) {
                ASSERT_NO_FATAL_FAILURE(clickTube(place[0], place[1], place[2], true));
                waitMs(300);
            }
            ASSERT_TRUE(clickAt(x, y));
            ASSERT_TRUE(moveTo(2, height - 2));  // the brush follows the pointer: keep it off the picture
            uint8_t seen[3];
            shown = waitForColour(bx, by, colour, 16, 2500, seen);
        }
        ASSERT_TRUE(shown) << "tube " << r.colourNumber + 1 << " paints " << r.entry;
        *tubeTaken = true;
    }

    // Waits until two screenshots 600 ms apart agree (the fades and bubbles are over).
    void waitForAStillScreen(Screenshot* still) {
        Screenshot last;
        ASSERT_TRUE(takeScreenshot(&last));
        for (int waited = 0; waited < 30000; waited += 600) {
            waitMs(600);
            ASSERT_TRUE(takeScreenshot(still));
            if (last.rgb == still->rgb) return;
            last = *still;
        }
        FAIL() << "the screen kept changing";
    }
};

}  // namespace

TEST_F(FamilyPlayTest, TheArrowsLeadThroughTheFamilyPagesAndAFourColourPageIsPaintedCelebratedAndKept) {
    TestFamilyPage nine, four;
    ASSERT_NO_FATAL_FAILURE(makePage("garden.pak", 1000900, 9, 100, &nine));
    ASSERT_NO_FATAL_FAILURE(makePage("garden-2.pak", 1000400, 4, 200, &four));
    Settings* s = playerOnPage1(true);
    selectPage(*s, 15);
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    delete s;
    ASSERT_NO_FATAL_FAILURE(waitForTheSheet());

    // 15, the nine-colour page (added first), the four-colour page, 1, and back.
    sceneClick(14.973 + 1.15, -13.155, 61);  // the right arrow
    ASSERT_NO_FATAL_FAILURE(waitForCurrentPage(1000900));
    ASSERT_TRUE(pressKey("Right"));
    ASSERT_NO_FATAL_FAILURE(waitForCurrentPage(1000400));
    ASSERT_TRUE(pressKey("Right"));
    ASSERT_NO_FATAL_FAILURE(waitForCurrentPage(1));
    ASSERT_TRUE(pressKey("Left"));
    ASSERT_NO_FATAL_FAILURE(waitForCurrentPage(1000400));

    double first[3];
    ASSERT_TRUE(numberTubePlace(4, 0, first));
    ASSERT_NO_FATAL_FAILURE(waitForTube(first, true));
    ASSERT_TRUE(moveTo(2, height - 2));
    waitMs(500);
    mkdir(TINTARIA_BINARY_DIR "/screenshots", 0755);
    EXPECT_TRUE(saveScreenshot(kScreenshotPath)) << kScreenshotPath;

    // Every region with its own tube, by number; the smallest last, so that the bubbles stand out.
    std::vector<size_t> order(four.normal.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    size_t smallest = (size_t)(std::min_element(four.normalAreas.begin(), four.normalAreas.end()) - four.normalAreas.begin());
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if ((a == smallest) != (b == smallest)) return b == smallest;
        return four.normal[a].colourNumber < four.normal[b].colourNumber;
    });
    bool tubeTaken = false;
    int lastNumber = -1;
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        int number = four.normal[order[k]].colourNumber;
        if (number != lastNumber) tubeTaken = false;
        lastNumber = number;
        ASSERT_NO_FATAL_FAILURE(paintWithItsTube(four, order[k], &tubeTaken));
    }

    // The last region finishes the page: bubbles rise over the picture for a few seconds.
    const TestRegion& last = four.normal[smallest];
    double place[3];
    ASSERT_TRUE(numberTubePlace(4, last.colourNumber, place));
    int x, y, bx, by;
    canvasToWindow(last.cx, last.cy, width, height, &x, &y);
    besideTheNumber(four, smallest, &bx, &by);
    bool shown = false;
    long most = 0;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        if (last.colourNumber != lastNumber || attempt > 0) {
            ASSERT_NO_FATAL_FAILURE(clickTube(place[0], place[1], place[2], true));
        }
        ASSERT_TRUE(moveTo(2, height - 2));
        waitMs(1000);  // the tube's bounce and the last fade are over
        Screenshot before, after;
        ASSERT_TRUE(takeScreenshot(&before));
        ASSERT_TRUE(clickAt(x, y));
        ASSERT_TRUE(moveTo(2, height - 2));
        waitMs(400);  // the brush has followed the pointer
        std::vector<Screenshot> during(12);
        for (Screenshot& shot : during) {
            ASSERT_TRUE(takeScreenshot(&shot));
            waitMs(150);
        }
        uint8_t seen[3];
        shown = waitForColour(bx, by, four.page.entry.palette[last.colourNumber], 16, 3000, seen);
        ASSERT_NO_FATAL_FAILURE(waitForAStillScreen(&after));
        for (const Screenshot& shot : during) most = std::max(most, bubblePixels(before, shot, after, x, y));
    }
    ASSERT_TRUE(shown) << "tube " << last.colourNumber + 1 << " paints " << last.entry;
    // Some 300 to 700 of these pixels show bubbles in a celebration; without one, none.
    EXPECT_GT(most, 100) << "bubbles over the picture as the last region is painted";

    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    ASSERT_EQ(0, waitForGameExit(&game, 10000));
    Settings* saved = savedSettings();
    EXPECT_EQ(1000400, currentPageId(*saved));
    for (const TestRegion& r : four.normal) EXPECT_TRUE(isRegionPainted(*saved, r.key)) << r.entry << " is kept";
    EXPECT_EQ(four.normal.size(), currentPaintCount(*saved));
    delete saved;

    // The next start opens the page as it was left.
    ASSERT_NO_FATAL_FAILURE(startWith(nullptr));
    ASSERT_NO_FATAL_FAILURE(waitForTube(first, true));
    ASSERT_TRUE(moveTo(2, height - 2));
    for (size_t i = 0; i < four.normal.size(); ++i) {
        int x, y;
        besideTheNumber(four, i, &x, &y);
        uint8_t seen[3];
        EXPECT_TRUE(waitForColour(x, y, four.page.entry.palette[four.normal[i].colourNumber], 16, 5000, seen))
            << four.normal[i].entry << " shows " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
    }
    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    ASSERT_EQ(0, waitForGameExit(&game, 10000));

    // Free mode on the same page: the red tube paints its largest region.
    saved = savedSettings();
    saved->numbersMode = false;
    ASSERT_NO_FATAL_FAILURE(startWith(saved));
    delete saved;
    const double red[3] = {-11.54, 2.575, 75};
    ASSERT_NO_FATAL_FAILURE(waitForTube(red, false));
    size_t largest = (size_t)(std::max_element(four.normalRadii.begin(), four.normalRadii.end()) - four.normalRadii.begin());
    canvasToWindow(four.normal[largest].cx, four.normal[largest].cy, width, height, &x, &y);
    besideTheNumber(four, largest, &bx, &by);
    ASSERT_NO_FATAL_FAILURE(clickTube(red[0], red[1], red[2], false));
    waitMs(300);
    ASSERT_TRUE(clickAt(x, y));
    ASSERT_TRUE(moveTo(2, height - 2));
    uint8_t seen[3];
    EXPECT_TRUE(waitForColour(bx, by, kRed, 16, 5000, seen))
        << four.normal[largest].entry << " shows " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    ASSERT_EQ(0, waitForGameExit(&game, 10000));
    saved = savedSettings();
    EXPECT_EQ(1000400, currentPageId(*saved));
    EXPECT_TRUE(isRegionPainted(*saved, four.normal[largest].key)) << "free mode keeps its own paint";
    saved->numbersMode = true;
    EXPECT_EQ(four.normal.size(), currentPaintCount(*saved)) << "and the numbers stay painted";
    delete saved;
}

TEST_F(FamilyPlayTest, RemovedAndDamagedPagesAreLeftOutWithOneLineEachAndTheOthersArePlayed) {
    TestFamilyPage good;
    ASSERT_NO_FATAL_FAILURE(makePage("good.pak", 1000300, 3, 100, &good));
    std::vector<uint8_t> bytes = readWholeFile(good.page.path);
    ASSERT_TRUE(writeFileBytes(pages + "/cut.pak", std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)bytes.size() / 2)));
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = (uint8_t)(i * 2654435761u >> 13);
    ASSERT_TRUE(writeFileBytes(pages + "/noise.pak", noise));
    FamilyPage other = good.page;
    other.entry.pageId = 1000301;
    std::string badCounts = familyPageIni(other);
    size_t normal = badCounts.find("\nnormal=");
    badCounts.replace(normal, badCounts.find('\n', normal + 1) - normal, "\nnormal=0 99999 1");
    ASSERT_TRUE(rewriteArchive(good.page.path, pages + "/counts.pak", {}, {{"page.ini", badCounts}}));
    other.entry.pageId = 1000302;
    ASSERT_TRUE(rewriteArchive(good.page.path, pages + "/holey.pak", {"color2el1"}, {{"page.ini", familyPageIni(other)}}));

    // Progress on page 1, on the good page, and on a page whose archive was removed, the one last played.
    const int removed = 1000999;
    Settings* s = playerOnPage1(true);
    paintRegion(*s, 11, 0, 0, 0, 0);
    selectPage(*s, good.page.entry.pageId);
    const TestRegion& painted = good.normal.front();
    paintRegion(*s, painted.key, 0, 0, 0, painted.colourNumber);
    selectPage(*s, removed);
    paintRegion(*s, 11, 0, 0, 0, 0);
    paintRegion(*s, 21, 0, 0, 0, 1);
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    delete s;
    ASSERT_NO_FATAL_FAILURE(waitForTheSheet());
    ASSERT_NO_FATAL_FAILURE(waitForCurrentPage(1)) << "the removed page was the current one: page 1 opens";

    std::string errors = gameErrorOutput(game);
    std::vector<std::string> lines = linesStartingWith(errors, "tintaria: skipping ");
    EXPECT_EQ(4u, lines.size()) << errors;
    for (const char* name : {"cut.pak", "noise.pak", "counts.pak", "holey.pak"})
        EXPECT_EQ(1u, linesStartingWith(errors, "tintaria: skipping " + pages + "/" + name + ": ").size())
            << name << " in " << errors;
    EXPECT_NE(std::string::npos, errors.find("counts.pak: page.ini normal")) << errors;
    EXPECT_NE(std::string::npos, errors.find("holey.pak: entry color2el1 is missing")) << errors;

    // Before page 1 comes the last family page: the good one, with its region painted.
    ASSERT_TRUE(pressKey("Left"));
    ASSERT_NO_FATAL_FAILURE(waitForCurrentPage(good.page.entry.pageId));
    double first[3];
    ASSERT_TRUE(numberTubePlace(3, 0, first));
    ASSERT_NO_FATAL_FAILURE(waitForTube(first, true));
    ASSERT_TRUE(moveTo(2, height - 2));
    int x, y;
    besideTheNumber(good, 0, &x, &y);
    uint8_t seen[3];
    EXPECT_TRUE(waitForColour(x, y, good.page.entry.palette[painted.colourNumber], 16, 5000, seen))
        << painted.entry << " shows " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
    size_t next = 1;
    while (next < good.normal.size() && good.normalRadii[next] < 0.6) ++next;
    ASSERT_LT(next, good.normal.size());
    bool tubeTaken = false;
    ASSERT_NO_FATAL_FAILURE(paintWithItsTube(good, next, &tubeTaken));

    ASSERT_TRUE(pressKey("Right"));
    ASSERT_NO_FATAL_FAILURE(waitForCurrentPage(1));
    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    ASSERT_EQ(0, waitForGameExit(&game, 10000));

    Settings* saved = savedSettings();
    auto slot = std::find(saved->pageIds.begin(), saved->pageIds.end(), removed);
    ASSERT_NE(saved->pageIds.end(), slot) << "the removed page's progress stays in the settings";
    const NumberList& kept = saved->numberPaintNormal[(size_t)(slot - saved->pageIds.begin())];
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ(11, kept[0].key);
    EXPECT_EQ(0, kept[0].number);
    EXPECT_EQ(21, kept[1].key);
    EXPECT_EQ(1, kept[1].number);
    selectPage(*saved, good.page.entry.pageId);
    EXPECT_TRUE(isRegionPainted(*saved, painted.key));
    EXPECT_TRUE(isRegionPainted(*saved, good.normal[next].key));
    EXPECT_EQ(2u, currentPaintCount(*saved));
    selectPage(*saved, 1);
    EXPECT_TRUE(isRegionPainted(*saved, 11));
    EXPECT_EQ(1u, currentPaintCount(*saved));
    delete saved;
}
