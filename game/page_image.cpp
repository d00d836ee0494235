// A page drawn from its own shapes, not from the screen: the region meshes and
// the outline and number overlays of its archive, filled on the CPU with 4 × 4
// samples per pixel, at any size, independent of the window and of the GL
// context's limits. Used to keep a finished picture as a PNG file and to print.
//
// The drawing happens in two steps. Taking the shapes (main thread: the archive
// library and the settings record are the main thread's) copies every triangle,
// in canvas units, with the colour it gets; drawing them (any thread) needs
// nothing else. The canvas is the picture builder's: 30 units square, x to the
// right and y upwards, with a white margin around it so that the outlines on its
// edge are drawn whole. The numbered kind adds a legend below the canvas: per
// colour number, its digit and a swatch of its colour.
#include "game/game.h"

#include "platform/platform.h"
#include "resources/resources.h"
#include "shell/shell.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Internal helpers: layout (canvas units)
// ---------------------------------------------------------------------------

// The picture builder's canvas and the white margin around it.
static const double kCanvasSide = 30.0;
static const double kMargin = 0.5;
// Legend: one row below the canvas, entries centred, at most this wide each.
static const double kLegendGap = 1.0;         // between the canvas and the swatches
static const double kLegendBottom = 1.0;      // below the swatches
static const double kLegendCellMost = 5.0;
static const double kSwatchSide = 1.6;
static const double kSwatchBorder = 0.12;
static const double kDigitHeight = 1.4;
static const double kDigitWidth = 0.6 * kDigitHeight;   // the glyph box below is 0.6 wide
static const double kDigitStroke = 0.2;
static const double kDigitToSwatch = 0.3;

// The ink of the outlines and numbers when the overlay's texture cannot be read.
static const uint8_t kDefaultInk[3] = {61, 61, 69};
static const uint8_t kWhite[3] = {255, 255, 255};

// Samples per pixel along each axis, and output rows filled at a time.
enum { kSamples = 4, kBandRows = 16, kMostLayers = 65535 };
// The widest picture drawn: 600 dots per inch across 16 inches, about 450 MB of pixels at most.
enum { kMostWidth = 9600 };

// The legend's digits 1 to 9 as strokes in a box 0.6 wide and 1 high (y upwards); a stroke is a list of
// points ended by a negative x, a digit's strokes are ended by an empty one.
static const float kDigitStrokes[10][40] = {
    {-1},
    {0.12f, 0.78f, 0.34f, 1.0f, 0.34f, 0.0f, -1, -1, -1},
    {0.05f, 0.78f, 0.12f, 0.93f, 0.3f, 1.0f, 0.48f, 0.93f, 0.55f, 0.76f, 0.5f, 0.6f, 0.05f, 0.0f, 0.58f, 0.0f, -1, -1, -1},
    {0.05f, 0.9f, 0.2f, 1.0f, 0.42f, 0.98f, 0.54f, 0.84f, 0.5f, 0.66f, 0.28f, 0.55f, 0.52f, 0.45f, 0.57f, 0.27f,
     0.48f, 0.08f, 0.28f, 0.0f, 0.05f, 0.08f, -1, -1, -1},
    {0.44f, 0.0f, 0.44f, 1.0f, 0.02f, 0.3f, 0.6f, 0.3f, -1, -1, -1},
    {0.55f, 1.0f, 0.12f, 1.0f, 0.07f, 0.55f, 0.3f, 0.62f, 0.5f, 0.55f, 0.58f, 0.33f, 0.52f, 0.12f, 0.32f, 0.0f,
     0.05f, 0.08f, -1, -1, -1},
    {0.5f, 0.95f, 0.32f, 1.0f, 0.14f, 0.9f, 0.05f, 0.62f, 0.05f, 0.3f, 0.14f, 0.07f, 0.3f, 0.0f, 0.48f, 0.07f,
     0.56f, 0.25f, 0.5f, 0.45f, 0.3f, 0.55f, 0.12f, 0.47f, 0.05f, 0.3f, -1, -1, -1},
    {0.03f, 1.0f, 0.58f, 1.0f, 0.22f, 0.0f, -1, -1, -1},
    {0.3f, 0.55f, 0.12f, 0.62f, 0.08f, 0.8f, 0.17f, 0.95f, 0.3f, 1.0f, 0.43f, 0.95f, 0.52f, 0.8f, 0.48f, 0.62f,
     0.3f, 0.55f, 0.08f, 0.45f, 0.03f, 0.26f, 0.12f, 0.06f, 0.3f, 0.0f, 0.48f, 0.06f, 0.57f, 0.26f, 0.52f, 0.45f,
     0.3f, 0.55f, -1, -1, -1},
    {0.1f, 0.05f, 0.28f, 0.0f, 0.46f, 0.1f, 0.55f, 0.38f, 0.55f, 0.7f, 0.46f, 0.93f, 0.3f, 1.0f, 0.12f, 0.93f,
     0.04f, 0.75f, 0.1f, 0.55f, 0.3f, 0.45f, 0.48f, 0.53f, 0.55f, 0.7f, -1, -1, -1},
};

