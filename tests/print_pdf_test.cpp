// The printed page's PDF, as poppler reads it: one page of exactly the paper's
// size, the image as large as fits inside the half-inch margins with its
// proportions kept, centred, its colours as they were and transparency over
// white; and a clean refusal (no document) of an image that is not one.
#include "game/game.h"
#include "resources/resources.h"
#include "shell/shell.h"
#include "support/cups_server.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct FitCase {
    const char* name;
    int width, height;   // the image's pixels
    PrintPaper paper;
    double boxW, boxH;   // where the image must land, in points
};

const PrintPaper kA4 = {595.2756, 841.8898, "iso_a4_210x297mm"};
const PrintPaper kLetter = {612, 792, "na_letter_8.5x11in"};

// Wide images fill the width inside the margins, tall ones the height.
const FitCase kFitCases[] = {
    {"WideOnA4", 300, 200, kA4, 595.2756 - 72, (595.2756 - 72) * 200 / 300},
    {"TallOnLetter", 200, 400, kLetter, (792 - 72) * 200 / 400, 792 - 72},
    {"SquareOnLetter", 256, 256, kLetter, 612 - 72, 612 - 72},
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; }

// Red, with its top left quarter transparent.
PageImage testImage(int width, int height) {
    PageImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize((size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &image.rgba[((size_t)y * width + x) * 4];
            bool clear = x < width / 2 && y < height / 2;
            p[0] = 255;
            p[1] = p[2] = 0;
            p[3] = clear ? 0 : 255;
        }
    return image;
}

class PrintPdfFit : public ::testing::TestWithParam<FitCase> {};

}  // namespace

TEST_P(PrintPdfFit, OnePageOfThePapersSizeWithTheImageInsideTheMargins) {
    for (const char* program : {"pdfinfo", "pdftoppm"})
        if (runProgram({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}) != 0) {
            if (getenv("CI")) FAIL() << program << " (poppler-utils) is missing";
            GTEST_SKIP() << program << " (poppler-utils) is missing";
        }
    const FitCase& c = GetParam();
    std::vector<uint8_t> pdf = printPagePdf(testImage(c.width, c.height), c.paper);
    ASSERT_FALSE(pdf.empty());
    std::string dir = makeTempDir("pdf");
    ASSERT_TRUE(writeFileBytes(dir + "/page.pdf", pdf));
    std::string info;
    ASSERT_EQ(0, runProgram({"pdfinfo", dir + "/page.pdf"}, &info)) << info;
    EXPECT_NE(std::string::npos, info.find("Pages:           1\n")) << info;
    double w = 0, h = 0;
    const char* size = strstr(info.c_str(), "Page size:");
    ASSERT_TRUE(size && sscanf(size, "Page size: %lf x %lf", &w, &h) == 2) << info;
    EXPECT_NEAR(c.paper.widthPoints, w, 0.01);
    EXPECT_NEAR(c.paper.heightPoints, h, 0.01);

    // At 72 dots an inch a pixel is a point: the red lies in the expected box, the transparent quarter is white.
    ASSERT_EQ(0, runProgram({"pdftoppm", "-r", "72", "-png", "-singlefile", dir + "/page.pdf", dir + "/page"}));
    std::vector<uint8_t> png = readWholeFile(dir + "/page.png");
    SDL_Surface* shown = decodeImageEntry(png.data(), (int32_t)png.size());
    ASSERT_NE(nullptr, shown);
    int x0 = shown->w, y0 = shown->h, x1 = -1, y1 = -1;
    for (int y = 0; y < shown->h; ++y)
        for (int x = 0; x < shown->w; ++x) {
            const uint8_t* p = (const uint8_t*)shown->pixels + (size_t)y * shown->pitch + (size_t)x * 4;
            if (p[0] < 200 || p[1] > 60 || p[2] > 60) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    // Red but for a quarter: its box is the image's.
    double left = (c.paper.widthPoints - c.boxW) / 2, top = (c.paper.heightPoints - c.boxH) / 2;
    EXPECT_NEAR(left, x0, 2.0);
    EXPECT_NEAR(top, y0, 2.0);
    EXPECT_NEAR(left + c.boxW, x1 + 1, 2.0);
    EXPECT_NEAR(top + c.boxH, y1 + 1, 2.0);
    const uint8_t* corner = (const uint8_t*)shown->pixels + (size_t)(int)(top + c.boxH / 4) * shown->pitch +
                            (size_t)(int)(left + c.boxW / 4) * 4;
    EXPECT_GT(corner[1], 240) << "the transparent quarter is printed white";
    SDL_FreeSurface(shown);
    removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Papers, PrintPdfFit, ::testing::ValuesIn(kFitCases), caseName);

TEST(PrintPdf, AnImageThatIsNoneOrPaperWithoutRoomGivesNoDocument) {
    struct Refusal {
        const char* what;
        int width, height;
        size_t bytes;
        PrintPaper paper;
    } refusals[] = {
        {"no width", 0, 10, 0, kA4},
        {"a negative height", 10, -10, 400, kA4},
        {"fewer pixels than its size", 10, 10, 399, kA4},
        {"more pixels than its size", 10, 10, 401, kA4},
        {"a side beyond any the game draws", 20000, 1, 80000, kA4},
        {"paper no larger than its margins", 10, 10, 400, PrintPaper{72, 500, ""}},
    };
    for (const Refusal& r : refusals) {
        PageImage image;
        image.width = r.width;
        image.height = r.height;
        image.rgba.assign(r.bytes, 255);
        EXPECT_TRUE(printPagePdf(image, r.paper).empty()) << r.what;
    }
}
