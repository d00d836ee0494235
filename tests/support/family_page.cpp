/*
 * Builds family-page archives for tests with the picture library and edits existing archives.
 * writeFamilyPage reads an SVG drawn in page 7's palette and folds its colours down to the
 * requested count. It builds the normal and detailed variants, stores the region counts they
 * actually produced in the page entry, and writes page.ini, both variants' entries and their JSON
 * manifests into one archive. familyPageIni renders that entry as text, and rewriteArchive copies
 * an archive entry by entry, dropping or replacing names.
 */
#include "support/family_page.h"

#include "resources/resources.h"
#include "tools/picture/pictures.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static const char kDetailedPrefix[] = "detailed/";

// The glyphs are loaded on the first call and shared by every later build in the process.
static const PictureGlyphs& glyphs() {
    static const PictureGlyphs loaded = loadPictureGlyphs();
    return loaded;
}

// Joins the values with spaces, each formatted through a 16-byte buffer; e.g. {3, 1, 4} with "%d"
// gives "3 1 4", and count 0 gives an empty string.
static std::string joined(const int* values, int count, const char* format) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char word[16];
        snprintf(word, sizeof word, format, values[i]);
        text += (i ? " " : "") + std::string(word);
    }
    return text;
}

// The regions of a built variant, counted per colour into the entry's variant.
static void takeCounts(const PictureVariant& built, PageVariant* variant) {
    // Every slot is cleared first, so colours above the page's count stay 0. region.colour is
    // 1-based, so colour 1 is counted in slot 0.
    std::fill(std::begin(variant->regionCounts), std::end(variant->regionCounts), 0);
    for (const PictureRegion& region : built.regions) variant->regionCounts[region.colour - 1] += 1;
}

// ---------------------------------------------------------------------------
// Family pages
// ---------------------------------------------------------------------------

std::string familyPageIni(const FamilyPage& page) {
    // Each palette colour becomes six lowercase hex digits, e.g. {255, 128, 0} gives ff8000; only
    // the first colourCount colours and counts are written.
    const PageEntry& e = page.entry;
    std::string palette;
    for (int n = 0; n < e.colourCount; ++n) {
        char hex[8];
        snprintf(hex, sizeof hex, "%02x%02x%02x", e.palette[n][0], e.palette[n][1], e.palette[n][2]);
        palette += (n ? " " : "") + std::string(hex);
    }
    // Keys come in a fixed order that starts with format=1 and ends with source; added is written
    // as a plain integer.
    return "format=1\nid=" + std::to_string(e.pageId) + "\nname=" + page.name + "\nadded=" +
           std::to_string(page.added) + "\nkind=drawing\ncolours=" + std::to_string(e.colourCount) +
           "\npalette=" + palette + "\nnormal=" + joined(e.normal.regionCounts, e.colourCount, "%d") +
           "\ndetailed=" + joined(e.detailed.regionCounts, e.colourCount, "%d") + "\nsource=garden.svg\n";
}

