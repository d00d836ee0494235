// The colouring book: every page printed as the child first sees it in the
// game, on white paper, for crayons. Each picture is read back from its own
// archive: a region model is the region's triangles on the picture canvas, so
// their union is the region; its boundary is drawn as a thin line (the
// boundaries of all regions joined and each drawn once). The number model
// holds one digit per region, each a connected piece of triangles: the piece
// inside a region gives where the game writes that region's number and how
// tall, and the book writes it there as text a PDF reader can find. Below the
// picture the legend shows each colour beside its number. Cairo writes the
// PDF; every shape in it is a vector.
#include "tools/page/page.h"
#include "tools/studio/studio.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <geos_c.h>
#include <pango/pangocairo.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

namespace {

// A file the PDF is written to, and the first error writing it met.
struct BookOutput {
    int fd;
    int error;
};

// The geometry library's handle with the last message it gave.
struct BookGeos {
    GEOSContextHandle_t handle;
    std::string message;
};

// A digit of the number model: the box of its ink on the canvas.
struct NumberPiece {
    double x0, y0, x1, y1;
};

// A digit laid out once, at kBookTextPoints: its ink box in layout units (y down).
struct BookDigit {
    PangoLayout* layout;
    double inkX, inkY, inkWidth, inkHeight;
};

}  // namespace

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const double kCanvas = 30.0;
// Region models lie on the canvas; a vertex further off it than this is no picture's.
static const double kCanvasSlack = 1.0;
static const char kNumbersEntry[] = "list_nums";
// Boundaries carry a point every few tenths of a unit for the game's cuts; a printed line needs
// none of those that stray less than this from it (a hundredth of a millimetre on A4).
static const double kLineSimplify = 0.002;

// Paper sizes in points.
static const double kA4[2] = {595.2756, 841.8898};
static const double kLetter[2] = {612.0, 792.0};
// Every edge of the sheet keeps this clear: half an inch, within what home printers reach.
static const double kMargin = 36.0;
static const double kTitlePoints = 18.0;
static const double kTitleBand = 40.0;       // from the top margin to the picture
static const double kLegendGap = 18.0;       // between the picture and the legend
static const double kLegendBand = 40.0;
static const double kLegendNumberPoints = 20.0;
static const double kSwatchWidth = 34.0, kSwatchHeight = 24.0;
static const double kFooterPoints = 10.0;
// Drawn lines in points: the outlines thin enough to colour up to, dark enough to see on any paper.
static const double kOutlinePoints = 1.1;
static const double kSwatchBorderPoints = 0.8;
static const double kInk[3] = {0.24, 0.24, 0.27};      // the game's outline colour
static const double kNumberInk[3] = {0.38, 0.38, 0.42};  // lighter: a crayon covers it
static const double kFooterInk[3] = {0.45, 0.45, 0.45};

static const char kTextFont[] = "Andika Bold";
// Digits are laid out once at this size and scaled to each region's.
static const double kBookTextPoints = 100.0;
static const char kBookTitle[] = "tintaria colouring book";

// ---------------------------------------------------------------------------
// Internal helpers: reading a picture
// ---------------------------------------------------------------------------

static void geosMessage(const char* message, void* userData) {
    static_cast<BookGeos*>(userData)->message = message;
}

static bool refuse(std::string* why, const std::string& text) {
    *why = text;
    return false;
}

static bool onPicture(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && x >= -kCanvasSlack && y >= -kCanvasSlack &&
           x <= kCanvas + kCanvasSlack && y <= kCanvas + kCanvasSlack;
}

