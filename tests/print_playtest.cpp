// Printing from the real game through a real print server: a private cupsd
// (tests/support/cups_server.h) with a cups-pdf printer as its default, so
// what the game prints arrives as a PDF file the test reads with poppler.
//
// A grown-up opens the settings menu, presses the printer button, answers the
// grown-up gate (its sum read off the screen and its value typed on its
// keypad, tests/support/gate_reading.h) and picks
// what to print: the painted picture on the printer's A4 paper, then, once
// the printer takes Letter, the numbered white page with its legend. Each
// comes out as one page of the printer's paper with the page on it: the
// painted one in the page's colours, the numbered one white but for the
// legend's swatches. Then the printer refuses jobs: the game says the page
// could not be printed; and once it is deleted, that there is no printer, and
// goes on to end normally.
//
// The test needs root (cups-pdf prints only under a cupsd run as root), cupsd,
// lpadmin, cups-pdf and poppler-utils. Without them it is skipped with the
// reason, except under CI, where it fails. With TINTARIA_PRINT_SHOTS set to a
// folder it saves screenshots of the menu, the gate, the choice and the
// messages there, and the printed pages as PNG images.
#include "game/game.h"
#include "resources/resources.h"
#include "store/store.h"
#include "support/cups_server.h"
#include "support/gate_reading.h"
#include "support/play_harness.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What a printed PDF holds: its pages and paper, and its first page as pixels.
struct PrintedPage {
    int pages = 0;
    double widthPoints = 0, heightPoints = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// How a message's badge is coloured: green when the page went to the printer, orange when there is none, red
// when it could not be printed.
enum BadgeColour { BADGE_GREEN, BADGE_ORANGE, BADGE_RED };
const char* const kBadgeNames[] = {"green", "orange", "red"};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// Eye-facing scene depths: the menu's pieces; the choice's and message's panel, their content and pieces.
const double kMenuPieces = 81.7, kInnerContent = 82.55, kInnerPieces = 82.7;
const double kPrintButton[2] = {-3.35, -0.73};
const double kCards[2][2] = {{-1.85, 0.0}, {2.25, 0.0}};  // painted, numbered
const double kOkButton[2] = {0.187, -1.633};
// The message's badge, on the printer left of the words: a point of its body clear of its tick or mark.
const double kBadge[2] = {-2.23 - 0.25, 0.43 - 0.05};
const char* const kLanguageCodes[5] = {"en", "de", "es", "ru", "fr"};
const char kPrinter[] = "pdf";

// ---------------------------------------------------------------------------
// Reading what was printed
// ---------------------------------------------------------------------------

bool readPrintedPage(const std::string& pdf, const std::string& scratch, PrintedPage* page) {
    std::string info;
    if (runProgram({"pdfinfo", pdf}, &info) != 0) return false;
    const char* pages = strstr(info.c_str(), "Pages:");
    const char* size = strstr(info.c_str(), "Page size:");
    if (!pages || !size || sscanf(pages, "Pages: %d", &page->pages) != 1 ||
        sscanf(size, "Page size: %lf x %lf", &page->widthPoints, &page->heightPoints) != 2)
        return false;
    if (runProgram({"pdftoppm", "-r", "36", "-png", "-singlefile", pdf, scratch}) != 0) return false;
    std::vector<uint8_t> png = readWholeFile(scratch + ".png");
    SDL_Surface* surface = png.empty() ? nullptr : decodeImageEntry(png.data(), (int32_t)png.size());
    if (!surface) return false;
    page->width = surface->w;
    page->height = surface->h;
    page->rgba.resize((size_t)surface->w * surface->h * 4);
    for (int y = 0; y < surface->h; ++y)
        memcpy(&page->rgba[(size_t)y * surface->w * 4], (uint8_t*)surface->pixels + (size_t)y * surface->pitch,
               (size_t)surface->w * 4);
    SDL_FreeSurface(surface);
    return true;
}

bool near(const uint8_t* p, const uint8_t rgb[3], int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs((int)p[c] - (int)rgb[c]) > tolerance) return false;
    return true;
}

