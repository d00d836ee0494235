// A built variant as the game reads it: the region models, the number and
// outline overlays and their textures as archive entries, and the manifest
// and report that the tools and tests read.
#include "tools/picture/pictures.h"
#include "tools/studio/studio.h"

#include <cstdio>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

const double kOverlayX = -11.716;
const double kOverlayY = -51.121;
const double kOverlayZ = -14.607;

static const char* const kRegionTexture = "white";
static const char* const kInkTexture = "ink";
static const double kInk[3] = {0.24, 0.24, 0.27};   // dark grey, a little cool

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A mesh of canvas triangles: in the canvas plane for the regions, or over it for the overlays.
// Triangles that are flat once in floats are left out, and every normal faces the viewer
// (+Z for the regions; -Y for the overlays, whose node is turned -90 degrees about X).
static MeshSource canvasMesh(const std::vector<PicturePoint>& triangles, const char* texture, bool overlay, double lift) {
    MeshSource mesh = studioMesh(texture, MATERIAL_FLAT, false);
    const float t[2] = {0.5f, 0.5f};
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            const PicturePoint& c = triangles[i + k];
            if (overlay) {
                p[k][0] = (float)(c.x + kOverlayX);
                p[k][1] = (float)(kOverlayY - lift);
                p[k][2] = (float)(c.y + kOverlayZ);
            } else {
                p[k][0] = (float)c.x;
                p[k][1] = (float)c.y;
                p[k][2] = 0.0f;
            }
        }
        // The canvas y of a vertex is its model y for the regions, its model z for the overlays.
        int v = overlay ? 2 : 1;
        double twice = ((double)p[1][0] - p[0][0]) * ((double)p[2][v] - p[0][v]) -
                       ((double)p[2][0] - p[0][0]) * ((double)p[1][v] - p[0][v]);
        if (twice <= 0) continue;
        studioTriangle(&mesh, p[0], p[1], p[2], t, t, t);
    }
    for (size_t i = 0; i + 2 < mesh.normals.size(); i += 3) {
        mesh.normals[i] = 0.0f;
        mesh.normals[i + 1] = overlay ? -1.0f : 0.0f;
        mesh.normals[i + 2] = overlay ? 0.0f : 1.0f;
    }
    return mesh;
}

static std::string numberText(double v) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.4f", v);
    return buffer;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void addPictureEntries(const PictureVariant& variant, PakArchive* archive) {
    const PageVariant* catalogue = pageVariant(variant.page, variant.detailed);
    std::string prefix = catalogue->entryPrefix ? catalogue->entryPrefix : "";
    // Regions in the order the game builds them; their names carry the variant's prefix already.
    for (const PageRegion& wanted : variantRegions(variant.page, catalogue))
        for (const PictureRegion& region : variant.regions)
            if (prefix + region.entry == wanted.entryName)
                studioAdd(archive, wanted.entryName,
                          studioModel({canvasMesh(region.triangles, kRegionTexture, false, 0)}));
    studioAdd(archive, prefix + "list_nums",
              studioModel({canvasMesh(variant.numberTriangles, kInkTexture, true, kNumberLift)}));
    studioAdd(archive, prefix + "list_kontur",
              studioModel({canvasMesh(variant.outlineTriangles, kInkTexture, true, kOutlineLift)}));
    // The textures are the same for every variant: an archive holding two variants has them once.
    if (!findEntry(archive, kRegionTexture, nullptr)) studioAdd(archive, kRegionTexture, studioSolidPng(1, 1, 1));
    if (!findEntry(archive, kInkTexture, nullptr)) studioAdd(archive, kInkTexture, studioSolidPng(kInk[0], kInk[1], kInk[2]));
}

void writePictureArchive(const PictureVariant& variant, const std::string& outDir) {
    PakArchive archive = PakArchive();
    addPictureEntries(variant, &archive);
    studioWrite(&archive, outDir, pageVariant(variant.page, variant.detailed)->archive);
}

std::string pictureManifest(const PictureVariant& variant) {
    const PageVariant* catalogue = pageVariant(variant.page, variant.detailed);
    std::string json = "{\n";
    json += "  \"source\": \"" + variant.source + "\",\n";
    json += "  \"page\": " + std::to_string(variant.page->pageId) + ",\n";
    json += std::string("  \"variant\": \"") + (variant.detailed ? "detailed" : "normal") + "\",\n";
    json += std::string("  \"archive\": \"") + catalogue->archive + "\",\n";
    json += "  \"drawn\": [";
    for (int n = 0; n < variant.page->colourCount; ++n) json += (n ? ", " : "") + std::to_string(variant.drawn[n]);
    json += "],\n  \"catalogue\": [";
    for (int n = 0; n < variant.page->colourCount; ++n)
        json += (n ? ", " : "") + std::to_string(catalogue->regionCounts[n]);
    json += "],\n  \"regions\": [\n";
    for (size_t i = 0; i < variant.regions.size(); ++i) {
        const PictureRegion& r = variant.regions[i];
        json += "    {\"key\": " + std::to_string(r.key) + ", \"entry\": \"" + r.entry +
                "\", \"colour\": " + std::to_string(r.colour) + ", \"element\": " + std::to_string(r.element) +
                ", \"label\": [" + numberText(r.label.x) + ", " + numberText(r.label.y) +
                "], \"radius\": " + numberText(r.labelRadius) + ", \"area\": " + numberText(r.area) + "}";
        json += i + 1 < variant.regions.size() ? ",\n" : "\n";
    }
    json += "  ]\n}\n";
    return json;
}

std::string pictureReport(const PictureVariant& variant) {
    const PageVariant* catalogue = pageVariant(variant.page, variant.detailed);
    int colours = variant.page->colourCount;
    int splits = 0, wanted = 0;
    for (int n = 0; n < colours; ++n) {
        wanted += catalogue->regionCounts[n];
        if (variant.drawn[n] < catalogue->regionCounts[n]) splits += catalogue->regionCounts[n] - variant.drawn[n];
    }
    std::string text = pictureVariantName(variant.source, variant.page, variant.detailed) + ": ";
    if (variant.errors.empty())
        text += std::to_string(wanted) + " regions, ok" +
                (splits ? " (" + std::to_string(splits) + " made by splitting)" : std::string()) + "\n";
    else
        text += std::to_string(variant.errors.size()) + " error(s)\n";
    std::string rows[3] = {"  colour    ", "  drawn     ", "  catalogue "};
    for (int n = 0; n < colours; ++n) {
        char cell[16];
        snprintf(cell, sizeof cell, "%4d ", n + 1);
        rows[0] += cell;
        snprintf(cell, sizeof cell, "%4d%c", variant.drawn[n],
                 variant.drawn[n] > catalogue->regionCounts[n] ? '!' : variant.drawn[n] < catalogue->regionCounts[n] ? '+' : ' ');
        rows[1] += cell;
        snprintf(cell, sizeof cell, "%4d ", catalogue->regionCounts[n]);
        rows[2] += cell;
    }
    for (std::string& row : rows) text += row.erase(row.find_last_not_of(' ') + 1) + "\n";
    for (const std::string& e : variant.errors) text += "  error: " + e + "\n";
    for (const std::string& n : variant.notes) text += "  note: " + n + "\n";
    return text;
}