// The region's triangles as one polygon on the canvas (owned by the caller); null (why set) when they
// are no shape.
static GEOSGeometry* regionShape(BookGeos* geos, const std::string& entry, const uint8_t* bytes, int32_t size,
                                 std::string* why) {
    GEOSContextHandle_t h = geos->handle;
    std::vector<MeshRecord> records;
    if (!parseModelStream(bytes, (size_t)size, &records)) {
        refuse(why, "its region " + entry + " is no model");
        return nullptr;
    }
    std::vector<GEOSGeometry*> triangles;
    bool onCanvas = true;
    for (const MeshRecord& record : records)
        for (int32_t t = 0; t < record.triangleCount && onCanvas; ++t) {
            float p[9];
            memcpy(p, record.positions + (size_t)t * sizeof p, sizeof p);
            GEOSCoordSequence* ring = GEOSCoordSeq_create_r(h, 4, 2);
            for (unsigned k = 0; k < 4; ++k) {
                double x = p[(k % 3) * 3], y = p[(k % 3) * 3 + 1];
                onCanvas = onCanvas && onPicture(x, y);
                GEOSCoordSeq_setXY_r(h, ring, k, x, y);
            }
            GEOSGeometry* shell = GEOSGeom_createLinearRing_r(h, ring);
            GEOSGeometry* triangle = shell ? GEOSGeom_createPolygon_r(h, shell, nullptr, 0) : nullptr;
            if (triangle) triangles.push_back(triangle);
        }
    if (!onCanvas || triangles.empty()) {
        for (GEOSGeometry* g : triangles) GEOSGeom_destroy_r(h, g);
        refuse(why, "its region " + entry + (onCanvas ? " has no area" : " lies off the picture"));
        return nullptr;
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, triangles.data(),
                                                    (unsigned)triangles.size());
    GEOSGeometry* shape = all ? GEOSUnaryUnion_r(h, all) : nullptr;
    if (all) GEOSGeom_destroy_r(h, all);
    double area = 0;
    if (!shape || GEOSArea_r(h, shape, &area) != 1 || !(area > 0)) {
        if (shape) GEOSGeom_destroy_r(h, shape);
        refuse(why, "its region " + entry + " is no shape" + (geos->message.empty() ? "" : " (" + geos->message + ")"));
        return nullptr;
    }
    return shape;
}

// The digits of the number model: its triangles joined where they share a corner, one piece per digit
// (no two regions' numbers touch). False when the entry is no model or lies off the picture.
static bool numberPieces(const uint8_t* bytes, int32_t size, std::vector<NumberPiece>* pieces) {
    std::vector<MeshRecord> records;
    if (!parseModelStream(bytes, (size_t)size, &records)) return false;
    std::vector<PicturePoint> corners;
    for (const MeshRecord& record : records)
        for (int32_t t = 0; t < record.triangleCount; ++t) {
            float p[9];
            memcpy(p, record.positions + (size_t)t * sizeof p, sizeof p);
            for (int k = 0; k < 3; ++k) {
                PicturePoint c = {p[k * 3] - kOverlayX, p[k * 3 + 2] - kOverlayZ};
                if (!onPicture(c.x, c.y)) return false;
                corners.push_back(c);
            }
        }
    // Triangles sharing a corner (the same coordinates, which one digit's copy of a glyph vertex has
    // in every triangle that uses it) belong to one piece.
    std::vector<size_t> parent(corners.size() / 3);
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    auto root = [&parent](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::pair<double, double>, size_t> firstUse;
    for (size_t v = 0; v < corners.size(); ++v) {
        auto found = firstUse.emplace(std::make_pair(corners[v].x, corners[v].y), v / 3);
        if (!found.second) parent[root(v / 3)] = root(found.first->second);
    }
    std::map<size_t, size_t> pieceOf;
    for (size_t v = 0; v < corners.size(); ++v) {
        auto found = pieceOf.emplace(root(v / 3), pieces->size());
        if (found.second) pieces->push_back(NumberPiece{corners[v].x, corners[v].y, corners[v].x, corners[v].y});
        NumberPiece& piece = (*pieces)[found.first->second];
        piece.x0 = std::min(piece.x0, corners[v].x);
        piece.y0 = std::min(piece.y0, corners[v].y);
        piece.x1 = std::max(piece.x1, corners[v].x);
        piece.y1 = std::max(piece.y1, corners[v].y);
    }
    return true;
}

// Appends the points of every line string in g.
static void collectLines(GEOSContextHandle_t h, const GEOSGeometry* g, std::vector<std::vector<PicturePoint>>* lines) {
    int type = GEOSGeomTypeId_r(h, g);
    if (type == GEOS_LINESTRING || type == GEOS_LINEARRING) {
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(h, g);
        unsigned n = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &n) || n < 2) return;
        std::vector<PicturePoint> line(n);
        for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_getXY_r(h, seq, i, &line[i].x, &line[i].y);
        lines->push_back(std::move(line));
        return;
    }
    for (int i = 0; i < GEOSGetNumGeometries_r(h, g); ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(h, g, i);
        if (part != g) collectLines(h, part, lines);
    }
}

