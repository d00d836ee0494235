// Planning a page's regions on the working square, for each kind of picture:
//   photo:    smoothed (edges kept), a few colours found by k-means in CIELAB
//             and merged while closer than kPageMinColourDistance, tidied by a
//             mode filter;
//   drawing:  its own dominant colours, antialiased edges to the nearest;
//   lines:    the areas between the dark lines, grown over the lines so their
//             borders run along the middle of each line, then given bright
//             colours so that no two neighbours share one.
// Then, for all kinds, connected areas of one colour are the regions; those a
// child could not click (no circle of kPageClickPixels inside) go to their
// neighbours, and the smallest are merged into their most similar neighbour
// until the detailed variant's count is reached; the normal variant goes on
// merging from the detailed one, so it is the same picture in fewer, larger
// regions.
#include "tools/page/page.h"
#include "tools/studio/studio.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <queue>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How regions are compared when one must go: by colour when they have colours, else by the
// border they share. Joining: neighbours of one colour are one region (a photo's), or stay apart
// (a drawing's shapes of one colour are kept apart by the outlines between them, even once the
// outlines are gone to them).
struct Likeness {
    bool coloured;
    bool joins;
    std::vector<std::vector<double>> distance;   // CIEDE2000 between colour indices, when coloured
};

// Regions as a graph while they are merged: union-find over the regions of a map, each root
// with its area, colour and the length of border it shares with each neighbouring root.
struct RegionGraph {
    std::vector<int> parent;
    std::vector<long long> area;
    std::vector<int> colour;
    std::vector<std::map<int, int>> border;
    int alive;
};

// A colour found in a picture and how many pixels have it.
struct FoundColour {
    PageLab lab;
    cv::Vec3b rgb;
    double weight;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// 0.35 canvas units (kClickRadius) are 7 pixels of the 600-pixel square; two more for the
// tracing, which may move a border by a pixel.
const double kPageClickPixels = 9.0;
const double kPageMinColourDistance = 10.0;
const int kPageMaxNormalRegions = 80, kPageMaxDetailedRegions = 160;
const int kPageMinPhotoNormalRegions = 30, kPageMinPhotoDetailedRegions = 80;

// Regions aimed at: a photo's normal and detailed variants; the most a drawing may have.
static const int kPhotoNormalTarget = 60;
static const int kPhotoDetailedTarget = 130;
// Of a drawing or line drawing with few regions, the detailed variant has this many times more
// (the largest split by the library), up to kPageMaxDetailedRegions.
static const double kDetailedSplitFactor = 1.5;
// A region split (here or by the library) should leave pieces of at least this many pixels.
static const double kSplitPieceArea = 1400;
// Splitting: the cost of stepping onto a pixel is 1 plus this times the edge strength there (0 to 1).
static const float kEdgeCost = 40.0f;
static const int kSeedSampleStep = 3;
// A photo's variants are split to this many regions more than they must have, so that a piece the
// library absorbs does not leave too few.
static const int kSplitMargin = 2;
// A lightness gradient (Sobel, CIELAB L) this steep counts as a full edge.
static const double kEdgeScale = 60.0;

static const int kPhotoColours = 9;
// k-means looks for more colours than a page takes, so that a small colour far from the rest (green
// eyes in a brown cat) is found as its own before the closest colours merge.
static const int kPhotoClusters = 16;
static const uint64_t kKMeansSeed = 0x7469'6e74'6172'6961ull;   // "tintaria"
static const int kKMeansSampleStep = 4;      // every fourth pixel of every fourth row
static const int kKMeansAttempts = 1;
// Smoothing that keeps edges: passes of a bilateral filter (diameter, colour and space sigmas).
static const int kSmoothingPasses = 3;
static const int kSmoothingDiameter = 9;
static const double kSmoothingColour = 28, kSmoothingSpace = 6;
static const int kModeWindow = 5;
// Region borders are smoothed by this window, this many times.
static const int kBorderWindow = 5;
static const int kBorderPasses = 2;
// A colour covering this much of a photo leaves nothing to colour in.
static const double kFlatShare = 0.97;

// A drawing's own colours: those covering at least this share of it, at most this many, before merging.
static const double kDrawingColourShare = 0.002;
static const int kDrawingMostFound = 24;
static const int kDrawingTopColours = 12;
static const double kDrawingCoverage = 0.85;

// Regions smaller than this go to the neighbour they share the longest border with, whatever its colour:
// specks of noise or of antialiasing.
static const long long kSpeckArea = 40;
// A merge prefers the most similar colour among the neighbours sharing at least this share of the longest border.
static const double kMergeBorderShare = 0.25;
// Rounds of giving thin regions to their neighbours; after the last, what is still thin is merged whole.
static const int kThinRounds = 6;

// Light areas of a line drawing smaller than this share of a clickable circle are specks in the lines.
static const double kLineSpeckShare = 0.25;

// The colours of a line drawing: bright, a child's paint box, at least kPageMinColourDistance apart
// (the tests check). The first goes to the largest region, usually the sky or paper around the figure.
static const uint8_t kLinesPalette[][3] = {
    {0x7c, 0xc6, 0xf2},   // sky blue
    {0xf4, 0x4b, 0x3f},   // red
    {0xfb, 0xd1, 0x3c},   // sunflower yellow
    {0x4c, 0xbb, 0x4f},   // grass green
    {0xff, 0x94, 0x2e},   // orange
    {0x9b, 0x6b, 0xd6},   // violet
    {0xf7, 0x8f, 0xc4},   // pink
    {0xa8, 0x6b, 0x3c},   // chestnut brown
};
static const int kLinesColours = (int)(sizeof kLinesPalette / sizeof kLinesPalette[0]);

// ---------------------------------------------------------------------------
// Internal helpers: region maps
// ---------------------------------------------------------------------------

// Connected areas (4-neighbours) of equal key; pixels keyed below 0 stay unassigned (-1).
// Each region's colour is its key.
static PageRegionMap componentsOf(const cv::Mat& key) {
    PageRegionMap map;
    map.labels = cv::Mat(key.rows, key.cols, CV_32S, cv::Scalar(-1));
    std::vector<cv::Point> stack;
    for (int y = 0; y < key.rows; ++y)
        for (int x = 0; x < key.cols; ++x) {
            int k = key.at<int>(y, x);
            if (k < 0 || map.labels.at<int>(y, x) >= 0) continue;
            int region = (int)map.colour.size();
            map.colour.push_back(k);
            map.labels.at<int>(y, x) = region;
            stack.push_back(cv::Point(x, y));
            while (!stack.empty()) {
                cv::Point p = stack.back();
                stack.pop_back();
                const cv::Point steps[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const cv::Point& s : steps) {
                    cv::Point q = p + s;
                    if (q.x < 0 || q.y < 0 || q.x >= key.cols || q.y >= key.rows) continue;
                    if (key.at<int>(q.y, q.x) != k || map.labels.at<int>(q.y, q.x) >= 0) continue;
                    map.labels.at<int>(q.y, q.x) = region;
                    stack.push_back(q);
                }
            }
        }
    return map;
}

// The key image that keeps a map's regions apart: their colours when same-coloured
// neighbours are one region, else the regions themselves.
static cv::Mat keysOf(const PageRegionMap& map, bool byColour) {
    cv::Mat key(map.labels.rows, map.labels.cols, CV_32S);
    for (int y = 0; y < key.rows; ++y) {
        const int* in = map.labels.ptr<int>(y);
        int* out = key.ptr<int>(y);
        for (int x = 0; x < key.cols; ++x) out[x] = in[x] < 0 ? -1 : byColour ? map.colour[in[x]] : in[x];
    }
    return key;
}

static std::vector<long long> regionAreas(const PageRegionMap& map) {
    std::vector<long long> areas(map.colour.size(), 0);
    for (int y = 0; y < map.labels.rows; ++y) {
        const int* row = map.labels.ptr<int>(y);
        for (int x = 0; x < map.labels.cols; ++x)
            if (row[x] >= 0) ++areas[row[x]];
    }
    return areas;
}

// Gives every unassigned pixel (label -1) the region of the nearest assigned pixel.
static void fillFromNearest(cv::Mat* labels) {
    cv::Mat sites(labels->rows, labels->cols, CV_8U);
    std::vector<int> siteRegion(1, -1);   // distanceTransform numbers its zero pixels from 1, row by row
    for (int y = 0; y < labels->rows; ++y) {
        const int* row = labels->ptr<int>(y);
        uint8_t* s = sites.ptr<uint8_t>(y);
        for (int x = 0; x < labels->cols; ++x) {
            s[x] = row[x] < 0 ? 1 : 0;
            if (row[x] >= 0) siteRegion.push_back(row[x]);
        }
    }
    if (siteRegion.size() == 1) return;
    cv::Mat distance, nearest;
    cv::distanceTransform(sites, distance, nearest, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
    for (int y = 0; y < labels->rows; ++y) {
        int* row = labels->ptr<int>(y);
        const int* n = nearest.ptr<int>(y);
        for (int x = 0; x < labels->cols; ++x)
            if (row[x] < 0 && n[x] > 0 && n[x] < (int)siteRegion.size()) row[x] = siteRegion[n[x]];
    }
}

// The radius of the largest circle inside each region: the distance from its pixels to the nearest
// pixel on a border (one with a neighbour of another region, or on the square's edge).
static std::vector<double> inscribedRadii(const PageRegionMap& map) {
    const cv::Mat& labels = map.labels;
    cv::Mat inside(labels.rows, labels.cols, CV_8U);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            int r = labels.at<int>(y, x);
            bool edge = x == 0 || y == 0 || x == labels.cols - 1 || y == labels.rows - 1 ||
                        labels.at<int>(y, x - 1) != r || labels.at<int>(y, x + 1) != r ||
                        labels.at<int>(y - 1, x) != r || labels.at<int>(y + 1, x) != r;
            inside.at<uint8_t>(y, x) = edge ? 0 : 1;
        }
    cv::Mat distance;
    cv::distanceTransform(inside, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    std::vector<double> radii(map.colour.size(), 0.0);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            int r = labels.at<int>(y, x);
            if (r >= 0) radii[r] = std::max(radii[r], (double)distance.at<float>(y, x));
        }
    return radii;
}

// ---------------------------------------------------------------------------
// Internal helpers: merging
// ---------------------------------------------------------------------------

static int rootOf(RegionGraph* g, int r) {
    while (g->parent[r] != r) {
        g->parent[r] = g->parent[g->parent[r]];
        r = g->parent[r];
    }
    return r;
}

static RegionGraph graphOf(const PageRegionMap& map) {
    RegionGraph g;
    int n = (int)map.colour.size();
    g.parent.resize(n);
    for (int i = 0; i < n; ++i) g.parent[i] = i;
    g.area = regionAreas(map);
    g.colour = map.colour;
    g.border.resize(n);
    g.alive = n;
    const cv::Mat& labels = map.labels;
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            int a = labels.at<int>(y, x);
            if (x + 1 < labels.cols) {
                int b = labels.at<int>(y, x + 1);
                if (a != b && a >= 0 && b >= 0) ++g.border[a][b], ++g.border[b][a];
            }
            if (y + 1 < labels.rows) {
                int b = labels.at<int>(y + 1, x);
                if (a != b && a >= 0 && b >= 0) ++g.border[a][b], ++g.border[b][a];
            }
        }
    return g;
}