// How many pixels of the page have each of the page's colours, and how many are not white at all.
void countColours(const PrintedPage& page, const PageEntry& entry, std::vector<int>* counts, int* inked) {
    counts->assign(entry.colourCount, 0);
    *inked = 0;
    const uint8_t white[3] = {255, 255, 255};
    for (size_t i = 0; i < page.rgba.size(); i += 4) {
        const uint8_t* p = &page.rgba[i];
        if (!near(p, white, 12)) ++*inked;
        for (int c = 0; c < entry.colourCount; ++c)
            if (near(p, entry.palette[c], 6)) ++(*counts)[c];
    }
}

// Whether the page's edge, as wide as the margins, is bare paper.
bool marginsBlank(const PrintedPage& page) {
    int margin = (int)(page.width * 30.0 / page.widthPoints);  // a little inside the half-inch margins
    const uint8_t white[3] = {255, 255, 255};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            bool edge = x < margin || y < margin || x >= page.width - margin || y >= page.height - margin;
            if (edge && !near(&page.rgba[((size_t)y * page.width + x) * 4], white, 12)) return false;
        }
    return true;
}

bool isBadge(const uint8_t rgb[3], BadgeColour colour) {
    int r = rgb[0], g = rgb[1], b = rgb[2];
    if (colour == BADGE_GREEN) return g > r + 40 && g > b + 60;
    if (colour == BADGE_ORANGE) return r > 200 && r > g + 40 && g > b + 60;
    return r > 180 && r > g + 70 && std::abs(g - b) < 45;
}

class PrintTest : public PlayHarness {
protected:
    CupsServer server;
    GateWords words;  // of the player's language
    std::string previousServer;
    bool hadServer = false;
    const PageEntry* entry = nullptr;

