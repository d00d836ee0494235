// tintaria-page: makes a family's own pictures into colour-by-number pages
// for tintaria, lists them and removes them.
//
//   tintaria-page add FILE... [--name NAME] [--kind photo|drawing|lines] [--preview OUT.png]
//   tintaria-page list
//   tintaria-page remove NAME
//   tintaria-page book OUT.pdf [--detailed] [--paper a4|letter] [--data DIR]
//
// Exit status: 0 when everything asked was done; 1 when a picture was
// refused, a page could not be saved or removed, or the book could not be
// written or lacks a damaged family page (the other pictures are still made);
// 2 on bad usage.
#include "platform/platform.h"
#include "tools/page/page.h"
#include "tools/studio/studio.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The command line, read.
struct Options {
    // The first argument that is not an option, wherever it stands; later such arguments are
    // operands.
    std::string command;
    std::vector<std::string> operands;
    std::string name;
    // named, previewed, kindGiven, paperGiven and dataGiven tell a given option from its default,
    // so an option used with the wrong command can be refused.
    bool named;
    std::string preview;
    bool previewed;
    PageKind kind;
    bool kindGiven;
    // Set by --for-game, which the usage text does not list. It turns progress and summaries into
    // lines on stdout for the game to read.
    bool forGame;
    bool detailed;
    BookPaper paper;
    bool paperGiven;
    std::string data;
    bool dataGiven;
};