// Merges root r into root s; with `join`, then every neighbour of s of its colour too.
static void mergeInto(RegionGraph* g, int r, int s, bool join) {
    g->parent[r] = s;
    g->area[s] += g->area[r];
    for (const auto& nb : g->border[r]) {
        int t = nb.first;
        g->border[t].erase(r);
        if (t == s) continue;
        g->border[s][t] += nb.second;
        g->border[t][s] += nb.second;
    }
    g->border[s].erase(r);
    g->border[r].clear();
    --g->alive;
    if (!join) return;
    for (;;) {
        int same = -1;
        for (const auto& nb : g->border[s])
            if (g->colour[nb.first] == g->colour[s]) {
                same = nb.first;
                break;
            }
        if (same < 0) return;
        mergeInto(g, same, s, false);
    }
}

// The neighbour a region should go to: for specks and uncoloured regions the one sharing the
// longest border; else the most similar colour among those sharing a fair part of it.
static int bestNeighbour(const RegionGraph& g, int r, const Likeness& likeness) {
    int longest = 0, byBorder = -1;
    for (const auto& nb : g.border[r])
        if (nb.second > longest) {
            longest = nb.second;
            byBorder = nb.first;
        }
    if (byBorder < 0 || !likeness.coloured || g.area[r] < kSpeckArea) return byBorder;
    int best = byBorder;
    double bestDistance = 1e9;
    for (const auto& nb : g.border[r]) {
        if (nb.second < kMergeBorderShare * longest) continue;
        double d = likeness.distance[g.colour[r]][g.colour[nb.first]];
        if (d < bestDistance || (d == bestDistance && nb.second > g.border[r].at(best))) {
            bestDistance = d;
            best = nb.first;
        }
    }
    return best;
}

