// Reading a family's picture: the file read whole into memory (bounded), its
// format told by its first bytes, its size checked from its header before a
// decoder sees it, decoded from memory by OpenCV (raster) or librsvg (SVG,
// with no base file, so nothing it names outside itself is ever read), turned
// upright, put on white, told apart as photo, drawing or line drawing, and
// made square at the working size.
#include "tools/page/page.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

enum PictureFormat { FORMAT_UNKNOWN, FORMAT_PNG, FORMAT_JPEG, FORMAT_WEBP, FORMAT_BMP, FORMAT_TIFF, FORMAT_SVG };

// What a raster file's header says, before decoding.
struct HeaderFacts {
    bool known;            // the size could be read
    long long width, height;
    bool cutShort;         // the file ends before its image data does
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

const int kPageWorkSize = 600;
const size_t kPageMaxFileBytes = 100u * 1024 * 1024;
const long long kPageMaxPixels = 50000000;
const int kPageMaxSide = 20000;
const int kPageMinSide = 64;

// An SVG is rendered with its longer side this long, then averaged down to the square.
static const int kSvgRenderSide = 1200;
// An SVG whose shorter side would render thinner than this is a line, not a picture.
static const int kSvgThinnest = 24;
// Where an SVG's first tag must appear.
static const size_t kSvgSniffBytes = 65536;

// Statistics for telling the kinds apart are taken on a copy this long at its longer side.
static const int kKindSampleSide = 300;
// A line drawing: most pixels light, a few dark ones in thin strokes, hardly any colour.
static const int kLightGrey = 190;
static const double kLinesLightShare = 0.55;
static const double kLinesDarkShareMin = 0.005;
static const double kLinesDarkShareMax = 0.35;
static const double kLinesColourfulShare = 0.04;
static const double kLinesThickShare = 0.30;   // of the dark pixels, those left after eroding by kThickErosion
static const int kThickErosion = 5;
// A drawing: a few exact colours cover most of it.
static const int kDrawingTopColours = 12;
static const double kDrawingCoverage = 0.85;
// Portrait photos are cropped this far down their spare height (0.5 would be the centre): faces sit high.
static const double kPortraitCropFrom = 0.3;

static bool quietDecoders = false;

// ---------------------------------------------------------------------------
// Internal helpers: bytes
// ---------------------------------------------------------------------------

// A printf-style sentence (at most 1023 bytes). Not studioFormat: the fuzz targets build this
// file alone, without the content builder's helpers.
static std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
static std::string formatted(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

static uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
static uint32_t littleEndian32(const uint8_t* p) {
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}
static uint32_t littleEndian24(const uint8_t* p) { return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]; }
static uint16_t littleEndian16(const uint8_t* p) { return (uint16_t)(p[1] << 8 | p[0]); }

static bool startsWith(const uint8_t* bytes, size_t size, const char* magic, size_t length) {
    return size >= length && memcmp(bytes, magic, length) == 0;
}

// Whether the bytes are XML text whose first element is <svg>: a BOM and blanks, then '<', and
// "<svg" in the first kSvgSniffBytes.
static bool looksLikeSvg(const uint8_t* bytes, size_t size) {
    size_t i = 0;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    if (i >= size || bytes[i] != '<') return false;
    size_t end = std::min(size, kSvgSniffBytes);
    for (size_t j = i; j + 4 <= end; ++j)
        if (bytes[j] == '<' && (bytes[j + 1] | 0x20) == 's' && (bytes[j + 2] | 0x20) == 'v' && (bytes[j + 3] | 0x20) == 'g')
            return true;
    return false;
}

static PictureFormat sniffFormat(const uint8_t* bytes, size_t size) {
    if (startsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) return FORMAT_PNG;
    if (startsWith(bytes, size, "\xff\xd8\xff", 3)) return FORMAT_JPEG;
    if (size >= 12 && startsWith(bytes, size, "RIFF", 4) && memcmp(bytes + 8, "WEBP", 4) == 0) return FORMAT_WEBP;
    if (startsWith(bytes, size, "BM", 2)) return FORMAT_BMP;
    if (startsWith(bytes, size, "II*\0", 4) || startsWith(bytes, size, "MM\0*", 4)) return FORMAT_TIFF;
    if (looksLikeSvg(bytes, size)) return FORMAT_SVG;
    return FORMAT_UNKNOWN;
}

// PNG: the size from IHDR; cut short when the chunks run out before IEND.
static HeaderFacts pngFacts(const uint8_t* bytes, size_t size) {
    HeaderFacts facts = {false, 0, 0, true};
    if (size >= 8 + 8 + 8 && memcmp(bytes + 12, "IHDR", 4) == 0) {
        facts.known = true;
        facts.width = bigEndian32(bytes + 16);
        facts.height = bigEndian32(bytes + 20);
    }
    size_t at = 8;
    while (at + 12 <= size) {
        uint32_t length = bigEndian32(bytes + at);
        if (memcmp(bytes + at + 4, "IEND", 4) == 0) {
            facts.cutShort = false;
            break;
        }
        if (length > size - at - 12) break;
        at += 12 + (size_t)length;
    }
    return facts;
}

// JPEG: the size from the first start-of-frame segment; cut short when no end-of-image marker
// follows the first scan (markers before it, in an EXIF thumbnail say, do not count), or the file
// ends among its segments.
static HeaderFacts jpegFacts(const uint8_t* bytes, size_t size) {
    HeaderFacts facts = {false, 0, 0, true};
    size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) {
            // Bytes between segments that libjpeg would skip with a warning: the end marker
            // anywhere after them will do.
            for (size_t i = at; i + 1 < size && facts.cutShort; ++i)
                if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) facts.cutShort = false;
            return facts;
        }
        uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        size_t length = (size_t)bytes[at + 2] << 8 | bytes[at + 3];
        if (length < 2) return facts;
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !facts.known && at + 9 <= size) {
            facts.known = true;
            facts.height = (long long)bytes[at + 5] << 8 | bytes[at + 6];
            facts.width = (long long)bytes[at + 7] << 8 | bytes[at + 8];
        }
        if (marker == 0xDA) {
            for (size_t i = at + 2 + length; i + 1 < size; ++i)
                if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) {
                    facts.cutShort = false;
                    break;
                }
            return facts;
        }
        at += 2 + length;
    }
    return facts;
}