// Progress of the pictures being added: for the game as lines on the standard output, for a
// person at a terminal as one line on the standard error stream, redrawn in place while work
// takes longer than a second. The picture library reports nothing while it builds, the longest
// step: a ticker moves the progress on meanwhile, slower and slower, so that it never stands still
// for long and never reaches the end before the work does.
struct ProgressLine {
    bool forGame;
    bool terminal;
    // Position of the current file among all operands, used to turn its percent into an overall
    // figure for the game.
    int fileIndex, fileCount;
    std::string label;
    int reported;                 // the last step the work reported
    int percent;                  // shown: the step, or further on while the build runs
    int printed;                  // the last progress line for the game, -1 for none
    // Whether a terminal line is on screen now, so that clearing writes nothing when none is.
    bool shown;
    // start is when the current file began, for the one-second delay; stepStart is when the last
    // step was reported, the origin of the ticker's creep.
    std::chrono::steady_clock::time_point start, stepStart;
    // Guards every field, which the working thread and the ticker thread share.
    std::mutex lock;
    std::condition_variable wake;
    // Set under the lock, after which the ticker is woken so it can finish.
    bool stop;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const char kUsage[] =
    "usage: tintaria-page add FILE... [--name NAME] [--kind photo|drawing|lines] [--preview OUT.png]\n"
    "       tintaria-page list\n"
    "       tintaria-page remove NAME\n"
    "       tintaria-page book OUT.pdf [--detailed] [--paper a4|letter] [--data DIR]\n"
    "       tintaria-page --help | --version\n";

static const char kHelp[] =
    "Makes your own photos, drawings and colouring pages into colour-by-number\n"
    "pages for tintaria. The game shows them after its own pictures.\n"
    "\n"
    "  add FILE...        make a page of each picture (PNG, JPEG, WebP, BMP, TIFF, SVG)\n"
    "    --name NAME      the page's name (one FILE only; default: the file's name)\n"
    "    --kind KIND      photo, drawing or lines, when the guess is wrong\n"
    "    --preview OUT    also write a PNG showing the page (one FILE only)\n"
    "  list               the pages made so far, oldest first\n"
    "  remove NAME        delete a page (its name or its file's name)\n"
    "  book OUT.pdf       a colouring book to print: every page, numbered, with its colours\n"
    "    --detailed       the detailed variant of every page\n"
    "    --paper PAPER    a4 (the default) or letter\n"
    "    --data DIR       the folder of the game's archives (default: the game's own)\n"
    "\n"
    "Photos are cropped to a square; drawings are framed so nothing is lost.\n"
    "See tintaria-page(1) for more.\n";

// Terminal progress stays hidden until the current file has taken this long.
static const double kProgressDelaySeconds = 1.0;
// How often the ticker redraws when it is not woken earlier.
static const int kTickerMilliseconds = 250;
// Progress when the build starts and how far the ticker takes it meanwhile (it covers two thirds of
// the rest each kBuildSeconds).
static const int kBuildStartPercent = 60;
// For example, 1.5 s into the build step the creep is 60 + int(35 × 0.63) = 82 %, and after 3 s it
// is 60 + 30 = 90 %; it stays below 95 however long the build runs.
static const int kBuildCreepPercent = 35;
static const double kBuildSeconds = 1.5;

// ---------------------------------------------------------------------------
// Internal helpers: the command line
// ---------------------------------------------------------------------------

static int usageError(const char* format, const std::string& detail) {
    // format holds one %s for detail. The full usage follows on stderr, and 2 is the bad-usage
    // status.
    fprintf(stderr, "tintaria-page: ");
    fprintf(stderr, format, detail.c_str());
    fprintf(stderr, "\n%s", kUsage);
    return 2;
}

// Reads the arguments; 0 when they make sense, else the exit status (usage already printed).
static int readOptions(int argc, char** argv, Options* o, bool* done) {
    *done = false;
    // Options has no defaults of its own, so every flag is set here before the loop.
    o->named = o->previewed = o->kindGiven = o->forGame = false;
    o->detailed = o->paperGiven = o->dataGiven = false;
    o->kind = PAGE_PHOTO;
    o->paper = PAPER_A4;
    bool optionsOver = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // After "--", every argument is a word, even one that starts with '-'.
        if (!optionsOver && a == "--") {
            optionsOver = true;
            continue;
        }
        // An empty argument and a lone "-" also count as words.
        if (optionsOver || a.empty() || a[0] != '-' || a == "-") {
            if (o->command.empty()) o->command = a;
            else o->operands.push_back(a);
            continue;
        }
        // --help and --version print on stdout and set done, so main returns 0 without running a
        // command; arguments after them are not read.
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            fputs("\n", stdout);
            fputs(kHelp, stdout);
            *done = true;
            return 0;
        }
        if (a == "--version") {
            printf("tintaria-page %s\n", TINTARIA_VERSION);
            *done = true;
            return 0;
        }
        // --for-game and --detailed take no value.
        if (a == "--for-game") {
            o->forGame = true;
            continue;
        }
        if (a == "--detailed") {
            o->detailed = true;
            continue;
        }
        // Options with a value accept both --name=NAME and --name NAME; with '=' the value may be
        // empty.
        std::string key = a, value;
        size_t equals = a.find('=');
        bool inlineValue = equals != std::string::npos;
        if (inlineValue) key = a.substr(0, equals), value = a.substr(equals + 1);
        // Any other argument starting with '-' is refused, including short forms other than -h.
        if (key != "--name" && key != "--preview" && key != "--kind" && key != "--paper" && key != "--data")
            return usageError("unknown option %s", a);
        if (!inlineValue) {
            if (i + 1 >= argc) return usageError("%s needs a value", key);
            // The next argument is taken whatever it is, so "--name --kind" makes "--kind" the
            // name.
            value = argv[++i];
        }
        if (key == "--name") o->name = value, o->named = true;
        else if (key == "--preview") o->preview = value, o->previewed = true;
        else if (key == "--data") o->data = value, o->dataGiven = true;
        else if (key == "--paper") {
            if (!bookPaperFromWord(value, &o->paper)) return usageError("--paper is a4 or letter, not \"%s\"", value);
            o->paperGiven = true;
        }
        else if (!pageKindFromWord(value, &o->kind)) return usageError("--kind is photo, drawing or lines, not \"%s\"", value);
        else o->kindGiven = true;
    }
    // With no command word, only the usage is printed, with status 2.
    if (o->command.empty()) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (o->command != "add" && o->command != "list" && o->command != "remove" && o->command != "book")
        return usageError("unknown command \"%s\"", o->command);
    // The checks that relate options to the command run after all arguments are read, so the order
    // of arguments does not matter.
    if (o->command != "book" && (o->detailed || o->paperGiven || o->dataGiven))
        return usageError("--detailed, --paper and --data go with book, not with %s", o->command);
    if (o->command != "add" && (o->named || o->previewed || o->kindGiven))
        return usageError("--name, --kind and --preview go with add, not with %s", o->command);
    if (o->command == "add") {
        if (o->operands.empty()) return usageError("%s needs at least one picture file", "add");
        if (o->named && o->operands.size() != 1) return usageError("%s takes one picture file only", "--name");
        if (o->previewed && o->operands.size() != 1) return usageError("%s takes one picture file only", "--preview");
        // "--preview=" gives an empty file name, which is refused here.
        if (o->previewed && o->preview.empty()) return usageError("%s needs a file name", "--preview");
        if (o->named) {
            std::string problem = pageNameProblem(o->name);
            // A non-empty problem text means the name is refused; it is shown together with the
            // limit.
            if (!problem.empty()) return usageError("--name: %s (at most 64 bytes of text)", problem);
        }
    }
    if (o->command == "list" && !o->operands.empty()) return usageError("list takes no %s", "file or name");
    if (o->command == "remove" && o->operands.size() != 1) return usageError("remove takes %s", "one page name");
    // book needs exactly one non-empty output name; the file itself is checked later, before any
    // work starts.
    if (o->command == "book" && (o->operands.size() != 1 || o->operands[0].empty()))
        return usageError("book takes %s", "one file name to write the book to");
    if (o->command == "book" && o->dataGiven && o->data.empty()) return usageError("%s needs a folder", "--data");
    return 0;
}

