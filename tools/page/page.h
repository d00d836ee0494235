// tintaria-page: turns a family's own photo, drawing or colouring page into a
// page archive the game reads from the family pages folder. A picture is read
// from memory (nothing beside the given file is ever opened), turned upright,
// made square (photos cropped, drawings framed), reduced to a working square
// of kPageWorkSize pixels, cut into regions of a few colours, traced into the
// picture library's shapes and built by it into a normal and a detailed
// variant. Same file and settings in, same page out.
#pragma once

#include "tools/picture/pictures.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

enum PageKind { PAGE_PHOTO, PAGE_DRAWING, PAGE_LINES };

// A picture as decoded: upright, on white where it was transparent.
struct PageDecoded {
    cv::Mat image;          // CV_8UC3, BGR; for a JPEG possibly decoded at a half, quarter or eighth
    int sourceWidth = 0;    // the size the file claims, upright
    int sourceHeight = 0;
    bool vector = false;    // read from an SVG (rendered)
};

// The working square of a picture.
struct PagePicture {
    cv::Mat square;         // CV_8UC3 BGR, kPageWorkSize square, averaged down (what a person sees)
    cv::Mat exact;          // the same square sampled without averaging: a drawing's own colours, unmixed
    bool framed = false;    // padded to a square (drawings) rather than cropped (photos)
};

// One variant's regions on the working square.
struct PageRegionMap {
    cv::Mat labels;                 // CV_32S, kPageWorkSize square: the region of every pixel, 0 to count - 1
    std::vector<int> colour;        // per region: its colour, 0-based index into the plan's palette
};

// Everything a page is built from.
struct PagePlan {
    PageKind kind = PAGE_PHOTO;
    std::vector<cv::Vec3b> palette;         // RGB; at most MAX_PAGE_COLOURS, numbered in this order
    PageRegionMap normal, detailed;
    std::vector<int> fewestNormal;          // per colour: regions wanted at least, made by splitting
    std::vector<int> fewestDetailed;
};

// A page built: its catalogue entry (which the variants point to: keep it in place) and its two variants.
struct PageMade {
    std::string archivePath;                // what entry.normal.archive and entry.detailed.archive name
    PageEntry entry;
    PictureVariant normal, detailed;
    PageKind kind = PAGE_PHOTO;
};

// What page.ini says of a page in the folder.
struct PageInfo {
    int id = 0;
    std::string name;
    long long added = 0;
    PageKind kind = PAGE_PHOTO;
    int colours = 0;
    std::vector<cv::Vec3b> palette;         // RGB
    std::vector<int> normal, detailed;      // regions per colour
    std::string source;
};

// A file of the pages folder as listed: the page, or why it cannot be read.
struct PageListing {
    std::string fileName;                   // "dog.pak"
    bool damaged = true;
    std::string why;                        // when damaged
    PageInfo info;                          // when not
};

// The paper a colouring book is printed on.
enum BookPaper { PAPER_A4, PAPER_LETTER };

// A region's number as the colouring book prints it: where and how large the game writes it.
struct BookNumber {
    int key;                                // the region's key
    int colour;                             // 1-based
    PicturePoint centre;                    // of the digit's ink box, canvas units
    double height;                          // of the digit's ink, canvas units
};

// One picture of a variant as the colouring book prints it, read from its archive.
struct BookPicture {
    std::string title;
    int colourCount = 0;
    uint8_t palette[MAX_PAGE_COLOURS][3];   // RGB, by colour number - 1
    std::vector<std::vector<PicturePoint>> lines;   // the region boundaries, each once, as polylines
    std::vector<BookNumber> numbers;        // one per region
};

// Where a sheet of the book puts things, in PDF points (1/72 inch) from its top left corner.
struct BookSheet {
    double width, height;                   // of the paper
    double pictureLeft, pictureTop, pictureSide;   // the picture's canvas, a square
    double legendTop, legendBottom;         // the band of the colour legend, across the picture's width
};

// Reports how far the making of a page has come, 0 to 100.
typedef void (*PageProgress)(int percent, void* userData);

// A colour in CIELAB (D65).
struct PageLab {
    double L, a, b;
};