    void SetUp() override {
        std::string missing = cupsServerMissing();
        if (!missing.empty()) {
            if (getenv("CI")) FAIL() << "printing cannot be tested on this machine, it lacks: " << missing;
            GTEST_SKIP() << "printing is not tested: this machine lacks " << missing;
        }
        PlayHarness::SetUp();
        std::string failure;
        chmod(dir.c_str(), 0711);  // the print filters, run as lp, reach the server's folder in it
        ASSERT_TRUE(startCupsServer(dir + "/cups", &server, &failure)) << failure;
        const char* was = getenv("CUPS_SERVER");
        hadServer = was != nullptr;
        previousServer = was ? was : "";
        // The game and lpadmin talk to this server alone, and no variable picks another printer.
        setenv("CUPS_SERVER", server.socket.c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        entry = findPage(1);
        ASSERT_NE(nullptr, entry);
    }

    void TearDown() override {
        if (server.folder.empty()) return;  // skipped
        killGame(&game);
        if (HasFailure()) {
            std::vector<uint8_t> log = readWholeFile(server.folder + "/log/error_log");
            printf("The print server's log:\n%s\n", std::string(log.begin(), log.end()).c_str());
        }
        stopCupsServer(&server);
        if (hadServer)
            setenv("CUPS_SERVER", previousServer.c_str(), 1);
        else
            unsetenv("CUPS_SERVER");
        PlayHarness::TearDown();
    }

    void shot(const char* name) {
        const char* folder = getenv("TINTARIA_PRINT_SHOTS");
        if (!folder || !*folder) return;
        EXPECT_TRUE(saveScreenshot(std::string(folder) + "/print-" + name + ".png"));
    }

    void openTheSettingsMenu() {
        uint8_t before[3];
        colourAt(kPrintButton[0], kPrintButton[1], kMenuPieces, before);
        sceneClick(0.92 - 39 * 0.41421356237309503 * width / height + 0.1, toolbarRowY(), 61);
        waitForChangeAt(kPrintButton[0], kPrintButton[1], kMenuPieces, before);
        waitMs(600);  // the menu has grown: its buttons react
    }

    // Waits until the gate's teal rim shows where only the fully grown gate reaches.
    void waitForTheGate() {
        int x, y;
        sceneToWindow(kGateRim.x, kGateRim.z, kGatePanelDepth, width, height, &x, &y);
        uint8_t rgb[3] = {0, 0, 0};
        for (int waited = 0; waited < 20000; waited += 100) {
            Screenshot screen;
            ASSERT_TRUE(takeScreenshot(&screen));
            pixelAt(screen, x, y, rgb);
            if (rgb[1] > rgb[0] + 60 && rgb[2] > rgb[0] + 60) {
                waitMs(300);
                return;
            }
            waitMs(100);
        }
        FAIL() << "the gate did not open; seen " << (int)rgb[0] << "," << (int)rgb[1] << "," << (int)rgb[2];
    }

    // The printer button, the gate answered rightly, and the card of that kind (0 painted, 1 numbered).
    void choose(int kind) {
        sceneClick(kPrintButton[0], kPrintButton[1], kMenuPieces);
        ASSERT_NO_FATAL_FAILURE(waitForTheGate());
        ASSERT_TRUE(moveTo(width - 4, height - 4));  // neither the pointer nor the brush covers the words
        waitMs(400);  // the keys shrink back from any hover
        shot("gate");
        Screenshot screen;
        ASSERT_TRUE(takeScreenshot(&screen));
        GateSum sum = readGateSum(words, screen);
        ASSERT_TRUE(gateSumLegible(sum)) << "each word of the sum stands at its place; " << sum.misses
                                         << " points differ";
        uint8_t before[3];
        colourAt(kCards[kind][0], kCards[kind][1], kInnerPieces, before);
        for (const GatePoint& at : gateAnswerPresses(gateSumValue(sum))) sceneClick(at.x, at.z, kGatePiecesDepth);
        waitForChangeAt(kCards[kind][0], kCards[kind][1], kInnerPieces, before);  // the choice has grown
        waitMs(300);
        shot("choice");
        sceneClick(kCards[kind][0], kCards[kind][1], kInnerPieces);
    }

    // Waits until the message shows its badge in that colour.
    void waitForMessage(BadgeColour colour) {
        int x, y;
        sceneToWindow(kBadge[0], kBadge[1], kInnerContent, width, height, &x, &y);
        uint8_t rgb[3] = {0, 0, 0};
        for (int waited = 0; waited < 30000; waited += 200) {
            Screenshot screen;
            ASSERT_TRUE(takeScreenshot(&screen));
            pixelAt(screen, x, y, rgb);
            if (isBadge(rgb, colour)) return;
            waitMs(200);
        }
        FAIL() << "no " << kBadgeNames[colour] << " badge; seen " << (int)rgb[0] << ","
               << (int)rgb[1] << "," << (int)rgb[2];
    }

    void acknowledge() {
        uint8_t before[3];
        colourAt(kOkButton[0], kOkButton[1], kInnerPieces, before);
        sceneClick(kOkButton[0], kOkButton[1], kInnerPieces);
        waitForChangeAt(kOkButton[0], kOkButton[1], kInnerPieces, before);  // the message is going
        waitMs(700);  // and has gone: until then no dialog control reacts
    }

    // The PDF the printer writes after the ones there were; empty when none comes within a minute.
    std::string waitForNewPdf(size_t printedBefore) {
        for (int waited = 0; waited < 60000; waited += 250) {
            std::vector<std::string> pdfs = printedPdfs(server);
            if (pdfs.size() > printedBefore) {
                waitMs(500);  // cups-pdf writes it whole, then sets its mode
                return pdfs.back();
            }
            waitMs(250);
        }
        return "";
    }
};

}  // namespace

