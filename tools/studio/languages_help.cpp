// The help screen, which also chooses the game mode: in "langall.pak" the
// three mode cards (a fish painted by numbers in simple and detailed pictures,
// and freely) and the golden marker behind the chosen one; in each language
// the content (title, how to paint, the modes' names, the start-up switch and
// the legend of the corner buttons) and the background's speech bubbles that
// point at the toolbar buttons.
#include "tools/studio/studio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A label of the help screen's background, pointing at a toolbar button whose place is fixed.
struct HelpLabel {
    const char* key;
    const char* texture;
    double targetX, targetZ;  // the tip of the pointer, on the panel plane
    Area bubble;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content's area on the panel.
static const Area kHelpContent = {-7.0, -4.3, 7.25, 4.75};

// The help screen's legend of the toolbar buttons that move with the aspect ratio.
static const double kLegendZ = -3.6;

// The toolbar seen from the panel plane: buttons at eye depth 39, panels at 18.5.
static const double kPanelDepth = 18.5, kToolbarDepth = 39.0;
static const double kToolbarRowY = 16.15426 - 0.92;  // 39 tan(22.5 degrees) - 0.92: fixed at every aspect ratio
static const double kArrowsX = 14.973, kArrowsY = -13.155;
static const double kColourButtonX = -7.5, kResetButtonX = -3.7, kBackButtonX = 4.3, kClearButtonX = 7.3;

// The help screen's labels of the toolbar buttons with fixed places (the
// conditional ones along the top, the page arrows at the lower right). The
// bubbles sit below the toolbar row and above the arrows, clear of the panel.
static const double kLabelTop = 6.5, kLabelBottom = 5.5;
static const double kLabelInset = 0.12;  // between a bubble's edge and its text
static const HelpLabel kHelpLabels[] = {
    {"label.colour", "help_bg_colour.png", kColourButtonX * kPanelDepth / kToolbarDepth,
     kToolbarRowY * kPanelDepth / kToolbarDepth - 0.5, {-6.55, kLabelBottom, -3.2, kLabelTop}},
    {"label.reset", "help_bg_reset.png", kResetButtonX * kPanelDepth / kToolbarDepth,
     kToolbarRowY * kPanelDepth / kToolbarDepth - 0.5, {-3.05, kLabelBottom, -0.12, kLabelTop}},
    {"label.back", "help_bg_back.png", kBackButtonX * kPanelDepth / kToolbarDepth,
     kToolbarRowY * kPanelDepth / kToolbarDepth - 0.5, {0.03, kLabelBottom, 2.62, kLabelTop}},
    {"label.clear", "help_bg_clear.png", kClearButtonX * kPanelDepth / kToolbarDepth,
     kToolbarRowY * kPanelDepth / kToolbarDepth - 0.5, {2.92, kLabelBottom, 6.0, kLabelTop}},
    {"label.arrows", "help_bg_arrows.png", kArrowsX * kPanelDepth / kToolbarDepth,
     kArrowsY * kPanelDepth / kToolbarDepth + 0.45, {5.45, -5.52, 8.75, -4.95}},
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The fish of the mode cards, in card units centred on the picture.
static void fishBodyPath(cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, -0.2, 0.02);
    cairo_scale(cr, 1.1, 0.68);
    cairo_arc(cr, 0, 0, 1.0, 0, 2 * M_PI);
    cairo_restore(cr);
}

static void fishTailPath(cairo_t* cr) {
    cairo_move_to(cr, 0.8, 0.02);
    cairo_curve_to(cr, 1.1, -0.3, 1.35, -0.62, 1.55, -0.6);
    cairo_curve_to(cr, 1.42, -0.2, 1.42, 0.24, 1.55, 0.64);
    cairo_curve_to(cr, 1.35, 0.66, 1.1, 0.34, 0.8, 0.02);
    cairo_close_path(cr);
}

static void fishFinPath(cairo_t* cr) {
    cairo_move_to(cr, -0.55, -0.6);
    cairo_curve_to(cr, -0.35, -0.98, 0.15, -0.98, 0.35, -0.58);
    cairo_close_path(cr);
}

// Fills the clip of a fish part with vertical bands split at the given x positions (curved a little).
static void fishBands(cairo_t* cr, const std::vector<double>& splits, const std::vector<Rgb>& colours) {
    double left = -1.5;
    for (size_t i = 0; i <= splits.size(); ++i) {
        double right = i < splits.size() ? splits[i] : 1.7;
        cairo_move_to(cr, left, -1.2);
        cairo_curve_to(cr, left + 0.12, -0.4, left - 0.12, 0.4, left, 1.2);
        cairo_line_to(cr, right, 1.2);
        cairo_curve_to(cr, right - 0.12, 0.4, right + 0.12, -0.4, right, -1.2);
        cairo_close_path(cr);
        setColour(cr, colours[i]);
        cairo_fill(cr);
        left = right;
    }
    for (double x : splits) {
        cairo_move_to(cr, x, -1.2);
        cairo_curve_to(cr, x - 0.12, -0.4, x + 0.12, 0.4, x, 1.2);
        cairo_set_line_width(cr, 0.04);
        setColour(cr, kOutline);
        cairo_stroke(cr);
    }
}

static void fishOutlineAndEye(cairo_t* cr) {
    cairo_set_line_width(cr, 0.05);
    setColour(cr, kOutline);
    fishFinPath(cr);
    cairo_stroke(cr);
    fishTailPath(cr);
    cairo_stroke(cr);
    fishBodyPath(cr);
    cairo_stroke(cr);
    cairo_arc(cr, -0.85, -0.12, 0.15, 0, 2 * M_PI);
    fillAndEdge(cr, kWhite, kOutline, 0.04);
    cairo_arc(cr, -0.88, -0.1, 0.075, 0, 2 * M_PI);
    setColour(cr, kOutline);
    cairo_fill(cr);
    cairo_arc(cr, -0.9, -0.13, 0.025, 0, 2 * M_PI);
    setColour(cr, kWhite);
    cairo_fill(cr);
    cairo_arc(cr, -1.02, 0.18, 0.12, 0.2, 1.4);
    cairo_set_line_width(cr, 0.04);
    setColour(cr, kOutline);
    cairo_stroke(cr);
}

// The three mode cards: simple pictures with numbers, detailed pictures with numbers, free colouring.
static void addModeCard(PakArchive* pak, int mode) {
    std::string key = "help_mode" + std::to_string(mode);
    Sheet s = openSheet(key, "all", centred(0, 0, kModeCardW + 0.36, kModeCardH + 0.36));
    Area card = centred(0, 0, kModeCardW, kModeCardH);
    const Rgb rims[3] = {kSky, kViolet, kSun};
    softShadow(s, card, 0.3, 0.12, 0.4);
    roundedPath(s, card, 0.3);
    setVerticalGradient(s, card.z1, card.z0, mix(rims[mode - 1], kWhite, 0.25), rims[mode - 1]);
    cairo_fill(s.cr);
    Area picture = grown(card, -0.13);
    roundedPath(s, picture, 0.2);
    setVerticalGradient(s, picture.z1, picture.z0, {0.88, 0.96, 1.0}, {0.66, 0.86, 0.98});
    cairo_fill(s.cr);
    cairo_t* cr = s.cr;
    cairo_save(cr);
    roundedPath(s, picture, 0.2);
    cairo_clip(cr);
    // Water plants and bubbles.
    beginIcon(s, 0, 0, 1.0);
    for (int i = 0; i < 3; ++i) {
        double x = -1.7 + i * 0.25;
        cairo_move_to(cr, x, 1.3);
        cairo_curve_to(cr, x - 0.15, 0.9, x + 0.15, 0.7, x, 0.35 + i * 0.1);
        cairo_set_line_width(cr, 0.09);
        setColour(cr, {0.3, 0.7, 0.45});
        cairo_stroke(cr);
    }
    const double bubbleX[3] = {-1.45, -1.3, -1.5}, bubbleY[3] = {-0.75, -0.45, -0.2}, bubbleR[3] = {0.1, 0.07, 0.05};
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, bubbleX[i], bubbleY[i], bubbleR[i], 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_set_line_width(cr, 0.03);
        cairo_stroke(cr);
    }
    cairo_translate(cr, 0.15, 0.08);
    cairo_scale(cr, 0.95, 0.95);
    if (mode == 1) {
        cairo_save(cr);
        fishBodyPath(cr);
        cairo_clip(cr);
        fishBands(cr, {-0.55, 0.25}, {kOrange, kWhite, kYellow});
        cairo_restore(cr);
        cairo_save(cr);
        fishTailPath(cr);
        cairo_clip(cr);
        fishBands(cr, {}, {kWhite});
        cairo_restore(cr);
        cairo_save(cr);
        fishFinPath(cr);
        cairo_clip(cr);
        fishBands(cr, {}, {kRed});
        cairo_restore(cr);
        fishOutlineAndEye(cr);
    } else if (mode == 2) {
        cairo_save(cr);
        fishBodyPath(cr);
        cairo_clip(cr);
        fishBands(cr, {-0.55}, {kOrange, kWhite});
        // Scales: many small regions, some painted.
        const Rgb painted[3] = {kYellow, kOrange, kRed};
        int n = 0;
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 6; ++col) {
                double x = -0.4 + col * 0.24 + (row % 2) * 0.12, y = -0.58 + row * 0.27;
                cairo_arc(cr, x, y, 0.16, 0, 2 * M_PI);
                bool colour = (n * 7) % 5 < 2;
                setColour(cr, colour ? painted[n % 3] : kWhite);
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, 0.03);
                setColour(cr, kOutline);
                cairo_stroke(cr);
                ++n;
            }
        }
        cairo_restore(cr);
        cairo_save(cr);
        fishTailPath(cr);
        cairo_clip(cr);
        fishBands(cr, {1.1, 1.3}, {kYellow, kWhite, kRed});
        cairo_restore(cr);
        cairo_save(cr);
        fishFinPath(cr);
        cairo_clip(cr);
        fishBands(cr, {-0.2, 0.1}, {kRed, kWhite, kRed});
        cairo_restore(cr);
        fishOutlineAndEye(cr);
    } else {
        cairo_save(cr);
        fishBodyPath(cr);
        cairo_clip(cr);
        fishBands(cr, {-0.75, -0.4, -0.05, 0.3, 0.6}, {kPink, kRed, kOrange, kYellow, kGreen, kSky});
        cairo_restore(cr);
        cairo_save(cr);
        fishTailPath(cr);
        cairo_clip(cr);
        fishBands(cr, {}, {kPurple});
        cairo_restore(cr);
        cairo_save(cr);
        fishFinPath(cr);
        cairo_clip(cr);
        fishBands(cr, {}, {kBlue});
        cairo_restore(cr);
        fishOutlineAndEye(cr);
    }
    endIcon(s);
    if (mode == 1) {
        setMark(s, "2", 0.15 + 0.95 * -0.15, 0.08 * -0.95 + 0.02, 0.42, true, kInkSoft, nullptr);
        setMark(s, "1", 0.15 + 0.95 * 1.27, -0.05, 0.34, true, kInkSoft, nullptr);
    } else if (mode == 2) {
        const double nx[5] = {-0.2, 0.28, 0.52, 0.05, 0.75}, nz[5] = {0.4, 0.15, -0.38, -0.4, 0.12};
        const char* digits[5] = {"3", "5", "2", "4", "6"};
        for (int i = 0; i < 5; ++i) setMark(s, digits[i], nx[i], nz[i], 0.16, true, kInkSoft, nullptr);
    } else {
        // A brush painting its own colours.
        drawIcon(s, DIALOG_ICON_BRUSH, 1.45, -0.68, 0.8);
        drawSparkle(cr, px(s, -1.0), pz(s, 0.95), toPx(0.1), kGold);
    }
    cairo_restore(cr);
    roundedPath(s, card, 0.3);
    cairo_set_line_width(s.cr, toPx(0.05));
    setColour(s.cr, mix(rims[mode - 1], Rgb{0, 0, 0.2}, 0.4));
    cairo_stroke(s.cr);
    if (mode != 3) {
        // A number badge in the corner says "numbers" without words.
        Area badge = centred(-1.45, 0.9, 0.8, 0.5);
        paintShape(s, badge, 0.2, kGoldLook, 0.04, 0.04);
        setMark(s, "123", -1.45, 0.9, 0.28, true, kWhite, &kGoldLook.edge, 0.2);
    } else {
        drawIcon(s, DIALOG_ICON_PALETTE, -1.45, 0.88, 0.7);
    }
    addSheetModel(pak, &s, key, kPieceY);
}

