// The picture keeper: a finished picture (and a free-mode picture the child
// turns away from) is kept as a PNG file in the player's pictures folder, in
// a "Tintaria" folder, drawn from the page's own shapes at print size and named
// by the picture and the date, never over an earlier one.
//
// Drawing 2400 pixels across and encoding take about a second, far more than
// a frame: the main thread only copies the page's shapes (milliseconds) and
// hands them to the keeper's thread, which draws, encodes and writes. The file
// is written beside its place under a hidden temporary name and given its
// name only once it is whole, so a game that ends meanwhile leaves either the
// whole picture or nothing; the game's end waits for the pictures handed over.
// A failure (a full disk, a read-only folder) costs one line on standard
// error; the game goes on.
//
// Threads: the main thread owns the jobs until it hands them over in the
// KeeperQueue, under its lock; the keeper's thread touches nothing else.
#include "game/game.h"

#include "platform/platform.h"
#include "shell/shell.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

namespace {

// One picture to keep: everything the keeper's thread needs, copied.
struct KeepJob {
    PageShapes shapes;
    std::string name;      // the picture's name, safe in a file name
    std::string date;      // "YYYY-MM-DD", local time of the finish
    std::string pictures;  // the player's pictures folder; empty for none
};

// What passes between the main thread and the keeper's thread, under lock.
struct KeeperQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<KeepJob> jobs;
    bool stopping = false;     // the thread ends once no job is left
};

struct PictureKeeper {
    bool running = false;      // main thread only
    KeeperQueue queue;
    std::thread thread;
};

}  // namespace

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

bool freePictureUnkept = false;

static PictureKeeper pictureKeeper;
static bool stopsAtExit = false;

// Print resolution: 8 inches across at 300 dots per inch.
static const int kKeptWidth = 2400;
// The folder made in the pictures folder for the game's pictures.
static const char kKeptFolderName[] = "Tintaria";
// Jobs waiting at most: a child turning pages faster than pictures are drawn loses the oldest waiting ones'
// turn to none, only the newest beyond this.
static const size_t kMostWaitingJobs = 8;
// Names tried for one picture on one day: "Name date.png", then "Name date (2).png" and so on.
static const int kMostNameAttempts = 1000;

// ---------------------------------------------------------------------------
// Internal helpers: names
// ---------------------------------------------------------------------------

// Characters no file name may hold on some system the game runs on, and control characters, become "-";
// leading and trailing blanks and dots go (a name of only those is "Picture").
static std::string fileNameSafe(const std::string& name) {
    std::string safe;
    for (char c : name) {
        unsigned char u = (unsigned char)c;
        bool refused = u < 0x20 || u == 0x7f || std::string("/\\:*?\"<>|").find(c) != std::string::npos;
        safe += refused ? '-' : c;
    }
    size_t first = safe.find_first_not_of(" .");
    if (first == std::string::npos) return "Picture";
    size_t last = safe.find_last_not_of(" .");
    return safe.substr(first, last - first + 1);
}

static std::string localDate() {
    time_t now = time(nullptr);
    char text[16] = "";
    // Main thread only: localtime's buffer is shared.
    const struct tm* local = localtime(&now);
    if (!local || strftime(text, sizeof text, "%Y-%m-%d", local) == 0) return "";
    return text;
}

// ---------------------------------------------------------------------------
// Internal helpers: the keeper's thread
// ---------------------------------------------------------------------------

static std::string inFolder(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    return folder.empty() || folder.back() == separator ? folder + name : folder + separator + name;
}

