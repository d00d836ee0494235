// The colouring game: the catalogue of pictures (the built-in ones and the
// family's own pages) and how a page is built, painting and completion, the
// paint tubes and the brush, the toolbar, and the bubbles that celebrate a
// finished picture.
#pragma once

#include "scene/scene.h"
#include "store/store.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct PakArchive;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

enum { PAGE_COUNT = 15, MAX_PAGE_COLOURS = 9, FREE_TUBE_COUNT = 18 };

// Family pages: their ids lie above every built-in page's; a page has 2 to 9 colours and at most
// FAMILY_PAGE_MOST_REGIONS regions in each variant; at most FAMILY_PAGE_MOST_PAGES are shown.
enum {
    FAMILY_PAGE_FIRST_ID = 1000000,
    FAMILY_PAGE_FEWEST_COLOURS = 2,
    FAMILY_PAGE_MOST_REGIONS = 999,
    FAMILY_PAGE_MOST_PAGES = 1000,
    FAMILY_PAGE_MOST_NAME_BYTES = 64
};

// One picture variant: its archive, colours and the number of regions of each colour.
struct PageVariant {
    const char* archive;
    int regionCounts[MAX_PAGE_COLOURS];  // E(N) for colour numbers 1 to colourCount
    // Put before every entry name of the variant ("color1el1", "list_nums", "list_kontur"): an
    // archive that holds both variants of a picture keeps them apart by it. Null for none.
    const char* entryPrefix = nullptr;
};

// One picture of the catalogue, in its two variants.
struct PageEntry {
    int pageId;
    int colourCount;                     // 8 or 9 for the built-in pages, 2 to 9 for a family's
    uint8_t palette[MAX_PAGE_COLOURS][3];
    PageVariant normal;
    PageVariant detailed;
};

// One region of a variant: its entry name, key and 0-based colour number.
struct PageRegion {
    char entryName[32];
    int key;
    int colourNumber;
};

// Answers of a conditional toolbar button's state function.
enum ToolQuery { TOOL_SHOULD_LEAVE = 1, TOOL_FORGET = 2, TOOL_MAY_REACT = 3, TOOL_RUN_COMMAND = 4 };
typedef bool (*ToolButtonState)(int query);

// A page a family made from its own picture: one archive in the pages folder, read at start-up.
// Both variants' archive names point into path.
struct FamilyPage {
    PageEntry entry;
    std::string path;                    // the archive's absolute path
    std::string name;                    // display name, UTF-8
    int64_t added;                       // seconds since the epoch
};

// The family pages of this run. A record is never removed while the game runs, so the PageEntry and
// PageVariant pointers the game keeps (currentPageVariant) stay valid; `shown` lists the ones the
// arrows reach after the built-in pages.
struct FamilyCatalogue {
    std::string folder;                  // where they are read from; empty for none
    std::deque<FamilyPage> records;      // every page read this run, replaced ones too
    std::vector<const FamilyPage*> shown;  // by added, then id (newest last)
};

// An RGBA image drawn from a page's own shapes (not a screenshot).
struct PageImage { int width = 0; int height = 0; std::vector<unsigned char> rgba; };
// How a page is drawn: as painted (regions in their painted colours, white where unpainted, outlines),
// or as a numbered white page to colour with crayons, with a legend of its colours (a swatch and a number each).
enum class PageImageKind { painted, numbered };

// One colour of a page drawing and the triangles it fills, in canvas units (x, y per corner, y upwards).
struct PageShapeLayer {
    uint8_t rgb[3];
    std::vector<float> corners;
};

// Everything a page drawing needs, copied out of the archive and the settings: drawn on any thread.
struct PageShapes {
    PageImageKind kind = PageImageKind::painted;
    std::vector<PageShapeLayer> layers;   // in drawing order, each over the ones before
    std::vector<PageShapeLayer> legend;   // numbered kind: the colour of each number (1 first); no corners
};