// Merges the smallest region into its best neighbour while the smallest is below minArea or
// more than target regions are left.
static void mergeSmallest(RegionGraph* g, long long minArea, int target, const Likeness& likeness) {
    typedef std::pair<long long, int> Entry;   // area, region: the smallest first, then the lowest number
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (int r = 0; r < (int)g->parent.size(); ++r)
        if (g->parent[r] == r) queue.push(Entry(g->area[r], r));
    while (!queue.empty() && g->alive > 1) {
        Entry e = queue.top();
        queue.pop();
        int r = e.second;
        if (g->parent[r] != r) continue;
        if (e.first != g->area[r]) {
            queue.push(Entry(g->area[r], r));
            continue;
        }
        if (e.first >= minArea && g->alive <= target) break;
        int s = bestNeighbour(*g, r, likeness);
        if (s < 0) continue;
        // r is the smallest region: it joins its neighbour and takes that one's colour.
        mergeInto(g, r, s, likeness.joins);
        queue.push(Entry(g->area[s], s));
    }
}

// The map after the graph's merges, its regions numbered in the order their first pixel is met.
static PageRegionMap mapOf(RegionGraph* g, const PageRegionMap& before) {
    PageRegionMap map;
    map.labels = cv::Mat(before.labels.rows, before.labels.cols, CV_32S);
    std::vector<int> number(g->parent.size(), -1);
    for (int y = 0; y < before.labels.rows; ++y) {
        const int* in = before.labels.ptr<int>(y);
        int* out = map.labels.ptr<int>(y);
        for (int x = 0; x < before.labels.cols; ++x) {
            if (in[x] < 0) {
                out[x] = -1;
                continue;
            }
            int root = rootOf(g, in[x]);
            if (number[root] < 0) {
                number[root] = (int)map.colour.size();
                map.colour.push_back(g->colour[root]);
            }
            out[x] = number[root];
        }
    }
    return map;
}

// Thin regions' pixels go to the nearest other regions; what touches then joins as the likeness says.
static PageRegionMap dissolve(const PageRegionMap& map, const std::vector<bool>& gone, const Likeness& likeness) {
    PageRegionMap out;
    out.labels = map.labels.clone();
    for (int y = 0; y < out.labels.rows; ++y) {
        int* row = out.labels.ptr<int>(y);
        for (int x = 0; x < out.labels.cols; ++x)
            if (row[x] >= 0 && gone[row[x]]) row[x] = -1;
    }
    fillFromNearest(&out.labels);
    out.colour = map.colour;
    PageRegionMap joined = componentsOf(keysOf(out, likeness.joins));
    if (!likeness.joins) {
        // Keys were region numbers: give the regions their colours back.
        for (int& c : joined.colour) c = map.colour[c];
    }
    return joined;
}

// Regions that a child can click: specks merged, thin regions handed to their neighbours (a
// thin stroke is shared out along its length rather than given whole to one side).
static PageRegionMap clickableRegions(PageRegionMap map, const Likeness& likeness) {
    const long long minArea = (long long)std::ceil(M_PI * kPageClickPixels * kPageClickPixels);
    for (int round = 0;; ++round) {
        RegionGraph g = graphOf(map);
        mergeSmallest(&g, minArea, (int)g.parent.size(), likeness);
        map = mapOf(&g, map);
        std::vector<double> radii = inscribedRadii(map);
        std::vector<bool> gone(radii.size(), false);
        int thin = 0, widest = 0;
        for (size_t r = 0; r < radii.size(); ++r) {
            if (radii[r] > radii[widest]) widest = (int)r;
            if (radii[r] < kPageClickPixels) gone[r] = true, ++thin;
        }
        if (thin == 0) return map;
        if (thin == (int)radii.size()) {
            gone[widest] = false;
            if (--thin == 0) return map;
        }
        if (round < kThinRounds) {
            map = dissolve(map, gone, likeness);
            continue;
        }
        // Still thin after the rounds: merged whole, the thinnest first.
        RegionGraph last = graphOf(map);
        std::vector<int> order;
        for (size_t r = 0; r < gone.size(); ++r)
            if (gone[r]) order.push_back((int)r);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return radii[a] < radii[b]; });
        for (int r : order) {
            int root = rootOf(&last, r);
            int s = bestNeighbour(last, root, likeness);
            if (s >= 0) mergeInto(&last, root, s, likeness.joins);
        }
        return mapOf(&last, map);
    }
}

// Gives the pixels of one region within a radius of a point to the nearest other regions.
static void giveAway(PageRegionMap* map, int region, cv::Point at, int radius) {
    cv::Mat sites(map->labels.rows, map->labels.cols, CV_8U);
    std::vector<int> siteRegion(1, -1);
    for (int y = 0; y < map->labels.rows; ++y)
        for (int x = 0; x < map->labels.cols; ++x) {
            int r = map->labels.at<int>(y, x);
            bool site = r >= 0 && r != region;
            sites.at<uint8_t>(y, x) = site ? 0 : 1;
            if (site) siteRegion.push_back(r);
        }
    if (siteRegion.size() == 1) return;
    cv::Mat distance, nearest;
    cv::distanceTransform(sites, distance, nearest, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
    cv::Rect box = cv::Rect(at.x - radius, at.y - radius, 2 * radius + 1, 2 * radius + 1) &
                   cv::Rect(0, 0, map->labels.cols, map->labels.rows);
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            int n = nearest.at<int>(y, x);
            if (map->labels.at<int>(y, x) == region && (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y) <= radius * radius &&
                n > 0 && n < (int)siteRegion.size())
                map->labels.at<int>(y, x) = siteRegion[n];
        }
}

// Every region one connected area again (a region cut in two becomes two), parts too small to
// click going to the nearest other regions.
static PageRegionMap connectedRegions(const PageRegionMap& map) {
    PageRegionMap parts = componentsOf(keysOf(map, false));
    std::vector<long long> areas = regionAreas(parts);
    const double minArea = M_PI * kPageClickPixels * kPageClickPixels;
    for (int y = 0; y < parts.labels.rows; ++y)
        for (int x = 0; x < parts.labels.cols; ++x) {
            int& r = parts.labels.at<int>(y, x);
            if (areas[r] < minArea) r = -1;
        }
    fillFromNearest(&parts.labels);
    for (int& c : parts.colour) c = map.colour[c];
    PageRegionMap out = componentsOf(keysOf(parts, false));
    for (int& c : out.colour) c = parts.colour[c];
    return out;
}