static void keepPicture(const KeepJob& job) {
    std::string failure;
    if (job.pictures.empty()) {
        fprintf(stderr, "tintaria: the picture \"%s\" cannot be kept: there is no home folder.\n", job.name.c_str());
        return;
    }
    std::string folder = inFolder(job.pictures, kKeptFolderName);
    PageImage image;
    std::vector<uint8_t> png;
    if (!drawPageShapes(job.shapes, kKeptWidth, &image) || !encodePageImagePng(image, &png)) {
        fprintf(stderr, "tintaria: the picture \"%s\" cannot be drawn.\n", job.name.c_str());
        return;
    }
    image = PageImage();  // the encoded bytes are all that is needed now
    if (!platformMakeFolders(folder, &failure)) {
        fprintf(stderr, "tintaria: the picture \"%s\" cannot be kept in %s (%s).\n", job.name.c_str(), folder.c_str(),
                failure.c_str());
        return;
    }
    for (int attempt = 1; attempt <= kMostNameAttempts; ++attempt) {
        std::string path = inFolder(folder, keptPictureFileName(job.name, job.date, attempt));
        bool taken = false;
        if (platformWriteNewFile(path, png.data(), png.size(), &taken, &failure)) return;
        if (!taken) {
            fprintf(stderr, "tintaria: the picture \"%s\" cannot be kept as %s (%s).\n", job.name.c_str(),
                    path.c_str(), failure.c_str());
            return;
        }
    }
    fprintf(stderr, "tintaria: the picture \"%s\" cannot be kept in %s: every name for today is taken.\n",
            job.name.c_str(), folder.c_str());
}

static void runKeeper(PictureKeeper* keeper) {
    // The frames come first: a picture may take a little longer.
    platformLowerThreadPriority();
    KeeperQueue& q = keeper->queue;
    std::unique_lock<std::mutex> hold(q.lock);
    for (;;) {
        q.changed.wait(hold, [&q] { return !q.jobs.empty() || q.stopping; });
        if (q.jobs.empty()) return;
        KeepJob job = std::move(q.jobs.front());
        q.jobs.pop_front();
        hold.unlock();
        keepPicture(job);
        hold.lock();
    }
}

// A program that ends through exit (a missing archive) finishes the pictures handed over first: a thread still
// running when the statics are destroyed would end the program with an abort instead.
static void stopAtExit() { stopPictureKeeper(); }

static void startKeeper() {
    PictureKeeper& k = pictureKeeper;
    if (!stopsAtExit) stopsAtExit = std::atexit(stopAtExit) == 0;
    k.queue.stopping = false;
    k.thread = std::thread(runKeeper, &k);
    k.running = true;
}

// ---------------------------------------------------------------------------
// Keeping pictures
// ---------------------------------------------------------------------------

std::string keptPictureFileName(const std::string& name, const std::string& date, int attempt) {
    std::string stem = fileNameSafe(name) + (date.empty() ? "" : " " + date);
    if (attempt > 1) stem += " (" + std::to_string(attempt) + ")";
    return stem + ".png";
}

void keepPagePicture() {
    freePictureUnkept = false;
    KeepJob job;
    const PageEntry* page = variantPage(currentPageVariant);
    if (!page || !takePageShapes(PageImageKind::painted, &job.shapes)) {
        fprintf(stderr, "tintaria: the picture on the screen cannot be kept: its shapes cannot be read.\n");
        return;
    }
    job.name = fileNameSafe(pageName(page));
    job.date = localDate();
    // Read here, where the environment and the user database are read elsewhere too.
    job.pictures = platformPicturesFolder();
    if (!pictureKeeper.running) startKeeper();
    KeeperQueue& q = pictureKeeper.queue;
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.jobs.size() >= kMostWaitingJobs) {
        fprintf(stderr, "tintaria: the picture \"%s\" is not kept: too many pictures are waiting to be written.\n",
                job.name.c_str());
        return;
    }
    q.jobs.push_back(std::move(job));
    q.changed.notify_all();
}

void keepTurnedFreePicture() {
    if (settings && !settings->numbersMode && freePictureUnkept && !isPageBlank(*settings)) keepPagePicture();
    freePictureUnkept = false;
}

void stopPictureKeeper() {
    PictureKeeper& k = pictureKeeper;
    if (!k.running) return;
    {
        std::lock_guard<std::mutex> hold(k.queue.lock);
        k.queue.stopping = true;
        k.queue.changed.notify_all();
    }
    k.thread.join();
    k.running = false;
}
