// The catalogue of the fifteen pictures and their two variants, followed in
// the round of pages by the family pages (family_pages.cpp), how a page is
// built from its archive, the page loader and page navigation.
#include "game/game.h"

#include "resources/resources.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// Page id, colour count, palette (0-255), then the normal and the detailed
// variant: archive and region count of each colour number.
constexpr PageEntry pageCatalogue[PAGE_COUNT] = {
    {1, 9, {{204, 0, 0}, {251, 255, 193}, {72, 60, 50}, {0, 128, 0}, {255, 223, 0}, {255, 204, 139}, {255, 233, 115}, {161, 109, 0}, {229, 183, 59}},
     {"page01.pak", {14, 10, 5, 1, 9, 1, 7, 6, 3}},
     {"hpage01.pak", {23, 14, 6, 8, 9, 1, 13, 8, 6}}},
    {2, 9, {{136, 206, 239}, {232, 244, 254}, {200, 225, 254}, {254, 242, 204}, {245, 236, 54}, {28, 163, 15}, {9, 115, 22}, {193, 178, 128}, {204, 127, 50}},
     {"page02.pak", {7, 12, 5, 4, 1, 5, 2, 5, 2}},
     {"hpage02.pak", {18, 23, 5, 4, 1, 5, 2, 5, 2}}},
    {3, 9, {{0, 128, 0}, {255, 240, 142}, {204, 0, 0}, {161, 18, 0}, {0, 98, 125}, {197, 153, 0}, {229, 228, 226}, {255, 218, 157}, {255, 223, 0}},
     {"page03.pak", {4, 8, 10, 7, 6, 5, 8, 10, 7}},
     {"hpage03.pak", {16, 28, 11, 7, 6, 6, 12, 12, 7}}},
    {4, 8, {{148, 180, 255}, {229, 228, 226}, {87, 0, 186}, {255, 127, 0}, {255, 223, 0}, {193, 157, 255}, {255, 192, 203}, {194, 255, 190}},
     {"page04.pak", {2, 6, 11, 1, 5, 3, 3, 4}},
     {"hpage04.pak", {20, 13, 13, 1, 7, 3, 3, 4}}},
    {5, 8, {{157, 213, 255}, {229, 228, 226}, {192, 192, 192}, {205, 127, 50}, {185, 205, 255}, {168, 96, 0}, {188, 247, 231}, {0, 90, 83}},
     {"page05.pak", {1, 9, 2, 4, 13, 3, 10, 10}},
     {"hpage05.pak", {19, 37, 4, 14, 13, 4, 16, 10}}},
    {6, 9, {{0, 128, 0}, {101, 67, 33}, {210, 180, 140}, {139, 151, 255}, {96, 0, 233}, {229, 255, 130}, {197, 46, 0}, {255, 223, 0}, {245, 147, 0}},
     {"page06.pak", {1, 3, 2, 6, 12, 1, 8, 9, 4}},
     {"hpage06.pak", {13, 3, 2, 6, 12, 23, 8, 9, 4}}},
    {7, 9, {{255, 188, 1}, {216, 153, 0}, {230, 255, 111}, {187, 27, 0}, {165, 29, 0}, {131, 25, 0}, {0, 128, 0}, {40, 100, 0}, {141, 0, 24}},
     {"page07.pak", {4, 3, 1, 2, 5, 4, 4, 2, 6}},
     {"hpage07.pak", {12, 4, 28, 5, 13, 4, 6, 2, 6}}},
    {8, 8, {{171, 10, 0}, {255, 227, 127}, {251, 254, 185}, {255, 223, 0}, {255, 193, 204}, {143, 88, 255}, {170, 208, 0}, {194, 178, 128}},
     {"page08.pak", {10, 6, 8, 11, 3, 4, 4, 2}},
     {"hpage08.pak", {20, 47, 16, 11, 3, 4, 4, 2}}},
    {9, 9, {{124, 20, 0}, {249, 255, 183}, {72, 60, 50}, {151, 244, 215}, {0, 120, 136}, {192, 192, 192}, {255, 219, 185}, {128, 128, 128}, {94, 22, 0}},
     {"page09.pak", {5, 7, 11, 15, 2, 9, 1, 18, 2}},
     {"hpage09.pak", {6, 7, 16, 28, 18, 11, 1, 23, 6}}},
    {10, 9, {{251, 253, 151}, {255, 223, 0}, {0, 128, 0}, {255, 185, 76}, {199, 1, 23}, {155, 5, 2}, {123, 0, 253}, {255, 163, 198}, {192, 255, 17}},
     {"page10.pak", {4, 10, 1, 2, 6, 4, 3, 3, 2}},
     {"hpage10.pak", {8, 11, 8, 40, 8, 6, 3, 3, 2}}},
    {11, 9, {{122, 147, 254}, {210, 227, 254}, {2, 179, 84}, {251, 249, 201}, {101, 67, 33}, {72, 60, 50}, {29, 137, 9}, {17, 232, 49}, {247, 98, 0}},
     {"page11.pak", {1, 5, 2, 1, 8, 2, 9, 6, 4}},
     {"hpage11.pak", {7, 10, 2, 19, 12, 3, 9, 6, 4}}},
    {12, 9, {{0, 128, 0}, {255, 223, 0}, {194, 7, 2}, {255, 249, 168}, {165, 112, 0}, {229, 183, 59}, {150, 75, 0}, {255, 229, 105}, {107, 0, 247}},
     {"page12.pak", {3, 13, 11, 9, 5, 3, 2, 3, 7}},
     {"hpage12.pak", {9, 15, 13, 9, 24, 11, 5, 10, 7}}},
    {13, 9, {{254, 202, 224}, {101, 67, 33}, {253, 125, 187}, {232, 246, 253}, {116, 108, 192}, {253, 249, 217}, {254, 228, 180}, {193, 178, 128}, {228, 227, 225}},
     {"page13.pak", {6, 8, 4, 12, 6, 3, 3, 5, 5}},
     {"hpage13.pak", {12, 9, 4, 12, 16, 9, 3, 8, 12}}},
    {14, 9, {{200, 222, 254}, {217, 165, 32}, {172, 204, 254}, {123, 16, 1}, {180, 101, 29}, {254, 228, 180}, {254, 222, 0}, {101, 67, 33}, {153, 204, 50}},
     {"page14.pak", {3, 10, 10, 4, 5, 2, 9, 7, 3}},
     {"hpage14.pak", {34, 11, 10, 8, 5, 2, 10, 9, 5}}},
    {15, 8, {{136, 206, 239}, {254, 249, 223}, {0, 149, 182}, {204, 127, 50}, {158, 12, 6}, {235, 212, 64}, {25, 169, 19}, {245, 243, 108}},
     {"page15.pak", {5, 11, 10, 15, 9, 7, 15, 10}},
     {"hpage15.pak", {25, 20, 13, 17, 14, 7, 16, 10}}},
};

