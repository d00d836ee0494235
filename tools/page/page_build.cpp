// From planned regions to built variants. Every region is traced into one
// shape of the picture library: its pixels, grown by one pixel so that
// neighbours overlap (the library gives each spot to the topmost shape over
// it: an overlap is harmless, a gap would be a sliver of the shape beneath),
// outlined, lightly smoothed and simplified, and mapped onto the canvas.
// Shapes are painted largest first, so a region inside another lies above it;
// the largest is the whole canvas, so nothing is left bare. Both variants are
// built at once, one thread each. What the library refuses (a piece too thin
// to click after tracing, a region it cannot split) is mended in the plan and
// built again, a few times at most.
#include "tools/page/page.h"
#include "tools/studio/studio.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One traced shape before painting order is settled.
struct TracedShape {
    int region;
    double area;              // of its outer outline, pixels: what it covers with its holes filled
    PictureShape shape;
};

// What came of looking at a built variant.
enum Mending { SOUND, MENDED, STUCK };

// One variant being built in its own thread.
struct VariantJob {
    const PictureSource* source;
    bool detailed;
    const PictureGlyphs* glyphs;
    PictureVariant result;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const double kCanvas = 30.0;
// The label image is padded by this many repeated pixels, so outlines at its edge run past the canvas.
static const int kTracePad = 4;
// Largest distance between a traced outline and its simplified polygon, pixels.
static const double kTraceTolerance = 0.8;
// Builds tried before a picture is refused.
static const int kBuildAttempts = 6;
// How a shape names its region in the library's messages; the mending reads the number back.
static const char kRegionNamePrefix[] = "<region ";
// A region's pixels this near an error's place (pixels of the working square) go to its neighbours.
static const int kMendRadius = 10;

// ---------------------------------------------------------------------------
// Internal helpers: tracing
// ---------------------------------------------------------------------------

// A closed outline smoothed by one pass of a [1 2 1] / 4 average: the stair steps of the pixels go,
// the shape stays.
static std::vector<cv::Point2f> smoothed(const std::vector<cv::Point>& contour) {
    size_t n = contour.size();
    std::vector<cv::Point2f> out(n);
    for (size_t i = 0; i < n; ++i) {
        const cv::Point& a = contour[(i + n - 1) % n];
        const cv::Point& b = contour[i];
        const cv::Point& c = contour[(i + 1) % n];
        out[i] = cv::Point2f((a.x + 2.0f * b.x + c.x) / 4.0f, (a.y + 2.0f * b.y + c.y) / 4.0f);
    }
    return out;
}

// A padded pixel position (its centre) on the canvas: x right, y up.
static PicturePoint canvasPoint(const cv::Point2f& p, int side) {
    double scale = kCanvas / side;
    return PicturePoint{(p.x - kTracePad + 0.5) * scale, kCanvas - (p.y - kTracePad + 0.5) * scale};
}

static void runJob(VariantJob* job) { job->result = buildPictureVariant(*job->source, job->detailed, *job->glyphs); }

// ---------------------------------------------------------------------------
// Internal helpers: mending
// ---------------------------------------------------------------------------

// Where an error is, as a pixel of the working square.
static cv::Point errorPixel(const PicturePoint& place, int side) {
    int x = (int)std::floor(place.x / kCanvas * side);
    int y = (int)std::floor((kCanvas - place.y) / kCanvas * side);
    return cv::Point(std::min(std::max(x, 0), side - 1), std::min(std::max(y, 0), side - 1));
}

// Mends the regions the library's errors name (a piece too thin to click, an outline that touches
// itself): the region's pixels around the error's place go to its neighbours, or, when it has none
// there, the whole region merges into its most similar neighbour. True when anything changed.
static bool mendNamedRegions(const PictureVariant& variant, PageRegionMap* map, const std::vector<cv::Vec3b>& palette,
                             bool joins) {
    int side = map->labels.cols;
    // Region numbers change as the map is mended: each error's region is found again by a pixel of it.
    std::vector<std::pair<cv::Point, cv::Point>> mends;   // a pixel of the region, the error's place
    for (size_t i = 0; i < variant.errors.size() && i < variant.errorPlaces.size(); ++i) {
        size_t at = variant.errors[i].find(kRegionNamePrefix);
        if (at == std::string::npos) continue;
        int r = atoi(variant.errors[i].c_str() + at + strlen(kRegionNamePrefix));
        if (r < 0 || r >= pageRegionCount(*map)) continue;
        cv::Point place = errorPixel(variant.errorPlaces[i], side), nearest(-1, -1);
        long best = LONG_MAX;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (map->labels.at<int>(y, x) == r) {
                    long d = (long)(x - place.x) * (x - place.x) + (long)(y - place.y) * (y - place.y);
                    if (d < best) best = d, nearest = cv::Point(x, y);
                }
        if (nearest.x >= 0) mends.push_back(std::make_pair(nearest, place));
    }
    for (const auto& m : mends) {
        int r = map->labels.at<int>(m.first.y, m.first.x);
        cv::Point d = m.first - m.second;
        if (d.x * d.x + d.y * d.y <= kMendRadius * kMendRadius) cutPageRegion(map, r, m.second, kMendRadius);
        else mergePageRegion(map, r, palette, joins);
    }
    return !mends.empty();
}

static std::vector<int> regionsPerColour(const PictureVariant& variant, int colours) {
    std::vector<int> counts(colours, 0);
    for (const PictureRegion& r : variant.regions)
        if (r.colour >= 1 && r.colour <= colours) ++counts[r.colour - 1];
    return counts;
}

static int totalOf(const std::vector<int>& counts) {
    int total = 0;
    for (int c : counts) total += c;
    return total;
}

// The most and fewest regions a variant of a kind may have.
static void regionRange(PageKind kind, bool detailed, int* fewest, int* most) {
    *most = detailed ? kPageMaxDetailedRegions : kPageMaxNormalRegions;
    *fewest = kind != PAGE_PHOTO ? 1 : detailed ? kPageMinPhotoDetailedRegions : kPageMinPhotoNormalRegions;
}

// Mends one variant's plan after a build: MENDED when the plan changed, STUCK when the library
// refused it and nothing could be changed. A colour the library found no region of is set in *dropColour;
// *recount is set when the fewest regions wanted must be worked out again.
static Mending mendVariant(PagePlan* plan, bool detailed, const PictureVariant& variant, int* dropColour,
                           bool* recount) {
    PageRegionMap& map = detailed ? plan->detailed : plan->normal;
    std::vector<int>& fewest = detailed ? plan->fewestDetailed : plan->fewestNormal;
    int colours = (int)plan->palette.size();
    std::vector<int> counts = regionsPerColour(variant, colours);
    bool changed = false;
    if (!variant.errors.empty()) {
        changed = mendNamedRegions(variant, &map, plan->palette, plan->kind == PAGE_PHOTO);
        // Splitting that could not reach the count asked: ask for what it reached.
        for (int c = 0; c < colours; ++c) {
            if (counts[c] == 0 && *dropColour < 0) *dropColour = c;
            if (counts[c] > 0 && counts[c] < fewest[c]) {
                fewest[c] = counts[c];
                changed = true;
            }
        }
        return changed || *dropColour >= 0 ? MENDED : STUCK;
    }
    int least, most;
    regionRange(plan->kind, detailed, &least, &most);
    int total = totalOf(counts);
    if (total > most) {
        // Traced pieces the plan had as one region: fewer regions in the plan.
        reducePageRegions(&map, pageRegionCount(map) - (total - most) - 2, plan->palette, plan->kind == PAGE_PHOTO);
        *recount = true;
        return MENDED;
    }
    return SOUND;
}

// Whether every colour still has a region in both variants.
static bool coloursComplete(const PagePlan& plan) {
    int n = (int)plan.palette.size();
    std::vector<bool> inNormal(n, false), inDetailed(n, false);
    for (int c : plan.normal.colour) inNormal[c] = true;
    for (int c : plan.detailed.colour) inDetailed[c] = true;
    for (int c = 0; c < n; ++c)
        if (!inNormal[c] || !inDetailed[c]) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

PictureSource tracePageVariant(const PagePlan& plan, bool detailed, const PageEntry* entry) {
    const PageRegionMap& map = detailed ? plan.detailed : plan.normal;
    int side = map.labels.cols;
    int regions = pageRegionCount(map);
    cv::Mat padded;
    cv::copyMakeBorder(map.labels, padded, kTracePad, kTracePad, kTracePad, kTracePad, cv::BORDER_REPLICATE);

    std::vector<cv::Rect> boxes(regions);
    std::vector<bool> seen(regions, false);
    for (int y = 0; y < padded.rows; ++y) {
        const int* row = padded.ptr<int>(y);
        for (int x = 0; x < padded.cols; ++x) {
            int r = row[x];
            if (r < 0 || r >= regions) continue;
            if (!seen[r]) {
                boxes[r] = cv::Rect(x, y, 1, 1);
                seen[r] = true;
            } else {
                boxes[r] |= cv::Rect(x, y, 1, 1);
            }
        }
    }

    std::vector<TracedShape> traced;
    const cv::Mat grow = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    for (int r = 0; r < regions; ++r) {
        if (!seen[r]) continue;
        cv::Rect box = boxes[r];
        box.x -= 2, box.y -= 2, box.width += 4, box.height += 4;
        box &= cv::Rect(0, 0, padded.cols, padded.rows);
        cv::Mat mask = padded(box) == r;
        cv::dilate(mask, mask, grow);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, box.tl());
        TracedShape t;
        t.region = r;
        t.area = 0;
        t.shape.name = studioFormat("%s%d> of colour %d", kRegionNamePrefix, r, map.colour[r] + 1);
        t.shape.colour = map.colour[r] + 1;
        t.shape.fillRule = FILL_NONZERO;
        t.shape.layer = LAYER_BOTH;
        for (const std::vector<cv::Point>& contour : contours) {
            if (contour.size() < 3) continue;
            t.area = std::max(t.area, std::fabs(cv::contourArea(contour)));
            std::vector<cv::Point2f> simple;
            cv::approxPolyDP(smoothed(contour), simple, kTraceTolerance, true);
            if (simple.size() < 3) continue;
            PictureRing ring;
            for (const cv::Point2f& p : simple) ring.push_back(canvasPoint(p, side));
            t.shape.rings.push_back(ring);
        }
        if (!t.shape.rings.empty()) traced.push_back(t);
    }
    std::stable_sort(traced.begin(), traced.end(), [](const TracedShape& a, const TracedShape& b) {
        return a.area != b.area ? a.area > b.area : a.region < b.region;
    });

    PictureSource source;
    source.fileName = studioFormat("page %d", entry->pageId);
    source.page = entry;
    source.countsAreFewest = true;
    for (size_t i = 0; i < traced.size(); ++i) {
        if (i == 0) {
            // The bottom shape is the whole canvas: whatever the others leave is its colour.
            traced[i].shape.rings = {PictureRing{{0, 0}, {kCanvas, 0}, {kCanvas, kCanvas}, {0, kCanvas}}};
        }
        source.shapes.push_back(traced[i].shape);
    }
    return source;
}

bool buildPage(PagePlan* plan, int pageId, const PictureGlyphs& glyphs, PageMade* made, std::string* why,
               PageProgress progress, void* progressData) {
    made->kind = plan->kind;
    for (int attempt = 0; attempt < kBuildAttempts; ++attempt) {
        PageEntry& entry = made->entry;
        entry = PageEntry();
        entry.pageId = pageId;
        entry.colourCount = (int)plan->palette.size();
        for (int c = 0; c < entry.colourCount; ++c)
            for (int i = 0; i < 3; ++i) entry.palette[c][i] = plan->palette[c][i];
        entry.normal.archive = made->archivePath.c_str();
        entry.detailed.archive = made->archivePath.c_str();
        entry.normal.entryPrefix = nullptr;
        entry.detailed.entryPrefix = "detailed/";
        for (int c = 0; c < entry.colourCount; ++c) {
            entry.normal.regionCounts[c] = plan->fewestNormal[c];
            entry.detailed.regionCounts[c] = plan->fewestDetailed[c];
        }

        PictureSource sources[2] = {tracePageVariant(*plan, false, &entry), tracePageVariant(*plan, true, &entry)};
        VariantJob jobs[2] = {{&sources[0], false, &glyphs, PictureVariant()}, {&sources[1], true, &glyphs, PictureVariant()}};
        std::thread second(runJob, &jobs[1]);
        runJob(&jobs[0]);
        second.join();
        if (progress) progress(std::min(95, 70 + 5 * attempt), progressData);

        int dropColour = -1;
        bool recount = false;
        Mending normal = mendVariant(plan, false, jobs[0].result, &dropColour, &recount);
        Mending detailed = mendVariant(plan, true, jobs[1].result, &dropColour, &recount);
        if (normal == STUCK || detailed == STUCK) break;
        if (normal == SOUND && detailed == SOUND) {
            made->normal = std::move(jobs[0].result);
            made->detailed = std::move(jobs[1].result);
            // The counts the archive is written with are the regions as built.
            std::vector<int> normalCounts = regionsPerColour(made->normal, entry.colourCount);
            std::vector<int> detailedCounts = regionsPerColour(made->detailed, entry.colourCount);
            for (int c = 0; c < entry.colourCount; ++c) {
                entry.normal.regionCounts[c] = normalCounts[c];
                entry.detailed.regionCounts[c] = detailedCounts[c];
            }
            std::vector<std::string> broken = checkPageRules(*made);
            if (broken.empty()) return true;
            *why = "the page made of it breaks a rule (" + broken.front() +
                   "). This is a fault of tintaria-page; try another picture.";
            return false;
        }
        // Merges may have taken a colour's last region in one variant.
        if ((recount || dropColour >= 0 || !coloursComplete(*plan)) && !tidyPageColours(plan, dropColour, why))
            return false;
    }
    *why = "tintaria-page could not make regions large enough to click from this picture. Try a picture with "
           "larger, clearer shapes.";
    return false;
}

std::vector<std::string> checkPageRules(const PageMade& made) {
    std::vector<std::string> broken;
    const PageEntry& entry = made.entry;
    if (entry.colourCount < 2 || entry.colourCount > MAX_PAGE_COLOURS)
        broken.push_back(studioFormat("%d colours, not 2 to %d", entry.colourCount, MAX_PAGE_COLOURS));
    std::vector<cv::Vec3b> palette;
    for (int c = 0; c < entry.colourCount && c < MAX_PAGE_COLOURS; ++c)
        palette.push_back(cv::Vec3b(entry.palette[c][0], entry.palette[c][1], entry.palette[c][2]));
    double closest = closestPaletteDistance(palette);
    if (closest < kPageMinColourDistance)
        broken.push_back(studioFormat("two colours are only %.1f apart (CIEDE2000), under %.0f", closest,
                                      kPageMinColourDistance));
    const PictureVariant* variants[2] = {&made.normal, &made.detailed};
    for (int v = 0; v < 2; ++v) {
        const PictureVariant& variant = *variants[v];
        const char* name = v ? "the detailed variant" : "the normal variant";
        if (!variant.errors.empty()) broken.push_back(std::string(name) + ": " + variant.errors.front());
        int least, most;
        regionRange(made.kind, v == 1, &least, &most);
        int total = (int)variant.regions.size();
        if (total < least || total > most)
            broken.push_back(studioFormat("%s has %d regions, not %d to %d", name, total, least, most));
        std::vector<int> counts = regionsPerColour(variant, entry.colourCount);
        const PageVariant* catalogue = pageVariant(&entry, v == 1);
        for (int c = 0; c < entry.colourCount; ++c) {
            if (counts[c] < 1) broken.push_back(studioFormat("%s has no region of colour %d", name, c + 1));
            if (counts[c] != catalogue->regionCounts[c])
                broken.push_back(studioFormat("%s has %d regions of colour %d, its entry says %d", name, counts[c],
                                              c + 1, catalogue->regionCounts[c]));
        }
        for (const PictureRegion& r : variant.regions)
            if (r.labelRadius < kClickRadius) {
                broken.push_back(studioFormat("%s: %s is too small to click", name, r.entry.c_str()));
                break;
            }
    }
    return broken;
}