// One triangle in pixel coordinates (y downwards) with its colour's index.
struct PixelTriangle {
    float x[3], y[3];
    float top, bottom;
    uint16_t colour;
};

static double canvasTop() { return kCanvasSide + kMargin; }
static double canvasWidth() { return kCanvasSide + 2 * kMargin; }
static double legendHeight() { return kLegendGap + kSwatchSide + kLegendBottom; }

// Where the swatch of colour number n (1-based) of a legend of count colours lies: its lower left corner.
static void swatchCorner(int count, int n, double* x, double* y) {
    double cell = std::min(kLegendCellMost, kCanvasSide / count);
    double content = kDigitWidth + kDigitToSwatch + kSwatchSide;
    double left = (kCanvasSide - cell * count) / 2 + cell * (n - 1) + (cell - content) / 2;
    *x = left + kDigitWidth + kDigitToSwatch;
    *y = -kMargin - kLegendGap - kSwatchSide;
}

static void addTriangle(PageShapeLayer* layer, double ax, double ay, double bx, double by, double cx, double cy) {
    const float corners[6] = {(float)ax, (float)ay, (float)bx, (float)by, (float)cx, (float)cy};
    layer->corners.insert(layer->corners.end(), corners, corners + 6);
}

static void addRectangle(PageShapeLayer* layer, double x0, double y0, double x1, double y1) {
    addTriangle(layer, x0, y0, x1, y0, x1, y1);
    addTriangle(layer, x0, y0, x1, y1, x0, y1);
}

// A round dot: a 16-sided polygon.
static void addDot(PageShapeLayer* layer, double x, double y, double radius) {
    const int sides = 16;
    for (int i = 0; i < sides; ++i) {
        double a0 = 2 * M_PI * i / sides, a1 = 2 * M_PI * (i + 1) / sides;
        addTriangle(layer, x, y, x + radius * cos(a0), y + radius * sin(a0), x + radius * cos(a1), y + radius * sin(a1));
    }
}

// A stroke between two points with round ends.
static void addStroke(PageShapeLayer* layer, double x0, double y0, double x1, double y1, double width) {
    double dx = x1 - x0, dy = y1 - y0, length = sqrt(dx * dx + dy * dy);
    double h = width / 2;
    if (length > 0) {
        double nx = -dy / length * h, ny = dx / length * h;
        addTriangle(layer, x0 + nx, y0 + ny, x0 - nx, y0 - ny, x1 - nx, y1 - ny);
        addTriangle(layer, x0 + nx, y0 + ny, x1 - nx, y1 - ny, x1 + nx, y1 + ny);
    }
    addDot(layer, x0, y0, h);
    addDot(layer, x1, y1, h);
}

static void addDigit(PageShapeLayer* layer, int digit, double left, double bottom) {
    const float* p = kDigitStrokes[digit];
    while (p[0] >= 0) {
        for (; p[2] >= 0; p += 2)
            addStroke(layer, left + p[0] * kDigitHeight, bottom + p[1] * kDigitHeight, left + p[2] * kDigitHeight,
                      bottom + p[3] * kDigitHeight, kDigitStroke);
        p += 3;  // the last point and the stroke's end mark
    }
}

static PageShapeLayer layerOf(const uint8_t rgb[3]) {
    PageShapeLayer layer;
    memcpy(layer.rgb, rgb, 3);
    return layer;
}

static uint8_t colourByte(double component) {
    return (uint8_t)lround(std::min(1.0, std::max(0.0, component)) * 255.0);
}