// What a kept picture of each built-in page is called, by catalogue position.
static const char* const kPageNames[PAGE_COUNT] = {
    "Red barn",      "Beach",        "Mushroom houses", "Castle",      "Aquarium",
    "Balloons",      "Hedgehog",     "Circus",          "Sailing ship", "Fruit bowl",
    "Cottage",       "Snail",        "Birthday cake",   "Steam train", "Parrots",
};

// Progress is stored under the page id: a family page's id must never be a built-in page's.
static constexpr bool builtInIdsBelowFamilyIds() {
    // Checked at compile time. Every built-in id must be above 0 and below FAMILY_PAGE_FIRST_ID.
    for (const PageEntry& page : pageCatalogue)
        if (page.pageId <= 0 || page.pageId >= FAMILY_PAGE_FIRST_ID) return false;
    return true;
}
static_assert(builtInIdsBelowFamilyIds(), "built-in page ids lie between 1 and FAMILY_PAGE_FIRST_ID");

// The picture lies in the page holder's turned frame, with its canvas corner here.
const double pictureCanvasCorner[3] = {-11.716, -51.121, -14.607};

// Starts at page 1's normal variant until a page is chosen.
const PageVariant* currentPageVariant = &pageCatalogue[0].normal;
// Starts true, so the first pageLoader tick builds a page.
bool pageRebuildRequested = true;
// One-shot flag. pageBuilder reads it once and clears it.
bool keepBrushColour = false;
// One-shot flag. pageLoader reads it once and clears it.
bool keepPalette = false;
// Each holder is closed when pageLoader replaces it with a new one.
SceneNode* pageHolder = nullptr;
SceneNode* paletteHolder = nullptr;
// Set from the built page's colourCount by pageBuilder.
int pageColourCount = 0;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Regions start grey and glide to their colour from the first frame.
static const double kNewRegionGrey = 0.8;

// Gives 1 for any value below 10, including 0 and negative values. Examples: 12 gives 2 and 123
// gives 3.
static int decimalDigits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Holds a single action with init argument -1, activated at once. It runs the callback with this
// node as currentNode.
static SceneNode* singleTickNode(ActionCallbackFn callback) {
    SceneNode* node = createNode();
    addGroup(&node->actions);
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, -1);
    setActionCallback(&action, callback, nullptr);
    addAction(&node->actions, action);
    activateGroup(&node->actions, 0);
    return node;
}

