// The settings menu's content in one language: the title beside a gear, the
// four switch rows (a picture and the words beside each tick box, joined by a
// faint stripe) and a dotted line above the language row. The tick boxes,
// buttons and flags are pieces of their own that the game places on it.
#include "tools/studio/studio.h"

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content's area on the panel.
static const Area kMenuContent = {-4.2, -3.3, 4.45, 3.55};

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

// The settings menu's content: title, the four switch rows beside the tick boxes, a line above the flags.
void addSettingsMenu(PakArchive* pak, const DialogLanguage& language, const TextTable& texts) {
    Sheet s = openSheet("setup", language.code, kMenuContent);
    drawIcon(s, DIALOG_ICON_GEAR, -3.55, 3.12, 0.58);
    setPlacedText(s, "settings.title", texts);
    const double rowZ[4] = {kMenuNumbersZ, kMenuDetailZ, kMenuSoundZ, kMenuMusicZ};
    const DialogIcon icons[4] = {DIALOG_ICON_NUMBERS, DIALOG_ICON_MOSAIC, DIALOG_ICON_SPEAKER, DIALOG_ICON_NOTES};
    const char* keys[4] = {"settings.numbers", "settings.detailed", "settings.sound", "settings.music"};
    for (int i = 0; i < 4; ++i) {
        // A faint stripe joins each tick box to its picture and words.
        Area stripe{kMenuCheckX - 0.4, rowZ[i] - 0.29, textPlace(keys[i]).box.x1, rowZ[i] + 0.29};
        roundedPath(s, stripe, 0.29);
        setColour(s.cr, i % 2 ? Rgb{0.9, 0.94, 1.0} : Rgb{0.99, 0.93, 0.84}, 0.75);
        cairo_fill(s.cr);
        drawIcon(s, icons[i], -2.6, rowZ[i], 0.5);
        setPlacedText(s, keys[i], texts);
    }
    cairo_move_to(s.cr, px(s, -3.7), pz(s, -1.68));
    cairo_line_to(s.cr, px(s, 3.95), pz(s, -1.68));
    cairo_set_line_width(s.cr, toPx(0.04));
    const double dots[2] = {toPx(0.02), toPx(0.14)};
    cairo_set_dash(s.cr, dots, 2, 0);
    setColour(s.cr, kViolet, 0.7);
    cairo_stroke(s.cr);
    cairo_set_dash(s.cr, nullptr, 0, 0);
    addSheetModel(pak, &s, "setup", kContentY);
}
