// A child finishing a picture in the real game finds it in the pictures
// folder: the last region painted, the PNG file is in the Tintaria folder of
// the run's own HOME, whole even when the child quits at once, drawn from the
// page with every region in its colour;
// finishing the same page again keeps both files; where the folder cannot be
// written the game goes on, with one line on standard error.
#include "game/game.h"
#include "resources/resources.h"
#include "store/store.h"
#include "support/play_harness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class KeepingPlayTest : public PlayHarness {
protected:
    // Waits until the page shows its painted regions (region 12 in colour 1).
    void waitForThePaintedPage() {
        int x, y;
        regionPoint(regionWithKey(12), &x, &y);
        const uint8_t red[3] = {204, 0, 0};
        uint8_t seen[3];
        ASSERT_TRUE(waitForColour(x, y, red, 16, 20000, seen))
            << "region 12 shows " << (int)seen[0] << "," << (int)seen[1] << "," << (int)seen[2];
        waitMs(300);
    }
};

// The last region the child paints, and its tube: tube 1 of a nine-colour page.
const int kLastKey = 11;
const double kTube1[3] = {-9.857, 5.282, 77};

// Page 1 with every region painted but the last one, in colour-by-number mode.
Settings* almostFinishedPage1(const std::vector<TestRegion>& regions) {
    Settings* s = playerOnPage1(true);
    for (const TestRegion& r : regions)
        if (r.key != kLastKey) paintRegion(*s, r.key, 0, 0, 0, r.colourNumber);
    return s;
}

// Lines of the game's standard error that are its own.
int gameLines(const std::string& errors) {
    int lines = 0;
    for (size_t at = errors.find("tintaria: "); at != std::string::npos; at = errors.find("tintaria: ", at + 1)) ++lines;
    return lines;
}

// The kept pictures of page 1, sorted.
std::vector<std::string> keptPictures(const std::string& folder) { return fileNamesStartingWith(folder, "Red barn "); }

// Waits up to limitMs for the folder to hold count kept pictures.
bool waitForKept(const std::string& folder, size_t count, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 100) {
        if (keptPictures(folder).size() >= count) return true;
        waitMs(100);
    }
    return false;
}

}  // namespace

TEST_F(KeepingPlayTest, AFinishedPictureIsKeptEachTimeAndAFolderThatCannotBeWrittenCostsOneLine) {
    std::string kept = dir + "/home/Pictures/Tintaria";
    Settings* s = almostFinishedPage1(page1);
    const PageEntry* page = findPage(1);
    ASSERT_NE(nullptr, page);

    // The child takes tube 1 and paints the last region: the page is finished and kept.
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    ASSERT_NO_FATAL_FAILURE(waitForThePaintedPage());
    ASSERT_NO_FATAL_FAILURE(clickTube(kTube1[0], kTube1[1], kTube1[2], true));
    waitMs(300);
    int x, y;
    regionPoint(regionWithKey(kLastKey), &x, &y);
    ASSERT_TRUE(clickAt(x, y));
    // The child leaves at once, while the picture is being drawn: the game waits for it and ends.
    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    ASSERT_EQ(0, waitForGameExit(&game, 15000));
    std::vector<std::string> files = keptPictures(kept);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(std::string::npos, files[0].find('(')) << files[0];
    EXPECT_EQ(".png", files[0].substr(files[0].size() - 4));

    // Every region shows its number's colour at its middle, the last one painted too.
    std::vector<uint8_t> first = readWholeFile(kept + "/" + files[0]);
    SDL_Surface* image = decodeImageEntry(first.data(), (int32_t)first.size());
    ASSERT_NE(nullptr, image);
    EXPECT_GE(image->w, 2400);
    for (const TestRegion& r : page1) {
        double px, py;
        pageImagePoint(image->w, r.cx, r.cy, &px, &py);
        const uint8_t* p = (const uint8_t*)image->pixels + (int)py * image->pitch + (int)px * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(page->palette[r.colourNumber][c], p[c]) << "region " << r.key << " channel " << c;
    }
    SDL_FreeSurface(image);

    // The same page finished again (from the same progress) is kept beside the first.
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    ASSERT_NO_FATAL_FAILURE(waitForThePaintedPage());
    ASSERT_NO_FATAL_FAILURE(clickTube(kTube1[0], kTube1[1], kTube1[2], true));
    waitMs(300);
    ASSERT_TRUE(clickAt(x, y));
    ASSERT_TRUE(waitForKept(kept, 2, 30000));
    std::vector<std::string> both = keptPictures(kept);
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ(first, readWholeFile(kept + "/" + files[0])) << "the first picture is left as it was";
    std::string second = both[0] == files[0] ? both[1] : both[0];
    EXPECT_EQ(files[0].substr(0, files[0].size() - 4) + " (2).png", second);
    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    ASSERT_EQ(0, waitForGameExit(&game, 15000));
    EXPECT_EQ(0, gameLines(gameErrorOutput(game))) << gameErrorOutput(game);

    // A folder the game cannot write to: read-only, or, where permissions stop nothing (root), a file in
    // its place. The finish is celebrated, the game goes on: the arrow turns the page.
    if (geteuid() != 0) {
        ASSERT_EQ(0, chmod(kept.c_str(), 0555));
    } else {
        ASSERT_EQ(0, rename(kept.c_str(), (kept + "-aside").c_str()));
        ASSERT_TRUE(writeFileBytes(kept, {'x'}));
    }
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    ASSERT_NO_FATAL_FAILURE(waitForThePaintedPage());
    ASSERT_NO_FATAL_FAILURE(clickTube(kTube1[0], kTube1[1], kTube1[2], true));
    waitMs(300);
    ASSERT_TRUE(clickAt(x, y));
    std::string errors;
    for (int waited = 0; waited < 30000 && gameLines(errors) == 0; waited += 200) {
        waitMs(200);
        errors = gameErrorOutput(game);
    }
    EXPECT_NE(std::string::npos, errors.find("cannot be kept")) << errors;
    EXPECT_EQ(1, gameLines(errors)) << errors;
    ASSERT_TRUE(pressKey("Right"));
    waitMs(1000);
    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    ASSERT_EQ(0, waitForGameExit(&game, 15000));
    Settings* saved = savedSettings();
    EXPECT_EQ(2, currentPageId(*saved)) << "the game went on after the failure";
    selectPage(*saved, 1);
    EXPECT_TRUE(isRegionPainted(*saved, kLastKey));
    delete saved;
    delete s;
    if (geteuid() != 0) chmod(kept.c_str(), 0755);
}