// ---------------------------------------------------------------------------
// Sizes and limits
// ---------------------------------------------------------------------------

extern const int kPageWorkSize;            // side of the working square, pixels
extern const double kPageClickPixels;      // the inscribed radius every region needs, pixels of the square
extern const size_t kPageMaxFileBytes;     // the largest file read
extern const long long kPageMaxPixels;     // the most pixels a picture may claim
extern const int kPageMaxSide;             // the longest side a picture may claim
extern const int kPageMinSide;             // the shortest side a raster picture may have
extern const double kPageMinColourDistance;  // CIEDE2000 between any two palette colours, at least
extern const int kPageMaxNormalRegions, kPageMaxDetailedRegions;
extern const int kPageMinPhotoNormalRegions, kPageMinPhotoDetailedRegions;

// ---------------------------------------------------------------------------
// Reading pictures (page_input.cpp); every failure leaves a sentence saying why in *why
// ---------------------------------------------------------------------------

// Sets the decoders' own size limits and silences their logging; call once before the first decode.
// Quiet: their warnings on the standard error stream (a libpng note on a colour profile, say) are
// dropped while they decode, as they mean nothing to a parent; the fuzz targets keep them.
void preparePageDecoders(bool quiet);
// Reads a regular file of at most kPageMaxFileBytes whole; false when it cannot.
bool readPageFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);
// Decodes PNG, JPEG (turned upright by its EXIF orientation), WebP, BMP, TIFF or SVG bytes; false when refused.
bool decodePagePicture(const uint8_t* bytes, size_t size, PageDecoded* out, std::string* why);
// Which kind of picture it is: a line drawing, a drawing of few flat colours, or a photo.
PageKind guessPageKind(const PageDecoded& decoded);
// The working square: photos cropped to the centre (portraits a little above it), drawings framed.
PagePicture squarePagePicture(const PageDecoded& decoded, PageKind kind);

// ---------------------------------------------------------------------------
// Colours (page_colour.cpp)
// ---------------------------------------------------------------------------

// An sRGB colour in CIELAB.
PageLab pageLab(const cv::Vec3b& rgb);
// The sRGB colour nearest a CIELAB one (clamped to what sRGB can show).
cv::Vec3b pageRgb(const PageLab& lab);
// The CIEDE2000 colour difference (Sharma, Wu and Dalal's formulation; kL = kC = kH = 1).
double ciede2000(const PageLab& x, const PageLab& y);
// The smallest CIEDE2000 difference between two colours of a palette (RGB); 1000 for fewer than two.
double closestPaletteDistance(const std::vector<cv::Vec3b>& palette);
// "photo", "drawing", "lines"; and back (false for another word).
const char* pageKindWord(PageKind kind);
bool pageKindFromWord(const std::string& word, PageKind* kind);

// ---------------------------------------------------------------------------
// Planning regions (page_regions.cpp)
// ---------------------------------------------------------------------------

// The palette and both variants' regions of a working square; false (why set) when there is nothing to colour in.
bool planPage(const PagePicture& picture, PageKind kind, PagePlan* plan, std::string* why);
// How many regions a map has.
int pageRegionCount(const PageRegionMap& map);
// Merges a region into its most similar neighbour (joins: and the regions of its colour it then touches, as
// a photo's regions are); the map is relabelled.
void mergePageRegion(PageRegionMap* map, int region, const std::vector<cv::Vec3b>& palette, bool joins);
// Gives a region's pixels within a radius of a point to the nearest other regions (a piece of it the
// tracing cut off, say); parts of it then too small to click go too.
void cutPageRegion(PageRegionMap* map, int region, cv::Point at, int radius);
// Merges the smallest regions into their most similar neighbours until at most target are left.
void reducePageRegions(PageRegionMap* map, int target, const std::vector<cv::Vec3b>& palette, bool joins);
// Drops a colour (none: -1) and every colour a variant has no region of, their regions taking the most
// similar colour left, and works out the fewest regions again; false (why set) when under two are left.
bool tidyPageColours(PagePlan* plan, int drop, std::string* why);

