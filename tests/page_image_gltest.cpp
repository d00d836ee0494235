// A page drawn from its own shapes at print size: the garden test picture is
// built by the picture builder as page 7 and shown by the game; the drawing of
// the page on screen has every region's colour at its label point and ink on
// the outlines, the numbered drawing has no colour in the picture and a legend
// whose swatches show the tubes' colours; the PNG file holds the same pixels.
#include "game/game.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "store/store.h"
#include "support/scene_harness.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A region as the manifest lists it: key, colour number (1-based) and label point.
struct LabelledRegion {
    int key;
    int colour;
    double x, y;
};

// Print width: 8 inches at 300 dots per inch.
const int kPrintWidth = 2400;

std::string studioPath() {
    const char* tools = getenv("TINTARIA_TOOLS_DIR");
    return std::string(tools && *tools ? tools : TINTARIA_BINARY_DIR "/tools") + "/tintaria-studio";
}

std::vector<LabelledRegion> manifestRegions(const std::string& path) {
    std::vector<uint8_t> bytes = readWholeFile(path);
    std::string text(bytes.begin(), bytes.end());
    std::vector<LabelledRegion> regions;
    size_t at = text.find("\"regions\":");
    while (at != std::string::npos && (at = text.find("{\"key\":", at + 1)) != std::string::npos) {
        LabelledRegion r;
        const char* p = text.c_str() + at;
        r.key = atoi(p + 7);
        r.colour = atoi(strstr(p, "\"colour\":") + 9);
        sscanf(strstr(p, "\"label\":") + 8, " [%lf, %lf]", &r.x, &r.y);
        regions.push_back(r);
    }
    return regions;
}

// A colour of its own for every region, far apart from the others.
void distinctColour(int i, uint8_t rgb[3]) {
    static const uint8_t levels[5] = {40, 90, 140, 190, 240};
    rgb[0] = levels[i % 5];
    rgb[1] = levels[(i / 5) % 5];
    rgb[2] = levels[(i / 25) % 5];
}

const unsigned char* pixelAt(const PageImage& image, double x, double y) {
    int px = (int)x, py = (int)y;
    if (px < 0 || py < 0 || px >= image.width || py >= image.height) return nullptr;
    return &image.rgba[((size_t)py * (size_t)image.width + (size_t)px) * 4];
}

const unsigned char* canvasPixel(const PageImage& image, double cx, double cy) {
    double x, y;
    pageImagePoint(image.width, cx, cy, &x, &y);
    return pixelAt(image, x, y);
}

class PageImageTest : public SceneHarness {
protected:
    std::vector<LabelledRegion> regions;

    void SetUp() override {
        SceneHarness::SetUp();
        std::string command = "TINTARIA_PICTURES_SOURCES='" TINTARIA_FIXTURES_DIR "/pictures/garden' '" + studioPath() +
                              "' '" + dir + "' pictures > /dev/null 2>&1";
        int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        regions = manifestRegions(dir + "/page07.json");
        ASSERT_EQ(31u, regions.size());
        selectPage(*settings, 7);
    }

    // The page on screen, built by the game.
    void showPage() {
        createScene();
        frame();
        frame();
        ASSERT_EQ(7, currentPageId(*settings));
    }
};

}  // namespace

TEST_F(PageImageTest, ThePaintedPageHasEachRegionsColourAtItsLabelAndInkOnTheOutlines) {
    settings->numbersMode = false;
    for (size_t i = 0; i + 1 < regions.size(); ++i) {   // the last region stays unpainted
        uint8_t rgb[3];
        distinctColour((int)i, rgb);
        paintRegion(*settings, regions[i].key, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, regions[i].colour - 1);
    }
    showPage();
    PageImage image;
    ASSERT_TRUE(drawPageImage(PageImageKind::painted, kPrintWidth, &image));
    ASSERT_EQ(kPrintWidth, image.width);
    EXPECT_EQ(pageImageHeight(PageImageKind::painted, kPrintWidth), image.height);
    ASSERT_EQ((size_t)image.width * (size_t)image.height * 4, image.rgba.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        uint8_t expected[3] = {255, 255, 255};
        if (i + 1 < regions.size()) distinctColour((int)i, expected);
        const unsigned char* p = canvasPixel(image, regions[i].x, regions[i].y);
        ASSERT_NE(nullptr, p);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(expected[c], p[c]) << "region " << regions[i].key << " channel " << c;
    }
    // The outlines: on the canvas edge and on the sun's rim (an ellipse around (25, 15), radii 2.5 and 2).
    const double rims[][2] = {{15.0, 0.0}, {25.0, 17.0}, {22.5, 15.0}};
    for (const double* r : rims) {
        const unsigned char* p = canvasPixel(image, r[0], r[1]);
        ASSERT_NE(nullptr, p);
        EXPECT_LT(p[0] + p[1] + p[2], 3 * 110) << "outline at " << r[0] << ", " << r[1];
    }
    // The margin around the canvas is white, and the whole picture fits in: no ink on the image's border.
    for (int x = 0; x < image.width; x += 7) {
        EXPECT_EQ(255, pixelAt(image, x, 0)[0]);
        EXPECT_EQ(255, pixelAt(image, x, image.height - 1)[1]);
    }
}