// The legend: per colour number, its digit in ink and a swatch with an ink border.
static void addLegend(PageShapes* shapes, const uint8_t ink[3]) {
    int count = (int)shapes->legend.size();
    PageShapeLayer inkLayer = layerOf(ink);
    for (int n = 1; n <= count; ++n) {
        double x, y;
        swatchCorner(count, n, &x, &y);
        PageShapeLayer swatch = layerOf(shapes->legend[(size_t)n - 1].rgb);
        addRectangle(&swatch, x, y, x + kSwatchSide, y + kSwatchSide);
        shapes->layers.push_back(swatch);
        double b = kSwatchBorder;
        addRectangle(&inkLayer, x - b, y - b, x + kSwatchSide + b, y);
        addRectangle(&inkLayer, x - b, y + kSwatchSide, x + kSwatchSide + b, y + kSwatchSide + b);
        addRectangle(&inkLayer, x - b, y, x, y + kSwatchSide);
        addRectangle(&inkLayer, x + kSwatchSide, y, x + kSwatchSide + b, y + kSwatchSide);
        addDigit(&inkLayer, n, x - kDigitToSwatch - kDigitWidth, y + (kSwatchSide - kDigitHeight) / 2);
    }
    shapes->layers.push_back(inkLayer);
}

// The triangles of a model entry in the canvas, through the frame the page builder places it in: regions are
// drawn in the picture node (turned 90 degrees about X, at the picture corner), the overlays in the page
// holder itself. Both give holder coordinates, whose x and z are the canvas's, offset by the picture corner.
// False when the entry is missing or not a model.
static bool addModelTriangles(const PakArchive* archive, const std::string& entry, bool inPictureNode,
                              PageShapeLayer* layer, std::string* inkTexture) {
    int32_t size = 0;
    const uint8_t* bytes = findEntry(archive, entry.c_str(), &size);
    std::vector<MeshRecord> records;
    if (!bytes || !parseModelStream(bytes, (size_t)size, &records)) return false;
    for (const MeshRecord& record : records) {
        if (inkTexture && inkTexture->empty()) *inkTexture = record.textureName;
        for (int32_t i = 0; i < record.triangleCount * 3; ++i) {
            float p[3];
            memcpy(p, record.positions + 12 * (size_t)i, sizeof p);
            // In the picture node (x, y, z) is holder (x, -z, y) + corner; an overlay vertex is in the holder.
            double holderX = inPictureNode ? p[0] + pictureCanvasCorner[0] : p[0];
            double holderZ = inPictureNode ? p[1] + pictureCanvasCorner[2] : p[2];
            layer->corners.push_back((float)(holderX - pictureCanvasCorner[0]));
            layer->corners.push_back((float)(holderZ - pictureCanvasCorner[2]));
        }
    }
    return true;
}

// The colour of the first pixel of an image entry; false when there is none.
static bool imageColour(const PakArchive* archive, const std::string& entry, uint8_t rgb[3]) {
    int32_t size = 0;
    const uint8_t* bytes = findEntry(archive, entry.c_str(), &size);
    SDL_Surface* image = bytes ? decodeImageEntry(bytes, size) : nullptr;
    if (!image) return false;
    if (SDL_MUSTLOCK(image)) SDL_LockSurface(image);
    memcpy(rgb, image->pixels, 3);
    if (SDL_MUSTLOCK(image)) SDL_UnlockSurface(image);
    SDL_FreeSurface(image);
    return true;
}

// ---------------------------------------------------------------------------
// Internal helpers: filling
// ---------------------------------------------------------------------------

static void toPixels(const PageShapes& shapes, int width, std::vector<PixelTriangle>* out) {
    double scale = width / canvasWidth();
    for (size_t l = 0; l < shapes.layers.size() && l < kMostLayers; ++l) {
        const std::vector<float>& c = shapes.layers[l].corners;
        for (size_t i = 0; i + 6 <= c.size(); i += 6) {
            PixelTriangle t;
            for (int k = 0; k < 3; ++k) {
                t.x[k] = (float)((c[i + 2 * k] + kMargin) * scale);
                t.y[k] = (float)((canvasTop() - c[i + 2 * k + 1]) * scale);
            }
            t.top = std::min(t.y[0], std::min(t.y[1], t.y[2]));
            t.bottom = std::max(t.y[0], std::max(t.y[1], t.y[2]));
            t.colour = (uint16_t)(l + 1);
            out->push_back(t);
        }
    }
}

