// The reader of a family page's "page.ini" on arbitrary text: it reads only
// the bytes it is given; a refusal says why and leaves the page alone; an
// accepted page lies inside the limits the game builds with (id, colours,
// counts, name), its regions' entry names fit, and the page written out again
// in the tool's layout reads back the same.
#include "fuzz_target.h"

#include "game/game.h"

#include <cstring>
#include <string>

static std::string counts(const PageVariant& variant, int colours) {
    std::string text;
    for (int n = 0; n < colours; ++n) text += (n ? " " : "") + std::to_string(variant.regionCounts[n]);
    return text;
}

// The page in the layout the pages folder's format gives.
static std::string written(const FamilyPage& page) {
    const PageEntry& e = page.entry;
    std::string palette;
    for (int n = 0; n < e.colourCount; ++n) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", e.palette[n][0], e.palette[n][1], e.palette[n][2]);
        palette += (n ? " " : "") + std::string(hex);
    }
    return "format=1\nid=" + std::to_string(e.pageId) + "\nname=" + page.name + "\nadded=" +
           std::to_string(page.added) + "\nkind=lines\ncolours=" + std::to_string(e.colourCount) + "\npalette=" +
           palette + "\nnormal=" + counts(e.normal, e.colourCount) + "\ndetailed=" + counts(e.detailed, e.colourCount) +
           "\n";
}

static void checkVariant(const PageEntry& e, const PageVariant& v) {
    int total = 0;
    for (int n = 0; n < MAX_PAGE_COLOURS; ++n) {
        FUZZ_CHECK(n < e.colourCount ? v.regionCounts[n] >= 1 : v.regionCounts[n] == 0);
        total += v.regionCounts[n];
    }
    FUZZ_CHECK(total <= FAMILY_PAGE_MOST_REGIONS);
    std::vector<PageRegion> regions = variantRegions(&e, &v);
    FUZZ_CHECK((int)regions.size() == total && variantRegionCount(&e, &v) == total);
    for (const PageRegion& r : regions) FUZZ_CHECK(std::strlen(r.entryName) + 1 < sizeof r.entryName);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FamilyPage page = FamilyPage();
    page.name = "untouched";
    std::string reason;
    if (!parsePageIni((const char*)data, size, &page, &reason)) {
        FUZZ_CHECK(!reason.empty() && page.name == "untouched" && page.entry.pageId == 0);
        return 0;
    }
    const PageEntry& e = page.entry;
    FUZZ_CHECK(e.pageId >= FAMILY_PAGE_FIRST_ID);
    FUZZ_CHECK(e.colourCount >= FAMILY_PAGE_FEWEST_COLOURS && e.colourCount <= MAX_PAGE_COLOURS);
    FUZZ_CHECK(!page.name.empty() && page.name.size() <= FAMILY_PAGE_MOST_NAME_BYTES);
    FUZZ_CHECK(page.added >= 0);
    FUZZ_CHECK(e.normal.archive == nullptr && e.detailed.archive == nullptr);
    FUZZ_CHECK(e.normal.entryPrefix == nullptr && std::strcmp(e.detailed.entryPrefix, "detailed/") == 0);
    checkVariant(e, e.normal);
    checkVariant(e, e.detailed);

    std::string text = written(page);
    FamilyPage again = FamilyPage();
    FUZZ_CHECK(parsePageIni(text.data(), text.size(), &again, &reason));
    FUZZ_CHECK(written(again) == text);
    return 0;
}