// The help screen's content: title, how to paint, the three modes' names above
// their cards, the start-up switch's words and the buttons that move with the screen.
static void addHelpContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet("help", language.code, kHelpContent);
    setPlacedText(s, "help.title", texts);
    setPlacedText(s, "help.intro", texts);
    const char* titles[3] = {"help.mode1.title", "help.mode2.title", "help.mode3.title"};
    const char* lines[3] = {"help.mode1.text", "help.mode2.text", "help.mode3.text"};
    for (int i = 0; i < 3; ++i) {
        setPlacedText(s, titles[i], texts);
        setPlacedText(s, lines[i], texts);
    }
    setPlacedText(s, "help.startup", texts);
    // The legend: the three buttons at the screen's corners, drawn round like the toolbar's.
    const char* legend[3] = {"help.close", "help.help", "help.menu"};
    for (int i = 0; i < 3; ++i) {
        double x = textPlace(legend[i]).box.x0 - 0.45;
        if (i == 0) {
            paintShape(s, centred(x, kLegendZ, 0.62, 0.62), 0.31, kNoLook, 0.04, 0.04);
            drawIcon(s, DIALOG_ICON_CROSS, x, kLegendZ, 0.5);
        } else if (i == 1) {
            drawIcon(s, DIALOG_ICON_QUESTION, x, kLegendZ, 0.62);
        } else {
            paintShape(s, centred(x, kLegendZ, 0.62, 0.62), 0.31, kPurpleLook, 0.04, 0.04);
            beginIcon(s, x, kLegendZ, 0.46);
            gearPath(s.cr, 0.46);
            fillAndEdge(s.cr, kWhite, kPurpleLook.edge, 0.06);
            cairo_arc(s.cr, 0, 0, 0.15, 0, 2 * M_PI);
            setColour(s.cr, kPurpleLook.bottom);
            cairo_fill(s.cr);
            endIcon(s);
        }
        setPlacedText(s, legend[i], texts);
    }
    addSheetModel(pak, &s, "help", kContentY);
}

