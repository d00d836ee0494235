// Printing the current page: its image goes to the default printer as a PDF
// of one page, made for the paper the printer takes (platformPrintDocument
// asks for it), with the image as large as fits inside the margins, centred.
// The PDF is written here by hand: one page, one image compressed with zlib,
// nothing else, so no drawing library is needed and the printer's filters get
// a document of exactly their paper's size.
//
// Drawing the page at print size and talking to the print system take
// time (the latter seconds), so a job runs in a thread of its own that owns a
// copy of the page's shapes: it draws the image, makes the PDF and sends it;
// the main thread only looks, once a frame, whether the thread has finished,
// and then takes its outcome. One job at a time.
#include "shell/shell.h"

#include "game/game.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

namespace {

// The job being sent. The thread owns shapes, outcome and failure until it raises finished; then the main
// thread reads them and joins it.
struct PrintJob {
    bool running = false;  // main thread only: a thread was started and not yet joined
    std::thread thread;
    PageShapes shapes;
    PrintOutcome outcome = PRINT_FAILED;
    std::string failure;
    std::atomic<bool> finished{false};
};

}  // namespace

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static PrintJob job;

// The margin kept free on every side of the paper: more than printers leave unprinted at the edges.
static const double kMarginPoints = 36.0;
static const char kJobTitle[] = "tintaria";
// How wide the page is drawn, in pixels: about 150 dots an inch across A4 or Letter inside the margins.
static const int kImageWidth = 1100;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void append(std::vector<uint8_t>* out, const std::string& text) { out->insert(out->end(), text.begin(), text.end()); }

static std::string number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The image's pixels over white paper, as the RGB rows a PDF image holds.
static std::vector<uint8_t> rgbOverWhite(const PageImage& image) {
    size_t pixels = (size_t)image.width * (size_t)image.height;
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &image.rgba[i * 4];
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = (uint8_t)((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
    }
    return rgb;
}

static std::vector<uint8_t> deflated(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound((uLong)bytes.size());
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), (uLong)bytes.size(), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
    out.resize(size);
    return out;
}

// The job's thread: draws the page and makes the document for the printer's paper, then sends it.
static std::vector<uint8_t> documentForPaper(const PrintPaper& paper, void* shapes) {
    PageImage image;
    if (!drawPageShapes(*static_cast<const PageShapes*>(shapes), kImageWidth, &image)) return {};
    return printPagePdf(image, paper);
}

static void sendJob() {
    job.outcome = platformPrintDocument(kJobTitle, documentForPaper, &job.shapes, &job.failure);
    job.finished = true;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

std::vector<uint8_t> printPagePdf(const PageImage& image, const PrintPaper& paper) {
    // Image sizes the game draws are a few thousand pixels at most; anything else is no page of its.
    const int kMostSide = 16384;
    if (image.width <= 0 || image.height <= 0 || image.width > kMostSide || image.height > kMostSide ||
        image.rgba.size() != (size_t)image.width * (size_t)image.height * 4 || paper.widthPoints <= 2 * kMarginPoints ||
        paper.heightPoints <= 2 * kMarginPoints)
        return {};
    std::vector<uint8_t> pixels = deflated(rgbOverWhite(image));
    if (pixels.empty()) return {};

    double roomW = paper.widthPoints - 2 * kMarginPoints, roomH = paper.heightPoints - 2 * kMarginPoints;
    double scale = std::min(roomW / image.width, roomH / image.height);
    double w = image.width * scale, h = image.height * scale;
    double x = (paper.widthPoints - w) / 2, y = (paper.heightPoints - h) / 2;
    std::string content = "q " + number(w) + " 0 0 " + number(h) + " " + number(x) + " " + number(y) + " cm /Page Do Q\n";

    std::vector<uint8_t> pdf;
    std::vector<size_t> offsets;  // of objects 1 to 6
    append(&pdf, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        append(&pdf, std::to_string(offsets.size()) + " 0 obj\n" + body);
        append(&pdf, "\nendobj\n");
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(paper.widthPoints) + " " +
           number(paper.heightPoints) + "] /Resources << /XObject << /Page 5 0 R >> >> /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    offsets.push_back(pdf.size());
    append(&pdf, "5 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                     std::to_string(image.height) +
                     " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                     std::to_string(pixels.size()) + " >>\nstream\n");
    pdf.insert(pdf.end(), pixels.begin(), pixels.end());
    append(&pdf, "\nendstream\nendobj\n");
    object("<< /Title (tintaria) /Producer (tintaria) >>");

    size_t xref = pdf.size();
    append(&pdf, "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (size_t offset : offsets) {
        char line[24];
        snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        append(&pdf, line);
    }
    append(&pdf, "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
                     std::to_string(xref) + "\n%%EOF\n");
    return pdf;
}

bool startPrinting(const PageShapes& shapes) {
    if (job.running) return false;
    job.shapes = shapes;
    job.outcome = PRINT_FAILED;
    job.failure.clear();
    job.finished = false;
    job.running = true;
    job.thread = std::thread(sendJob);
    return true;
}

bool takePrintOutcome(PrintOutcome* outcome) {
    if (!job.running || !job.finished) return false;
    job.thread.join();
    job.running = false;
    job.shapes = PageShapes();
    *outcome = job.outcome;
    if (job.outcome != PRINT_SENT) fprintf(stderr, "tintaria: the page was not printed: %s\n", job.failure.c_str());
    return true;
}

void stopPrinting() {
    if (!job.running) return;
    job.thread.join();
    job.running = false;
    job.shapes = PageShapes();
}
