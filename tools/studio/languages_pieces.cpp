// The pieces every dialog is made of: in "langall.pak" the backdrop veil, the
// panel frames, the tick boxes, the round close button, the web link buttons
// and the golden glow that marks a chosen piece; in each language's archive
// the worded buttons (yes, no, about, clear all, close), a picture on the left
// and a word on the right.
#include "tools/studio/studio.h"

#include <cmath>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The cream paper inside a panel's rim, lighter at the top.
static const Rgb kPaperTop = {1.0, 0.995, 0.965};
static const Rgb kPaperBottom = {0.995, 0.955, 0.87};

// The veil lies at eye depth 44 (node y -56 under the game layer): behind the
// toolbar (39) so the help screen shows the toolbar buttons undimmed when they
// are drawn opaque, and in front of the picture (about 49). It reaches past the
// view's edges at 21:9 there (half height 18.23, half width 42.5).
static const double kVeilY = -56.0;
static const Area kVeilArea = {-45.0, -19.5, 45.0, 19.5};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A panel frame: a coloured rim around cream paper, with a soft shadow.
static void paintCard(const Sheet& s, const Area& body, const Rgb& rim) {
    const double radius = 0.55, rimWidth = kFrameRim;
    softShadow(s, body, radius, 0.32, 0.5);
    ShapeLook rimLook = {mix(rim, kWhite, 0.3), rim, mix(rim, Rgb{0, 0, 0.2}, 0.35)};
    roundedPath(s, body, radius);
    setVerticalGradient(s, body.z1, body.z0, rimLook.top, rimLook.bottom);
    cairo_fill(s.cr);
    Area paper = grown(body, -rimWidth);
    roundedPath(s, paper, radius - rimWidth);
    setVerticalGradient(s, paper.z1, paper.z0, kPaperTop, kPaperBottom);
    cairo_fill(s.cr);
    // The paper's upper edge in a faint shade, as if it lay a little below the rim.
    cairo_save(s.cr);
    roundedPath(s, paper, radius - rimWidth);
    cairo_clip(s.cr);
    roundedPath(s, Area{paper.x0 - 0.2, paper.z0 - 0.2, paper.x1 + 0.2, paper.z1 + 0.02}, radius);
    cairo_set_line_width(s.cr, toPx(0.12));
    setColour(s.cr, rimLook.edge, 0.18);
    cairo_stroke(s.cr);
    cairo_restore(s.cr);
    // Rim edges and a highlight along the top.
    roundedPath(s, grown(body, -0.025), radius - 0.025);
    cairo_set_line_width(s.cr, toPx(0.05));
    setColour(s.cr, rimLook.edge);
    cairo_stroke(s.cr);
    roundedPath(s, paper, radius - rimWidth);
    cairo_set_line_width(s.cr, toPx(0.035));
    setColour(s.cr, rimLook.edge, 0.7);
    cairo_stroke(s.cr);
    cairo_move_to(s.cr, px(s, body.x0 + radius), pz(s, body.z1 - 0.07));
    cairo_line_to(s.cr, px(s, body.x1 - radius), pz(s, body.z1 - 0.07));
    cairo_set_line_width(s.cr, toPx(0.04));
    cairo_set_source_rgba(s.cr, 1, 1, 1, 0.55);
    cairo_stroke(s.cr);
}

static void addTickBox(PakArchive* pak, bool checked) {
    const char* key = checked ? "checked" : "unchecked";
    Sheet s = openSheet(key, "all", centred(0, 0, 0.8, 0.8));
    Area box = centred(0, 0, kCheckSide - 0.04, kCheckSide - 0.04);
    softShadow(s, box, 0.12, 0.06, 0.35);
    roundedPath(s, box, 0.12);
    if (checked)
        setVerticalGradient(s, box.z1, box.z0, {0.93, 1.0, 0.9}, {0.78, 0.95, 0.74});
    else
        setVerticalGradient(s, box.z1, box.z0, kWhite, {0.88, 0.92, 0.98});
    cairo_fill(s.cr);
    roundedPath(s, grown(box, -0.035), 0.09);
    cairo_set_line_width(s.cr, toPx(0.07));
    setColour(s.cr, checked ? Rgb{0.2, 0.6, 0.27} : Rgb{0.33, 0.5, 0.82});
    cairo_stroke(s.cr);
    if (checked) {
        // A big tick that reaches a little over the box's top right corner.
        beginIcon(s, 0.03, 0.0, 0.66);
        tickPath(s.cr);
        fatStroke(s.cr, {0.27, 0.74, 0.3}, {0.1, 0.38, 0.14}, 0.17, 0.04);
        endIcon(s);
    }
    addSheetModel(pak, &s, key, kPieceY);
}