TEST_F(PageImageTest, TheNumberedPageIsInkOnWhiteWithALegendOfTheTubesColours) {
    settings->numbersMode = true;
    paintRegion(*settings, regions[0].key, 0, 0, 0, regions[0].colour - 1);  // painted or not, it is white here
    showPage();
    setCustomColour(*settings, 2, 0.2, 0.4, 0.8);   // the player's own colour for tube 3
    PageImage image;
    ASSERT_TRUE(drawPageImage(PageImageKind::numbered, kPrintWidth, &image));
    const PageEntry* page = findPage(7);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(pageImageHeight(PageImageKind::numbered, kPrintWidth), image.height);
    EXPECT_GT(image.height, pageImageHeight(PageImageKind::painted, kPrintWidth)) << "the legend lies below";

    // Every pixel of the picture is white, ink or a blend of the two: no region is coloured in.
    double bottomX, bottomY;
    pageImagePoint(image.width, 0, -0.5, &bottomX, &bottomY);
    int coloured = 0, inked = 0;
    for (int y = 0; y < (int)bottomY; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = pixelAt(image, x, y);
            if (abs(p[0] - p[1]) > 3 || p[2] - p[0] > 10 || p[2] < p[0]) ++coloured;
            if (p[0] < 128) ++inked;
        }
    EXPECT_EQ(0, coloured);
    EXPECT_GT(inked, 1000) << "outlines and numbers";

    // One swatch per colour, in the tube's colour; the numbers beside them are in ink.
    for (int n = 1; n <= page->colourCount; ++n) {
        double x, y;
        ASSERT_TRUE(pageLegendSwatch(image.width, page->colourCount, n, &x, &y));
        const unsigned char* p = pixelAt(image, x, y);
        ASSERT_NE(nullptr, p);
        uint8_t expected[3] = {page->palette[n - 1][0], page->palette[n - 1][1], page->palette[n - 1][2]};
        if (n == 3) {
            expected[0] = 51;
            expected[1] = 102;
            expected[2] = 204;
        }
        for (int c = 0; c < 3; ++c) EXPECT_EQ(expected[c], p[c]) << "swatch " << n << " channel " << c;
    }
    double one, two, y;
    pageLegendSwatch(image.width, page->colourCount, 1, &one, &y);
    pageLegendSwatch(image.width, page->colourCount, 2, &two, &y);
    int digitInk = 0;
    for (int x = (int)one; x < (int)two; ++x)
        for (int dy = -40; dy <= 40; ++dy)
            if (pixelAt(image, x, y + dy)[0] < 128) ++digitInk;
    EXPECT_GT(digitInk, 200) << "the digit 2 between the first two swatches";
    EXPECT_FALSE(pageLegendSwatch(image.width, page->colourCount, page->colourCount + 1, &one, &y));
}

TEST_F(PageImageTest, NothingIsDrawnForAPageNotOnScreenOrASizeOutOfReach) {
    showPage();
    PageImage image;
    image.width = 3;
    const PageVariant* shown = currentPageVariant;
    currentPageVariant = &findPage(1)->normal;   // a page other than the one the settings show
    EXPECT_FALSE(drawPageImage(PageImageKind::painted, 600, &image));
    EXPECT_EQ(0, image.width);
    EXPECT_TRUE(image.rgba.empty());
    currentPageVariant = shown;
    EXPECT_FALSE(drawPageImage(PageImageKind::painted, 0, &image));
    EXPECT_FALSE(drawPageImage(PageImageKind::painted, 9601, &image));
    EXPECT_TRUE(drawPageImage(PageImageKind::painted, 600, &image));
}