// Smooths region borders: each pixel near a border takes the region most common in the window
// around it (its own when tied). Bumps and dents of a pixel or two go, and with them the hairline
// necks that the tracing would close (a region cut in two by its neighbours' outlines).
static PageRegionMap smoothedBorders(const PageRegionMap& map, int window, int passes) {
    const int h = window / 2;
    cv::Mat labels = map.labels.clone();
    for (int pass = 0; pass < passes; ++pass) {
        cv::Mat border(labels.rows, labels.cols, CV_8U, cv::Scalar(0));
        for (int y = 0; y < labels.rows; ++y)
            for (int x = 0; x < labels.cols; ++x) {
                int r = labels.at<int>(y, x);
                if ((x + 1 < labels.cols && labels.at<int>(y, x + 1) != r) ||
                    (y + 1 < labels.rows && labels.at<int>(y + 1, x) != r))
                    border.at<uint8_t>(y, x) = 255;
            }
        cv::dilate(border, border, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window)));
        cv::Mat out = labels.clone();
        std::vector<std::pair<int, int>> counts;
        for (int y = 0; y < labels.rows; ++y)
            for (int x = 0; x < labels.cols; ++x) {
                if (!border.at<uint8_t>(y, x)) continue;
                counts.clear();
                for (int dy = -h; dy <= h; ++dy) {
                    int yy = std::min(std::max(y + dy, 0), labels.rows - 1);
                    for (int dx = -h; dx <= h; ++dx) {
                        int xx = std::min(std::max(x + dx, 0), labels.cols - 1);
                        int r = labels.at<int>(yy, xx);
                        size_t i = 0;
                        while (i < counts.size() && counts[i].first != r) ++i;
                        if (i == counts.size()) counts.push_back(std::make_pair(r, 0));
                        ++counts[i].second;
                    }
                }
                int own = labels.at<int>(y, x), best = own, most = 0;
                for (const auto& c : counts)
                    if (c.first == own) most = c.second;
                for (const auto& c : counts)
                    if (c.second > most) most = c.second, best = c.first;
                out.at<int>(y, x) = best;
            }
        labels = out;
    }
    PageRegionMap smoothed;
    smoothed.labels = labels;
    smoothed.colour = map.colour;
    return connectedRegions(smoothed);
}

static PageRegionMap reducedTo(const PageRegionMap& map, int target, const Likeness& likeness) {
    RegionGraph g = graphOf(map);
    mergeSmallest(&g, 0, target, likeness);
    return mapOf(&g, map);
}

// How many pieces each region is cut into so that there are `wanted` in all: each extra piece
// goes to the region whose pieces are then largest, while they stay at least kSplitPieceArea.
static std::vector<int> piecesPerRegion(const std::vector<long long>& areas, int wanted) {
    std::vector<int> pieces(areas.size(), 1);
    for (int extra = wanted - (int)areas.size(); extra > 0; --extra) {
        int best = -1;
        double bestPiece = 0;
        for (size_t r = 0; r < areas.size(); ++r) {
            double piece = (double)areas[r] / (pieces[r] + 1);
            if (piece >= kSplitPieceArea && piece > bestPiece) bestPiece = piece, best = (int)r;
        }
        if (best < 0) break;
        ++pieces[best];
    }
    return pieces;
}

// Splits the largest regions until the map has at least `wanted` (each into pieces of at least
// kSplitPieceArea pixels), along the picture's own edges where it has them: the pieces grow from
// seeds spread over the region (k-means of its pixels' positions) at a cost that rises steeply
// across an edge of `edges` (0 to 1), so a cloud or a shadow inside a region of one colour becomes
// a border between its pieces. Pieces keep their region's colour; pieces too thin to click go to
// their neighbours.
static PageRegionMap splitLargest(const PageRegionMap& map, int wanted, const cv::Mat& edges) {
    std::vector<long long> areas = regionAreas(map);
    std::vector<int> pieces = piecesPerRegion(areas, wanted);
    PageRegionMap out;
    out.labels = map.labels.clone();
    out.colour = map.colour;
    const int rows = map.labels.rows, cols = map.labels.cols;
    cv::Mat cost(rows, cols, CV_32F, cv::Scalar(FLT_MAX));
    typedef std::pair<float, int> Step;   // cost so far, pixel index
    std::priority_queue<Step, std::vector<Step>, std::greater<Step>> queue;
    // The seeds are placed by k-means on every third pixel of every third row: plenty for the
    // placing, and quick.
    std::vector<std::vector<cv::Point2f>> pixels(areas.size());
    for (int y = 1; y < rows; y += kSeedSampleStep)
        for (int x = 1; x < cols; x += kSeedSampleStep) {
            int r = map.labels.at<int>(y, x);
            if (pieces[r] > 1) pixels[r].push_back(cv::Point2f((float)x, (float)y));
        }
    for (size_t r = 0; r < areas.size(); ++r) {
        if (pieces[r] < 2 || (int)pixels[r].size() < pieces[r]) continue;
        cv::Mat points(pixels[r]), assigned, centres;
        cv::theRNG().state = kKMeansSeed;
        cv::kmeans(points, pieces[r], assigned, cv::TermCriteria(cv::TermCriteria::COUNT, 10, 0), 1,
                   cv::KMEANS_PP_CENTERS, centres);
        for (int k = 0; k < pieces[r]; ++k) {
            // The region's pixel nearest the centre: the centre of a curved region may lie outside it.
            cv::Point2f c(centres.at<float>(k, 0), centres.at<float>(k, 1));
            size_t nearest = 0;
            float best = FLT_MAX;
            for (size_t i = 0; i < pixels[r].size(); ++i) {
                cv::Point2f d = pixels[r][i] - c;
                float d2 = d.x * d.x + d.y * d.y;
                if (d2 < best) best = d2, nearest = i;
            }
            cv::Point p((int)pixels[r][nearest].x, (int)pixels[r][nearest].y);
            if (cost.at<float>(p.y, p.x) == 0) continue;
            int label = k == 0 ? (int)r : (int)out.colour.size();
            if (k > 0) out.colour.push_back(map.colour[r]);
            out.labels.at<int>(p.y, p.x) = label;
            cost.at<float>(p.y, p.x) = 0;
            queue.push(Step(0.0f, p.y * cols + p.x));
        }
    }
    while (!queue.empty()) {
        Step step = queue.top();
        queue.pop();
        int y = step.second / cols, x = step.second % cols;
        if (step.first > cost.at<float>(y, x)) continue;
        int region = map.labels.at<int>(y, x), label = out.labels.at<int>(y, x);
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int i = 0; i < 4; ++i) {
            int nx = x + dx[i], ny = y + dy[i];
            if (nx < 0 || ny < 0 || nx >= cols || ny >= rows || map.labels.at<int>(ny, nx) != region) continue;
            float next = step.first + 1.0f + kEdgeCost * edges.at<float>(ny, nx);
            if (next < cost.at<float>(ny, nx)) {
                cost.at<float>(ny, nx) = next;
                out.labels.at<int>(ny, nx) = label;
                queue.push(Step(next, ny * cols + nx));
            }
        }
    }
    out = connectedRegions(out);
    // Pieces too thin to click join the neighbouring piece they share most border with.
    std::vector<double> radii = inscribedRadii(out);
    Likeness byBorder;
    byBorder.coloured = false;
    byBorder.joins = false;
    RegionGraph g = graphOf(out);
    for (size_t r = 0; r < radii.size(); ++r) {
        if (radii[r] >= kPageClickPixels) continue;
        int root = rootOf(&g, (int)r);
        int s = bestNeighbour(g, root, byBorder);
        if (s >= 0) mergeInto(&g, root, s, false);
    }
    return mapOf(&g, out);
}

