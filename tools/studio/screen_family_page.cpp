// The family page dialog's images: what the game shows while it makes a page
// from a picture it was opened with, and when it could not. The panel is the
// confirmations' frame ("dialog_background"); its content shows a photo
// turning into a colouring page beside the words, and below them the trough
// of a progress bar whose fill the game grows: a rounded left end, a middle
// the game stretches, and a rounded right end it moves along ("langall.pak").
// When no page could be made, the content beside the words shows the picture
// with a question mark, and the game puts the green OK button where the bar
// was ("family_button_ok", drawn with the other worded buttons).
//
// Pieces hang under nodes turned -90 degrees about X, as every dialog's do:
// images lie in the model's x/z plane (x right, z up), y is depth.
#include "tools/studio/studio.h"

#include <cairo.h>
#include <cmath>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

struct Colour {
    double r, g, b;
};

// Which of the two contents is drawn.
enum FamilyContent { CONTENT_MAKING, CONTENT_FAILED };

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content covers the confirmations' content area; its picture stands where theirs does, left of the words.
static const double kContentX0 = -4.15, kContentZ0 = -2.8, kContentX1 = 4.6, kContentZ1 = 3.0;
static const double kIconX = -2.85, kIconZ = 0.98, kIconSize = 2.25;
// Depths on a node: the content just in front of the frame, the bar's pieces at their own node.
static const double kContentY = -0.05, kPieceY = 0.0;

// The bar's fill: as high as the trough less its inset, its ends half circles; each end's image reaches
// kEndOverlap into the middle, so that no seam shows where the pieces meet.
static const double kFillRadius = (kFamilyBarHeight - 2 * kFamilyBarInset) / 2;
static const double kEndOverlap = 0.06;
static const double kImageMargin = 0.04;

// The dialogs' colours (those of the other screens): ink for outlines, paper-white, and the looks used here.
static const Colour kOutline = {0.2, 0.25, 0.42};
static const Colour kWhite = {1.0, 1.0, 1.0};
static const Colour kWater = {0.78, 0.92, 1.0};
static const Colour kSun = {1.0, 0.86, 0.25};
static const Colour kHill = {0.36, 0.78, 0.32};
static const Colour kGold = {1.0, 0.8, 0.18};
static const Colour kFillTop = {0.5, 0.88, 0.42}, kFillBottom = {0.24, 0.66, 0.27}, kFillEdge = {0.13, 0.45, 0.2};
static const Colour kTroughTop = {0.84, 0.88, 0.95}, kTroughBottom = {0.95, 0.97, 1.0};
static const Colour kTroughEdge = {0.6, 0.7, 0.88};
static const Colour kBadgeTop = {1.0, 0.75, 0.35}, kBadgeBottom = {0.97, 0.52, 0.12}, kBadgeEdge = {0.72, 0.34, 0.05};
// The colours a page's parts are painted in, on the icon's page: some painted, one left white.
static const Colour kPaints[4] = {{0.95, 0.3, 0.27}, {1.0, 0.86, 0.25}, {0.25, 0.55, 0.95}, {1.0, 0.55, 0.7}};

// ---------------------------------------------------------------------------
// Internal helpers: drawing
// ---------------------------------------------------------------------------

static double pxOf(const DialogImage& image, double x) { return (x - image.x0) * image.pxPerUnit; }
static double pzOf(const DialogImage& image, double z) { return (image.z1 - z) * image.pxPerUnit; }

static void setColour(cairo_t* cr, const Colour& c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

static void fillAndEdge(cairo_t* cr, const Colour& fill, const Colour& edge, double width) {
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, width);
    setColour(cr, edge);
    cairo_stroke(cr);
}

