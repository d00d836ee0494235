// The language row of the settings menu, the same in every language
// ("langall.pak"): a small waving flag per interface language, and the golden
// glow that marks the current one.
#include "tools/studio/studio.h"

#include <cstring>
#include <string>

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void stripes(const Sheet& s, const Area& f, const Rgb* colours, const double* shares, int count,
                    bool vertical) {
    // `at` adds up the shares, so stripe i covers the fraction [a, b] of the flag. With the shares
    // 0.25, 0.5, 0.25 the stripes span 0 to 0.25, 0.25 to 0.75 and 0.75 to 1. The callers' shares
    // each sum to 1.
    double at = 0;
    for (int i = 0; i < count; ++i) {
        double a = at, b = at + shares[i];
        at = b;
        // Each stripe is half a pixel longer than its share, so it runs into the next and
        // antialiased edges leave no seam. Horizontal stripes start at the top (z1) and go down;
        // vertical ones start at the left.
        if (vertical)
            cairo_rectangle(s.cr, px(s, f.x0 + (f.x1 - f.x0) * a), pz(s, f.z1), toPx((f.x1 - f.x0) * (b - a)) + 0.5,
                            toPx(f.z1 - f.z0));
        else
            cairo_rectangle(s.cr, px(s, f.x0), pz(s, f.z1 - (f.z1 - f.z0) * a), toPx(f.x1 - f.x0),
                            toPx((f.z1 - f.z0) * (b - a)) + 0.5);
        setColour(s.cr, colours[i]);
        cairo_fill(s.cr);
    }
}

// All widths scale with the flag's height h. With h = 1, the diagonals are white 0.2 under red
// 0.08, and the upright cross is white 0.34 under red 0.2. The red is drawn last so it sits on the
// white.
static void unionFlag(const Sheet& s, const Area& f) {
    const Rgb blue = {0.0, 0.16, 0.45}, red = {0.8, 0.1, 0.18};
    setColour(s.cr, blue);
    cairo_rectangle(s.cr, px(s, f.x0), pz(s, f.z1), toPx(f.x1 - f.x0), toPx(f.z1 - f.z0));
    cairo_fill(s.cr);
    double h = f.z1 - f.z0;
    cairo_move_to(s.cr, px(s, f.x0), pz(s, f.z1));
    cairo_line_to(s.cr, px(s, f.x1), pz(s, f.z0));
    cairo_move_to(s.cr, px(s, f.x0), pz(s, f.z0));
    cairo_line_to(s.cr, px(s, f.x1), pz(s, f.z1));
    // Butt caps stop the wide strokes at the end of their lines rather than past them. Round caps
    // are set again at the end.
    cairo_set_line_cap(s.cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(s.cr, toPx(h * 0.2));
    setColour(s.cr, kWhite);
    // The preserved path lets the narrower red stroke follow the same diagonals as the white.
    cairo_stroke_preserve(s.cr);
    cairo_set_line_width(s.cr, toPx(h * 0.08));
    setColour(s.cr, red);
    cairo_stroke(s.cr);
    double cx = (f.x0 + f.x1) / 2, cz = (f.z0 + f.z1) / 2;
    cairo_move_to(s.cr, px(s, f.x0), pz(s, cz));
    cairo_line_to(s.cr, px(s, f.x1), pz(s, cz));
    cairo_move_to(s.cr, px(s, cx), pz(s, f.z1));
    cairo_line_to(s.cr, px(s, cx), pz(s, f.z0));
    cairo_set_line_width(s.cr, toPx(h * 0.34));
    setColour(s.cr, kWhite);
    cairo_stroke_preserve(s.cr);
    cairo_set_line_width(s.cr, toPx(h * 0.2));
    setColour(s.cr, red);
    cairo_stroke(s.cr);
    cairo_set_line_cap(s.cr, CAIRO_LINE_CAP_ROUND);
}

// A small waving flag with a white rim and a soft shine.
static void addFlag(PakArchive* pak, const char* code) {
    // The key comes from the code, so "de" gives "setup_lang_de". The sheet is 0.24 larger than
    // the flag to hold its shadow and rim.
    std::string key = std::string("setup_lang_") + code;
    Sheet s = openSheet(key, "all", centred(0, 0, kFlagW + 0.24, kFlagH + 0.24));
    Area body = centred(0, 0, kFlagW, kFlagH);
    softShadow(s, body, 0.12, 0.07, 0.4);
    roundedPath(s, body, 0.12);
    setColour(s.cr, kWhite);
    cairo_fill(s.cr);
    // The 0.05 inset leaves a white rim around the cloth. The clip keeps the stripes, folds and
    // gloss inside it and is restored before the outer outline is stroked.
    Area f = grown(body, -0.05);
    cairo_save(s.cr);
    roundedPath(s, f, 0.08);
    cairo_clip(s.cr);
    // Any code other than en, de, es and ru takes the last branch, a vertical blue, white and red
    // tricolour.
    if (strcmp(code, "en") == 0) {
        unionFlag(s, f);
    } else if (strcmp(code, "de") == 0) {
        const Rgb c[3] = {{0.1, 0.1, 0.12}, {0.86, 0.1, 0.12}, {1.0, 0.8, 0.0}};
        const double share[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
        stripes(s, f, c, share, 3, false);
    } else if (strcmp(code, "es") == 0) {
        const Rgb c[3] = {{0.78, 0.08, 0.12}, {1.0, 0.77, 0.0}, {0.78, 0.08, 0.12}};
        const double share[3] = {0.25, 0.5, 0.25};
        stripes(s, f, c, share, 3, false);
    } else if (strcmp(code, "ru") == 0) {
        const Rgb c[3] = {kWhite, {0.0, 0.22, 0.65}, {0.84, 0.16, 0.12}};
        const double share[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
        stripes(s, f, c, share, 3, false);
    } else {
        const Rgb c[3] = {{0.0, 0.2, 0.6}, kWhite, {0.93, 0.16, 0.22}};
        const double share[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
        stripes(s, f, c, share, 3, true);
    }
    // Soft folds of cloth and a shine along the top.
    cairo_pattern_t* folds = cairo_pattern_create_linear(px(s, f.x0), 0, px(s, f.x1), 0);
    // There are seven stops at i/6. Even stops are white at alpha 0.12 and odd ones near-black at
    // 0.1, so the width shows three dark folds between four light ones. cairo_paint lays this over
    // the whole clipped cloth.
    for (int i = 0; i <= 6; ++i)
        cairo_pattern_add_color_stop_rgba(folds, i / 6.0, i % 2 ? 0 : 1, i % 2 ? 0 : 1, i % 2 ? 0.1 : 1,
                                          i % 2 ? 0.1 : 0.12);
    cairo_set_source(s.cr, folds);
    cairo_paint(s.cr);
    cairo_pattern_destroy(folds);
    gloss(s, f, 0.08, 0.35);
    cairo_restore(s.cr);
    roundedPath(s, body, 0.12);
    cairo_set_line_width(s.cr, toPx(0.025));
    setColour(s.cr, {0.55, 0.6, 0.72});
    cairo_stroke(s.cr);
    addSheetModel(pak, &s, key, kPieceY);
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

void addLanguageFlags(PakArchive* pak) {
    // One flag is made for each entry of kLanguages. The glow is 0.18 larger than a flag, which
    // keeps it inside the flag sheet's 0.24 margin.
    for (const DialogLanguage& language : kLanguages) addFlag(pak, language.code);
    addGlow(pak, "setup_lang_cursor", kFlagW + 0.18, kFlagH + 0.18, 0.17);
}