static void addFrame(PakArchive* pak, const char* key, const Area& body, const Rgb& rim) {
    Sheet s = openSheet(key, "all", grown(body, kFrameShadow));
    paintCard(s, body, rim);
    addSheetModel(pak, &s, key, kFrameY);
}

// A web link: a rounded button with a picture and "www", no brand.
static void addWebButton(PakArchive* pak, const char* key, const ShapeLook& look, DialogIcon icon) {
    Sheet s = openSheet(key, "all", centred(0, 0, kWebButtonW + 0.3, kWebButtonH + 0.3));
    Area a = centred(0, 0, kWebButtonW, kWebButtonH);
    paintShape(s, a, kWebButtonH / 2, look, 0.06);
    circlePath(s, -0.72, 0, 0.36);
    setColour(s.cr, kWhite, 0.92);
    cairo_fill(s.cr);
    drawIcon(s, icon, -0.72, 0, 0.62);
    setMark(s, "www", 0.38, 0.0, 0.46, true, kWhite, &look.edge, 0.18);
    addSheetModel(pak, &s, key, kPieceY);
}

// A button with a picture on its left and a word on its right.
static void addWordButton(PakArchive* pak, const char* key, const char* textKey, double w, double h,
                          const ShapeLook& look, DialogIcon icon, const DialogLanguage& language,
                          const TextTable& texts) {
    Sheet s = openSheet(key, language.code, centred(0, 0, w + 0.3, h + 0.3));
    Area a = centred(0, 0, w, h);
    paintShape(s, a, h / 2, look, 0.06);
    double iconX = -w / 2 + h / 2;
    circlePath(s, iconX, 0, h * 0.36);
    setColour(s.cr, look.edge, 0.35);
    cairo_fill(s.cr);
    if (icon == DIALOG_ICON_TICK || icon == DIALOG_ICON_CROSS)
        drawIcon(s, icon, iconX, 0, h * 0.62);
    else
        drawIcon(s, icon, iconX, 0, h * 0.58);
    const TextPlace& place = textPlace(textKey);
    setText(s, place, texts.at(textKey), place.box, look.edge);
    addSheetModel(pak, &s, key, kPieceY);
}

// ---------------------------------------------------------------------------
// Public operations: images every language shares ("langall.pak")
// ---------------------------------------------------------------------------

// The backdrop: a dark blue veil, a little denser towards the edges of the view.
void addVeil(PakArchive* pak) {
    Sheet s = openSheetSized("menu_alpha", "all", kVeilArea, 128, 64);
    cairo_surface_flush(s.surface);
    int w = cairo_image_surface_get_width(s.surface), h = cairo_image_surface_get_height(s.surface);
    int stride = cairo_image_surface_get_stride(s.surface);
    unsigned char* data = cairo_image_surface_get_data(s.surface);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double ux = kVeilArea.x0 + (x + 0.5) / w * (kVeilArea.x1 - kVeilArea.x0);
            double uz = kVeilArea.z1 - (y + 0.5) / h * (kVeilArea.z1 - kVeilArea.z0);
            double r = std::sqrt((ux / 26.0) * (ux / 26.0) + (uz / 18.2) * (uz / 18.2));
            double t = std::min(1.0, std::max(0.0, (r - 0.35) / 0.75));
            double alpha = 0.5 + 0.16 * t * t * (3 - 2 * t);
            const double colour[3] = {0.07, 0.08, 0.22};
            uint32_t a = (uint32_t)lround(alpha * 255);
            uint32_t rr = (uint32_t)lround(colour[0] * a), gg = (uint32_t)lround(colour[1] * a),
                     bb = (uint32_t)lround(colour[2] * a);
            uint32_t* pixel = (uint32_t*)(data + y * stride) + x;
            *pixel = (a << 24) | (rr << 16) | (gg << 8) | bb;
        }
    }
    cairo_surface_mark_dirty(s.surface);
    addSheetModel(pak, &s, "menu_alpha", kVeilY);
}