// A vertical gradient from top (y0) to bottom (y1) of the current user space.
static void verticalGradient(cairo_t* cr, double y0, double y1, const Colour& top, const Colour& bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// Draws in a local square from here on: origin at (cx, cz), one local unit = size units, y down.
static void beginIcon(const DialogImage& image, double cx, double cz, double size) {
    cairo_save(image.cr);
    cairo_translate(image.cr, pxOf(image, cx), pzOf(image, cz));
    cairo_scale(image.cr, size * image.pxPerUnit, size * image.pxPerUnit);
    cairo_set_line_join(image.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(image.cr, CAIRO_LINE_CAP_ROUND);
}

static void endIcon(const DialogImage& image) { cairo_restore(image.cr); }

// A four-pointed sparkle, as the other screens' icons have.
static void sparkle(cairo_t* cr, double cx, double cy, double r) {
    cairo_move_to(cr, cx, cy - r);
    cairo_curve_to(cr, cx + r * 0.15, cy - r * 0.15, cx + r * 0.15, cy - r * 0.15, cx + r, cy);
    cairo_curve_to(cr, cx + r * 0.15, cy + r * 0.15, cx + r * 0.15, cy + r * 0.15, cx, cy + r);
    cairo_curve_to(cr, cx - r * 0.15, cy + r * 0.15, cx - r * 0.15, cy + r * 0.15, cx - r, cy);
    cairo_curve_to(cr, cx - r * 0.15, cy - r * 0.15, cx - r * 0.15, cy - r * 0.15, cx, cy - r);
    cairo_close_path(cr);
    setColour(cr, kGold);
    cairo_fill(cr);
}

// The family's picture: a photo with a white border, sky, sun and a green hill, turned a little; local units.
static void photo(cairo_t* cr, double cx, double cy, double w, double h, double turn) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    // A soft shadow below it.
    studioRoundedRectangle(cr, -w / 2 + 0.02, -h / 2 + 0.03, w / 2 + 0.02, h / 2 + 0.03, 0.04);
    cairo_set_source_rgba(cr, 0.08, 0.1, 0.25, 0.18);
    cairo_fill(cr);
    studioRoundedRectangle(cr, -w / 2, -h / 2, w / 2, h / 2, 0.04);
    fillAndEdge(cr, kWhite, kOutline, 0.025);
    double x0 = -w / 2 + 0.05, y0 = -h / 2 + 0.05, x1 = w / 2 - 0.05, y1 = h / 2 - 0.1;
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    setColour(cr, kWater);
    cairo_fill(cr);
    cairo_arc(cr, x0 + (x1 - x0) * 0.72, y0 + (y1 - y0) * 0.3, (y1 - y0) * 0.16, 0, 2 * M_PI);
    setColour(cr, kSun);
    cairo_fill(cr);
    cairo_move_to(cr, x0, y1);
    cairo_curve_to(cr, x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.35, x0 + (x1 - x0) * 0.6, y0 + (y1 - y0) * 0.55, x1,
                   y0 + (y1 - y0) * 0.6);
    cairo_line_to(cr, x1, y1);
    cairo_close_path(cr);
    setColour(cr, kHill);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_set_line_width(cr, 0.015);
    setColour(cr, kOutline, 0.6);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The photo's hill on a page's inside (x0, y0 to x1, y1): rising from the lower left, as a closed path.
static void hillPath(cairo_t* cr, double x0, double y0, double x1, double y1) {
    double w = x1 - x0, h = y1 - y0;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y1);
    cairo_curve_to(cr, x0 + w * 0.3, y0 + h * 0.45, x0 + w * 0.55, y0 + h * 0.6, x1, y0 + h * 0.62);
    cairo_line_to(cr, x1, y1);
    cairo_close_path(cr);
}

// The page made from it: a sheet turned a little, the photo's sun and hill as parts outlined in ink, some of
// them painted and some still white; local units, (cx, cy) its middle.
static void colouringPage(cairo_t* cr, double cx, double cy, double side, double turn) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    double x0 = -side / 2, y0 = -side / 2, x1 = side / 2, y1 = side / 2;
    studioRoundedRectangle(cr, x0 + 0.02, y0 + 0.03, x1 + 0.02, y1 + 0.03, 0.03);
    cairo_set_source_rgba(cr, 0.08, 0.1, 0.25, 0.18);
    cairo_fill(cr);
    studioRoundedRectangle(cr, x0, y0, x1, y1, 0.03);
    fillAndEdge(cr, kWhite, kOutline, 0.025);
    double ix0 = x0 + 0.04, iy0 = y0 + 0.04, ix1 = x1 - 0.04, iy1 = y1 - 0.04, w = ix1 - ix0, h = iy1 - iy0;
    cairo_save(cr);
    cairo_rectangle(cr, ix0, iy0, w, h);
    cairo_clip(cr);
    // The sky in two parts, one painted; the sun; the hill in three parts, the middle one still white.
    cairo_move_to(cr, ix0 + w * 0.45, iy0);
    cairo_curve_to(cr, ix0 + w * 0.5, iy0 + h * 0.2, ix0 + w * 0.4, iy0 + h * 0.35, ix0 + w * 0.42, iy0 + h * 0.6);
    cairo_line_to(cr, ix1, iy0 + h * 0.6);
    cairo_line_to(cr, ix1, iy0);
    cairo_close_path(cr);
    fillAndEdge(cr, kWater, kOutline, 0.018);
    cairo_arc(cr, ix0 + w * 0.72, iy0 + h * 0.28, h * 0.14, 0, 2 * M_PI);
    fillAndEdge(cr, kPaints[1], kOutline, 0.018);
    const double splits[2] = {0.36, 0.68};
    const Colour* patches[3] = {&kHill, nullptr, &kPaints[3]};
    for (int i = 0; i < 3; ++i) {
        double a = i == 0 ? -0.1 : splits[i - 1], b = i == 2 ? 1.1 : splits[i];
        cairo_save(cr);
        cairo_rectangle(cr, ix0 + w * a, iy0, w * (b - a), h);
        cairo_clip(cr);
        hillPath(cr, ix0, iy0, ix1, iy1);
        setColour(cr, patches[i] ? *patches[i] : kWhite);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // The lines between the hill's parts end at its edge: drawn inside it.
    cairo_save(cr);
    hillPath(cr, ix0, iy0, ix1, iy1);
    cairo_clip(cr);
    for (double split : splits) {
        cairo_move_to(cr, ix0 + w * split, iy1);
        cairo_line_to(cr, ix0 + w * (split + 0.06), iy0);
    }
    cairo_set_line_width(cr, 0.018);
    setColour(cr, kOutline);
    cairo_stroke(cr);
    cairo_restore(cr);
    hillPath(cr, ix0, iy0, ix1, iy1);
    cairo_set_line_width(cr, 0.018);
    setColour(cr, kOutline);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_restore(cr);
}

// A fat curved arrow over the top, from the photo on the left to the page on the right, gold with an ink rim;
// local units.
static void arrow(cairo_t* cr) {
    for (int pass = 0; pass < 2; ++pass) {
        cairo_new_path(cr);
        cairo_move_to(cr, -0.22, -0.26);
        cairo_curve_to(cr, -0.12, -0.44, 0.12, -0.42, 0.17, -0.22);
        cairo_set_line_width(cr, pass == 0 ? 0.1 : 0.055);
        setColour(cr, pass == 0 ? kOutline : kGold);
        cairo_stroke(cr);
        cairo_move_to(cr, 0.07, -0.27);
        cairo_line_to(cr, 0.175, -0.17);
        cairo_line_to(cr, 0.26, -0.29);
        cairo_stroke(cr);
    }
}

// A round orange badge with a question mark drawn as strokes, no letters; local units.
static void questionBadge(cairo_t* cr, double cx, double cy, double r) {
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    verticalGradient(cr, cy - r, cy + r, kBadgeTop, kBadgeBottom);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, r * 0.12);
    setColour(cr, kBadgeEdge);
    cairo_stroke(cr);
    for (int pass = 0; pass < 2; ++pass) {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy - r * 0.2, r * 0.32, M_PI * 1.05, M_PI * 2.25);
        cairo_curve_to(cr, cx + r * 0.1, cy + r * 0.08, cx, cy + r * 0.12, cx, cy + r * 0.3);
        cairo_set_line_width(cr, pass == 0 ? r * 0.34 : r * 0.2);
        setColour(cr, pass == 0 ? kBadgeEdge : kWhite);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy + r * 0.62, pass == 0 ? r * 0.17 : r * 0.1, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The picture left of the words: a photo turning into a colouring page, or the photo with a question mark.
static void contentPicture(const DialogImage& image, FamilyContent content) {
    beginIcon(image, kIconX, kIconZ, kIconSize);
    cairo_t* cr = image.cr;
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
    setColour(cr, content == CONTENT_MAKING ? Colour{0.88, 0.94, 1.0} : Colour{1.0, 0.95, 0.88});
    cairo_fill(cr);
    if (content == CONTENT_MAKING) {
        photo(cr, -0.22, 0.02, 0.38, 0.32, -0.16);
        colouringPage(cr, 0.2, 0.1, 0.4, 0.08);
        arrow(cr);
        sparkle(cr, 0.38, -0.3, 0.065);
        sparkle(cr, -0.3, 0.32, 0.055);
    } else {
        photo(cr, -0.04, 0.02, 0.56, 0.48, -0.1);
        questionBadge(cr, 0.24, 0.22, 0.15);
    }
    endIcon(image);
}

// The trough the bar's fill grows in: sunk into the paper, a little darker at its top.
static void barTrough(const DialogImage& image) {
    cairo_t* cr = image.cr;
    double x0 = pxOf(image, kFamilyBarX0), x1 = pxOf(image, kFamilyBarX1);
    double top = pzOf(image, kFamilyBarZ + kFamilyBarHeight / 2), bottom = pzOf(image, kFamilyBarZ - kFamilyBarHeight / 2);
    double radius = (bottom - top) / 2;
    cairo_new_path(cr);
    studioRoundedRectangle(cr, x0, top, x1, bottom, radius);
    verticalGradient(cr, top, bottom, kTroughTop, kTroughBottom);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 0.04 * image.pxPerUnit);
    setColour(cr, kTroughEdge);
    cairo_stroke(cr);
}