static const char* kindText(PageKind kind) {
    // Any kind other than photo and drawing reads as "line drawing".
    return kind == PAGE_PHOTO ? "photo" : kind == PAGE_DRAWING ? "drawing" : "line drawing";
}

static int regionTotal(const std::vector<int>& counts) {
    int total = 0;
    for (int c : counts) total += c;
    return total;
}

// ---------------------------------------------------------------------------
// Internal helpers: progress
// ---------------------------------------------------------------------------

static void drawProgress(ProgressLine* line) {
    // For the game: the overall percent over all files, printed only when it changes. With 3
    // files, the second (index 1) at 60 % gives (100 + 60) / 3 = 53. Callers hold the lock.
    if (line->forGame) {
        int overall = (line->fileIndex * 100 + line->percent) / line->fileCount;
        if (overall != line->printed) {
            printf("progress %d\n", overall);
            fflush(stdout);
            line->printed = overall;
        }
        return;
    }
    // When stderr is not a terminal and the output is not for the game, nothing is shown.
    if (!line->terminal) return;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - line->start).count();
    if (elapsed < kProgressDelaySeconds) return;
    // \r returns to the start of the line and ESC [K erases it, so each redraw replaces the
    // previous one.
    fprintf(stderr, "\r\033[K%s: making the page... %d%%", line->label.c_str(), line->percent);
    fflush(stderr);
    line->shown = true;
}

// Takes the lock itself, so it must not be called while the lock is held; it erases only a line
// that was drawn.
static void clearProgress(ProgressLine* line) {
    std::lock_guard<std::mutex> hold(line->lock);
    if (line->shown) {
        fputs("\r\033[K", stderr);
        fflush(stderr);
    }
    line->shown = false;
}

// Called by addOne and given to buildPage as its callback. A report of 0 resets the shown percent;
// any other report never moves it back, because the ticker may already have pushed it past that
// step.
static void reportProgress(int percent, void* userData) {
    ProgressLine* line = static_cast<ProgressLine*>(userData);
    std::lock_guard<std::mutex> hold(line->lock);
    line->reported = percent;
    line->percent = percent == 0 ? 0 : std::max(line->percent, percent);
    line->stepStart = std::chrono::steady_clock::now();
    drawProgress(line);
}