static HeaderFacts bmpFacts(const uint8_t* bytes, size_t size) {
    HeaderFacts facts = {false, 0, 0, false};
    if (size < 26) return facts;
    uint32_t header = littleEndian32(bytes + 14);
    if (header == 12) {
        facts.width = littleEndian16(bytes + 18);
        facts.height = littleEndian16(bytes + 20);
    } else {
        facts.width = (int32_t)littleEndian32(bytes + 18);
        facts.height = std::llabs((long long)(int32_t)littleEndian32(bytes + 22));
    }
    facts.known = true;
    return facts;
}

static HeaderFacts webpFacts(const uint8_t* bytes, size_t size) {
    HeaderFacts facts = {false, 0, 0, false};
    if (size < 30) return facts;
    const uint8_t* chunk = bytes + 12;
    if (memcmp(chunk, "VP8X", 4) == 0) {
        facts.width = (long long)littleEndian24(bytes + 24) + 1;
        facts.height = (long long)littleEndian24(bytes + 27) + 1;
        facts.known = true;
    } else if (memcmp(chunk, "VP8L", 4) == 0 && bytes[20] == 0x2F) {
        uint32_t bits = littleEndian32(bytes + 21);
        facts.width = (bits & 0x3FFF) + 1;
        facts.height = ((bits >> 14) & 0x3FFF) + 1;
        facts.known = true;
    } else if (memcmp(chunk, "VP8 ", 4) == 0 && bytes[23] == 0x9D && bytes[24] == 0x01 && bytes[25] == 0x2A) {
        facts.width = littleEndian16(bytes + 26) & 0x3FFF;
        facts.height = littleEndian16(bytes + 28) & 0x3FFF;
        facts.known = true;
    }
    return facts;
}

static std::string sizeLimitText() {
    return formatted("tintaria-page takes pictures of up to %lld megapixels and %d pixels a side; make it "
                        "smaller in a photo program first",
                        kPageMaxPixels / 1000000, kPageMaxSide);
}