// A row of small paint drops under the bar or the button, as under the confirmations' buttons.
static void drops(const DialogImage& image) {
    cairo_t* cr = image.cr;
    for (int i = 0; i < 7; ++i) {
        const Colour& c = kPaints[i % 4];
        double x = pxOf(image, (kFamilyBarX0 + kFamilyBarX1) / 2 + (i - 3) * 0.75), z = pzOf(image, -2.55);
        cairo_new_path(cr);  // the words leave their pen where they ended
        cairo_arc(cr, x, z, 0.15 * image.pxPerUnit, 0, 2 * M_PI);
        fillAndEdge(cr, c, Colour{c.r * 0.65, c.g * 0.65, c.b * 0.65 + 0.07}, 0.025 * image.pxPerUnit);
        cairo_arc(cr, x - 0.05 * image.pxPerUnit, z - 0.05 * image.pxPerUnit, 0.04 * image.pxPerUnit, 0, 2 * M_PI);
        setColour(cr, kWhite, 0.8);
        cairo_fill(cr);
    }
}

// One piece of the bar's fill in its own image: the shape's path is drawn in design pixels by the caller
// (clip), then filled with the fill's gradient, a gloss on its upper half and its rim along the path.
static void paintFill(const DialogImage& image) {
    cairo_t* cr = image.cr;
    double top = pzOf(image, kFillRadius), bottom = pzOf(image, -kFillRadius);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    verticalGradient(cr, top, bottom, kFillTop, kFillBottom);
    cairo_fill_preserve(cr);
    cairo_pattern_t* shine = cairo_pattern_create_linear(0, top, 0, (top + bottom) / 2);
    cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0.05);
    cairo_set_source(cr, shine);
    cairo_rectangle(cr, 0, top + 0.04 * image.pxPerUnit, pxOf(image, image.x1), (bottom - top) * 0.42);
    cairo_fill(cr);
    cairo_pattern_destroy(shine);
    cairo_restore(cr);
    cairo_set_line_width(cr, 0.05 * image.pxPerUnit);
    setColour(cr, kFillEdge);
    cairo_stroke(cr);
}