// Runs on its own thread for the whole add command. It wakes every 250 ms or when notified, and
// advances the percent only while the last reported step is exactly kBuildStartPercent. Every wake
// also redraws, so a terminal line appears once the delay has passed even without new reports.
static void tick(ProgressLine* line) {
    std::unique_lock<std::mutex> hold(line->lock);
    while (!line->stop) {
        line->wake.wait_for(hold, std::chrono::milliseconds(kTickerMilliseconds));
        if (line->stop) break;
        if (line->reported == kBuildStartPercent) {
            double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - line->stepStart).count();
            int creep = kBuildStartPercent + (int)(kBuildCreepPercent * (1.0 - std::exp(-t / kBuildSeconds)));
            line->percent = std::max(line->percent, creep);
        }
        drawProgress(line);
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: the commands
// ---------------------------------------------------------------------------

// Makes and saves the page of one picture; false (why set) when it is refused or cannot be saved.
static bool addOne(const std::string& file, const Options& o, const std::string& folder, const PictureGlyphs& glyphs,
                   ProgressLine* progress, std::string* why, std::string* summary) {
    std::vector<uint8_t> bytes;
    // Each failing step leaves its reason in *why and returns before anything is saved.
    if (!readPageFile(file, &bytes, why)) return false;
    PageDecoded decoded;
    if (!decodePagePicture(bytes.data(), bytes.size(), &decoded, why)) return false;
    // The file's bytes are released once decoded, so they are not held through planning and
    // building.
    bytes.clear();
    bytes.shrink_to_fit();
    reportProgress(10, progress);
    // The guess is used only when --kind was not given.
    PageKind kind = o.kindGiven ? o.kind : guessPageKind(decoded);
    PagePicture picture = squarePagePicture(decoded, kind);
    decoded.image.release();
    reportProgress(20, progress);
    PagePlan plan;
    if (!planPage(picture, kind, &plan, why)) return false;
    reportProgress(kBuildStartPercent, progress);

    // The pages folder is made only after planning succeeded, so a refused picture creates
    // nothing.
    if (!makePagesFolder(folder, why)) return false;
    std::string name = o.named ? o.name : pageNameFromFile(file);
    PageMade made;
    // The archive path and page id are chosen before building; buildPage receives the id and
    // reports its own steps through reportProgress.
    made.archivePath = freeArchivePath(folder, name);
    int id = newPageId(folder, name, file);
    if (!buildPage(&plan, id, glyphs, &made, why, reportProgress, progress)) return false;
    // Saved with the page's name, the source file and the current time in seconds.
    if (!savePageArchive(&made, name, file, (long long)time(nullptr), why)) return false;
    reportProgress(100, progress);
    clearProgress(progress);

    // regionCounts holds one count per colour, colourCount of them, so each total adds that many
    // entries.
    int normal = regionTotal(std::vector<int>(made.entry.normal.regionCounts, made.entry.normal.regionCounts + made.entry.colourCount));
    int detailed = regionTotal(std::vector<int>(made.entry.detailed.regionCounts, made.entry.detailed.regionCounts + made.entry.colourCount));
    // For the game the summary is "page ID PATH"; for people it is a sentence showing the folder
    // as pagesFolderForPeople gives it.
    if (o.forGame) *summary = studioFormat("page %d %s\n", made.entry.pageId, made.archivePath.c_str());
    else
        *summary = studioFormat("%s: %s, %d colours, %d regions (detailed %d), saved as %s\n", name.c_str(),
                                kindText(made.kind), made.entry.colourCount, normal, detailed,
                                pagesFolderForPeople(made.archivePath).c_str());
    // A preview is written only after the page is saved. If it fails, the summary is printed here
    // and cleared so addPages does not print it twice, and the file still counts as failed.
    if (o.previewed && !writePagePreview(picture, made, o.preview, why)) {
        *why = "the page was saved, but " + *why + ".";
        fputs(summary->c_str(), stdout);
        summary->clear();
        return false;
    }
    return true;
}

static int addPages(const Options& o) {
    // An empty folder name stops the command before any picture is read.
    std::string folder = pagesFolder();
    if (folder.empty()) {
        fprintf(stderr, "tintaria-page: there is no home folder to keep the pages in; set HOME or XDG_DATA_HOME.\n");
        return 1;
    }
    preparePageDecoders(true);
    PictureGlyphs glyphs = loadPictureGlyphs();
    // ProgressLine has no defaults, so its fields are set one by one.
    ProgressLine progress;
    progress.forGame = o.forGame;
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.fileCount = (int)o.operands.size();
    progress.shown = false;
    progress.stop = false;
    progress.printed = -1;
    progress.reported = progress.percent = 0;
    // The ticker runs across all files and is stopped and joined after the loop.
    std::thread ticker(tick, &progress);
    int failed = 0;
    for (size_t i = 0; i < o.operands.size(); ++i) {
        const std::string& file = o.operands[i];
        {
            std::lock_guard<std::mutex> hold(progress.lock);
            progress.fileIndex = (int)i;
            progress.label = file;
            progress.percent = progress.reported = 0;
            progress.start = progress.stepStart = std::chrono::steady_clock::now();
        }
        // Reports the new file's start; for the game this prints the overall percent of the files
        // already done.
        reportProgress(0, &progress);
        std::string why, summary;
        bool made = addOne(file, o, folder, glyphs, &progress, &why, &summary);
        // The progress line is erased before the summary or error, so neither is printed on top of
        // it.
        clearProgress(&progress);
        if (!summary.empty()) {
            fputs(summary.c_str(), stdout);
            fflush(stdout);
        }
        // A failed picture is reported and counted, and the remaining files are still made.
        if (!made) {
            fprintf(stderr, "tintaria-page: %s: %s\n", file.c_str(), why.c_str());
            ++failed;
        }
    }
    {
        // stop is set under the lock so the ticker sees it when its wait ends. The thread is
        // joined before progress goes out of scope, because destroying a joinable std::thread
        // calls std::terminate.
        std::lock_guard<std::mutex> hold(progress.lock);
        progress.stop = true;
    }
    progress.wake.notify_all();
    ticker.join();
    // The tally is printed only for more than one file. With 3 files and 1 failure it reads "1 of
    // 3 pictures was not made into pages (see above); the other 2 were saved."
    if (failed && o.operands.size() > 1)
        fprintf(stderr, "tintaria-page: %d of %d pictures %s not made into pages (see above); the other %d %s saved.\n",
                failed, (int)o.operands.size(), failed == 1 ? "was" : "were", (int)o.operands.size() - failed,
                (int)o.operands.size() - failed == 1 ? "was" : "were");
    return failed ? 1 : 0;
}

static int listCommand() {
    std::string folder = pagesFolder();
    std::vector<PageListing> pages = listPages(folder);
    std::string shown = pagesFolderForPeople(folder);
    if (pages.empty()) {
        printf("no pages yet: make one with  tintaria-page add PICTURE\n");
        printf("(pages are kept in %s)\n", shown.c_str());
        return 0;
    }
    // The name column is as wide as the longest shown name, and at least 4; damaged pages are
    // shown by their file name.
    size_t width = 4;
    for (const PageListing& p : pages) width = std::max(width, (p.damaged ? p.fileName : p.info.name).size());
    for (const PageListing& p : pages) {
        if (p.damaged) {
            // Damaged pages show their reason instead of kind, colours and counts.
            printf("%-*s  damaged: %s (%s)\n", (int)width, p.fileName.c_str(), p.why.c_str(), p.fileName.c_str());
            continue;
        }
        std::string counts = studioFormat("%d regions (detailed %d)", regionTotal(p.info.normal), regionTotal(p.info.detailed));
        printf("%-*s  %-12s  %d colours  %-24s  %s\n", (int)width, p.info.name.c_str(), kindText(p.info.kind),
               p.info.colours, counts.c_str(), p.fileName.c_str());
    }
    // "page" or "pages" according to the count.
    printf("%d page%s in %s\n", (int)pages.size(), pages.size() == 1 ? "" : "s", shown.c_str());
    return 0;
}

static int removeCommand(const std::string& wanted) {
    std::string folder = pagesFolder();
    std::vector<PageListing> pages = listPages(folder);
    // The argument is tried first as a file name: "cat" becomes "cat.pak" and "cat.pak" stays as
    // it is, while a bare ".pak" becomes ".pak.pak".
    std::string wantedFile = wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, ".pak") == 0 ? wanted : wanted + ".pak";
    std::vector<const PageListing*> matches;
    for (const PageListing& p : pages)
        if (p.fileName == wantedFile) matches.push_back(&p);
    // Page names are tried only when no file name matched, and damaged pages have no name to
    // match.
    if (matches.empty())
        for (const PageListing& p : pages)
            if (!p.damaged && p.info.name == wanted) matches.push_back(&p);
    // When several pages share the name, nothing is removed; each is listed by its file name
    // without ".pak", a form this command accepts.
    if (matches.size() > 1) {
        fprintf(stderr, "tintaria-page: %d pages are called \"%s\"; say which by its file name:", (int)matches.size(),
                wanted.c_str());
        for (const PageListing* p : matches) fprintf(stderr, " %s", p->fileName.substr(0, p->fileName.size() - 4).c_str());
        fputc('\n', stderr);
        return 1;
    }
    if (matches.empty()) {
        // With no match, the message lists every page, by name, or by file name when it is
        // damaged.
        if (pages.empty()) {
            fprintf(stderr, "tintaria-page: there is no page called \"%s\": there are no pages yet.\n", wanted.c_str());
            return 1;
        }
        fprintf(stderr, "tintaria-page: there is no page called \"%s\". The pages are:", wanted.c_str());
        for (size_t i = 0; i < pages.size(); ++i)
            fprintf(stderr, "%s \"%s\"", i ? "," : "", pages[i].damaged ? pages[i].fileName.c_str() : pages[i].info.name.c_str());
        fputs(".\n", stderr);
        return 1;
    }
    std::string why;
    // The single match is removed by its path in the pages folder.
    if (!removePageArchive(folder + "/" + matches[0]->fileName, &why)) {
        fprintf(stderr, "tintaria-page: %s could not be removed (%s).\n", matches[0]->fileName.c_str(), why.c_str());
        return 1;
    }
    printf("removed %s (%s)\n", matches[0]->damaged ? matches[0]->fileName.c_str() : matches[0]->info.name.c_str(),
           matches[0]->fileName.c_str());
    return 0;
}

