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

#include <cmath>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// Which of the two contents is drawn.
enum FamilyContent { CONTENT_MAKING, CONTENT_FAILED };

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content covers the confirmations' content area; its picture stands where theirs does, left of the words,
// and its paint drops lie where theirs do, under the buttons' row.
static const Area kContent = {-4.15, -2.8, 4.6, 3.0};
static const double kIconX = -2.85, kIconZ = 0.98, kIconSize = 2.25;
static const double kDropsX = (kConfirmOkX + kConfirmCancelX) / 2, kDropsZ = -2.55;

// The bar's fill: as high as the trough less its inset, its ends half circles; each end's image reaches
// kEndOverlap into the middle, so that no seam shows where the pieces meet.
static const double kFillRadius = (kFamilyBarHeight - 2 * kFamilyBarInset) / 2;
static const double kEndOverlap = 0.06;
static const double kImageMargin = 0.04;

// The trough sunk into the paper, a little darker at its top.
static const Rgb kTroughTop = {0.84, 0.88, 0.95}, kTroughBottom = {0.95, 0.97, 1.0}, kTroughEdge = {0.6, 0.7, 0.88};
// The colours a page's parts are painted in, on the picture's page: some painted, one left white.
static const Rgb kPaints[4] = {kRed, kYellow, kBlue, kPink};

// ---------------------------------------------------------------------------
// Internal helpers: drawing
// ---------------------------------------------------------------------------

// A vertical gradient from top (y0) to bottom (y1) of the current user space (an icon's local square).
static void localGradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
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
    setColour(cr, kYellow);
    cairo_fill(cr);
    cairo_move_to(cr, x0, y1);
    cairo_curve_to(cr, x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.35, x0 + (x1 - x0) * 0.6, y0 + (y1 - y0) * 0.55, x1,
                   y0 + (y1 - y0) * 0.6);
    cairo_line_to(cr, x1, y1);
    cairo_close_path(cr);
    setColour(cr, kGreen);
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
    const Rgb* patches[3] = {&kGreen, nullptr, &kPaints[3]};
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
    localGradient(cr, cy - r, cy + r, kOrangeLook.top, kOrangeLook.bottom);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, r * 0.12);
    setColour(cr, kOrangeLook.edge);
    cairo_stroke(cr);
    for (int pass = 0; pass < 2; ++pass) {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy - r * 0.2, r * 0.32, M_PI * 1.05, M_PI * 2.25);
        cairo_curve_to(cr, cx + r * 0.1, cy + r * 0.08, cx, cy + r * 0.12, cx, cy + r * 0.3);
        cairo_set_line_width(cr, pass == 0 ? r * 0.34 : r * 0.2);
        setColour(cr, pass == 0 ? kOrangeLook.edge : kWhite);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy + r * 0.62, pass == 0 ? r * 0.17 : r * 0.1, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The picture left of the words: a photo turning into a colouring page, or the photo with a question mark.
static void contentPicture(const Sheet& s, FamilyContent content) {
    beginIcon(s, kIconX, kIconZ, kIconSize);
    cairo_t* cr = s.cr;
    cairo_new_path(cr);  // the words leave their pen where they ended
    cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
    setColour(cr, content == CONTENT_MAKING ? Rgb{0.88, 0.94, 1.0} : Rgb{1.0, 0.95, 0.88});
    cairo_fill(cr);
    if (content == CONTENT_MAKING) {
        photo(cr, -0.22, 0.02, 0.38, 0.32, -0.16);
        colouringPage(cr, 0.2, 0.1, 0.4, 0.08);
        arrow(cr);
        drawSparkle(cr, 0.38, -0.3, 0.065, kGold);
        drawSparkle(cr, -0.3, 0.32, 0.055, kGold);
    } else {
        photo(cr, -0.04, 0.02, 0.56, 0.48, -0.1);
        questionBadge(cr, 0.24, 0.22, 0.15);
    }
    endIcon(s);
}