// An end of the fill: a half circle whose flat side lies at x = 0, reaching kEndOverlap beyond it (over the
// middle); right: the right end, else the left.
static void addFillEnd(PakArchive* shared, const char* model, bool right) {
    double reach = kFillRadius + kImageMargin;
    DialogImage image = right ? openDialogImage(model, "all", -kEndOverlap, -reach, reach, reach)
                              : openDialogImage(model, "all", -reach, -reach, kEndOverlap, reach);
    cairo_t* cr = image.cr;
    double cx = pxOf(image, 0), cz = pzOf(image, 0), r = kFillRadius * image.pxPerUnit;
    double flat = pxOf(image, right ? -kEndOverlap - kImageMargin : kEndOverlap + kImageMargin);
    cairo_new_path(cr);
    if (right) {
        cairo_move_to(cr, flat, cz - r);
        cairo_arc(cr, cx, cz, r, -M_PI / 2, M_PI / 2);
        cairo_line_to(cr, flat, cz + r);
    } else {
        cairo_move_to(cr, flat, cz + r);
        cairo_arc(cr, cx, cz, r, M_PI / 2, 3 * M_PI / 2);
        cairo_line_to(cr, flat, cz - r);
    }
    paintFill(image);
    addDialogImageModel(shared, &image, model, kPieceY);
}

// The middle of the fill: one unit long from x = 0, the same all along, so the game stretches it to any length.
static void addFillMiddle(PakArchive* shared) {
    double reach = kFillRadius + kImageMargin;
    DialogImage image = openDialogImage("family_bar_middle", "all", 0, -reach, 1, reach);
    cairo_t* cr = image.cr;
    double left = -0.1 * image.pxPerUnit, right = pxOf(image, 1.1);
    double top = pzOf(image, kFillRadius), bottom = pzOf(image, -kFillRadius);
    cairo_new_path(cr);
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, right, top);
    cairo_line_to(cr, right, bottom);
    cairo_line_to(cr, left, bottom);
    cairo_close_path(cr);
    paintFill(image);
    addDialogImageModel(shared, &image, "family_bar_middle", kPieceY);
}

static void addContent(PakArchive* pak, const char* model, const char* textKey, FamilyContent content,
                       const char* language, const DialogTexts& texts) {
    DialogImage image = openDialogImage(model, language, kContentX0, kContentZ0, kContentX1, kContentZ1);
    contentPicture(image, content);
    setDialogImageText(image, textKey, texts);
    if (content == CONTENT_MAKING) barTrough(image);
    drops(image);
    addDialogImageModel(pak, &image, model, kContentY);
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

void addFamilyPageSharedImages(PakArchive* shared) {
    addFillEnd(shared, "family_bar_left", false);
    addFillMiddle(shared);
    addFillEnd(shared, "family_bar_right", true);
}

void addFamilyPageImages(PakArchive* pak, const char* language, const DialogTexts& texts) {
    addContent(pak, "family_making", "family.making", CONTENT_MAKING, language, texts);
    addContent(pak, "family_failed", "family.failed", CONTENT_FAILED, language, texts);
}