// ---------------------------------------------------------------------------
// Building (page_build.cpp)
// ---------------------------------------------------------------------------

// The picture source of one variant: every region traced into a shape, largest at the bottom.
PictureSource tracePageVariant(const PagePlan& plan, bool detailed, const PageEntry* entry);
// Builds both variants (two threads), mending what the library refuses by merging regions, and checks
// the result against the page rules; false (why set) when no page could be made. The plan is changed by
// the mending. made->archivePath must be set first.
bool buildPage(PagePlan* plan, int pageId, const PictureGlyphs& glyphs, PageMade* made, std::string* why,
               PageProgress progress, void* progressData);
// The rules a finished page meets, as sentences; empty when it meets them all.
std::vector<std::string> checkPageRules(const PageMade& made);

// ---------------------------------------------------------------------------
// The pages folder (page_folder.cpp)
// ---------------------------------------------------------------------------

// $XDG_DATA_HOME/tintaria/pages, or ~/.local/share/tintaria/pages; empty when neither can be found.
std::string pagesFolder();
// The folder for messages: the home folder written as "~".
std::string pagesFolderForPeople(const std::string& path);
// A page name from a file name: the base name without extension, tidied, at most 64 bytes; never empty.
std::string pageNameFromFile(const std::string& path);
// Why a name cannot be a page's name; empty when it can.
std::string pageNameProblem(const std::string& name);
// The file slug of a name: lower-case ASCII letters and digits and single '-', at most 40 bytes; "page" when empty.
std::string pageSlug(const std::string& name);
// page.ini of a made page.
std::string pageIniText(const PageMade& made, const std::string& name, long long added, const std::string& source);
// Reads page.ini; false (why set) when it is not one.
bool parsePageIni(const std::string& text, PageInfo* info, std::string* why);
// The pages of the folder, oldest first; unreadable archives listed as damaged, after them.
std::vector<PageListing> listPages(const std::string& folder);
// A free page id for a page named so from that file, made now.
int newPageId(const std::string& folder, const std::string& name, const std::string& source);
// Creates the folder (and its parents); false (why set) when it cannot.
bool makePagesFolder(const std::string& folder, std::string* why);
// A free archive path in the folder for a name: <slug>.pak, <slug>-2.pak, ...
std::string freeArchivePath(const std::string& folder, const std::string& name);
// Writes the page archive atomically under made->archivePath (a temporary file in the folder, synced,
// renamed without replacing anything); on failure nothing is left. The final path may take a later
// "-N" when another page took the name meanwhile; made->archivePath says where it went.
bool savePageArchive(PageMade* made, const std::string& name, const std::string& source, long long added,
                     std::string* why);
// Deletes the archive of a page; false (why set) when it cannot.
bool removePageArchive(const std::string& path, std::string* why);

// ---------------------------------------------------------------------------
// The colouring book (page_book.cpp)
// ---------------------------------------------------------------------------

// "a4" or "letter"; and back (false for another word).
bool bookPaperFromWord(const std::string& word, BookPaper* paper);
const char* bookPaperWord(BookPaper paper);
// The layout of every sheet on that paper.
BookSheet bookSheet(BookPaper paper);
// Reads a variant of a page from its archive (the entries its catalogue entry names): the region
// boundaries and each region's number where the game writes it; false (why set) when the archive lacks a
// region or its numbers, or holds a region that is no shape on the picture or has no number in it.
bool readBookPicture(const PakArchive& archive, const PageEntry& page, bool detailed, BookPicture* picture,
                     std::string* why);
// Writes the pictures as a PDF, one sheet each, to path: through a temporary file beside it, renamed
// over it once whole; on failure (why set) nothing is left and a file already at path stays as it was.
bool writeColouringBook(const std::vector<BookPicture>& pictures, BookPaper paper, const std::string& path,
                        std::string* why);

// ---------------------------------------------------------------------------
// Preview (page_preview.cpp)
// ---------------------------------------------------------------------------

// A PNG of the working square, and of each variant finished and as first seen (white, numbers and
// outlines); false (why set) when it cannot be written.
bool writePagePreview(const PagePicture& picture, const PageMade& made, const std::string& path, std::string* why);