// Opens a screen; the value is the selected tube for the colour dialog, 0 otherwise.
typedef void (*ScreenOpener)(int value);

// The screens the toolbar opens, made by the dialogs; null until they attach themselves.
struct ToolbarScreens {
    ScreenOpener exitDialog;      // close button and Escape
    ScreenOpener helpScreen;      // help button and F1
    ScreenOpener settingsMenu;    // menu button
    ScreenOpener clearDialog;     // clear button
    ScreenOpener colourDialog;    // colour button
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

extern const PageEntry pageCatalogue[PAGE_COUNT];
// Where the picture node stands in the page holder: the corner of the picture canvas (x, y, z).
extern const double pictureCanvasCorner[3];
extern FamilyCatalogue familyCatalogue;

// Page state
extern const PageVariant* currentPageVariant;   // what the next rebuild builds
extern bool pageRebuildRequested;
extern bool keepBrushColour;                    // one-shot: the next build keeps the brush
extern bool keepPalette;                        // one-shot: the next rebuild keeps the tubes
extern SceneNode* pageHolder;
extern SceneNode* paletteHolder;
extern int pageColourCount;

// Brush state
extern double brushColour[3];
extern bool noColourChosen;
extern int selectedTube;                        // 0-based
extern int hintTube;                            // 1-based, 0 = none

// Undo and toolbar state
extern bool undoAvailable;
extern std::vector<ColourEntry> undoHistory;
extern bool backShown, clearShown, resetShown, colourShown;
extern ToolbarScreens toolbarScreens;

// Colour dialog: the left button was seen held while the palette image was hovered.
extern bool palettePressLatch;

// Keeping pictures: the page on screen was painted in free mode since it was last kept or built.
extern bool freePictureUnkept;

// Celebration state
extern std::vector<int> burstTubeNumbers;
extern int burstsLeft;
extern int nextBurstTube;
extern bool burstPending;

// ---------------------------------------------------------------------------
// Catalogue and pages
// ---------------------------------------------------------------------------

// Number of pages the arrows go through: the built-in ones, then the family pages shown.
int catalogueSize();
// The page at a position of that round (0 is page 1); null outside it.
const PageEntry* catalogueEntry(int index);
// The position of a page id in that round; -1 when it is not there.
int catalogueIndex(int pageId);
// The catalogue entry of a page id; null for an id outside the catalogue.
const PageEntry* findPage(int pageId);
// The variant of the entry that a detailed switch selects.
const PageVariant* pageVariant(const PageEntry* page, bool detailed);
// The entry a variant belongs to; null when its page is not in the catalogue (a family page gone).
const PageEntry* variantPage(const PageVariant* variant);
// Number of regions of a variant.
int variantRegionCount(const PageEntry* page, const PageVariant* variant);
// The regions of a variant in ascending byte order of their entry names.
std::vector<PageRegion> variantRegions(const PageEntry* page, const PageVariant* variant);
// Region key of colour number N (1-based) and element M: the digits of N followed by those of M.
int regionKey(int colourNumber, int element);

// Endless action of pageHost (user data: paletteHost): performs a requested rebuild.
void pageLoader(void* paletteHostNode);
// Single-tick action of a new pageHolder: builds currentPageVariant under currentNode.
void pageBuilder(void* userData);
// Creates one pickable region node under the parent.
void buildRegion(const char* archive, const char* entryName, int key, int colourNumber, SceneNode* parent);
// Requests a rebuild of the current page in the variant the detailed switch selects.
void selectPageBuilder();
// Requests the next page (after 15 come the family pages, after the last of them 1).
void nextPage();
// Requests the previous page (before 1 comes the last family page, or 15).
void previousPage();
// The name a picture is known by: a family page's own, else the built-in picture's (English); "Picture" for none.
std::string pageName(const PageEntry* page);
// Requests a rebuild showing the page of that id, as the arrows do; false (nothing requested) when the
// catalogue has no such page.
bool openPageById(int pageId);

// ---------------------------------------------------------------------------
// Family pages
// ---------------------------------------------------------------------------

// Reads the text of a family page's "page.ini" strictly into the page's entry, name and date (archive
// names left null, the detailed variant's entry prefix "detailed/"); false, with why in reason, when any
// line or value is not as the pages folder's format says.
bool parsePageIni(const char* text, size_t size, FamilyPage* page, std::string* reason);
// Checks a family page's archive: its "page.ini" (parsePageIni), every region entry and both overlays
// of both variants present as model streams, and the two textures present; false, with why, otherwise.
bool checkFamilyArchive(const PakArchive* archive, FamilyPage* page, std::string* reason);
// Start-up, once the settings are read: the folder of family pages (empty for none) is read as
// rescanFamilyPages reads it.
void loadFamilyPages(const std::string& folder);
// Reads every "*.pak" of the folder again and checks it whole (the archive is freed after the check):
// pages that pass are shown, by added, then id; one that fails, or whose id an earlier file (by name)
// has, is left out with one line on standard error. Never fails: a missing or unreadable folder shows none.
void rescanFamilyPages();
// Opens the archive of the variant the next build wants (+1 library reference, which the builder drops
// with releaseArchive once it has built): that variant, or page 1's of the same detail when it belongs to
// a family page that is no longer shown or whose archive is gone, damaged or changed (that page is then
// reported on standard error and leaves the catalogue; its progress stays in the settings). A page still
// on the screen is built again from the archive in memory.
const PageVariant* openBuildableVariant(const PageVariant* wanted);

// ---------------------------------------------------------------------------
// Page images (drawn from the page's shapes, not from the screen)
// ---------------------------------------------------------------------------

// Draws the current page (its current variant) `width` pixels across (the numbered kind is taller: the legend
// below the picture). False, with `out` empty, when the page's shapes cannot be read. Main thread.
bool drawPageImage(PageImageKind kind, int width, PageImage* out);
// Copies what drawPageImage draws of the current page; false (out empty) when its shapes cannot be read.
// Main thread: it reads the archive library and the settings.
bool takePageShapes(PageImageKind kind, PageShapes* out);
// Draws copied shapes `width` pixels across (1 to 9600); false, out empty, outside that. Any thread.
bool drawPageShapes(const PageShapes& shapes, int width, PageImage* out);
// Height in pixels of a page image of that kind and width.
int pageImageHeight(PageImageKind kind, int width);
// The pixel position (x to the right, y downwards, from the top left corner) of a canvas point in an image
// `width` pixels across.
void pageImagePoint(int width, double canvasX, double canvasY, double* x, double* y);
// The pixel position of the middle of number's swatch (1-based) in the legend of a page of colourCount
// colours; false for a number outside 1 to colourCount or a count outside 1 to 9.
bool pageLegendSwatch(int width, int colourCount, int number, double* x, double* y);
// The image as PNG file bytes (RGB when every pixel is opaque); false (out empty) for an image whose size and
// pixels disagree or when encoding fails. Any thread.
bool encodePageImagePng(const PageImage& image, std::vector<uint8_t>* out);
// Writes `image` as a PNG file at `path` (written to a temporary file, then renamed). False on failure, nothing left behind.
bool writePageImagePng(const PageImage& image, const std::string& path);

// ---------------------------------------------------------------------------
// Keeping pictures (PNG files in the player's pictures folder)
// ---------------------------------------------------------------------------

// Keeps the page on screen, as painted, in the "Tintaria" folder of the player's pictures folder: its shapes
// are copied now, drawn and written on the keeper's thread. A failure costs one line on standard error.
void keepPagePicture();
// A page turn in free mode: keeps the page on screen when it was painted since it was last kept and is not blank.
void keepTurnedFreePicture();
// The file name of a kept picture: its name (characters no file name may hold made "-"), the date, and from
// the second attempt on the attempt's number, e.g. "Red barn 2026-12-13 (2).png".
std::string keptPictureFileName(const std::string& name, const std::string& date, int attempt);
// Lets the keeper's thread write every picture handed to it, then ends it (the game's end waits for it).
void stopPictureKeeper();

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

// Endless action of a region (iparam1 key, iparam2 colour number): colour fade and click rule.
void regionBehaviour(void* userData);

// ---------------------------------------------------------------------------
// Palette, tubes and brush
// ---------------------------------------------------------------------------

// Single-tick action of a new paletteHolder: creates the tube slots.
void paletteBuilder(void* userData);
// Where the slot of tube index (0-based) of a page of count colours stands in colour-by-number mode (scene
// x, y, z); false for no such tube (count outside 2 to 9, index outside the count).
bool numberTubePlace(int count, int index, double place[3]);
// Endless action of a tube slot: builds its tube, rebuilds it when its colour changes.
void tubeSlotBehaviour(void* userData);
// Endless action of a tube: celebration hook, hover growth, choosing the colour, hint.
void tubeBehaviour(void* ribbonNode);
// Tube animations (user data: the ribbon node): growth when built, bounce when chosen, wobble as a hint.
void tubeAppear(void* ribbonNode);
void tubeChosen(void* ribbonNode);
void tubeHint(void* ribbonNode);
// Single-tick action of cursorHost: builds the brush cursor under currentNode.
void buildBrush(void* userData);
// Endless actions of the brush: follow the mouse, show the brush colour.
void brushFollow(void* userData);
void brushTint(void* userData);
// Where a finger or the pointer meets the tube in the slot at (x, y, z): the middle of the tube body of
// that interface archive file, turned as the mode turns tubes, in scene coordinates (for the tests and
// the benchmark, which click tubes). False when the archive holds no tube.
bool tubeMiddle(const char* interfaceArchivePath, double x, double y, double z, bool numbersMode, double out[3]);

// ---------------------------------------------------------------------------
// Toolbar
// ---------------------------------------------------------------------------

// Single-tick action of toolbarNode: the five fixed buttons.
void buildToolbar(void* userData);
// Watchers of toolbarNode: show a conditional button when its condition holds.
void watchBackButton(void* userData);
void watchClearButton(void* userData);
void watchResetButton(void* userData);
void watchColourButton(void* userData);
// Ends the back button's history.
void forgetUndo();
// Undoes the last free-mode paint.
void undoLastPaint();
// The y of the toolbar row: just below the top edge at eye depth 39.
double toolbarRowY();

// ---------------------------------------------------------------------------
// Celebration
// ---------------------------------------------------------------------------

// Prepares twelve bursts, the first from tube n (1-based).
void startCelebration(int n);
// Called by every tube first in its tick: releases a burst when it is this tube's turn.
void tryCelebrationBurst();
// A puff of bubbles from the clicked tube (currentNode).
void spawnClickBubbles();

// ---------------------------------------------------------------------------
// Colour dialog
// ---------------------------------------------------------------------------

// Builder for runOnce with the 0-based tube index: replaces the tube's colour with one from a palette image.
void buildColourDialog(void* userData);
// Endless action of the palette image (user data: the preview swatch): preview, and take the colour on release.
void paletteHover(void* previewSwatch);
// Single-tick actions that carry the taken colour to the brush and the settings, then close the dialog.
void takeHoverColour(void* fixedSwatch);
void applyChosenColour(void* container);
// Single-tick action of a cancelled colour dialog: the brush gets back the tube's colour.
void restoreBrush(void* userData);

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

// Attaches the game's actions to the fixed nodes made at start-up.
void attachGame(SceneNode* toolbarNode, SceneNode* pageHost, SceneNode* paletteHost, SceneNode* cursorHost);
