// The "pictures" builder: every page whose source exists in
// assets/pictures/ (pageNN.svg) becomes "pageNN.pak" and "hpageNN.pak", each
// with a manifest beside it ("pageNN.json", "hpageNN.json": the regions' keys,
// label points and areas, for tests and tools; not shipped in the archives).
// It prints a table of regions per colour against the catalogue for every
// variant, and fails when any variant has an error.
//
// Environment, for the artists and the tests:
//   TINTARIA_PICTURES_SOURCES  another folder of pageNN.svg files
//   TINTARIA_PICTURES_SHEETS   a folder to write a PNG of every page into
#include "tools/picture/pictures.h"
#include "tools/studio/studio.h"

#include <libxml/parser.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One variant to build, and what came of it.
struct PictureJob {
    // Points into sources, which is fully built before any job is made and never changed after, so
    // the pointer stays valid while the workers run.
    const PictureSource* source;
    bool detailed;
    PictureVariant result;
    // Wall time of buildPictureVariant for this job alone; it is added to the first line of the
    // variant's report.
    double seconds;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static std::string sourceFolder() {
    const char* folder = getenv("TINTARIA_PICTURES_SOURCES");
    // An unset or empty variable both fall back to the folder in the source tree.
    if (folder && *folder) return folder;
    return std::string(TINTARIA_STUDIO_SOURCES) + "/assets/pictures";
}

static bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string archiveBase(const PictureVariant& variant) {
    // Drops the last four characters of the archive name: "page03.pak" becomes "page03", the base
    // for the manifest and sheet names.
    std::string name = pageVariant(variant.page, variant.detailed)->archive;
    return name.substr(0, name.size() - 4);
}

// ---------------------------------------------------------------------------
// The builder
// ---------------------------------------------------------------------------

static void buildPictures(const std::string& outDir) {
    std::string folder = sourceFolder();
    const char* sheets = getenv("TINTARIA_PICTURES_SHEETS");
    xmlInitParser();
    PictureGlyphs glyphs = loadPictureGlyphs();

    std::vector<PictureSource> sources;
    std::string missing;
    sources.reserve(PAGE_COUNT);
    for (const PageEntry& page : pageCatalogue) {
        char name[32];
        snprintf(name, sizeof name, "page%02d.svg", page.pageId);
        std::string path = folder + "/" + name;
        // A missing source is not an error; its name joins a comma-separated list ("page04.svg,
        // page07.svg") printed at the end.
        if (!fileExists(path)) {
            missing += std::string(missing.empty() ? "" : ", ") + name;
            continue;
        }
        sources.push_back(readPictureSource(path, &page));
    }

    std::vector<PictureJob> jobs;
    for (const PictureSource& source : sources)
        for (bool detailed : {false, true}) jobs.push_back(PictureJob{&source, detailed, PictureVariant(), 0.0});
    std::atomic<size_t> next(0);
    auto worker = [&]() {
        // Each index is claimed once through the atomic counter, so every job is written by
        // exactly one thread and needs no lock; a worker stops at the first index past the end.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            auto start = std::chrono::steady_clock::now();
            jobs[i].result = buildPictureVariant(*jobs[i].source, jobs[i].detailed, glyphs);
            jobs[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    };
    // hardware_concurrency may return 0, and there may be no jobs; either way the count is clamped
    // to at least one.
    unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), (unsigned)jobs.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    // The calling thread works as well, which is why the pool holds one thread fewer than the
    // count.
    worker();
    for (std::thread& t : pool) t.join();

    // failed adds one for each source with errors and one for each variant with its own errors.
    int failed = 0, built = 0;
    for (const PictureSource& source : sources) {
        for (const std::string& e : source.errors) printf("error: %s\n", e.c_str());
        for (const std::string& n : source.notes) printf("note: %s\n", n.c_str());
        failed += source.errors.empty() ? 0 : 1;
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        PictureVariant& variant = jobs[i].result;
        std::string report = pictureReport(variant);
        char seconds[32];
        snprintf(seconds, sizeof seconds, "  [%.1f s]", jobs[i].seconds);
        report.insert(report.find('\n'), seconds);
        fputs(report.c_str(), stdout);
        // A variant of a failing source is skipped but not counted again, since its source was
        // already counted above.
        if (!variant.errors.empty() || !jobs[i].source->errors.empty()) {
            failed += variant.errors.empty() ? 0 : 1;
            continue;
        }
        writePictureArchive(variant, outDir);
        ++built;
        std::string manifestPath = outDir + "/" + archiveBase(variant) + ".json";
        std::ofstream manifest(manifestPath, std::ios::binary);
        manifest << pictureManifest(variant);
        // The stream is checked after the write, so a failure to open or to write both end the
        // build.
        if (!manifest) studioFail("cannot write %s", manifestPath.c_str());
    }
    if (sheets && *sheets) {
        mkdir(sheets, 0755);
        // Each plain and detailed pair of one source makes one sheet, named after the plain
        // variant's archive.
        for (size_t i = 0; i + 1 < jobs.size(); i += 2)
            writePictureSheet(&jobs[i].result, &jobs[i + 1].result,
                              std::string(sheets) + "/" + archiveBase(jobs[i].result) + ".png");
    }
    if (!jobs.empty()) printf("pictures: in the tables, + marks fewer regions drawn than the catalogue has (the rest "
                              "made by splitting), ! more\n");
    if (!missing.empty()) printf("pictures: no source yet for %s (in %s)\n", missing.c_str(), folder.c_str());
    printf("pictures: %d variant(s) built from %d source(s)\n", built, (int)sources.size());
    fflush(stdout);
    // Output is flushed first, so every table and error is printed before the build fails.
    if (failed) studioFail("pictures: %d source(s) or variant(s) have errors (listed above)", failed);
}

STUDIO_BUILDER("pictures", buildPictures);