// Requests a rebuild showing another page, as the arrows do.
static void requestPage(const PageEntry* page) {
    // The turned free picture is kept before the page changes.
    keepTurnedFreePicture();
    pageRebuildRequested = true;
    forgetUndo();
    // In numbers mode the palette and the brush are built fresh from the new page.
    if (!settings->numbersMode) {
        // The free palette and the chosen colour carry over to the next page.
        keepBrushColour = true;
        keepPalette = true;
    }
    // The variant follows the detailedPictures setting.
    currentPageVariant = pageVariant(page, settings->detailedPictures);
}

// Requests the page at a catalogue position after a step. From a page no longer in the catalogue (a
// family page left out while on the screen) either arrow leads to page 1.
static void stepPage(int step) {
    // Adding count keeps the index from going negative. With 17 entries and i = 0, a step of -1
    // gives (0 - 1 + 17) % 17 = 16, the last entry. From i = 16, a step of 1 gives 0.
    int count = catalogueSize();
    int i = catalogueIndex(currentPageId(*settings));
    requestPage(catalogueEntry(i < 0 ? 0 : (i + step + count) % count));
}

// ---------------------------------------------------------------------------
// Catalogue
// ---------------------------------------------------------------------------

int catalogueSize() { return PAGE_COUNT + (int)familyCatalogue.shown.size(); }

// Returns null outside 0 to size - 1. Built-in pages come first, then the family pages in
// familyCatalogue.shown, in their order.
const PageEntry* catalogueEntry(int index) {
    if (index < 0 || index >= catalogueSize()) return nullptr;
    if (index < PAGE_COUNT) return &pageCatalogue[index];
    return &familyCatalogue.shown[(size_t)(index - PAGE_COUNT)]->entry;
}

// Linear search by id. It returns -1 when the id is absent, so findPage then gets null from
// catalogueEntry.
int catalogueIndex(int pageId) {
    for (int i = 0; i < catalogueSize(); ++i)
        if (catalogueEntry(i)->pageId == pageId) return i;
    return -1;
}

const PageEntry* findPage(int pageId) { return catalogueEntry(catalogueIndex(pageId)); }

// Matches by entry address, not by id. Family records are searched even when a page is not shown.
// It returns "Picture" for null or for any unmatched pointer.
std::string pageName(const PageEntry* page) {
    if (!page) return "Picture";
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (page == &pageCatalogue[i]) return kPageNames[i];
    for (const FamilyPage& family : familyCatalogue.records)
        if (page == &family.entry) return family.name;
    return "Picture";
}

// page must not be null.
const PageVariant* pageVariant(const PageEntry* page, bool detailed) {
    return detailed ? &page->detailed : &page->normal;
}

// Matches by address, so only variants held in catalogue entries are found. Any other pointer
// gives null.
const PageEntry* variantPage(const PageVariant* variant) {
    for (int i = 0; i < catalogueSize(); ++i) {
        const PageEntry* page = catalogueEntry(i);
        if (&page->normal == variant || &page->detailed == variant) return page;
    }
    return nullptr;
}

// Sums the first colourCount region counts of the variant.
int variantRegionCount(const PageEntry* page, const PageVariant* variant) {
    int count = 0;
    for (int n = 0; n < page->colourCount; ++n) count += variant->regionCounts[n];
    return count;
}

// Shifts colourNumber left by as many decimal places as element has. Examples: regionKey(3, 12) =
// 3 * 100 + 12 = 312, and regionKey(2, 5) = 25.
int regionKey(int colourNumber, int element) {
    int key = colourNumber;
    for (int i = 0; i < decimalDigits(element); ++i) key *= 10;
    return key + element;
}

// Colour and element numbers in the entry names count from 1, while region.colourNumber counts
// from 0.
std::vector<PageRegion> variantRegions(const PageEntry* page, const PageVariant* variant) {
    std::vector<PageRegion> regions;
    for (int n = 1; n <= page->colourCount; ++n)
        for (int m = 1; m <= variant->regionCounts[n - 1]; ++m) {
            PageRegion region;
            snprintf(region.entryName, sizeof region.entryName, "%scolor%del%d",
                     variant->entryPrefix ? variant->entryPrefix : "", n, m);
            region.key = regionKey(n, m);
            region.colourNumber = n - 1;
            regions.push_back(region);
        }
    // The sort is lexical, so "color1el10" comes before "color1el2". Regions are built in this
    // name order.
    std::sort(regions.begin(), regions.end(),
              [](const PageRegion& a, const PageRegion& b) { return strcmp(a.entryName, b.entryName) < 0; });
    return regions;
}

// ---------------------------------------------------------------------------
// Building pages
// ---------------------------------------------------------------------------