TEST_F(PrintTest, PrintsWhatAGrownUpChoseOnThePrintersPaperAndSaysWhenThereIsNoPrinter) {
    std::string failure;
    ASSERT_TRUE(addPdfPrinter(server, kPrinter, "iso_a4_210x297mm", &failure)) << failure;
    std::vector<double> radii;
    ASSERT_TRUE(useBuiltPage1(&radii)) << "the pictures are built before the tests";
    Settings* s = playerOnPage1(true);
    std::string language = kLanguageCodes[getLanguage(*s)];
    for (const TestRegion& r : page1) {
        const uint8_t* rgb = entry->palette[r.colourNumber];
        paintRegion(*s, r.key, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, r.colourNumber);
    }
    ASSERT_NO_FATAL_FAILURE(startWith(s));
    delete s;
    ASSERT_TRUE(loadGateWords(dir + "/lang" + language + ".pak", &words, &failure)) << failure;
    const uint8_t black[3] = {0, 0, 0};
    uint8_t seen[3];
    ASSERT_TRUE(waitForSettledPixel(width / 2, height / 2, black, 20000, seen));
    ASSERT_NO_FATAL_FAILURE(openTheSettingsMenu());

    // The painted picture, on the printer's A4 paper.
    ASSERT_NO_FATAL_FAILURE(choose(0));
    ASSERT_NO_FATAL_FAILURE(waitForMessage(BADGE_GREEN));
    shot("sent");
    std::string painted = waitForNewPdf(0);
    ASSERT_NE("", painted) << "the printer wrote no PDF";
    ASSERT_NO_FATAL_FAILURE(acknowledge());
    shot("menu");  // back in the menu, its printer button left of the web link

    // The numbered page, once the printer takes Letter.
    ASSERT_TRUE(addPdfPrinter(server, kPrinter, "na_letter_8.5x11in", &failure)) << failure;
    ASSERT_NO_FATAL_FAILURE(choose(1));
    ASSERT_NO_FATAL_FAILURE(waitForMessage(BADGE_GREEN));
    std::string numbered = waitForNewPdf(1);
    ASSERT_NE("", numbered) << "the printer wrote no second PDF";
    ASSERT_NO_FATAL_FAILURE(acknowledge());

    // A printer that takes no jobs: the game says the page could not be printed.
    ASSERT_TRUE(rejectJobs(server, kPrinter));
    ASSERT_NO_FATAL_FAILURE(choose(1));
    ASSERT_NO_FATAL_FAILURE(waitForMessage(BADGE_RED));
    shot("failed");
    ASSERT_NO_FATAL_FAILURE(acknowledge());

    // No printer: the game says so, and goes on.
    ASSERT_TRUE(deletePrinter(server, kPrinter));
    ASSERT_NO_FATAL_FAILURE(choose(0));
    ASSERT_NO_FATAL_FAILURE(waitForMessage(BADGE_ORANGE));
    shot("noprinter");
    ASSERT_NO_FATAL_FAILURE(acknowledge());
    EXPECT_EQ(2u, printedPdfs(server).size()) << "nothing more was printed";
    ASSERT_TRUE(pressKey("Escape"));  // closes the menu
    waitMs(800);
    ASSERT_NO_FATAL_FAILURE(leaveThroughTheExitConfirmation());
    EXPECT_EQ(0, waitForGameExit(&game, 10000)) << "the game went on and ended normally";

    struct Expected {
        const char* what;
        std::string pdf;
        double widthPoints, heightPoints;
    } prints[2] = {{"the painted picture", painted, 595.28, 841.89}, {"the numbered page", numbered, 612, 792}};
    int inked[2];
    std::vector<int> counts[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(prints[i].what);
        PrintedPage page;
        const char* shots = getenv("TINTARIA_PRINT_SHOTS");
        std::string scratch = (shots && *shots ? std::string(shots) + "/print-pdf" : dir + "/page") + std::to_string(i);
        ASSERT_TRUE(readPrintedPage(prints[i].pdf, scratch, &page));
        EXPECT_EQ(1, page.pages);
        EXPECT_NEAR(prints[i].widthPoints, page.widthPoints, 1.5);
        EXPECT_NEAR(prints[i].heightPoints, page.heightPoints, 1.5);
        EXPECT_TRUE(marginsBlank(page)) << "the page lies inside the margins";
        countColours(page, *entry, &counts[i], &inked[i]);
        EXPECT_GT(inked[i], page.width * page.height / 10) << "the page is on the paper";
        for (int c = 0; c < entry->colourCount; ++c)
            EXPECT_GT(counts[i][c], 0) << "colour " << c + 1 << " is on the page (in the picture or the legend)";
    }
    // The painted picture is in its colours; the numbered page is white but for its outlines, numbers and legend.
    int paintedColours = 0, numberedColours = 0;
    for (int c = 0; c < entry->colourCount; ++c) {
        paintedColours += counts[0][c];
        numberedColours += counts[1][c];
    }
    EXPECT_GT(paintedColours, inked[0] / 2);
    EXPECT_LT(numberedColours * 5, paintedColours);
}