// Progress of the book for a person at a terminal: one line on the standard error stream, redrawn in
// place once the work takes longer than a second.
static void bookProgress(const std::chrono::steady_clock::time_point& start, int done, int total, bool* shown) {
    // Shown only on a terminal. Once the line is shown it is redrawn on every call regardless of
    // elapsed time; the call with done equal to total erases it and leaves *shown false.
    if (!isatty(STDERR_FILENO)) return;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed < kProgressDelaySeconds && !*shown) return;
    if (done >= total) {
        if (*shown) fputs("\r\033[K", stderr);
    } else {
        // The page being made is done + 1, so the first call shows "page 1 of N".
        fprintf(stderr, "\r\033[Kmaking the colouring book... page %d of %d", done + 1, total);
    }
    fflush(stderr);
    *shown = done < total;
}

// "book.pdf" gives ".", "/book.pdf" gives "/", and "out/book.pdf" gives "out".
static std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Reads one variant of a page from its archive file into the book; false (why set) when it cannot.
static bool readBookArchive(const std::string& path, const PageEntry* known, bool detailed, BookPicture* picture,
                            std::string* why) {
    // A missing path and a path that is not a regular file both count as missing.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "it is missing";
        return false;
    }
    // Value-initialised before loading; once loaded, it is cleared whether or not the picture
    // could be read.
    PakArchive archive = PakArchive();
    if (!loadArchiveFile(&archive, path.c_str())) {
        *why = "it cannot be read as an archive (damaged or cut short)";
        return false;
    }
    bool read;
    // known is given for the game's own pictures, whose entry comes from the catalogue; null means
    // a family archive.
    if (known) {
        read = readBookPicture(archive, *known, detailed, picture, why);
    } else {
        // A family page: its page.ini says what it holds, checked as the game checks it.
        FamilyPage page;
        read = checkFamilyArchive(&archive, &page, why) &&
               readBookPicture(archive, page.entry, detailed, picture, why);
        // A family page is titled with its stored name.
        picture->title = page.name;
    }
    clearArchive(&archive);
    return read;
}