TEST_F(PageImageTest, ThePngFileHoldsTheImagesPixelsAndAFailedWriteLeavesNothing) {
    showPage();
    PageImage image;
    ASSERT_TRUE(drawPageImage(PageImageKind::numbered, 500, &image));
    std::string path = dir + "/page.png";
    ASSERT_TRUE(writePageImagePng(image, path));
    std::vector<uint8_t> bytes = readWholeFile(path);
    SDL_Surface* decoded = decodeImageEntry(bytes.data(), (int32_t)bytes.size());
    ASSERT_NE(nullptr, decoded);
    ASSERT_EQ(image.width, decoded->w);
    ASSERT_EQ(image.height, decoded->h);
    SDL_LockSurface(decoded);
    int differing = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* d = (const uint8_t*)decoded->pixels + y * decoded->pitch + x * 4;
            const unsigned char* p = pixelAt(image, x, y);
            if (memcmp(d, p, 4) != 0) ++differing;
        }
    SDL_UnlockSurface(decoded);
    SDL_FreeSurface(decoded);
    EXPECT_EQ(0, differing);

    // A folder that cannot be made (its parent is a file) stands for a read-only one, also for root.
    std::string notAFolder = dir + "/page.png/inside";
    EXPECT_FALSE(writePageImagePng(image, notAFolder + "/page.png"));
    PageImage broken = image;
    broken.rgba.pop_back();
    EXPECT_FALSE(writePageImagePng(broken, dir + "/broken.png"));
    EXPECT_TRUE(fileNamesStartingWith(dir, "broken").empty());
}


// ---------------------------------------------------------------------------
// Keeping pictures
// ---------------------------------------------------------------------------

TEST(KeptPictureFileName, IsThePicturesNameAndTheDateAndANumberFromTheSecondOn) {
    const struct {
        const char* name;
        int attempt;
        const char* expected;
    } cases[] = {
        {"Red barn", 1, "Red barn 2026-12-13.png"},
        {"Red barn", 2, "Red barn 2026-12-13 (2).png"},
        {"Grandma's cat: \"Mia\" / Tom?", 1, "Grandma's cat- -Mia- - Tom- 2026-12-13.png"},
        {" .. ", 3, "Picture 2026-12-13 (3).png"},
        {"Kätzchen", 1, "Kätzchen 2026-12-13.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, keptPictureFileName(c.name, "2026-12-13", c.attempt)) << c.name;
}

TEST_F(PageImageTest, AFreeModePageIsKeptWhenTheChildTurnsItAfterPainting) {
    settings->numbersMode = false;
    selectPage(*settings, 1);
    createScene();
    frames(2);
    ASSERT_EQ(1, currentPageId(*settings));
    std::string kept = dir + "/home/Pictures/Tintaria";

    // A colour chosen, one region painted by a click, then the arrow.
    brushColour[0] = 0.2, brushColour[1] = 0.6, brushColour[2] = 0.4;
    noColourChosen = false;
    SceneNode* region = pageHolder->children[0]->children[0];
    int key = region->runner.running.front().iparam1;
    click(region);
    ASSERT_TRUE(isRegionPainted(*settings, key));
    // The page turn of the arrows, to a page this scene has (1, 7 and 15).
    ASSERT_TRUE(openPageById(7));
    frames(3);
    ASSERT_EQ(7, currentPageId(*settings));
    stopPictureKeeper();
    std::vector<std::string> files = fileNamesStartingWith(kept, "Red barn ");
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(".png", files[0].substr(files[0].size() - 4));

    std::vector<uint8_t> bytes = readWholeFile(kept + "/" + files[0]);
    SDL_Surface* image = decodeImageEntry(bytes.data(), (int32_t)bytes.size());
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(2400, image->w);
    // The test page's regions are squares in a grid; the first region is painted, its neighbour is not.
    std::vector<TestRegion> regions = writeTestPage(dir + "/scratch.pak", 1, false);
    for (const TestRegion& r : regions) {
        if (r.key != key && r.key != regions[1].key) continue;
        double x, y;
        pageImagePoint(image->w, r.cx, r.cy, &x, &y);
        const uint8_t* p = (const uint8_t*)image->pixels + (int)y * image->pitch + (int)x * 4;
        uint8_t expected[3] = {51, 153, 102};
        if (r.key != key) expected[0] = expected[1] = expected[2] = 255;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(expected[c], p[c]) << "region " << r.key;
    }
    SDL_FreeSurface(image);

    // Turning on without painting keeps nothing more.
    ASSERT_TRUE(openPageById(1));
    frames(3);
    stopPictureKeeper();
    EXPECT_EQ(1u, fileNamesStartingWith(kept, "Red barn ").size());
    EXPECT_EQ(3u, fileNamesStartingWith(kept, "").size()) << "with . and ..: nothing else, no temporary file";
}