// Refuses a claimed size: none, too many pixels or too long a side, too small.
static bool sizeAcceptable(long long width, long long height, bool raster, std::string* why) {
    if (width <= 0 || height <= 0) {
        *why = formatted("the picture has no pixels (%lld x %lld). Try another picture.", width, height);
        return false;
    }
    if (width > kPageMaxSide || height > kPageMaxSide || width * height > kPageMaxPixels) {
        *why = formatted("the picture is %lld x %lld pixels, too large: %s.", width, height, sizeLimitText().c_str());
        return false;
    }
    if (raster && (width < kPageMinSide || height < kPageMinSide)) {
        *why = formatted("the picture is too small (%lld x %lld pixels): it needs at least %d x %d pixels. Try a "
                            "larger copy of it.",
                            width, height, kPageMinSide, kPageMinSide);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Internal helpers: decoding
// ---------------------------------------------------------------------------

// Points the standard error stream at /dev/null while the decoders run, when asked to be quiet;
// returns the saved stream for restoreErrors (-1 when nothing was changed).
static int silenceErrors() {
    if (!quietDecoders) return -1;
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0) close(null);
        if (saved >= 0) close(saved);
        return -1;
    }
    close(null);
    return saved;
}

static void restoreErrors(int saved) {
    if (saved < 0) return;
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

// Puts a picture with alpha on white: transparent parts of a drawing are paper.
static cv::Mat onWhite(const cv::Mat& bgra) {
    cv::Mat out(bgra.rows, bgra.cols, CV_8UC3);
    for (int y = 0; y < bgra.rows; ++y) {
        const cv::Vec4b* in = bgra.ptr<cv::Vec4b>(y);
        cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < bgra.cols; ++x) {
            int a = in[x][3];
            for (int c = 0; c < 3; ++c) o[x][c] = (uint8_t)((in[x][c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

// Any decoded raster as 8-bit BGR on white; empty when its sample type is not one pictures use.
static cv::Mat toBgr(const cv::Mat& decoded) {
    cv::Mat eight;
    switch (decoded.depth()) {
    case CV_8U: eight = decoded; break;
    case CV_16U: decoded.convertTo(eight, CV_8U, 1.0 / 257.0); break;
    case CV_32F: decoded.convertTo(eight, CV_8U, 255.0); break;
    default: return cv::Mat();
    }
    cv::Mat out;
    switch (eight.channels()) {
    case 1: cv::cvtColor(eight, out, cv::COLOR_GRAY2BGR); break;
    case 2: {
        std::vector<cv::Mat> planes;
        cv::split(eight, planes);
        std::vector<cv::Mat> four = {planes[0], planes[0], planes[0], planes[1]};
        cv::Mat bgra;
        cv::merge(four, bgra);
        out = onWhite(bgra);
        break;
    }
    case 3: out = eight; break;
    case 4: out = onWhite(eight); break;
    default: return cv::Mat();
    }
    return out;
}

static bool decodeRaster(const uint8_t* bytes, size_t size, PictureFormat format, PageDecoded* out, std::string* why) {
    HeaderFacts facts = {false, 0, 0, false};
    if (format == FORMAT_PNG) facts = pngFacts(bytes, size);
    else if (format == FORMAT_JPEG) facts = jpegFacts(bytes, size);
    else if (format == FORMAT_BMP) facts = bmpFacts(bytes, size);
    else if (format == FORMAT_WEBP) facts = webpFacts(bytes, size);
    if (facts.known && !sizeAcceptable(facts.width, facts.height, true, why)) return false;
    if (facts.cutShort) {
        *why = "the file is cut short: it ends before the picture does (a download or copy that did not finish?). "
               "Copy the picture again from where it came from.";
        return false;
    }

    // A large JPEG is decoded at a half, quarter or eighth straight away (libjpeg scales while it
    // decodes): much quicker and smaller, and still more pixels than the working square needs.
    int flags = cv::IMREAD_UNCHANGED, factor = 1;
    if (format == FORMAT_JPEG) {
        flags = cv::IMREAD_COLOR;   // this flag, unlike IMREAD_UNCHANGED, turns it upright by its EXIF orientation
        long long shorter = facts.known ? std::min(facts.width, facts.height) : 0;
        const int reduced[] = {cv::IMREAD_REDUCED_COLOR_8, cv::IMREAD_REDUCED_COLOR_4, cv::IMREAD_REDUCED_COLOR_2};
        const int factors[] = {8, 4, 2};
        for (int i = 0; i < 3 && flags == cv::IMREAD_COLOR; ++i)
            if (shorter / factors[i] >= kPageWorkSize) {
                flags = reduced[i];
                factor = factors[i];
            }
    }
    cv::Mat decoded;
    int saved = silenceErrors();
    try {
        decoded = cv::imdecode(cv::Mat(1, (int)size, CV_8U, const_cast<uint8_t*>(bytes)), flags);
    } catch (const cv::Exception&) {
        decoded = cv::Mat();
    }
    restoreErrors(saved);
    if (decoded.empty()) {
        *why = "the picture could not be decoded: the file is damaged or cut short, or its size is beyond what "
               "tintaria-page takes. Try saving it again as PNG or JPEG.";
        return false;
    }
    cv::Mat bgr = toBgr(decoded);
    if (bgr.empty()) {
        *why = "its kind of pixels (channels or sample depth) is not one tintaria-page reads. Save it again as PNG "
               "or JPEG.";
        return false;
    }
    long long width = (long long)bgr.cols * factor, height = (long long)bgr.rows * factor;
    if (!sizeAcceptable(width, height, true, why)) return false;
    out->image = bgr;
    out->sourceWidth = (int)width;
    out->sourceHeight = (int)height;
    out->vector = false;
    return true;
}

static bool decodeSvg(const uint8_t* bytes, size_t size, PageDecoded* out, std::string* why) {
    GError* error = nullptr;
    int saved = silenceErrors();
    // No base file: librsvg then refuses every reference outside the data (images, CSS, entities).
    RsvgHandle* handle = rsvg_handle_new_from_data(bytes, size, &error);
    restoreErrors(saved);
    if (!handle) {
        *why = formatted("the SVG file could not be read (%s). Open it in the drawing program and save it again, "
                            "or export it as PNG.",
                            error && error->message ? error->message : "not an SVG picture");
        if (error) g_error_free(error);
        return false;
    }
    rsvg_handle_set_dpi(handle, 96.0);
    gdouble width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
        // Sized in percent or not at all: the view box gives the shape.
        gboolean hasWidth, hasHeight, hasViewBox;
        RsvgLength w, h;
        RsvgRectangle viewBox;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        width = hasViewBox ? viewBox.width : 1;
        height = hasViewBox ? viewBox.height : 1;
    }
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) {
        g_object_unref(handle);
        *why = "the SVG picture has no size (its width, height or view box is zero). Set a size in the drawing "
               "program and save it again.";
        return false;
    }
    double scale = kSvgRenderSide / std::max(width, height);
    int renderWidth = std::max(1, (int)std::lround(width * scale));
    int renderHeight = std::max(1, (int)std::lround(height * scale));
    if (std::min(renderWidth, renderHeight) < kSvgThinnest) {
        g_object_unref(handle);
        *why = formatted("the SVG picture is a thin strip (%.0f x %.0f), nothing to colour in. Try a picture closer "
                         "to a square.",
                         width, height);
        return false;
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, renderWidth, renderHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    RsvgRectangle viewport = {0, 0, (double)renderWidth, (double)renderHeight};
    saved = silenceErrors();
    gboolean rendered = rsvg_handle_render_document(handle, cr, &viewport, &error);
    restoreErrors(saved);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!rendered || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        *why = formatted("the SVG picture could not be drawn (%s). Export it as PNG and try that.",
                            error && error->message ? error->message : "the renderer failed");
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    // Cairo's ARGB32 is B, G, R, A in memory on this little-endian machine, and opaque on the white.
    cv::Mat bgra(renderHeight, renderWidth, CV_8UC4, cairo_image_surface_get_data(surface),
                 (size_t)cairo_image_surface_get_stride(surface));
    cv::cvtColor(bgra, out->image, cv::COLOR_BGRA2BGR);
    cairo_surface_destroy(surface);
    out->sourceWidth = (int)std::min<double>(width, INT32_MAX);
    out->sourceHeight = (int)std::min<double>(height, INT32_MAX);
    out->vector = true;
    return true;
}

// ---------------------------------------------------------------------------
// Internal helpers: kinds and squares
// ---------------------------------------------------------------------------

// A copy with its longer side at most `side`, averaged (or sampled, for exact colours).
static cv::Mat shrunk(const cv::Mat& image, int side, int interpolation) {
    int longer = std::max(image.cols, image.rows);
    if (longer <= side) return image;
    double scale = (double)side / longer;
    cv::Mat out;
    cv::resize(image, out, cv::Size(std::max(1, (int)std::lround(image.cols * scale)),
                                    std::max(1, (int)std::lround(image.rows * scale))),
               0, 0, interpolation);
    return out;
}

static bool looksLikeLines(const cv::Mat& small) {
    cv::Mat grey, dark, hsv;
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    double pixels = (double)grey.total();
    double light = cv::countNonZero(grey >= kLightGrey) / pixels;
    int darkCount = cv::countNonZero(dark);
    double darkShare = darkCount / pixels;
    cv::cvtColor(small, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    double colourful = cv::countNonZero((planes[1] > 60) & (planes[2] > 60)) / pixels;
    cv::Mat core;
    cv::erode(dark, core, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kThickErosion, kThickErosion)));
    double thick = darkCount ? cv::countNonZero(core) / (double)darkCount : 1.0;
    return light >= kLinesLightShare && darkShare >= kLinesDarkShareMin && darkShare <= kLinesDarkShareMax &&
           colourful <= kLinesColourfulShare && thick <= kLinesThickShare;
}

static bool fewExactColours(const cv::Mat& exact) {
    std::unordered_map<uint32_t, int> counts;
    for (int y = 0; y < exact.rows; ++y) {
        const cv::Vec3b* row = exact.ptr<cv::Vec3b>(y);
        for (int x = 0; x < exact.cols; ++x) ++counts[(uint32_t)row[x][0] << 16 | (uint32_t)row[x][1] << 8 | row[x][2]];
    }
    std::vector<int> sorted;
    for (const auto& c : counts) sorted.push_back(c.second);
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    long long top = 0;
    for (size_t i = 0; i < sorted.size() && (int)i < kDrawingTopColours; ++i) top += sorted[i];
    return top >= kDrawingCoverage * (double)exact.total();
}

// The colour a drawing stands on: the most common exact colour along its edge.
static cv::Vec3b edgeColour(const cv::Mat& image) {
    std::unordered_map<uint32_t, int> counts;
    auto count = [&](int x, int y) {
        const cv::Vec3b& p = image.at<cv::Vec3b>(y, x);
        ++counts[(uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]];
    };
    for (int x = 0; x < image.cols; ++x) {
        count(x, 0);
        count(x, image.rows - 1);
    }
    for (int y = 0; y < image.rows; ++y) {
        count(0, y);
        count(image.cols - 1, y);
    }
    uint32_t best = 0xFFFFFF;
    int most = -1;
    for (const auto& c : counts)
        if (c.second > most || (c.second == most && c.first < best)) {
            most = c.second;
            best = c.first;
        }
    return cv::Vec3b((uint8_t)(best >> 16), (uint8_t)(best >> 8), (uint8_t)best);
}

// The picture fitted inside the square and framed by a colour.
static cv::Mat framed(const cv::Mat& image, int interpolation, const cv::Vec3b& frame) {
    double scale = (double)kPageWorkSize / std::max(image.cols, image.rows);
    int width = std::max(1, std::min(kPageWorkSize, (int)std::lround(image.cols * scale)));
    int height = std::max(1, std::min(kPageWorkSize, (int)std::lround(image.rows * scale)));
    cv::Mat fitted;
    if (scale < 1) cv::resize(image, fitted, cv::Size(width, height), 0, 0, interpolation);
    else cv::resize(image, fitted, cv::Size(width, height), 0, 0,
                    interpolation == cv::INTER_NEAREST ? cv::INTER_NEAREST : cv::INTER_LINEAR);
    int left = (kPageWorkSize - width) / 2, top = (kPageWorkSize - height) / 2;
    cv::Mat out;
    cv::copyMakeBorder(fitted, out, top, kPageWorkSize - height - top, left, kPageWorkSize - width - left,
                       cv::BORDER_CONSTANT, cv::Scalar(frame[0], frame[1], frame[2]));
    return out;
}

static cv::Mat cropped(const cv::Mat& image, int interpolation) {
    int side = std::min(image.cols, image.rows);
    int x = (image.cols - side) / 2;
    int y = (int)((image.rows - side) * kPortraitCropFrom);
    cv::Mat square = image(cv::Rect(x, y, side, side));
    cv::Mat out;
    if (side > kPageWorkSize) cv::resize(square, out, cv::Size(kPageWorkSize, kPageWorkSize), 0, 0, interpolation);
    else cv::resize(square, out, cv::Size(kPageWorkSize, kPageWorkSize), 0, 0,
                    interpolation == cv::INTER_NEAREST ? cv::INTER_NEAREST : cv::INTER_LINEAR);
    return out;
}

// ---------------------------------------------------------------------------
// Reading pictures
// ---------------------------------------------------------------------------

void preparePageDecoders(bool quiet) {
    // OpenCV reads these once, at its first decode: they must be set before it.
    setenv("OPENCV_IO_MAX_IMAGE_PIXELS", std::to_string(kPageMaxPixels).c_str(), 1);
    setenv("OPENCV_IO_MAX_IMAGE_WIDTH", std::to_string(kPageMaxSide).c_str(), 1);
    setenv("OPENCV_IO_MAX_IMAGE_HEIGHT", std::to_string(kPageMaxSide).c_str(), 1);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    quietDecoders = quiet;
}

bool readPageFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
    bytes->clear();
    // Not blocking: a named pipe given by mistake must not hang the open.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT) *why = "there is no such file. Check the name and the folder.";
        else if (e == EACCES) *why = "the file cannot be read (permission denied).";
        else *why = formatted("the file cannot be opened (%s).", strerror(e));
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *why = S_ISDIR(info.st_mode) ? "this is a folder, not a picture. Give the pictures in it instead."
                                     : "this is not an ordinary file. Give a picture file.";
        return false;
    }
    if ((unsigned long long)info.st_size > kPageMaxFileBytes) {
        close(fd);
        *why = formatted("the file is larger than %zu MB, more than any picture tintaria-page takes. Make it "
                            "smaller in a photo program first.",
                            kPageMaxFileBytes / (1024 * 1024));
        return false;
    }
    bytes->resize((size_t)info.st_size);
    size_t got = 0;
    while (got < bytes->size()) {
        ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    bytes->resize(got);
    if (bytes->empty()) {
        *why = "the file is empty. Copy the picture again from where it came from.";
        return false;
    }
    return true;
}

bool decodePagePicture(const uint8_t* bytes, size_t size, PageDecoded* out, std::string* why) {
    *out = PageDecoded();
    if (size == 0) {
        *why = "the file is empty. Copy the picture again from where it came from.";
        return false;
    }
    if (size > kPageMaxFileBytes || size > (size_t)INT32_MAX) {
        *why = "the file is too large for a picture tintaria-page takes.";
        return false;
    }
    PictureFormat format = sniffFormat(bytes, size);
    if (format == FORMAT_UNKNOWN) {
        *why = "this is not a picture tintaria-page can read. It reads PNG, JPEG, WebP, BMP, TIFF and SVG files.";
        return false;
    }
    return format == FORMAT_SVG ? decodeSvg(bytes, size, out, why) : decodeRaster(bytes, size, format, out, why);
}

PageKind guessPageKind(const PageDecoded& decoded) {
    cv::Mat small = shrunk(decoded.image, kKindSampleSide, cv::INTER_AREA);
    if (looksLikeLines(small)) return PAGE_LINES;
    if (decoded.vector) return PAGE_DRAWING;
    cv::Mat exact = shrunk(decoded.image, kKindSampleSide, cv::INTER_NEAREST);
    return fewExactColours(exact) ? PAGE_DRAWING : PAGE_PHOTO;
}

PagePicture squarePagePicture(const PageDecoded& decoded, PageKind kind) {
    PagePicture picture;
    picture.framed = kind != PAGE_PHOTO;
    if (picture.framed) {
        cv::Vec3b frame = kind == PAGE_LINES ? cv::Vec3b(255, 255, 255) : edgeColour(decoded.image);
        picture.square = framed(decoded.image, cv::INTER_AREA, frame);
        picture.exact = framed(decoded.image, cv::INTER_NEAREST, frame);
    } else {
        picture.square = cropped(decoded.image, cv::INTER_AREA);
        picture.exact = cropped(decoded.image, cv::INTER_NEAREST);
    }
    return picture;
}