// Fills the samples of one band (sample rows firstRow to firstRow + rows - 1) that lie in the triangle. A sample
// is in when its centre is; an edge owns the centres on its left, so two triangles that share an edge leave no
// gap between them and cover no sample twice.
static void fillTriangle(const PixelTriangle& t, int firstRow, int rows, int sampleWidth, uint16_t* samples) {
    int rowFrom = std::max(firstRow, (int)ceil(t.top * kSamples - 0.5));
    int rowTo = std::min(firstRow + rows - 1, (int)ceil(t.bottom * kSamples - 0.5) - 1);
    for (int row = rowFrom; row <= rowTo; ++row) {
        double y = (row + 0.5) / kSamples;
        double left = 1e30, right = -1e30;
        for (int k = 0; k < 3; ++k) {
            double x0 = t.x[k], y0 = t.y[k], x1 = t.x[(k + 1) % 3], y1 = t.y[(k + 1) % 3];
            if ((y0 <= y && y < y1) || (y1 <= y && y < y0)) {
                double x = x0 + (y - y0) / (y1 - y0) * (x1 - x0);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right) continue;
        int from = std::max(0, (int)ceil(left * kSamples - 0.5));
        int to = std::min(sampleWidth - 1, (int)ceil(right * kSamples - 0.5) - 1);
        uint16_t* line = samples + (size_t)(row - firstRow) * (size_t)sampleWidth;
        for (int s = from; s <= to; ++s) line[s] = t.colour;
    }
}

// ---------------------------------------------------------------------------
// Page images
// ---------------------------------------------------------------------------

bool takePageShapes(PageImageKind kind, PageShapes* out) {
    *out = PageShapes();
    out->kind = kind;
    const PageEntry* page = variantPage(currentPageVariant);
    if (!page || !settings || page->pageId != currentPageId(*settings)) return false;
    const PageVariant* variant = currentPageVariant;
    PakArchive* archive = openArchiveIfReadable(variant->archive);
    if (!archive) return false;

    bool readable = true;
    for (const PageRegion& region : variantRegions(page, variant)) {
        uint8_t rgb[3] = {255, 255, 255};
        if (kind == PageImageKind::painted) {
            double colour[3];
            regionColour(*settings, region.key, colour);
            for (int i = 0; i < 3; ++i) rgb[i] = colourByte(colour[i]);
        }
        PageShapeLayer layer = layerOf(rgb);
        readable = readable && addModelTriangles(archive, region.entryName, true, &layer, nullptr);
        out->layers.push_back(layer);
    }
    std::string prefix = variant->entryPrefix ? variant->entryPrefix : "";
    std::string inkTexture;
    PageShapeLayer outline = layerOf(kDefaultInk);
    readable = readable && addModelTriangles(archive, prefix + "list_kontur", false, &outline, &inkTexture);
    PageShapeLayer numbers = layerOf(kDefaultInk);
    if (kind == PageImageKind::numbered)
        readable = readable && addModelTriangles(archive, prefix + "list_nums", false, &numbers, &inkTexture);
    uint8_t ink[3];
    if (!imageColour(archive, inkTexture, ink)) memcpy(ink, kDefaultInk, 3);
    releaseArchive(variant->archive);
    if (!readable) {
        *out = PageShapes();
        return false;
    }
    memcpy(outline.rgb, ink, 3);
    memcpy(numbers.rgb, ink, 3);
    out->layers.push_back(outline);
    if (kind == PageImageKind::numbered) {
        out->layers.push_back(numbers);
        for (int n = 0; n < page->colourCount; ++n) {
            PageShapeLayer swatch;
            double colour[3] = {page->palette[n][0] / 255.0, page->palette[n][1] / 255.0, page->palette[n][2] / 255.0};
            // In colour-by-number mode the tubes show the player's own colours where there are any.
            if (settings->numbersMode) paletteColour(*settings, n, colour);
            for (int i = 0; i < 3; ++i) swatch.rgb[i] = colourByte(colour[i]);
            out->legend.push_back(swatch);
        }
        addLegend(out, ink);
    }
    return true;
}

int pageImageHeight(PageImageKind kind, int width) {
    double height = canvasWidth() + (kind == PageImageKind::numbered ? legendHeight() : 0.0);
    return (int)lround(height * width / canvasWidth());
}

bool drawPageShapes(const PageShapes& shapes, int width, PageImage* out) {
    *out = PageImage();
    if (width < 1 || width > kMostWidth) return false;
    int height = pageImageHeight(shapes.kind, width);
    std::vector<PixelTriangle> triangles;
    toPixels(shapes, width, &triangles);
    std::vector<uint8_t> palette(3 * (shapes.layers.size() + 1));
    memcpy(palette.data(), kWhite, 3);
    for (size_t l = 0; l < shapes.layers.size() && l < kMostLayers; ++l) memcpy(&palette[3 * (l + 1)], shapes.layers[l].rgb, 3);

    out->width = width;
    out->height = height;
    out->rgba.assign((size_t)width * (size_t)height * 4, 255);
    int sampleWidth = width * kSamples;
    std::vector<uint16_t> samples((size_t)sampleWidth * kBandRows * kSamples);
    for (int band = 0; band < height; band += kBandRows) {
        int rows = std::min((int)kBandRows, height - band);
        std::fill(samples.begin(), samples.end(), 0);
        int firstRow = band * kSamples;
        for (const PixelTriangle& t : triangles)
            if (t.bottom * kSamples > firstRow && t.top * kSamples < firstRow + rows * kSamples)
                fillTriangle(t, firstRow, rows * kSamples, sampleWidth, samples.data());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned sum[3] = {0, 0, 0};
                for (int sy = 0; sy < kSamples; ++sy) {
                    const uint16_t* s = &samples[(size_t)(y * kSamples + sy) * (size_t)sampleWidth + (size_t)(x * kSamples)];
                    for (int sx = 0; sx < kSamples; ++sx) {
                        const uint8_t* c = &palette[3 * (size_t)s[sx]];
                        sum[0] += c[0];
                        sum[1] += c[1];
                        sum[2] += c[2];
                    }
                }
                uint8_t* pixel = &out->rgba[((size_t)(band + y) * (size_t)width + (size_t)x) * 4];
                const unsigned n = kSamples * kSamples;
                for (int i = 0; i < 3; ++i) pixel[i] = (uint8_t)((sum[i] + n / 2) / n);
            }
    }
    return true;
}