// Every region boundary once: the boundaries joined (a line two regions share is one line), merged into
// whole lines between junctions and freed of the points a printed line does not need.
static bool boundaryLines(BookGeos* geos, std::vector<GEOSGeometry*>* boundaries,
                          std::vector<std::vector<PicturePoint>>* lines, std::string* why) {
    GEOSContextHandle_t h = geos->handle;
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, boundaries->data(),
                                                    (unsigned)boundaries->size());
    boundaries->clear();  // the collection owns them now
    GEOSGeometry* noded = all ? GEOSUnaryUnion_r(h, all) : nullptr;
    GEOSGeometry* merged = noded ? GEOSLineMerge_r(h, noded) : nullptr;
    GEOSGeometry* simple = merged ? GEOSTopologyPreserveSimplify_r(h, merged, kLineSimplify) : nullptr;
    if (simple) collectLines(h, simple, lines);
    for (GEOSGeometry* g : {all, noded, merged, simple})
        if (g) GEOSGeom_destroy_r(h, g);
    if (!simple) return refuse(why, "its outlines cannot be joined (" + geos->message + ")");
    return true;
}

// ---------------------------------------------------------------------------
// Internal helpers: writing the book
// ---------------------------------------------------------------------------

static cairo_status_t writeToOutput(void* closure, const unsigned char* data, unsigned int length) {
    BookOutput* out = static_cast<BookOutput*>(closure);
    while (length > 0 && out->error == 0) {
        ssize_t n = write(out->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out->error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        length -= (unsigned)n;
    }
    return out->error ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

static PangoLayout* textLayout(cairo_t* cr, double points) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kTextFont);
    pango_font_description_set_absolute_size(font, points * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    return layout;
}

// Text centred on x with its first baseline at y.
static void showCentred(cairo_t* cr, PangoLayout* layout, const std::string& text, double x, double y) {
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double baseline = pango_layout_get_baseline(layout) / (double)PANGO_SCALE;
    cairo_move_to(cr, x - logical.width / (2.0 * PANGO_SCALE), y - baseline);
    pango_cairo_show_layout(cr, layout);
}

// The digit's ink centred on (x, y), its ink height in points.
static void showDigit(cairo_t* cr, const BookDigit& digit, double x, double y, double height) {
    double scale = height / digit.inkHeight;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_move_to(cr, -(digit.inkX + digit.inkWidth / 2), -(digit.inkY + digit.inkHeight / 2));
    pango_cairo_show_layout(cr, digit.layout);
    cairo_restore(cr);
}

// One sheet: the title, the picture's outlines and numbers, the legend and the sheet's number.
static void drawSheet(cairo_t* cr, const BookSheet& sheet, const BookPicture& picture, int number,
                      const BookDigit* digits, PangoLayout* title, PangoLayout* legend, PangoLayout* footer) {
    double unit = sheet.pictureSide / kCanvas;
    double left = sheet.pictureLeft, top = sheet.pictureTop;
    double middle = sheet.width / 2;

    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    showCentred(cr, title, picture.title, middle, top - kTitleBand + kTitlePoints);

    // The outlines, one path: where lines meet they are stroked once.
    cairo_set_line_width(cr, kOutlinePoints);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    for (const std::vector<PicturePoint>& line : picture.lines)
        for (size_t i = 0; i < line.size(); ++i) {
            double x = left + line[i].x * unit, y = top + (kCanvas - line[i].y) * unit;
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
    cairo_stroke(cr);

    cairo_set_source_rgb(cr, kNumberInk[0], kNumberInk[1], kNumberInk[2]);
    for (const BookNumber& n : picture.numbers)
        showDigit(cr, digits[n.colour], left + n.centre.x * unit, top + (kCanvas - n.centre.y) * unit, n.height * unit);

    // The legend: each colour's number beside a swatch of it, spread across the picture's width.
    double cell = sheet.pictureSide / picture.colourCount;
    double centreY = (sheet.legendTop + sheet.legendBottom) / 2;
    cairo_set_line_width(cr, kSwatchBorderPoints);
    for (int c = 0; c < picture.colourCount; ++c) {
        double cellMiddle = left + (c + 0.5) * cell;
        double swatchLeft = cellMiddle - kSwatchWidth / 2 + kLegendNumberPoints * 0.4;
        cairo_rectangle(cr, swatchLeft, centreY - kSwatchHeight / 2, kSwatchWidth, kSwatchHeight);
        cairo_set_source_rgb(cr, picture.palette[c][0] / 255.0, picture.palette[c][1] / 255.0,
                             picture.palette[c][2] / 255.0);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
        cairo_stroke(cr);
        showCentred(cr, legend, std::to_string(c + 1), swatchLeft - kLegendNumberPoints * 0.55,
                    centreY + kLegendNumberPoints * 0.35);
    }

    cairo_set_source_rgb(cr, kFooterInk[0], kFooterInk[1], kFooterInk[2]);
    showCentred(cr, footer, std::to_string(number), middle, sheet.height - kMargin + kFooterPoints);
    cairo_show_page(cr);
}

// ---------------------------------------------------------------------------
// The colouring book
// ---------------------------------------------------------------------------

bool bookPaperFromWord(const std::string& word, BookPaper* paper) {
    if (word == "a4") *paper = PAPER_A4;
    else if (word == "letter") *paper = PAPER_LETTER;
    else return false;
    return true;
}

const char* bookPaperWord(BookPaper paper) { return paper == PAPER_LETTER ? "letter" : "a4"; }

BookSheet bookSheet(BookPaper paper) {
    const double* size = paper == PAPER_LETTER ? kLetter : kA4;
    BookSheet sheet;
    sheet.width = size[0];
    sheet.height = size[1];
    // The title, the picture and the legend stand together in the middle of the paper above the footer.
    double room = sheet.height - 2 * kMargin - kFooterPoints * 2;
    sheet.pictureSide = std::min(sheet.width - 2 * kMargin, room - kTitleBand - kLegendGap - kLegendBand);
    sheet.pictureLeft = (sheet.width - sheet.pictureSide) / 2;
    double block = kTitleBand + sheet.pictureSide + kLegendGap + kLegendBand;
    sheet.pictureTop = kMargin + (room - block) / 2 + kTitleBand;
    sheet.legendTop = sheet.pictureTop + sheet.pictureSide + kLegendGap;
    sheet.legendBottom = sheet.legendTop + kLegendBand;
    return sheet;
}

bool readBookPicture(const PakArchive& archive, const PageEntry& page, bool detailed, BookPicture* picture,
                     std::string* why) {
    const PageVariant* variant = pageVariant(&page, detailed);
    picture->colourCount = page.colourCount;
    memcpy(picture->palette, page.palette, sizeof picture->palette);
    picture->lines.clear();
    picture->numbers.clear();

    std::string numbersEntry = std::string(variant->entryPrefix ? variant->entryPrefix : "") + kNumbersEntry;
    int32_t size = 0;
    const uint8_t* bytes = findEntry(&archive, numbersEntry.c_str(), &size);
    std::vector<NumberPiece> pieces;
    if (!bytes) return refuse(why, "it lacks its numbers, " + numbersEntry);
    if (!numberPieces(bytes, size, &pieces)) return refuse(why, "its numbers, " + numbersEntry + ", are no model on the picture");

    BookGeos geos;
    geos.handle = GEOS_init_r();
    GEOSContext_setErrorMessageHandler_r(geos.handle, geosMessage, &geos);
    std::vector<GEOSGeometry*> centres, boundaries;
    for (const NumberPiece& piece : pieces)
        centres.push_back(GEOSGeom_createPointFromXY_r(geos.handle, (piece.x0 + piece.x1) / 2, (piece.y0 + piece.y1) / 2));
    std::vector<bool> taken(pieces.size(), false);
    bool ok = true;
    for (const PageRegion& region : variantRegions(&page, variant)) {
        bytes = findEntry(&archive, region.entryName, &size);
        if (!bytes) {
            ok = refuse(why, std::string("it lacks its region ") + region.entryName);
            break;
        }
        GEOSGeometry* shape = regionShape(&geos, region.entryName, bytes, size, why);
        if (!shape) {
            ok = false;
            break;
        }
        const GEOSPreparedGeometry* inside = GEOSPrepare_r(geos.handle, shape);
        size_t found = pieces.size();
        for (size_t i = 0; i < pieces.size() && found == pieces.size() && inside; ++i)
            if (!taken[i] && centres[i] && GEOSPreparedContains_r(geos.handle, inside, centres[i]) == 1) found = i;
        if (inside) GEOSPreparedGeom_destroy_r(geos.handle, inside);
        GEOSGeometry* boundary = found < pieces.size() ? GEOSBoundary_r(geos.handle, shape) : nullptr;
        GEOSGeom_destroy_r(geos.handle, shape);
        if (!boundary) {
            ok = refuse(why, std::string("its region ") + region.entryName + " has no number in it");
            break;
        }
        taken[found] = true;
        const NumberPiece& piece = pieces[found];
        BookNumber number;
        number.key = region.key;
        number.colour = region.colourNumber + 1;
        number.centre = PicturePoint{(piece.x0 + piece.x1) / 2, (piece.y0 + piece.y1) / 2};
        number.height = piece.y1 - piece.y0;
        picture->numbers.push_back(number);
        boundaries.push_back(boundary);
    }
    if (ok) ok = boundaryLines(&geos, &boundaries, &picture->lines, why);
    for (GEOSGeometry* g : boundaries) GEOSGeom_destroy_r(geos.handle, g);
    for (GEOSGeometry* g : centres)
        if (g) GEOSGeom_destroy_r(geos.handle, g);
    GEOS_finish_r(geos.handle);
    return ok;
}

bool writeColouringBook(const std::vector<BookPicture>& pictures, BookPaper paper, const std::string& path,
                        std::string* why) {
    std::string temporary = path + ".tmp-" + std::to_string(getpid());
    BookOutput out = {open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644), 0};
    if (out.fd < 0) return refuse(why, strerror(errno));

    BookSheet sheet = bookSheet(paper);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(writeToOutput, &out, sheet.width, sheet.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, kBookTitle);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tintaria-page");
    // A package build names its time: the same pages then make the same bytes.
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    char date[32];
    time_t when = epoch ? (time_t)strtoll(epoch, nullptr, 10) : 0;
    struct tm utc;
    if (epoch && when > 0 && gmtime_r(&when, &utc) && strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0) {
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, date);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, date);
    }
    cairo_t* cr = cairo_create(surface);
    PangoLayout* title = textLayout(cr, kTitlePoints);
    PangoLayout* legend = textLayout(cr, kLegendNumberPoints);
    PangoLayout* footer = textLayout(cr, kFooterPoints);
    BookDigit digits[MAX_PAGE_COLOURS + 1] = {};
    for (int n = 1; n <= MAX_PAGE_COLOURS; ++n) {
        digits[n].layout = textLayout(cr, kBookTextPoints);
        pango_layout_set_text(digits[n].layout, std::to_string(n).c_str(), -1);
        PangoRectangle ink;
        pango_layout_get_extents(digits[n].layout, &ink, nullptr);
        digits[n].inkX = ink.x / (double)PANGO_SCALE;
        digits[n].inkY = ink.y / (double)PANGO_SCALE;
        digits[n].inkWidth = ink.width / (double)PANGO_SCALE;
        digits[n].inkHeight = std::max(1.0, ink.height / (double)PANGO_SCALE);
    }

    for (size_t i = 0; i < pictures.size(); ++i)
        drawSheet(cr, sheet, pictures[i], (int)i + 1, digits, title, legend, footer);

    for (int n = 1; n <= MAX_PAGE_COLOURS; ++n) g_object_unref(digits[n].layout);
    for (PangoLayout* layout : {title, legend, footer}) g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);

    bool ok = status == CAIRO_STATUS_SUCCESS && out.error == 0;
    if (ok && fsync(out.fd) != 0) out.error = errno;
    if (close(out.fd) != 0 && out.error == 0) out.error = errno;
    ok = ok && out.error == 0;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        out.error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return refuse(why, out.error ? strerror(out.error) : cairo_status_to_string(status));
    }
    return true;
}