void addTickBoxes(PakArchive* pak) {
    addTickBox(pak, false);
    addTickBox(pak, true);
}

void addFrames(PakArchive* pak) {
    addFrame(pak, "dialog_background", kConfirmFrame, kSky);
    addFrame(pak, "menu_dialog", kMenuFrame, kViolet);
    addFrame(pak, "help_dialog", kHelpFrame, kLeaf);
    addFrame(pak, "colors_dialog", kColourFrame, kSun);
    addFrame(pak, "gate_dialog", kGateFrame, {0.2, 0.7, 0.72});
}

void addRoundClose(PakArchive* pak) {
    Sheet s = openSheet("button_close", "all", centred(0, 0, 1.16, 1.16));
    Area a = centred(0, 0, kCloseRadius * 2, kCloseRadius * 2);
    paintShape(s, a, kCloseRadius, kNoLook, 0.06, 0.08);
    drawIcon(s, DIALOG_ICON_CROSS, 0, 0, 0.78);
    addSheetModel(pak, &s, "button_close", kPieceY);
}

void addWebButtons(PakArchive* pak) {
    addWebButton(pak, "button_facebook", kBlueLook, DIALOG_ICON_GLOBE);
    addWebButton(pak, "button_twitter", kTealLook, DIALOG_ICON_SPEECH);
}

// A glowing golden ring; the piece in front of it covers its middle.
void addGlow(PakArchive* pak, const char* key, double w, double h, double radius) {
    Sheet s = openSheet(key, "all", centred(0, 0, w + 0.4, h + 0.4));
    Area body = centred(0, 0, w, h);
    for (int i = 8; i >= 1; --i) {
        roundedPath(s, grown(body, 0.18 * i / 8), radius + 0.18 * i / 8);
        setColour(s.cr, kGold, 0.09);
        cairo_fill(s.cr);
    }
    roundedPath(s, body, radius);
    setVerticalGradient(s, body.z1, body.z0, {1.0, 0.95, 0.55}, {1.0, 0.72, 0.12});
    cairo_fill(s.cr);
    roundedPath(s, grown(body, -0.025), radius);
    cairo_set_line_width(s.cr, toPx(0.05));
    setColour(s.cr, {0.85, 0.55, 0.05});
    cairo_stroke(s.cr);
    addSheetModel(pak, &s, key, kPieceY);
}

// ---------------------------------------------------------------------------
// Public operations: images of one language
// ---------------------------------------------------------------------------

void addWordButtons(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    addWordButton(pak, "button_ok", "button.yes", kWordButtonW, kWordButtonH, kYesLook, DIALOG_ICON_TICK, language,
                  texts);
    addWordButton(pak, "button_cancel", "button.no", kWordButtonW, kWordButtonH, kNoLook, DIALOG_ICON_CROSS, language,
                  texts);
    addWordButton(pak, "setup_button_about", "settings.about", kSideButtonW, kSideButtonH, kBlueLook,
                  DIALOG_ICON_INFO, language, texts);
    addWordButton(pak, "setup_button_clearall", "settings.clearall", kSideButtonW, kSideButtonH, kOrangeLook,
                  DIALOG_ICON_ERASER, language, texts);
    addWordButton(pak, "button_close", "button.close", kCloseWordW, kCloseWordH, kNoLook, DIALOG_ICON_CROSS, language,
                  texts);
    addWordButton(pak, "family_button_ok", "button.ok", kWordButtonW, kWordButtonH, kYesLook, DIALOG_ICON_TICK,
                  language, texts);
}