bool drawPageImage(PageImageKind kind, int width, PageImage* out) {
    *out = PageImage();
    PageShapes shapes;
    if (width < 1 || width > kMostWidth || !takePageShapes(kind, &shapes)) return false;
    return drawPageShapes(shapes, width, out);
}

void pageImagePoint(int width, double canvasX, double canvasY, double* x, double* y) {
    double scale = width / canvasWidth();
    *x = (canvasX + kMargin) * scale;
    *y = (canvasTop() - canvasY) * scale;
}

bool pageLegendSwatch(int width, int colourCount, int number, double* x, double* y) {
    if (colourCount < 1 || colourCount > MAX_PAGE_COLOURS || number < 1 || number > colourCount) return false;
    double cornerX, cornerY;
    swatchCorner(colourCount, number, &cornerX, &cornerY);
    pageImagePoint(width, cornerX + kSwatchSide / 2, cornerY + kSwatchSide / 2, x, y);
    return true;
}

// ---------------------------------------------------------------------------
// PNG files
// ---------------------------------------------------------------------------

static void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

static void flushPngBytes(png_structp) {}

// libpng reports errors by longjmp; nothing with a destructor lives in this frame.
static bool encodeRows(const PageImage& image, const std::vector<png_bytep>& rows, bool opaque,
                       std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPngBytes, flushPngBytes);
    // Flat colours compress well at a low level: the time goes to drawing, not to zlib.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, (png_uint_32)image.width, (png_uint_32)image.height, 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool encodePageImagePng(const PageImage& image, std::vector<uint8_t>* out) {
    out->clear();
    if (image.width < 1 || image.height < 1 || image.rgba.size() != (size_t)image.width * (size_t)image.height * 4)
        return false;
    std::vector<png_bytep> rows((size_t)image.height);
    bool opaque = true;
    for (size_t i = 3; i < image.rgba.size() && opaque; i += 4) opaque = image.rgba[i] == 255;
    for (int y = 0; y < image.height; ++y)
        rows[(size_t)y] = const_cast<png_bytep>(&image.rgba[(size_t)y * (size_t)image.width * 4]);
    if (!encodeRows(image, rows, opaque, out)) {
        out->clear();
        return false;
    }
    return true;
}

bool writePageImagePng(const PageImage& image, const std::string& path) {
    std::vector<uint8_t> bytes;
    return encodePageImagePng(image, &bytes) && platformReplaceFile(path, bytes.data(), bytes.size());
}