// A variant's regions as they will be traced: at most target, borders smoothed, every one clickable.
static PageRegionMap finishedRegions(const PageRegionMap& clickable, int target, const Likeness& likeness) {
    PageRegionMap map = smoothedBorders(reducedTo(clickable, target, likeness), kBorderWindow, kBorderPasses);
    // Smoothing may leave a region thinner than a click: merged whole, the thinnest first.
    std::vector<double> radii = inscribedRadii(map);
    std::vector<int> thin;
    for (size_t r = 0; r < radii.size(); ++r)
        if (radii[r] < kPageClickPixels) thin.push_back((int)r);
    std::sort(thin.begin(), thin.end(), [&](int a, int b) { return radii[a] < radii[b]; });
    RegionGraph g = graphOf(map);
    for (int r : thin) {
        int root = rootOf(&g, r);
        int s = bestNeighbour(g, root, likeness);
        if (s >= 0 && g.alive > 1) mergeInto(&g, root, s, likeness.joins);
    }
    mergeSmallest(&g, 0, target, likeness);
    return mapOf(&g, map);
}

// ---------------------------------------------------------------------------
// Internal helpers: colours
// ---------------------------------------------------------------------------

static Likeness likenessOf(const std::vector<PageLab>& colours, bool joins) {
    Likeness likeness;
    likeness.coloured = true;
    likeness.joins = joins;
    likeness.distance.assign(colours.size(), std::vector<double>(colours.size(), 0.0));
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = 0; j < colours.size(); ++j) likeness.distance[i][j] = ciede2000(colours[i], colours[j]);
    return likeness;
}

// Merges found colours closer than the smallest distance (the lighter-weighted into the heavier,
// or a weighted mean when `blend`), then the closest while more than `most` are left.
static void mergeFoundColours(std::vector<FoundColour>* colours, size_t most, bool blend) {
    for (;;) {
        double closest = 1e9;
        size_t a = 0, b = 0;
        for (size_t i = 0; i < colours->size(); ++i)
            for (size_t j = i + 1; j < colours->size(); ++j) {
                double d = ciede2000((*colours)[i].lab, (*colours)[j].lab);
                if (d < closest) closest = d, a = i, b = j;
            }
        if (colours->size() < 2 || (closest >= kPageMinColourDistance && colours->size() <= most)) return;
        FoundColour& x = (*colours)[a];
        FoundColour& y = (*colours)[b];
        if (blend) {
            double w = x.weight + y.weight;
            x.lab = PageLab{(x.lab.L * x.weight + y.lab.L * y.weight) / w, (x.lab.a * x.weight + y.lab.a * y.weight) / w,
                            (x.lab.b * x.weight + y.lab.b * y.weight) / w};
            x.weight = w;
        } else if (y.weight > x.weight) {
            y.weight += x.weight;
            std::swap(x, y);
        } else {
            x.weight += y.weight;
        }
        colours->erase(colours->begin() + (long)b);
    }
}

// The image in CIELAB, 32-bit floats (L 0 to 100), by pageLab through a table of the colours met:
// exact, and quicker than OpenCV's float conversion, which first builds tables of its own.
static cv::Mat labImage(const cv::Mat& bgr) {
    cv::Mat lab(bgr.rows, bgr.cols, CV_32FC3);
    std::unordered_map<uint32_t, cv::Vec3f> known;
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(y);
        cv::Vec3f* out = lab.ptr<cv::Vec3f>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            uint32_t key = (uint32_t)in[x][0] << 16 | (uint32_t)in[x][1] << 8 | in[x][2];
            auto found = known.find(key);
            if (found == known.end()) {
                PageLab l = pageLab(cv::Vec3b(in[x][2], in[x][1], in[x][0]));
                found = known.emplace(key, cv::Vec3f((float)l.L, (float)l.a, (float)l.b)).first;
            }
            out[x] = found->second;
        }
    }
    return lab;
}

// Every pixel's nearest colour (Euclidean in CIELAB, which is what k-means clustered by).
static cv::Mat nearestColours(const cv::Mat& lab, const std::vector<FoundColour>& colours) {
    cv::Mat index(lab.rows, lab.cols, CV_32S);
    for (int y = 0; y < lab.rows; ++y) {
        const cv::Vec3f* in = lab.ptr<cv::Vec3f>(y);
        int* out = index.ptr<int>(y);
        for (int x = 0; x < lab.cols; ++x) {
            double best = 1e18;
            for (size_t k = 0; k < colours.size(); ++k) {
                double dl = in[x][0] - colours[k].lab.L, da = in[x][1] - colours[k].lab.a, db = in[x][2] - colours[k].lab.b;
                double d = dl * dl + da * da + db * db;
                if (d < best) best = d, out[x] = (int)k;
            }
        }
    }
    return index;
}

// Each pixel takes the colour most common in the window around it (its own when tied).
static cv::Mat modeFiltered(const cv::Mat& index, int colours, int window) {
    std::vector<cv::Mat> counts(colours);
    for (int k = 0; k < colours; ++k) {
        cv::Mat mask;
        cv::Mat(index == k).convertTo(mask, CV_16U, 1.0 / 255.0);
        cv::boxFilter(mask, counts[k], CV_16U, cv::Size(window, window), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
    }
    cv::Mat out = index.clone();
    for (int y = 0; y < index.rows; ++y) {
        int* row = out.ptr<int>(y);
        for (int x = 0; x < index.cols; ++x) {
            int best = row[x];
            int most = counts[best].at<uint16_t>(y, x);
            for (int k = 0; k < colours; ++k)
                if (counts[k].at<uint16_t>(y, x) > most) most = counts[k].at<uint16_t>(y, x), best = k;
            row[x] = best;
        }
    }
    return out;
}

static std::vector<double> colourShares(const cv::Mat& index, int colours) {
    std::vector<double> shares(colours, 0.0);
    for (int y = 0; y < index.rows; ++y)
        for (int x = 0; x < index.cols; ++x) shares[index.at<int>(y, x)] += 1.0 / (double)index.total();
    return shares;
}

// k-means in CIELAB on a sample of the pixels, with a fixed seed so the same picture always gives
// the same colours.
static std::vector<FoundColour> kMeansColours(const cv::Mat& lab, int k) {
    int columns = (lab.cols + kKMeansSampleStep - 1) / kKMeansSampleStep;
    int rows = (lab.rows + kKMeansSampleStep - 1) / kKMeansSampleStep;
    cv::Mat samples(rows * columns, 3, CV_32F);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const cv::Vec3f& p = lab.at<cv::Vec3f>(y * kKMeansSampleStep, x * kKMeansSampleStep);
            float* s = samples.ptr<float>(y * columns + x);
            s[0] = p[0], s[1] = p[1], s[2] = p[2];
        }
    cv::Mat labels, centres;
    cv::theRNG().state = kKMeansSeed;
    int clusters = std::min(k, samples.rows);
    cv::kmeans(samples, clusters, labels, cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.2),
               kKMeansAttempts, cv::KMEANS_PP_CENTERS, centres);
    std::vector<FoundColour> found(clusters);
    for (int i = 0; i < clusters; ++i) {
        found[i].lab = PageLab{centres.at<float>(i, 0), centres.at<float>(i, 1), centres.at<float>(i, 2)};
        found[i].weight = 0;
    }
    for (int i = 0; i < labels.rows; ++i) found[labels.at<int>(i)].weight += 1;
    found.erase(std::remove_if(found.begin(), found.end(), [](const FoundColour& c) { return c.weight == 0; }), found.end());
    return found;
}

