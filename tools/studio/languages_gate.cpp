// The grown-up gate in front of every link out of the game: in "langall.pak"
// its keys (ten digit keys, the back key, the tick) and the digits the game
// loads onto the digit keys and into the answer's box; in each language its
// content (a grown-up with a child, the request to fetch one, the task, the
// slate of the sum with its signs, the answer's box), the words of the
// numbers the game sets into the slate, and the notice of the pause after two
// wrong answers.
#include "tools/studio/studio.h"

#include <pango/pangocairo.h>

#include <string>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content's area on the panel: the frame's paper.
static const Area kGateContent = {-5.3, -3.8, 5.3, 3.8};
// The numbers written in words: the first and third of a sum from 2 to 9, the second from 11 to 19.
static const int kGateNumbers[] = {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
static const ShapeLook kKeyLook = {kWhite, {0.8, 0.9, 1.0}, {0.25, 0.5, 0.85}};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A round key face, in a sheet a little larger for its shadow; the caller draws its sign and adds the model.
static Sheet openKey(const char* key, const ShapeLook& look) {
    Sheet s = openSheet(key, "all", centred(0, 0, kGateKeySide + 0.3, kGateKeySide + 0.3));
    paintShape(s, centred(0, 0, kGateKeySide, kGateKeySide), kGateKeySide / 2, look, 0.08);
    return s;
}

// The digit keys' face: light, so that the dark digits loaded onto the same node read well on it.
static void addGateKeys(PakArchive* pak) {
    Sheet face = openKey("gate_key", kKeyLook);
    addSheetModel(pak, &face, "gate_key", kPieceY);

    // The back key: an arrow pointing left, as on a keyboard's Backspace.
    Sheet back = openKey("gate_back", kOrangeLook);
    beginIcon(back, 0, 0, kGateKeySide);
    cairo_move_to(back.cr, 0.26, 0.0);
    cairo_line_to(back.cr, -0.22, 0.0);
    cairo_move_to(back.cr, -0.06, -0.16);
    cairo_line_to(back.cr, -0.24, 0.0);
    cairo_line_to(back.cr, -0.06, 0.16);
    cairo_set_line_cap(back.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(back.cr, CAIRO_LINE_JOIN_ROUND);
    fatStroke(back.cr, kWhite, kOrangeLook.edge, 0.1, 0.03);
    endIcon(back);
    addSheetModel(pak, &back, "gate_back", kPieceY);

    // The tick that answers.
    Sheet ok = openKey("gate_ok", kYesLook);
    drawIcon(ok, DIALOG_ICON_TICK, 0, 0, kGateKeySide * 1.1);
    addSheetModel(pak, &ok, "gate_ok", kPieceY);
}

// The gate's digits, dark with a white rim, one image and one model each, centred on the node they are
// loaded onto.
static void addGateDigits(PakArchive* pak) {
    const float y = -0.05f;  // in front of the key's face or the answer's box
    for (int d = 0; d <= 9; ++d) {
        std::string key = "gate_digit" + std::to_string(d);
        Sheet s = openSheet(key, "all", centred(0, 0, kDigitW, kDigitH));
        setMark(s, std::to_string(d).c_str(), 0, 0, kDigitSize, true, kInkDark, &kWhite, 0.16);
        std::string texture = key + ".png";
        studioAdd(pak, texture, closeSheet(&s));
        studioAdd(pak, key,
                  studioModel({studioUprightImage(texture, 0, 0, (float)kDigitW, (float)kDigitH, y, true)}));
    }
}

// How far above the baseline the middle of the text's ink lies, in units, at its place's full size.
static double inkMiddleAboveBaseline(const Sheet& s, const TextPlace& place, const std::string& text) {
    PangoLayout* layout = newLayout(s, text, place.size, place.bold);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    double above = (pango_layout_get_baseline(layout) - (ink.y + ink.height / 2.0)) / PANGO_SCALE / toPx(1);
    g_object_unref(layout);
    return above;
}

// A word of the sums, set into its place like every text but moved up or down so that all words stand on
// one baseline: set by the middle of its ink alone, "sept" would stand higher than "treize". The image
// is taller than the place, so the moved word stays on it.
static void addGateWord(PakArchive* pak, const DialogLanguage& language, const TextTable& texts, int number) {
    std::string key = "gate.number" + std::to_string(number);
    std::string image = "gate_number" + std::to_string(number);
    const TextPlace& place = textPlace(key.c_str());
    Area area = place.box;
    area.z0 -= kGateWordH / 4;
    area.z1 += kGateWordH / 4;
    Sheet word = openSheet(image, language.code, area);
    // The baseline where a word of small letters alone ("ono") is centred in the place.
    double baseline = (place.box.z0 + place.box.z1) / 2 - inkMiddleAboveBaseline(word, place, "ono");
    double middle = baseline + inkMiddleAboveBaseline(word, place, texts.at(key));
    double half = (place.box.z1 - place.box.z0) / 2;
    setText(word, place, texts.at(key), Area{place.box.x0, middle - half, place.box.x1, middle + half}, kOutline);
    addSheetModel(pak, &word, image, kPieceY);
}

// A white box with a soft rim: the slate of the sum, the answer's box, the notice's card.
static void paintPaper(const Sheet& s, const Area& a, double radius, const Rgb& rim) {
    softShadow(s, a, radius, 0.08, 0.3);
    roundedPath(s, a, radius);
    setVerticalGradient(s, a.z1, a.z0, kWhite, {0.93, 0.96, 1.0});
    cairo_fill_preserve(s.cr);
    cairo_set_line_width(s.cr, toPx(0.05));
    setColour(s.cr, rim);
    cairo_stroke(s.cr);
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

void addGatePieces(PakArchive* pak) {
    addGateKeys(pak);
    addGateDigits(pak);
}

// The grown-up gate's content: a picture of a grown-up with a child and the request to fetch one, the task
// for the grown-up, the slate of the sum with its signs between the places of its words, and the answer's
// box; then the words, one image each, and the notice of the pause.
void addGateContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    const Rgb rim = {0.6, 0.7, 0.88};
    Sheet s = openSheet("gate", language.code, kGateContent);
    drawIcon(s, DIALOG_ICON_GROWN_UP, -4.45, 3.08, 0.9);
    setPlacedText(s, "gate.title", texts);
    setPlacedText(s, "gate.task", texts);
    paintPaper(s, kGateSlate, 0.35, rim);
    setMark(s, "\xC3\x97", kGateTimesX, kGateSumZ, 0.8, true, kInkDark, nullptr);  // ×
    setMark(s, "+", kGatePlusX, kGateSumZ, 0.8, true, kInkDark, nullptr);
    setMark(s, "=", kGateEqualsX, kGateSumZ, 0.8, true, kInkDark, nullptr);
    paintPaper(s, centred(kGateDisplayX, kGateDisplayZ, kGateDisplayW, kGateDisplayH), 0.2, {0.25, 0.5, 0.85});
    addSheetModel(pak, &s, "gate", kContentY);

    for (int number : kGateNumbers) addGateWord(pak, language, texts, number);

    // The notice covers the slate and the keypad while they are hidden: a card of its own over them.
    Sheet notice = openSheet("gate_wait", language.code, kGateNotice);
    paintPaper(notice, grown(kGateNotice, -0.1), 0.35, kSun);
    drawIcon(notice, DIALOG_ICON_HOURGLASS, -4.2, -0.6, 1.3);
    setPlacedText(notice, "gate.wait", texts);
    addSheetModel(pak, &notice, "gate_wait", kPieceY);
}
