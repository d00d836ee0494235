// The grown-up gate in front of every link out of the game: in "langall.pak"
// its answer button and the digits the game loads onto the buttons and the
// sum's gaps; in each language its content (a grown-up with a child, the
// request to fetch one, the task, and the sum on a slate).
#include "tools/studio/studio.h"

#include <string>
#include <utility>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content's area on the panel, and the slate under the sum.
static const Area kGateContent = {-3.75, -2.8, 3.75, 2.8};
static const Area kGateSlate = {-2.9, -0.55, 2.95, 0.75};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The grown-up gate's answer button: a big round face, light so that the dark digits loaded onto the
// same node read well on it.
static void addGateButton(PakArchive* pak) {
    Sheet s = openSheet("gate_button", "all", centred(0, 0, kGateButtonSide + 0.3, kGateButtonSide + 0.3));
    Area a = centred(0, 0, kGateButtonSide, kGateButtonSide);
    const ShapeLook face = {kWhite, {0.8, 0.9, 1.0}, {0.25, 0.5, 0.85}};
    paintShape(s, a, kGateButtonSide / 2, face, 0.09);
    addSheetModel(pak, &s, "gate_button", kPieceY);
}

// The gate's digits, dark with a white rim, one image each. A number is shown by loading digit models onto
// one node: "gate_digitN" alone in the middle, or "gate_digitN_tens" and "gate_digitN_ones" side by side;
// the three models of a digit share its image.
static void addGateDigits(PakArchive* pak) {
    const float y = -0.05f;  // in front of the face or the paper of their node
    for (int d = 0; d <= 9; ++d) {
        std::string key = "gate_digit" + std::to_string(d);
        Sheet s = openSheet(key, "all", centred(0, 0, kDigitW, kDigitH));
        setMark(s, std::to_string(d).c_str(), 0, 0, kDigitSize, true, kInkDark, &kWhite, 0.16);
        std::string texture = key + ".png";
        studioAdd(pak, texture, closeSheet(&s));
        const std::pair<std::string, double> places[3] = {
            {key, 0.0}, {key + "_tens", -kDigitPitch / 2}, {key + "_ones", kDigitPitch / 2}};
        for (const auto& place : places)
            studioAdd(pak, place.first,
                      studioModel({studioUprightImage(texture, (float)place.second, 0, (float)kDigitW, (float)kDigitH,
                                                      y, true)}));
    }
}

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

void addGatePieces(PakArchive* pak) {
    addGateButton(pak);
    addGateDigits(pak);
}

// The grown-up gate's content: a picture of a grown-up with a child and the request to fetch one, the task
// for the grown-up, and the sum on a slate with its signs; the game puts the sum's two numbers in the gaps.
void addGateContent(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet("gate", language.code, kGateContent);
    drawIcon(s, DIALOG_ICON_GROWN_UP, -3.0, 2.15, 0.9);
    setPlacedText(s, "gate.title", texts);
    setPlacedText(s, "gate.task", texts);
    softShadow(s, kGateSlate, 0.35, 0.08, 0.3);
    roundedPath(s, kGateSlate, 0.35);
    setVerticalGradient(s, kGateSlate.z1, kGateSlate.z0, kWhite, {0.93, 0.96, 1.0});
    cairo_fill_preserve(s.cr);
    cairo_set_line_width(s.cr, toPx(0.05));
    setColour(s.cr, {0.6, 0.7, 0.88});
    cairo_stroke(s.cr);
    setMark(s, "+", kGatePlusX, kGateSumZ, kDigitSize, true, kInkDark, nullptr);
    setMark(s, "=", kGateEqualsX, kGateSumZ, kDigitSize, true, kInkDark, nullptr);
    Area badge = centred(kGateQuestionX, kGateSumZ, 1.0, 1.0);
    paintShape(s, badge, 0.5, kGoldLook, 0.05, 0.05);
    setMark(s, "?", kGateQuestionX, kGateSumZ, 0.8, true, kWhite, &kGoldLook.edge, 0.16);
    addSheetModel(pak, &s, "gate", kContentY);
}