bool writeFamilyPage(const std::string& path, const std::string& svgPath, int pageId, int colours, int64_t added,
                     const std::string& name, TestFamilyPage* out) {
    const PageEntry* seven = findPage(7);
    // Page 7 supplies the palette and the colour numbering of the SVG fixtures. A missing page 7,
    // or a colour count outside 2 to MAX_PAGE_COLOURS, fails before out is touched.
    if (!seven || colours < 2 || colours > MAX_PAGE_COLOURS) return false;
    *out = TestFamilyPage();
    FamilyPage& page = out->page;
    page.path = path;
    page.name = name;
    page.added = added;
    PageEntry& entry = page.entry;
    entry.pageId = pageId;
    entry.colourCount = colours;
    // The palette is page 7's first colours; a 3-colour page takes page 7's colours 1 to 3.
    for (int n = 0; n < colours; ++n)
        for (int c = 0; c < 3; ++c) entry.palette[n][c] = seven->palette[n][c];
    // One region of each colour at least; the picture draws more, and they are all kept.
    for (int n = 0; n < colours; ++n) entry.normal.regionCounts[n] = entry.detailed.regionCounts[n] = 1;
    entry.detailed.entryPrefix = kDetailedPrefix;
    // The builder names the variants by their archive in its messages.
    entry.normal.archive = entry.detailed.archive = page.path.c_str();

    // libxml2's parser is initialised before readPictureSource parses the SVG; repeated calls are
    // allowed.
    xmlInitParser();
    PictureSource source = readPictureSource(svgPath, seven);
    for (const std::string& e : source.errors) ADD_FAILURE() << e;
    if (!source.errors.empty()) return false;
    // Folds page 7's colours onto this page's: with 3 colours, colour 4 becomes (4 - 1) % 3 + 1 =
    // 2, and colour 3 stays 3.
    for (PictureShape& shape : source.shapes) shape.colour = (shape.colour - 1) % colours + 1;
    source.page = &entry;
    source.countsAreFewest = true;
    PictureVariant normal = buildPictureVariant(source, false, glyphs());
    PictureVariant detailed = buildPictureVariant(source, true, glyphs());
    for (const PictureVariant* v : {&normal, &detailed})
        for (const std::string& e : v->errors) ADD_FAILURE() << e;
    if (!normal.errors.empty() || !detailed.errors.empty()) return false;
    // page.ini must carry the counts the builder actually produced, so these run before
    // familyPageIni below.
    takeCounts(normal, &entry.normal);
    takeCounts(detailed, &entry.detailed);

    PakArchive archive;
    std::string ini = familyPageIni(page);
    std::string manifests[2] = {pictureManifest(normal), pictureManifest(detailed)};
    // The archive gets page.ini, both variants' picture entries, normal.json and detailed.json.
    // The file is written only when page.ini and both manifests were added.
    bool written = addEntryFromMemory(&archive, "page.ini", ini.data(), ini.size());
    addPictureEntries(normal, &archive);
    addPictureEntries(detailed, &archive);
    written = written && addEntryFromMemory(&archive, "normal.json", manifests[0].data(), manifests[0].size()) &&
              addEntryFromMemory(&archive, "detailed.json", manifests[1].data(), manifests[1].size()) &&
              writeArchiveFile(&archive, path.c_str());
    // The in-memory archive is cleared whether or not the write succeeded.
    clearArchive(&archive);

    // Only the normal variant's regions are reported, with the label point as floats and the
    // colour made 0-based; the three vectors stay index-aligned.
    for (const PictureRegion& r : normal.regions) {
        out->normal.push_back(TestRegion{r.entry, r.key, r.colour - 1, (float)r.label.x, (float)r.label.y});
        out->normalRadii.push_back(r.labelRadius);
        out->normalAreas.push_back(r.area);
    }
    // out is filled even when the write failed, so callers must check the result.
    return written;
}

// Any entry named in drop or in put is left out of the copy. put's entries are then appended in
// put's order, so a replaced entry moves to the end of the archive.
bool rewriteArchive(const std::string& from, const std::string& to, const std::vector<std::string>& drop,
                    const std::vector<std::pair<std::string, std::string>>& put) {
    PakArchive archive, changed;
    // If the source cannot be loaded, nothing is written.
    if (!loadArchiveFile(&archive, from.c_str())) return false;
    bool written = true;
    for (size_t i = 0; i < archive.names.size(); ++i) {
        const std::string& name = archive.names[i];
        bool replaced = std::find(drop.begin(), drop.end(), name) != drop.end() ||
                        std::any_of(put.begin(), put.end(), [&](const std::pair<std::string, std::string>& p) {
                            return p.first == name;
                        });
        if (!replaced) written = written && addEntryFromMemory(&changed, name, archive.data[i], (size_t)archive.sizes[i]);
    }
    for (const auto& entry : put)
        written = written && addEntryFromMemory(&changed, entry.first, entry.second.data(), entry.second.size());
    // The target file is written only when every entry was added to the copy.
    written = written && writeArchiveFile(&changed, to.c_str());
    clearArchive(&archive);
    clearArchive(&changed);
    return written;
}