void pageLoader(void* paletteHostNode) {
    // Clears the flag first, so each request builds exactly once.
    if (!pageRebuildRequested) return;
    pageRebuildRequested = false;
    SceneNode* host = currentNode;

    // The new page is built on its next tick by pageBuilder. The old holder is closed only after
    // the new one is attached.
    SceneNode* page = singleTickNode(pageBuilder);
    setRotation(page, -90, 0, 0);
    addChild(host, page);
    if (pageHolder) closeNode(pageHolder);
    pageHolder = page;

    // Skipping the palette consumes the flag, so the next rebuild builds the palette again.
    if (keepPalette) {
        keepPalette = false;
        return;
    }
    // The palette goes under the node given as user data, not under the page host.
    SceneNode* palette = singleTickNode(paletteBuilder);
    addChild(static_cast<SceneNode*>(paletteHostNode), palette);
    if (paletteHolder) closeNode(paletteHolder);
    paletteHolder = palette;
}

void pageBuilder(void*) {
    // A family page's archive may have gone since the page was chosen: then page 1 is built instead.
    const PageVariant* variant = openBuildableVariant(currentPageVariant);
    // The variant actually opened is stored, and the page is looked up from it, not from the
    // requested variant.
    currentPageVariant = variant;
    const PageEntry* page = variantPage(variant);
    SceneNode* holder = currentNode;
    selectPage(*settings, page->pageId);
    freePictureUnkept = false;

    // A kept brush survives once. Otherwise the brush resets to white and counts as unchosen.
    if (keepBrushColour) {
        keepBrushColour = false;
    } else {
        brushColour[0] = brushColour[1] = brushColour[2] = 1.0;
        noColourChosen = true;
    }

    SceneNode* picture = createNode();
    // Turned +90 to undo the page holder's -90, then placed at the canvas corner.
    setRotation(picture, 90, 0, 0);
    setPosition(picture, pictureCanvasCorner[0], pictureCanvasCorner[1], pictureCanvasCorner[2]);
    addChild(holder, picture);

    pageColourCount = page->colourCount;
    // The palette is scaled from 0 to 255 down to 0 to 1. For example, 204 becomes 0.8.
    if (settings->numbersMode)
        for (int n = 0; n < page->colourCount; ++n)
            setDefaultColour(*settings, n, page->palette[n][0] / 255.0, page->palette[n][1] / 255.0,
                             page->palette[n][2] / 255.0);
    setRegionCount(*settings, (unsigned)variantRegionCount(page, variant));

    for (const PageRegion& region : variantRegions(page, variant))
        buildRegion(variant->archive, region.entryName, region.key, region.colourNumber, picture);

    std::string prefix = variant->entryPrefix ? variant->entryPrefix : "";
    SceneNode* overlay = createNode();
    // Numbers mode shows the variant's numbered list. Free mode shows the list without digits from
    // interface.pak. The outline is loaded in both modes.
    if (settings->numbersMode)
        loadModel(overlay, variant->archive, (prefix + "list_nums").c_str());
    else
        loadModel(overlay, "interface.pak", "list_nums_nodigits");
    loadModel(overlay, variant->archive, (prefix + "list_kontur").c_str());
    addChild(holder, overlay);
    // The models hold their own references now.
    releaseArchive(variant->archive);
}

// Unpainted regions start hidden. Every region starts grey and gets a regionBehaviour action with
// key in iparam1 and the colour number in iparam2.
void buildRegion(const char* archive, const char* entryName, int key, int colourNumber, SceneNode* parent) {
    SceneNode* node = createNode();
    addFrameCallback(node, pickableFrameCallback, nullptr);
    loadModel(node, archive, entryName);
    if (!isRegionPainted(*settings, key)) node->visible = false;
    setColor(node, kNewRegionGrey, kNewRegionGrey, kNewRegionGrey);
    addGroup(&node->actions);
    ActionDesc action = ActionDesc();
    initAction(&action, 1, true, 0);
    setActionParams(&action, regionBehaviour, key, colourNumber, 0.0, 0.0, 0.0);
    addAction(&node->actions, action);
    activateGroup(&node->actions, 0);
    addChild(parent, node);
}

// ---------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------

void selectPageBuilder() {
    // Does nothing if the current id is no longer in the catalogue. It leaves keepBrushColour and
    // keepPalette to the caller.
    const PageEntry* page = findPage(currentPageId(*settings));
    if (!page) return;
    pageRebuildRequested = true;
    currentPageVariant = pageVariant(page, settings->detailedPictures);
}

void nextPage() { stepPage(1); }

void previousPage() { stepPage(-1); }

// Returns false for ids not in the catalogue, including family pages that are not shown.
bool openPageById(int pageId) {
    const PageEntry* page = findPage(pageId);
    if (!page) return false;
    requestPage(page);
    return true;
}