// The trough the bar's fill grows in.
static void barTrough(const Sheet& s) {
    Area trough = {kFamilyBarX0, kFamilyBarZ - kFamilyBarHeight / 2, kFamilyBarX1, kFamilyBarZ + kFamilyBarHeight / 2};
    cairo_new_path(s.cr);
    roundedPath(s, trough, kFamilyBarHeight / 2);
    setVerticalGradient(s, trough.z1, trough.z0, kTroughTop, kTroughBottom);
    cairo_fill_preserve(s.cr);
    cairo_set_line_width(s.cr, toPx(0.04));
    setColour(s.cr, kTroughEdge);
    cairo_stroke(s.cr);
}

// One piece of the bar's fill in its own sheet: the caller has made the piece's outline the current path;
// it is filled with the green of the OK button, a gloss on its upper half and its rim along the outline.
static void paintFill(const Sheet& s) {
    cairo_t* cr = s.cr;
    cairo_save(cr);
    cairo_clip_preserve(cr);
    setVerticalGradient(s, kFillRadius, -kFillRadius, kYesLook.top, kYesLook.bottom);
    cairo_fill_preserve(cr);
    double top = pz(s, kFillRadius), bottom = pz(s, -kFillRadius);
    cairo_pattern_t* shine = cairo_pattern_create_linear(0, top, 0, (top + bottom) / 2);
    cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0.05);
    cairo_set_source(cr, shine);
    cairo_rectangle(cr, 0, top + toPx(0.04), px(s, s.area.x1), (bottom - top) * 0.42);
    cairo_fill(cr);
    cairo_pattern_destroy(shine);
    cairo_restore(cr);
    cairo_set_line_width(cr, toPx(0.05));
    setColour(cr, kYesLook.edge);
    cairo_stroke(cr);
}

// An end of the fill: a half circle whose flat side lies at x = 0, reaching kEndOverlap beyond it (over the
// middle); right: the right end, else the left.
static void addFillEnd(PakArchive* pak, const char* model, bool right) {
    double reach = kFillRadius + kImageMargin;
    Sheet s = openSheet(model, "all", right ? Area{-kEndOverlap, -reach, reach, reach}
                                            : Area{-reach, -reach, kEndOverlap, reach});
    cairo_t* cr = s.cr;
    double cx = px(s, 0), cz = pz(s, 0), r = toPx(kFillRadius);
    double flat = px(s, right ? -kEndOverlap - kImageMargin : kEndOverlap + kImageMargin);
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
    paintFill(s);
    addSheetModel(pak, &s, model, kPieceY);
}

// The middle of the fill: one unit long from x = 0, the same all along, so the game stretches it to any length.
static void addFillMiddle(PakArchive* pak) {
    double reach = kFillRadius + kImageMargin;
    Sheet s = openSheet("family_bar_middle", "all", Area{0, -reach, 1, reach});
    cairo_t* cr = s.cr;
    double left = px(s, -0.1), right = px(s, 1.1), top = pz(s, kFillRadius), bottom = pz(s, -kFillRadius);
    cairo_new_path(cr);
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, right, top);
    cairo_line_to(cr, right, bottom);
    cairo_line_to(cr, left, bottom);
    cairo_close_path(cr);
    paintFill(s);
    addSheetModel(pak, &s, "family_bar_middle", kPieceY);
}

static void addContent(PakArchive* pak, const char* model, const char* textKey, FamilyContent content,
                       const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet(model, language.code, kContent);
    contentPicture(s, content);
    setPlacedText(s, textKey, texts);
    if (content == CONTENT_MAKING) barTrough(s);
    paintDrops(s, kDropsX, kDropsZ);
    addSheetModel(pak, &s, model, kContentY);
}

// ---------------------------------------------------------------------------
// Family page dialog
// ---------------------------------------------------------------------------

void addFamilyPagePieces(PakArchive* pak) {
    addFillEnd(pak, "family_bar_left", false);
    addFillMiddle(pak);
    addFillEnd(pak, "family_bar_right", true);
}

void addFamilyPageContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    addContent(pak, "family_making", "family.making", CONTENT_MAKING, language, texts);
    addContent(pak, "family_failed", "family.failed", CONTENT_FAILED, language, texts);
}
