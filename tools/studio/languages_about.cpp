// The about box, the same in every language ("langall.pak"): a palette and a
// brush, the name in rainbow letters, the version, paint drops under the row
// that the two link buttons (languages_pieces.cpp) are placed on, and a
// greeting in all five languages.
#include "tools/studio/studio.h"

#include <string>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The content's area on the panel, the height of the paint drops' row, and where the version stands.
static const Area kAboutContent = {-4.25, -3.05, 4.65, 3.1};
static const double kAboutDropsZ = -1.27;
static const double kAboutVersionX = 3.55, kAboutVersionZ = -2.5;  // the lower right corner, clear of the close button

// ---------------------------------------------------------------------------
// Public operations
// ---------------------------------------------------------------------------

// The about box, the same in every language: the name in rainbow letters, the
// version, the two link buttons' row left free, and "have fun" in all five languages.
void addAbout(PakArchive* pak, const TextTable* texts) {
    Sheet s = openSheet("about", "all", kAboutContent);
    drawIcon(s, DIALOG_ICON_PALETTE, -3.15, 2.25, 1.25);
    drawIcon(s, DIALOG_ICON_BRUSH, 3.65, 2.25, 1.15);
    paintDrops(s, (kAboutFacebookX + kAboutTwitterX) / 2, kAboutDropsZ);
    const char* name = "tintaria";
    const Rgb letters[8] = {kRed, kOrange, {0.95, 0.75, 0.05}, kGreen, {0.1, 0.72, 0.75}, kBlue, kPurple, kPink};
    PangoLayout* layout = newLayout(s, name, 1.15, true);
    checkLetters(s, layout, "\"tintaria\"");
    PangoAttrList* attributes = pango_attr_list_new();
    for (int i = 0; i < 8; ++i) {
        PangoAttribute* a = pango_attr_foreground_new((guint16)(letters[i].r * 65535), (guint16)(letters[i].g * 65535),
                                                      (guint16)(letters[i].b * 65535));
        a->start_index = i;
        a->end_index = i + 1;
        pango_attr_list_insert(attributes, a);
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    double x = px(s, 0.25) - ((double)ink.x + ink.width / 2.0) / PANGO_SCALE;
    double y = pz(s, 2.3) - ((double)ink.y + ink.height / 2.0) / PANGO_SCALE;
    cairo_move_to(s.cr, x, y + toPx(0.05));
    pango_cairo_layout_path(s.cr, layout);
    cairo_set_line_width(s.cr, toPx(0.2));
    setColour(s.cr, kOutline, 0.25);
    cairo_stroke(s.cr);
    cairo_move_to(s.cr, x, y);
    pango_cairo_layout_path(s.cr, layout);
    cairo_set_line_width(s.cr, toPx(0.16));
    setColour(s.cr, kWhite);
    cairo_stroke(s.cr);
    cairo_move_to(s.cr, x, y);
    pango_cairo_show_layout(s.cr, layout);
    g_object_unref(layout);
    Area tag = centred(kAboutVersionX, kAboutVersionZ, 1.3, 0.44);
    roundedPath(s, tag, 0.22);
    setColour(s.cr, {0.9, 0.94, 1.0});
    cairo_fill_preserve(s.cr);
    cairo_set_line_width(s.cr, toPx(0.03));
    setColour(s.cr, {0.6, 0.7, 0.88});
    cairo_stroke(s.cr);
    setMark(s, "1.0.0", kAboutVersionX, kAboutVersionZ, 0.27, true, kInkSoft, nullptr);
    // Lines break only between the greetings: inside one, spaces do not break.
    std::string greetings;
    for (int i = 0; i < kLanguageCount; ++i) {
        if (i) greetings += "  \xC2\xB7  ";
        std::string greeting = texts[i].at("about.greeting");
        for (size_t at = greeting.find(' '); at != std::string::npos; at = greeting.find(' ', at))
            greeting.replace(at, 1, "\xC2\xA0");
        greetings += greeting;
    }
    const TextPlace& place = textPlace("about.greeting");
    setText(s, place, greetings, place.box, kOutline);
    addSheetModel(pak, &s, "about", kContentY);
}
