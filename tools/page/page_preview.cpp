// The preview a parent asks for with --preview: the picture as tintaria-page
// saw it (the working square), its colours with their numbers, and each
// variant finished and as the child first sees it (white, outlines and
// numbers), drawn with Cairo straight from the built meshes.
#include "tools/page/page.h"
#include "tools/studio/studio.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const int kPanel = 400;
// kGap is the margin around and between panels; kTitle is the band kept above each panel for its
// title, so the whole sheet works out to 1264 by 900 pixels.
static const int kGap = 16;
static const int kTitle = 26;
static const double kInk[3] = {0.24, 0.24, 0.27};   // the game's outline and number colour

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void trianglesPath(cairo_t* cr, const std::vector<PicturePoint>& triangles) {
    // The triangles come as a flat list, three points each, and a trailing one or two points are
    // skipped; all triangles join one path, which the caller fills once.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        cairo_move_to(cr, triangles[i].x, triangles[i].y);
        cairo_line_to(cr, triangles[i + 1].x, triangles[i + 1].y);
        cairo_line_to(cr, triangles[i + 2].x, triangles[i + 2].y);
        cairo_close_path(cr);
    }
}

static void title(cairo_t* cr, double x, double y, const std::string& text) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 15);
    // The baseline sits 8 pixels above y, so the text lands inside the kTitle band above the panel
    // that starts at y.
    cairo_move_to(cr, x, y - 8);
    cairo_show_text(cr, text.c_str());
}

static void variantPanel(cairo_t* cr, const PictureVariant& variant, bool finished, double x, double y) {
    cairo_save(cr);
    // Meshes live in a 30-unit square with y pointing up. The origin moves to the panel's
    // bottom-left and y is flipped at 400/30 ≈ 13.3 pixels per unit, so (0,0) lands at (x, y+400)
    // and (30,30) at (x+400, y).
    cairo_translate(cr, x, y + kPanel);
    cairo_scale(cr, kPanel / 30.0, -kPanel / 30.0);
    cairo_rectangle(cr, 0, 0, 30, 30);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    for (const PictureRegion& region : variant.regions) {
        // Region colours are numbered from 1, so colour 1 reads palette[0].
        const uint8_t* c = variant.page->palette[region.colour - 1];
        if (finished) cairo_set_source_rgb(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
        else cairo_set_source_rgb(cr, 1, 1, 1);
        trianglesPath(cr, region.triangles);
        cairo_fill(cr);
    }
    // Outlines are filled after every region so they lie on top; the numbers are drawn only on the
    // panel still to colour in.
    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    trianglesPath(cr, variant.outlineTriangles);
    cairo_fill(cr);
    if (!finished) {
        trianglesPath(cr, variant.numberTriangles);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// The working square, and under it the paint tubes: each colour with its number.
static void picturePanel(cairo_t* cr, const PagePicture& picture, const PageEntry& entry, double x, double y) {
    cv::Mat bgra;
    // Cairo's RGB24 takes 32-bit pixels, which on little-endian machines sit in memory as B, G, R
    // and an unused byte, matching OpenCV's BGRA.
    cv::cvtColor(picture.square, bgra, cv::COLOR_BGR2BGRA);
    // The surface borrows bgra's pixels rather than copying them, so it is destroyed before bgra
    // goes out of scope; the row stride comes from the matrix.
    cairo_surface_t* image = cairo_image_surface_create_for_data(bgra.data, CAIRO_FORMAT_RGB24, bgra.cols, bgra.rows,
                                                                 (int)bgra.step);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The square is stretched to fill the 400-pixel panel whatever its own size.
    cairo_scale(cr, (double)kPanel / bgra.cols, (double)kPanel / bgra.rows);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);

    // The 400 pixels are shared among the swatches with 6-pixel gaps: 8 colours give (400 − 42) /
    // 8 = 44.75 each; the cap keeps 2 colours at 60 rather than 197.
    double swatch = (kPanel - (entry.colourCount - 1) * 6.0) / entry.colourCount;
    swatch = std::min(swatch, 60.0);
    double top = y + kPanel + kGap + kTitle;
    for (int c = 0; c < entry.colourCount; ++c) {
        double left = x + c * (swatch + 6);
        cairo_rectangle(cr, left, top, swatch, swatch);
        cairo_set_source_rgb(cr, entry.palette[c][0] / 255.0, entry.palette[c][1] / 255.0, entry.palette[c][2] / 255.0);
        // The path is kept so the same rectangle can then be stroked as an ink border.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        std::string number = std::to_string(c + 1);
        cairo_set_font_size(cr, 18);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, number.c_str(), &extents);
        // x_bearing is subtracted so the digits' ink, not their advance box, is centred under the
        // swatch; the baseline is 22 pixels below it.
        cairo_move_to(cr, left + (swatch - extents.width) / 2 - extents.x_bearing, top + swatch + 22);
        cairo_show_text(cr, number.c_str());
    }
}

// ---------------------------------------------------------------------------
// Preview
// ---------------------------------------------------------------------------

bool writePagePreview(const PagePicture& picture, const PageMade& made, const std::string& path, std::string* why) {
    int width = 3 * kPanel + 4 * kGap;
    int height = 2 * (kPanel + kTitle) + 3 * kGap;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.86, 0.87, 0.9);
    cairo_paint(cr);
    // Each row value is the top of a panel, its title band above it: rows 42 and 500, columns 16,
    // 432 and 848.
    double row[2] = {(double)kGap + kTitle, 2.0 * (kGap + kTitle) + kPanel + kGap};
    double column[3] = {(double)kGap, 2.0 * kGap + kPanel, 3.0 * kGap + 2 * kPanel};
    picturePanel(cr, picture, made.entry, column[0], row[0]);
    title(cr, column[0], row[0], "your picture");
    title(cr, column[0], row[1], studioFormat("%d colours", made.entry.colourCount));
    // The normal variant fills the top row and the detailed one the bottom; the middle column
    // shows each finished, the right one as the child first sees it.
    const PictureVariant* variants[2] = {&made.normal, &made.detailed};
    for (int v = 0; v < 2; ++v) {
        std::string count = studioFormat("%d regions", (int)variants[v]->regions.size());
        const char* name = v ? "detailed" : "normal";
        variantPanel(cr, *variants[v], true, column[1], row[v]);
        title(cr, column[1], row[v], std::string(name) + ", finished: " + count);
        variantPanel(cr, *variants[v], false, column[2], row[v]);
        title(cr, column[2], row[v], std::string(name) + ", to colour in");
    }
    // The context is destroyed and the surface flushed before writing, so every drawing step has
    // reached the pixels.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    // The surface is freed before the status is checked, so nothing is leaked on failure; why is
    // set only then.
    if (status != CAIRO_STATUS_SUCCESS) {
        *why = studioFormat("the preview could not be written to %s (%s)", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}