// The help screen's background: speech bubbles pointing at the toolbar buttons
// whose places are fixed, one mesh each, at the panel's depth.
static void addHelpLabels(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    std::vector<MeshSource> meshes;
    for (const HelpLabel& label : kHelpLabels) {
        bool up = label.targetZ > label.bubble.z1;
        Area area{std::min(label.bubble.x0, label.targetX - 0.3) - 0.15,
                  std::min(label.bubble.z0, label.targetZ) - 0.15,
                  std::max(label.bubble.x1, label.targetX + 0.3) + 0.15,
                  std::max(label.bubble.z1, label.targetZ) + 0.15};
        Sheet s = openSheet("help_bg", language.code, area);
        double baseZ = up ? label.bubble.z1 - 0.05 : label.bubble.z0 + 0.05;
        double tx = label.targetX;
        softShadow(s, label.bubble, 0.25, 0.08, 0.4);
        // Pointer and bubble in one outline.
        cairo_move_to(s.cr, px(s, tx - 0.2), pz(s, baseZ));
        cairo_line_to(s.cr, px(s, tx), pz(s, label.targetZ));
        cairo_line_to(s.cr, px(s, tx + 0.2), pz(s, baseZ));
        cairo_close_path(s.cr);
        roundedPath(s, label.bubble, 0.25);
        cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_WINDING);
        setColour(s.cr, kGoldLook.edge);
        cairo_set_line_width(s.cr, toPx(0.09));
        cairo_stroke_preserve(s.cr);
        setVerticalGradient(s, label.bubble.z1, label.bubble.z0, {1.0, 1.0, 0.93}, {1.0, 0.95, 0.75});
        cairo_fill(s.cr);
        setPlacedText(s, label.key, texts);
        meshes.push_back(sheetMesh(pak, &s, label.texture, kFrameY));
    }
    studioAdd(pak, "help_bg", studioModel(meshes));
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

bool helpLabelRoom(const char* key, Area* room) {
    for (const HelpLabel& label : kHelpLabels) {
        if (strcmp(label.key, key) == 0) {
            *room = grown(label.bubble, -kLabelInset);
            return true;
        }
    }
    return false;
}

void addHelpModeCards(PakArchive* pak) {
    addGlow(pak, "help_select", kModeCardW + 0.4, kModeCardH + 0.4, 0.45);
    for (int mode = 1; mode <= 3; ++mode) addModeCard(pak, mode);
}

void addHelpScreen(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    addHelpContent(pak, language, texts);
    addHelpLabels(pak, language, texts);
}