static std::string flatText() {
    return "the picture is nearly one flat colour, so there is nothing to colour in. Try a photo with clear shapes "
           "and several colours.";
}

// ---------------------------------------------------------------------------
// Internal helpers: finishing a plan
// ---------------------------------------------------------------------------

// Recolours every region of a map through a table (old colour to new).
static void recolour(PageRegionMap* map, const std::vector<int>& table) {
    for (int& c : map->colour) c = table[c];
}

// The regions a variant should reach: the drawn ones, the largest split further when `wanted`
// is more. Per colour, as the library takes them.
static std::vector<int> fewestCounts(const PageRegionMap& map, int colours, int wanted) {
    std::vector<long long> areas = regionAreas(map);
    std::vector<int> pieces = piecesPerRegion(areas, wanted);
    std::vector<int> counts(colours, 0);
    for (size_t r = 0; r < areas.size(); ++r) counts[map.colour[r]] += pieces[r];
    return counts;
}

// Colours of a finished pair of maps: those the normal variant lacks go (their detailed regions to
// the most similar colour left); with a picture to take means from, each colour becomes the mean of
// its pixels there when that stays kPageMinColourDistance from the others (else it keeps its
// candidate, and the candidates are that far apart already); colours still too close merge; the rest
// are numbered by their area in the normal variant, largest first.
static bool settleColours(PagePlan* plan, const std::vector<cv::Vec3b>& candidates, const cv::Mat* meanFrom,
                          std::string* why) {
    std::vector<cv::Vec3b> palette = candidates;
    bool meansTaken = false;
    for (;;) {
        int n = (int)palette.size();
        std::vector<long long> normalArea(n, 0), detailedArea(n, 0);
        std::vector<long long> areas = regionAreas(plan->normal);
        for (size_t r = 0; r < areas.size(); ++r) normalArea[plan->normal.colour[r]] += areas[r];
        areas = regionAreas(plan->detailed);
        for (size_t r = 0; r < areas.size(); ++r) detailedArea[plan->detailed.colour[r]] += areas[r];

        // The colour to drop: one the normal variant lacks, else the smaller of a pair too close.
        int drop = -1;
        for (int c = 0; c < n && drop < 0; ++c)
            if (normalArea[c] == 0) drop = c;
        if (drop < 0 && meanFrom && !meansTaken) {
            meansTaken = true;
            std::vector<cv::Vec3d> sums(n, cv::Vec3d(0, 0, 0));
            for (int y = 0; y < meanFrom->rows; ++y)
                for (int x = 0; x < meanFrom->cols; ++x) {
                    const cv::Vec3b& p = meanFrom->at<cv::Vec3b>(y, x);
                    sums[plan->detailed.colour[plan->detailed.labels.at<int>(y, x)]] += cv::Vec3d(p[2], p[1], p[0]);
                }
            std::vector<int> order(n);
            for (int c = 0; c < n; ++c) order[c] = c;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return normalArea[a] > normalArea[b]; });
            for (int c : order) {
                if (detailedArea[c] == 0) continue;
                cv::Vec3b mean;
                for (int i = 0; i < 3; ++i) mean[i] = cv::saturate_cast<uint8_t>(sums[c][i] / detailedArea[c]);
                bool apart = true;
                for (int o = 0; o < n && apart; ++o)
                    apart = o == c || ciede2000(pageLab(mean), pageLab(palette[o])) >= kPageMinColourDistance;
                if (apart) palette[c] = mean;
            }
        }
        double closest = 1e9;
        int a = -1, b = -1;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                double d = ciede2000(pageLab(palette[i]), pageLab(palette[j]));
                if (d < closest) closest = d, a = i, b = j;
            }
        if (drop < 0 && closest < kPageMinColourDistance) drop = normalArea[a] < normalArea[b] ? a : b;
        if (drop < 0) break;

        // Its regions take the most similar colour left.
        int into = -1;
        double nearest = 1e9;
        for (int c = 0; c < n; ++c) {
            if (c == drop || normalArea[c] == 0) continue;
            double d = ciede2000(pageLab(palette[drop]), pageLab(palette[c]));
            if (d < nearest) nearest = d, into = c;
        }
        if (into < 0) {
            *why = flatText();
            return false;
        }
        std::vector<int> table(n);
        for (int c = 0; c < n; ++c) table[c] = c < drop ? c : c - 1;
        table[drop] = into < drop ? into : into - 1;
        recolour(&plan->normal, table);
        recolour(&plan->detailed, table);
        palette.erase(palette.begin() + drop);
        // In the normal variant neighbours of one colour are one region again.
        if (plan->kind == PAGE_PHOTO) plan->normal = componentsOf(keysOf(plan->normal, true));
    }
    if (palette.size() < 2) {
        *why = flatText();
        return false;
    }

    // Numbered by area in the normal variant, largest first.
    int n = (int)palette.size();
    std::vector<long long> normalArea(n, 0);
    std::vector<long long> areas = regionAreas(plan->normal);
    for (size_t r = 0; r < areas.size(); ++r) normalArea[plan->normal.colour[r]] += areas[r];
    std::vector<int> order(n);
    for (int c = 0; c < n; ++c) order[c] = c;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return normalArea[x] > normalArea[y]; });
    std::vector<int> table(n);
    plan->palette.clear();
    for (int i = 0; i < n; ++i) {
        table[order[i]] = i;
        plan->palette.push_back(palette[order[i]]);
    }
    recolour(&plan->normal, table);
    recolour(&plan->detailed, table);
    return true;
}

