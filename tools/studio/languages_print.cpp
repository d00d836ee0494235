// Printing's images. In "langall.pak": the settings menu's printer button (a
// printer on a purple button, no words) and the two picture cards of the
// choice of what to print: a sheet with a little house painted in colours
// beside a brush, and the same sheet white with numbers in its parts and a
// legend of swatches below, beside crayons. In each language: the choice's
// content (its question and a caption under each card) and the four messages,
// each a printer left of the words (with a badge that says how it went) above
// the row where the game puts the OK button.
#include "tools/studio/studio.h"

#include <cmath>
#include <string>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One part of the little house picture, in the picture's own square (u right, v up, 0 to 1).
struct HousePart {
    Rgb paint;
    double labelU, labelV;  // where its number stands on the numbered sheet
};

// How a message's badge looks.
enum PrintBadge { BADGE_NONE, BADGE_TICK, BADGE_QUESTION, BADGE_CROSS };

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content covers the confirmations' content area.
static const Area kPrintContent = {-4.15, -2.8, 4.6, 3.0};
static const double kIconX = -2.85, kIconZ = 0.98, kIconSize = 2.25;
static const double kDropsZ = -2.55;

// The house picture's parts, numbered 1 to 5 in this order: sky, sun, roof, wall, ground.
static const HousePart kHouseParts[5] = {
    {{0.55, 0.8, 1.0}, 0.2, 0.86},
    {{1.0, 0.82, 0.2}, 0.8, 0.8},
    {{0.92, 0.3, 0.27}, 0.48, 0.56},
    {{1.0, 0.68, 0.3}, 0.34, 0.3},
    {{0.36, 0.75, 0.32}, 0.12, 0.1},
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The path of a part of the house picture inside the square `at`.
static void housePartPath(const Sheet& s, const Area& at, int part) {
    auto x = [&](double u) { return px(s, at.x0 + u * (at.x1 - at.x0)); };
    auto z = [&](double v) { return pz(s, at.z0 + v * (at.z1 - at.z0)); };
    cairo_t* cr = s.cr;
    cairo_new_path(cr);
    switch (part) {
    case 0:  // the sky: the whole square; the other parts are drawn over it
        cairo_rectangle(cr, x(0), z(1), x(1) - x(0), z(0) - z(1));
        break;
    case 1:
        cairo_arc(cr, x(0.8), z(0.8), toPx(0.12 * (at.x1 - at.x0)), 0, 2 * M_PI);
        break;
    case 2:
        cairo_move_to(cr, x(0.2), z(0.45));
        cairo_line_to(cr, x(0.48), z(0.7));
        cairo_line_to(cr, x(0.76), z(0.45));
        cairo_close_path(cr);
        break;
    case 3:
        cairo_rectangle(cr, x(0.26), z(0.45), x(0.7) - x(0.26), z(0.18) - z(0.45));
        break;
    case 4:
        cairo_move_to(cr, x(0), z(0.22));
        cairo_curve_to(cr, x(0.3), z(0.14), x(0.7), z(0.26), x(1), z(0.18));
        cairo_line_to(cr, x(1), z(0));
        cairo_line_to(cr, x(0), z(0));
        cairo_close_path(cr);
        break;
    }
}

// The house picture in the square `at`: painted, or white with the parts' numbers.
static void housePicture(const Sheet& s, const Area& at, bool painted) {
    const double line = 0.03 * (at.x1 - at.x0);
    for (int part = 0; part < 5; ++part) {
        housePartPath(s, at, part);
        setColour(s.cr, painted ? kHouseParts[part].paint : kWhite);
        cairo_fill_preserve(s.cr);
        cairo_set_line_width(s.cr, toPx(line));
        setColour(s.cr, kOutline);
        cairo_stroke(s.cr);
    }
    // The door, in the wall's colour with an ink edge.
    Area door = {at.x0 + 0.42 * (at.x1 - at.x0), at.z0 + 0.18 * (at.z1 - at.z0), at.x0 + 0.54 * (at.x1 - at.x0),
                 at.z0 + 0.36 * (at.z1 - at.z0)};
    cairo_rectangle(s.cr, px(s, door.x0), pz(s, door.z1), toPx(door.x1 - door.x0), toPx(door.z1 - door.z0));
    setColour(s.cr, painted ? Rgb{0.55, 0.36, 0.22} : kWhite);
    cairo_fill_preserve(s.cr);
    cairo_set_line_width(s.cr, toPx(line));
    setColour(s.cr, kOutline);
    cairo_stroke(s.cr);
    if (painted) return;
    for (int part = 0; part < 5; ++part) {
        const HousePart& p = kHouseParts[part];
        setMark(s, std::to_string(part + 1).c_str(), at.x0 + p.labelU * (at.x1 - at.x0),
                at.z0 + p.labelV * (at.z1 - at.z0), 0.16 * (at.x1 - at.x0), true, kInkSoft, nullptr);
    }
}

// A sheet of paper (x0, z0 to x1, z1) turned a little, with a soft shadow.
static void paperSheet(const Sheet& s, const Area& paper) {
    softShadow(s, paper, 0.05, 0.08, 0.35);
    roundedPath(s, paper, 0.05);
    fillAndEdge(s.cr, kWhite, {0.75, 0.8, 0.9}, toPx(0.025));
}

// The legend under the numbered picture: a swatch and its number for each colour.
static void legend(const Sheet& s, double x0, double x1, double z) {
    double step = (x1 - x0) / 5;
    for (int part = 0; part < 5; ++part) {
        double cx = x0 + step * (part + 0.5);
        Area swatch = centred(cx - step * 0.2, z, step * 0.4, step * 0.4);
        roundedPath(s, swatch, 0.02);
        fillAndEdge(s.cr, kHouseParts[part].paint, kOutline, toPx(0.015));
        setMark(s, std::to_string(part + 1).c_str(), cx + step * 0.22, z, step * 0.44, true, kInkDark, nullptr);
    }
}

// A crayon lying at (cx, cz), turned by `turn` radians, in the colour given.
static void crayon(const Sheet& s, double cx, double cz, double turn, const Rgb& colour) {
    cairo_t* cr = s.cr;
    cairo_save(cr);
    cairo_translate(cr, px(s, cx), pz(s, cz));
    cairo_rotate(cr, turn);
    cairo_scale(cr, toPx(1), toPx(1));
    cairo_move_to(cr, -0.55, -0.09);
    cairo_line_to(cr, 0.35, -0.09);
    cairo_line_to(cr, 0.55, 0.0);
    cairo_line_to(cr, 0.35, 0.09);
    cairo_line_to(cr, -0.55, 0.09);
    cairo_close_path(cr);
    fillAndEdge(cr, colour, mix(colour, Rgb{0, 0, 0.2}, 0.45), 0.03);
    cairo_rectangle(cr, -0.3, -0.09, 0.3, 0.18);
    setColour(cr, kWhite, 0.55);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A card of the choice: a coloured card with a sheet on it, and the tools beside the sheet.
static void addCard(PakArchive* pak, const char* key, bool painted) {
    Sheet s = openSheet(key, "all", centred(0, 0, kPrintCardW + 0.36, kPrintCardH + 0.36));
    Area card = centred(0, 0, kPrintCardW, kPrintCardH);
    const Rgb rim = painted ? kSun : kSky;
    softShadow(s, card, 0.3, 0.12, 0.4);
    roundedPath(s, card, 0.3);
    setVerticalGradient(s, card.z1, card.z0, mix(rim, kWhite, 0.25), rim);
    cairo_fill(s.cr);
    Area inside = grown(card, -0.13);
    roundedPath(s, inside, 0.2);
    setVerticalGradient(s, inside.z1, inside.z0, {1.0, 0.99, 0.95}, {0.96, 0.93, 0.86});
    cairo_fill(s.cr);
    Area paper = {-1.45, -1.22, 0.35, 1.22};
    paperSheet(s, paper);
    // A square picture as wide as the sheet allows: in the middle of the painted sheet, at the top of the
    // numbered one, above its legend.
    double side = paper.x1 - paper.x0 - 0.3;
    double middleZ = painted ? (paper.z0 + paper.z1) / 2 : paper.z1 - 0.15 - side / 2;
    Area picture = centred((paper.x0 + paper.x1) / 2, middleZ, side, side);
    housePicture(s, picture, painted);
    if (painted) {
        drawIcon(s, DIALOG_ICON_BRUSH, 1.05, 0.1, 1.3);
        drawSparkle(s.cr, px(s, 1.2), pz(s, 0.95), toPx(0.12), kGold);
    } else {
        legend(s, paper.x0 + 0.12, paper.x1 - 0.12, paper.z0 + 0.38);
        crayon(s, 1.0, 0.45, -1.2, kRed);
        crayon(s, 1.2, 0.1, -1.35, kBlue);
        crayon(s, 1.4, -0.25, -1.1, kGreen);
    }
    addSheetModel(pak, &s, key, kPieceY);
}

// The menu's printer button: a printer on a purple button.
static void addPrinterButton(PakArchive* pak) {
    Sheet s = openSheet("setup_button_print", "all", centred(0, 0, kPrintButtonW + 0.3, kPrintButtonH + 0.3));
    Area a = centred(0, 0, kPrintButtonW, kPrintButtonH);
    paintShape(s, a, kPrintButtonH / 2, kPurpleLook, 0.06);
    circlePath(s, 0, 0, kPrintButtonH * 0.4);
    setColour(s.cr, kWhite, 0.92);
    cairo_fill(s.cr);
    drawIcon(s, DIALOG_ICON_PRINTER, 0, 0, kPrintButtonH * 0.7);
    addSheetModel(pak, &s, "setup_button_print", kPieceY);
}

// A round badge at the printer's lower right that says how the printing went.
static void badge(const Sheet& s, PrintBadge kind) {
    if (kind == BADGE_NONE) return;
    const double cx = kIconX + 0.62, cz = kIconZ - 0.55, r = 0.36;
    const ShapeLook& look = kind == BADGE_TICK ? kYesLook : (kind == BADGE_QUESTION ? kOrangeLook : kNoLook);
    paintShape(s, centred(cx, cz, 2 * r, 2 * r), r, look, 0.05, 0.06);
    if (kind == BADGE_QUESTION) {
        setMark(s, "?", cx, cz, r * 1.3, true, kWhite, &look.edge, 0.16);
        return;
    }
    drawIcon(s, kind == BADGE_TICK ? DIALOG_ICON_TICK : DIALOG_ICON_CROSS, cx, cz, r * 1.5);
}

static void addMessage(PakArchive* pak, const char* key, const char* textKey, PrintBadge kind,
                       const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet(key, language.code, kPrintContent);
    circlePath(s, kIconX, kIconZ, kIconSize / 2);
    setColour(s.cr, {0.88, 0.94, 1.0});
    cairo_fill(s.cr);
    drawIcon(s, DIALOG_ICON_PRINTER, kIconX, kIconZ, kIconSize * 0.8);
    badge(s, kind);
    setPlacedText(s, textKey, texts);
    paintDrops(s, (kConfirmOkX + kConfirmCancelX) / 2, kDropsZ);
    addSheetModel(pak, &s, key, kContentY);
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

void addPrintPieces(PakArchive* pak) {
    addPrinterButton(pak);
    addCard(pak, "print_painted", true);
    addCard(pak, "print_numbered", false);
}

void addPrintContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet("print_choice", language.code, kPrintContent);
    setPlacedText(s, "print.choose", texts);
    setPlacedText(s, "print.painted", texts);
    setPlacedText(s, "print.numbered", texts);
    addSheetModel(pak, &s, "print_choice", kContentY);
    addMessage(pak, "print_sending", "print.sending", BADGE_NONE, language, texts);
    addMessage(pak, "print_sent", "print.sent", BADGE_TICK, language, texts);
    addMessage(pak, "print_noprinter", "print.noprinter", BADGE_QUESTION, language, texts);
    addMessage(pak, "print_failed", "print.failed", BADGE_CROSS, language, texts);
}
