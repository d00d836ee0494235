// Family pages for the tests, made as tintaria-page makes them: a test
// picture's two variants built with the picture library into one archive,
// with its "page.ini" and the manifests beside the variants' entries.
#pragma once

#include "game/game.h"
#include "support/test_support.h"

#include <cstdint>
#include <string>
#include <vector>

// A family page written by writeFamilyPage.
struct TestFamilyPage {
    FamilyPage page;                   // as the game reads it: counts as built, path, name, added; the
                                       // archive names point into this record's path
    std::vector<TestRegion> normal;    // the normal variant's regions, centred on their label points
    std::vector<double> normalRadii;   // per region: the circle around the label point inside the region
    std::vector<double> normalAreas;   // per region, in square canvas units
};

// The text of a page's "page.ini", keys in the pages folder's order (kind "drawing", source "garden.svg").
std::string familyPageIni(const FamilyPage& page);
// Builds a picture drawn in page 7's palette (the fixtures under fixtures/pictures) as a family page of that
// many colours (2 to 9): page 7's colour N becomes colour (N - 1) % colours + 1, the palette is page 7's
// first colours. Writes the archive to path; false, with the builder's errors as test failures, otherwise.
bool writeFamilyPage(const std::string& path, const std::string& svgPath, int pageId, int colours, int64_t added,
                     const std::string& name, TestFamilyPage* out);
// The archive at path with its entries changed: those named in drop left out, and those in put replacing or
// added; false when it cannot be read or written.
bool rewriteArchive(const std::string& from, const std::string& to, const std::vector<std::string>& drop,
                    const std::vector<std::pair<std::string, std::string>>& put);