static int bookCommand(const Options& o) {
    const std::string& out = o.operands[0];
    // --data takes precedence over the game's own data folder.
    std::string data = o.dataGiven ? o.data : platformDataDirectory();
    if (data.empty()) {
        fprintf(stderr, "tintaria-page: the game's archives were not found; give their folder with --data DIR.\n");
        return 1;
    }
    struct stat info;
    if (stat(data.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        fprintf(stderr, "tintaria-page: there is no folder %s to read the game's archives from; give their folder "
                "with --data DIR.\n", data.c_str());
        return 1;
    }
    // Every archive of the chosen variant must exist before any work starts; the first missing one
    // stops the command with status 1.
    for (const PageEntry& page : pageCatalogue) {
        std::string archive = data + "/" + pageVariant(&page, o.detailed)->archive;
        if (stat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            fprintf(stderr, "tintaria-page: %s holds no pictures of the game (%s is missing); give their folder with "
                    "--data DIR.\n", data.c_str(), pageVariant(&page, o.detailed)->archive);
            return 1;
        }
    }
    // Refused before the work rather than after it.
    if (stat(out.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        fprintf(stderr, "tintaria-page: %s is a folder; give the name of the PDF file to write.\n", out.c_str());
        return 1;
    }
    // The output's folder must exist, be a folder, and be writable and searchable by this user.
    std::string outFolder = folderOf(out);
    const char* problem = stat(outFolder.c_str(), &info) != 0 ? "there is no such folder"
                          : !S_ISDIR(info.st_mode)            ? "it is no folder"
                          : access(outFolder.c_str(), W_OK | X_OK) != 0 ? "it is not yours to write in"
                                                                        : nullptr;
    if (problem) {
        fprintf(stderr, "tintaria-page: %s cannot be written in %s: %s.\n", out.c_str(), outFolder.c_str(), problem);
        return 1;
    }

    std::string folder = pagesFolder();
    // Without a pages folder, the book holds only the game's pictures.
    std::vector<PageListing> family = folder.empty() ? std::vector<PageListing>() : listPages(folder);
    // total also counts damaged family pages, so the progress runs over every listing.
    int total = PAGE_COUNT + (int)family.size(), done = 0, skipped = 0;
    auto start = std::chrono::steady_clock::now();
    bool shown = false;
    std::vector<BookPicture> pictures;
    for (const PageEntry& page : pageCatalogue) {
        // done is counted before each page, so the line shows the page being read.
        bookProgress(start, done++, total, &shown);
        BookPicture picture;
        std::string archive = data + "/" + pageVariant(&page, o.detailed)->archive, why;
        // A game picture that cannot be read stops the book with status 1 and nothing written. The
        // progress line is erased first so the message starts on a clean line.
        if (!readBookArchive(archive, &page, o.detailed, &picture, &why)) {
            bookProgress(start, total, total, &shown);
            fprintf(stderr, "tintaria-page: %s: %s; no book was written.\n", archive.c_str(), why.c_str());
            return 1;
        }
        // Game pictures are titled by their id, e.g. "Picture 7".
        picture.title = studioFormat("Picture %d", page.pageId);
        pictures.push_back(std::move(picture));
    }
    for (const PageListing& listing : family) {
        bookProgress(start, done++, total, &shown);
        BookPicture picture;
        // why starts as the listing's own reason, which is used when the page is already known to
        // be damaged.
        std::string why = listing.why;
        // A family page that cannot be read is left out and counted, and the book is still
        // written.
        if (listing.damaged ||
            !readBookArchive(folder + "/" + listing.fileName, nullptr, o.detailed, &picture, &why)) {
            bookProgress(start, total, total, &shown);
            fprintf(stderr, "tintaria-page: leaving out %s: %s\n", listing.fileName.c_str(), why.c_str());
            ++skipped;
            continue;
        }
        pictures.push_back(std::move(picture));
    }
    // Erases the progress line before the PDF is written.
    bookProgress(start, total, total, &shown);

    std::string why;
    if (!writeColouringBook(pictures, o.paper, out, &why)) {
        fprintf(stderr, "tintaria-page: %s could not be written (%s).\n", out.c_str(), why.c_str());
        return 1;
    }
    // own counts the family pages that made it into the book; skipped ones are not included.
    int own = (int)pictures.size() - PAGE_COUNT;
    printf("%s: %d pages (%d pictures%s), %s, %s\n", out.c_str(), (int)pictures.size(), PAGE_COUNT,
           own ? studioFormat(" and %d family page%s", own, own == 1 ? "" : "s").c_str() : "",
           o.detailed ? "detailed" : "normal", o.paper == PAPER_LETTER ? "US Letter" : "A4");
    if (skipped)
        fprintf(stderr, "tintaria-page: %d family page%s left out of the book (see above).\n", skipped,
                skipped == 1 ? " was" : "s were");
    // Status 1 when any family page was left out, even though the book was written.
    return skipped ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------

int main(int argc, char** argv) {
    // Set first, before any other call.
    studioProgramName = "tintaria-page";
    Options options;
    bool done = false;
    int status = readOptions(argc, argv, &options, &done);
    // A usage error returns its status, and help or version return 0.
    if (status || done) return status;
    if (options.command == "add") return addPages(options);
    if (options.command == "list") return listCommand();
    if (options.command == "book") return bookCommand(options);
    // readOptions lets only four commands through, so what remains is remove, with exactly one
    // operand.
    return removeCommand(options.operands[0]);
}