// The fewest regions each variant should reach.
static void settleCounts(PagePlan* plan) {
    int colours = (int)plan->palette.size();
    int normal = pageRegionCount(plan->normal), detailed = pageRegionCount(plan->detailed);
    if (plan->kind == PAGE_PHOTO) {
        plan->fewestNormal = fewestCounts(plan->normal, colours, std::max(normal, kPageMinPhotoNormalRegions));
        plan->fewestDetailed = fewestCounts(plan->detailed, colours, std::max(detailed, kPageMinPhotoDetailedRegions));
    } else {
        plan->fewestNormal = fewestCounts(plan->normal, colours, normal);
        int wanted = std::min(kPageMaxDetailedRegions, std::max(detailed, (int)std::ceil(kDetailedSplitFactor * normal)));
        plan->fewestDetailed = fewestCounts(plan->detailed, colours, wanted);
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: the kinds
// ---------------------------------------------------------------------------

static bool planPhoto(const PagePicture& picture, PagePlan* plan, std::string* why) {
    cv::Mat smooth = picture.square.clone(), next;
    for (int pass = 0; pass < kSmoothingPasses; ++pass) {
        cv::bilateralFilter(smooth, next, kSmoothingDiameter, kSmoothingColour, kSmoothingSpace);
        std::swap(smooth, next);
    }
    cv::Mat lab = labImage(smooth);
    std::vector<FoundColour> colours = kMeansColours(lab, kPhotoClusters);
    mergeFoundColours(&colours, kPhotoColours, true);
    if (colours.size() < 2) {
        *why = flatText();
        return false;
    }
    cv::Mat index = modeFiltered(nearestColours(lab, colours), (int)colours.size(), kModeWindow);
    std::vector<double> shares = colourShares(index, (int)colours.size());
    if (*std::max_element(shares.begin(), shares.end()) >= kFlatShare) {
        *why = flatText();
        return false;
    }
    std::vector<PageLab> labs;
    for (const FoundColour& c : colours) labs.push_back(c.lab);
    Likeness likeness = likenessOf(labs, true);
    plan->detailed = finishedRegions(clickableRegions(componentsOf(index), likeness), kPhotoDetailedTarget, likeness);
    plan->normal = reducedTo(plan->detailed, kPhotoNormalTarget, likeness);
    std::vector<cv::Vec3b> candidates;
    for (const FoundColour& c : colours) candidates.push_back(pageRgb(c.lab));
    if (!settleColours(plan, candidates, &picture.square, why)) return false;

    // Too few regions: the largest are split along the picture's own edges (of lightness).
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    cv::Mat gx, gy, edges;
    cv::Sobel(planes[0], gx, CV_32F, 1, 0, 3);
    cv::Sobel(planes[0], gy, CV_32F, 0, 1, 3);
    cv::magnitude(gx, gy, edges);
    edges = cv::min(edges / kEdgeScale, 1.0);
    plan->detailed = splitLargest(plan->detailed, kPageMinPhotoDetailedRegions + kSplitMargin, edges);
    plan->normal = splitLargest(plan->normal, kPageMinPhotoNormalRegions + kSplitMargin, edges);
    return true;
}

static bool planDrawing(const PagePicture& picture, PagePlan* plan, std::string* why) {
    // Its own colours: the most common exact ones, when a few cover most of it (flat fills);
    // else (gradients, a scan) its main colours by k-means.
    std::unordered_map<uint32_t, int> counts;
    for (int y = 0; y < picture.exact.rows; ++y)
        for (int x = 0; x < picture.exact.cols; ++x) {
            const cv::Vec3b& p = picture.exact.at<cv::Vec3b>(y, x);
            ++counts[(uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]];
        }
    std::vector<std::pair<int, uint32_t>> sorted;
    for (const auto& c : counts) sorted.push_back(std::make_pair(c.second, c.first));
    std::sort(sorted.begin(), sorted.end(), [](const std::pair<int, uint32_t>& a, const std::pair<int, uint32_t>& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    double pixels = (double)picture.exact.total(), top = 0;
    for (size_t i = 0; i < sorted.size() && (int)i < kDrawingTopColours; ++i) top += sorted[i].first;

    cv::Mat lab = labImage(picture.square);
    std::vector<FoundColour> colours;
    if (top >= kDrawingCoverage * pixels) {
        for (size_t i = 0; i < sorted.size() && (int)i < kDrawingMostFound; ++i) {
            if (sorted[i].first < kDrawingColourShare * pixels) break;
            uint32_t v = sorted[i].second;
            FoundColour c;
            c.rgb = cv::Vec3b((uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v);
            c.lab = pageLab(c.rgb);
            c.weight = sorted[i].first;
            colours.push_back(c);
        }
        mergeFoundColours(&colours, MAX_PAGE_COLOURS, false);
    } else {
        colours = kMeansColours(lab, kPhotoClusters);
        mergeFoundColours(&colours, MAX_PAGE_COLOURS, true);
        for (FoundColour& c : colours) c.rgb = pageRgb(c.lab);
    }
    if (colours.size() < 2) {
        *why = flatText();
        return false;
    }
    cv::Mat index = nearestColours(lab, colours);
    std::vector<double> shares = colourShares(index, (int)colours.size());
    if (*std::max_element(shares.begin(), shares.end()) >= kFlatShare) {
        *why = flatText();
        return false;
    }
    std::vector<PageLab> labs;
    std::vector<cv::Vec3b> candidates;
    bool exact = top >= kDrawingCoverage * pixels;
    for (const FoundColour& c : colours) {
        labs.push_back(c.lab);
        candidates.push_back(c.rgb);
    }
    Likeness likeness = likenessOf(labs, false);
    plan->detailed = finishedRegions(clickableRegions(componentsOf(index), likeness), kPageMaxDetailedRegions, likeness);
    plan->normal = reducedTo(plan->detailed, kPageMaxNormalRegions, likeness);
    return settleColours(plan, candidates, exact ? nullptr : &picture.square, why);
}

// Colours for regions so that neighbours differ: the largest first takes the first colour, then by
// number of neighbours, each the least used colour none of its neighbours has (when all have one,
// the colour it shares the least border with).
static std::vector<int> neighbourColouring(const PageRegionMap& map) {
    RegionGraph g = graphOf(map);
    int n = (int)map.colour.size();
    std::vector<int> order(n);
    for (int r = 0; r < n; ++r) order[r] = r;
    int largest = (int)(std::max_element(g.area.begin(), g.area.end()) - g.area.begin());
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if ((a == largest) != (b == largest)) return a == largest;
        if (g.border[a].size() != g.border[b].size()) return g.border[a].size() > g.border[b].size();
        return g.area[a] > g.area[b];
    });
    std::vector<int> colour(n, -1), used(kLinesColours, 0);
    for (int r : order) {
        std::vector<long long> clash(kLinesColours, 0);
        for (const auto& nb : g.border[r])
            if (colour[nb.first] >= 0) clash[colour[nb.first]] += nb.second;
        int best = 0;
        for (int c = 1; c < kLinesColours; ++c) {
            bool freeC = clash[c] == 0, freeBest = clash[best] == 0;
            if (freeC != freeBest ? freeC : (freeC ? used[c] < used[best] : clash[c] < clash[best])) best = c;
        }
        colour[r] = best;
        ++used[best];
    }
    return colour;
}

static bool planLines(const PagePicture& picture, PagePlan* plan, std::string* why) {
    cv::Mat grey, dark;
    cv::cvtColor(picture.square, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    // Closing the dark lines joins the small gaps a scan or a thin pen leaves in them.
    cv::morphologyEx(dark, dark, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    cv::Mat key(grey.rows, grey.cols, CV_32S);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) key.at<int>(y, x) = dark.at<uint8_t>(y, x) ? -1 : 0;
    PageRegionMap areas = componentsOf(key);
    std::vector<long long> sizes = regionAreas(areas);
    const double speck = kLineSpeckShare * M_PI * kPageClickPixels * kPageClickPixels;
    int kept = 0;
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            int& r = areas.labels.at<int>(y, x);
            if (r >= 0 && sizes[r] < speck) r = -1;
        }
    for (long long s : sizes) kept += s >= speck ? 1 : 0;
    if (kept < 2) {
        *why = "the drawing has no closed areas between its lines to colour in. Try a colouring page with "
               "clear outlines.";
        return false;
    }
    // Each area grows over the lines up to their middle, so that the areas tile the square.
    fillFromNearest(&areas.labels);
    for (size_t r = 0; r < areas.colour.size(); ++r) areas.colour[r] = (int)r;
    areas = componentsOf(keysOf(areas, false));
    for (size_t r = 0; r < areas.colour.size(); ++r) areas.colour[r] = (int)r;

    Likeness likeness;
    likeness.coloured = false;
    likeness.joins = false;
    plan->detailed = finishedRegions(clickableRegions(areas, likeness), kPageMaxDetailedRegions, likeness);
    for (size_t r = 0; r < plan->detailed.colour.size(); ++r) plan->detailed.colour[r] = (int)r;
    plan->normal = reducedTo(plan->detailed, kPageMaxNormalRegions, likeness);
    if (pageRegionCount(plan->normal) < 2) {
        *why = "the drawing has too few areas large enough to colour in. Try a colouring page with larger shapes.";
        return false;
    }

    // Colours in the normal variant; a detailed region has the colour of the normal region it lies in.
    std::vector<int> normalColour = neighbourColouring(plan->normal);
    for (size_t r = 0; r < plan->normal.colour.size(); ++r) plan->normal.colour[r] = normalColour[r];
    std::vector<int> detailedColour(plan->detailed.colour.size(), 0);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            detailedColour[plan->detailed.labels.at<int>(y, x)] = plan->normal.colour[plan->normal.labels.at<int>(y, x)];
    plan->detailed.colour = detailedColour;
    std::vector<cv::Vec3b> candidates;
    for (int c = 0; c < kLinesColours; ++c)
        candidates.push_back(cv::Vec3b(kLinesPalette[c][0], kLinesPalette[c][1], kLinesPalette[c][2]));
    return settleColours(plan, candidates, nullptr, why);
}

// ---------------------------------------------------------------------------
// Planning regions
// ---------------------------------------------------------------------------

bool planPage(const PagePicture& picture, PageKind kind, PagePlan* plan, std::string* why) {
    *plan = PagePlan();
    plan->kind = kind;
    bool planned = kind == PAGE_PHOTO     ? planPhoto(picture, plan, why)
                   : kind == PAGE_DRAWING ? planDrawing(picture, plan, why)
                                          : planLines(picture, plan, why);
    if (!planned) return false;
    settleCounts(plan);
    return true;
}

int pageRegionCount(const PageRegionMap& map) { return (int)map.colour.size(); }

void mergePageRegion(PageRegionMap* map, int region, const std::vector<cv::Vec3b>& palette, bool joins) {
    if (region < 0 || region >= pageRegionCount(*map)) return;
    std::vector<PageLab> labs;
    for (const cv::Vec3b& c : palette) labs.push_back(pageLab(c));
    Likeness likeness = likenessOf(labs, joins);
    RegionGraph g = graphOf(*map);
    int s = bestNeighbour(g, region, likeness);
    if (s < 0) return;
    mergeInto(&g, region, s, joins);
    *map = mapOf(&g, *map);
}

void reducePageRegions(PageRegionMap* map, int target, const std::vector<cv::Vec3b>& palette, bool joins) {
    std::vector<PageLab> labs;
    for (const cv::Vec3b& c : palette) labs.push_back(pageLab(c));
    *map = reducedTo(*map, target, likenessOf(labs, joins));
}

bool tidyPageColours(PagePlan* plan, int drop, std::string* why) {
    for (;;) {
        int n = (int)plan->palette.size();
        std::vector<bool> inNormal(n, false), inDetailed(n, false);
        for (int c : plan->normal.colour) inNormal[c] = true;
        for (int c : plan->detailed.colour) inDetailed[c] = true;
        int gone = drop;
        drop = -1;
        for (int c = 0; c < n && gone < 0; ++c)
            if (!inNormal[c] || !inDetailed[c]) gone = c;
        if (gone < 0 || n < 2) break;
        int into = -1;
        double nearest = 1e9;
        for (int c = 0; c < n; ++c) {
            if (c == gone) continue;
            double d = ciede2000(pageLab(plan->palette[gone]), pageLab(plan->palette[c]));
            if (d < nearest) nearest = d, into = c;
        }
        std::vector<int> table(n);
        for (int c = 0; c < n; ++c) table[c] = c < gone ? c : c - 1;
        table[gone] = into < gone ? into : into - 1;
        recolour(&plan->normal, table);
        recolour(&plan->detailed, table);
        plan->palette.erase(plan->palette.begin() + gone);
        if (plan->kind == PAGE_PHOTO) plan->normal = componentsOf(keysOf(plan->normal, true));
    }
    if (plan->palette.size() < 2) {
        *why = flatText();
        return false;
    }
    settleCounts(plan);
    return true;
}

void cutPageRegion(PageRegionMap* map, int region, cv::Point at, int radius) {
    if (region < 0 || region >= pageRegionCount(*map)) return;
    giveAway(map, region, at, radius);
    *map = connectedRegions(*map);
}
