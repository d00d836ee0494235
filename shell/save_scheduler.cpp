// The save scheduler: the settings file follows the record while the game
// runs, so that a game killed, logged out or cut off from power loses at most
// the last second of play.
//
// About once a second the main thread writes the record into bytes (a few
// kilobytes, far below a millisecond) and compares them with the bytes it
// handed over last; a change goes to the writer thread, which replaces the
// file (platformReplaceFile: a new file beside it, synced to the disk, renamed
// over it). Changes within the same second are written together, and no frame
// waits for the disk.
//
// Threads: the record is read by the main thread only. The writer thread
// touches only the bytes handed to it and its SaveWriter; the two threads meet
// only in the SaveQueue, under its lock.
//
// A settings file that could not be read whole (damaged, cut short, written by
// a newer version) holds something the record does not; before the file is
// first replaced it is copied aside, beside it, as
// "<file name>.unreadable-<UTC date and time>", and only the newest three such
// copies are kept. When the copy cannot be made the file is not replaced.
//
// A save cut short (the game killed between writing the new file and its
// rename) leaves that new file beside the settings, as "<file name>.tmp-"
// and a suffix; such files are removed when the scheduler starts.
#include "shell/shell.h"

#include "platform/platform.h"
#include "store/store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

namespace {

typedef std::chrono::steady_clock SaveClock;

// What passes between the main thread and the writer, under lock.
struct SaveQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> pending;   // the newest bytes the writer has not taken yet
    bool hasPending = false;
    bool stopping = false;          // the writer ends once nothing is pending
    unsigned long handedOver = 0;   // hand-overs so far; a flush waits for its own
    unsigned long dealtWith = 0;    // the last hand-over the writer finished, written or not
};

// The writer thread's own state; set up before the thread starts.
struct SaveWriter {
    std::string path;
    std::string asideStamp;         // while not empty, the file must be copied aside before it is replaced
    bool failureReported = false;   // a failure was reported and no save has succeeded since
};

struct SaveScheduler {
    bool running = false;
    std::vector<uint8_t> lastHandedOver;  // main thread only
    SaveClock::time_point nextLook;       // main thread only
    SaveQueue queue;
    SaveWriter writer;
    std::thread thread;
};

// A copy of an unreadable file: its name, and its place in time.
struct AsideCopy {
    std::string name;
    std::string stamp;              // UTC "YYYYMMDDTHHMMSSZ"
    unsigned long number;           // within the same second: 1 for the first, then 2, 3, ...
};

}  // namespace

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static SaveScheduler saveScheduler;
static bool stopsAtExit = false;  // stopAtExit is registered with atexit

// How often the record is compared with what was handed over last.
static const SaveClock::duration kLookInterval = std::chrono::milliseconds(1000);
// How many copies of unreadable files are kept beside the settings file.
static const size_t kKeptAsideCopies = 3;
static const char kAsideMarker[] = ".unreadable-";
// What the new files of platformReplaceFile are called after the file they replace.
static const char kTemporaryMarker[] = ".tmp-";
// "YYYYMMDDTHHMMSSZ"
static const size_t kStampLength = 16;

// ---------------------------------------------------------------------------
// Internal helpers: copies of unreadable files (the writer thread; the stamp is taken at start)
// ---------------------------------------------------------------------------

// The current date and time in UTC, in a form whose text order is time order.
static std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    char text[32] = {0};
    const std::tm* utc = std::gmtime(&now);
    if (!utc || std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", utc) != kStampLength) return "00000000T000000Z";
    return text;
}

static bool isDigits(const std::string& text, size_t from, size_t count) {
    if (count == 0 || from + count > text.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Reads a name this scheduler gives copies; false for any other name, which is
// never counted or removed.
static bool parseAsideName(const std::string& name, size_t prefixLength, AsideCopy* copy) {
    std::string rest = name.substr(prefixLength);
    bool stamped = rest.size() >= kStampLength && isDigits(rest, 0, 8) && rest[8] == 'T' && isDigits(rest, 9, 6) &&
                   rest[15] == 'Z';
    if (!stamped) return false;
    copy->name = name;
    copy->stamp = rest.substr(0, kStampLength);
    copy->number = 1;
    if (rest.size() == kStampLength) return true;
    if (rest[kStampLength] != '-' || !isDigits(rest, kStampLength + 1, rest.size() - kStampLength - 1) ||
        rest.size() - kStampLength - 1 > 9)
        return false;
    copy->number = std::stoul(rest.substr(kStampLength + 1));
    return true;
}

// The folder part of a path, with its separator; empty for a bare name.
static std::string folderOf(const std::string& path) {
    return path.substr(0, path.find_last_of("/\\") + 1);
}

// The copies beside path, oldest first.
static std::vector<AsideCopy> asideCopies(const std::string& path) {
    std::string prefix = path.substr(folderOf(path).size()) + kAsideMarker;
    std::vector<AsideCopy> copies;
    for (const std::string& name : platformFileNamesStartingWith(path + kAsideMarker)) {
        AsideCopy copy;
        if (parseAsideName(name, prefix.size(), &copy)) copies.push_back(copy);
    }
    std::sort(copies.begin(), copies.end(), [](const AsideCopy& a, const AsideCopy& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    return copies;
}

static bool fileIsGone(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f) {
        fclose(f);
        return false;
    }
    return errno == ENOENT;
}

// Copies the file aside under a name no other copy has, then drops the oldest
// copies beyond the kept number. A file that is no longer there needs no copy.
static bool keepUnreadableFile(const SaveWriter& w, std::string* failure) {
    if (fileIsGone(w.path)) return true;
    unsigned long number = 1;
    for (const AsideCopy& copy : asideCopies(w.path))
        if (copy.stamp == w.asideStamp) number = std::max(number, copy.number + 1);
    std::string copyPath = w.path + kAsideMarker + w.asideStamp;
    if (number > 1) copyPath += "-" + std::to_string(number);
    if (!platformCopyToNewFile(w.path, copyPath, failure)) return false;

    std::vector<AsideCopy> copies = asideCopies(w.path);
    for (size_t i = 0; i + kKeptAsideCopies < copies.size(); ++i) platformRemoveFile(folderOf(w.path) + copies[i].name);
    return true;
}

// The new files of saves that were cut short before their rename; nothing reads them.
static void removeLeftoverTemporaries(const std::string& path) {
    for (const std::string& name : platformFileNamesStartingWith(path + kTemporaryMarker))
        platformRemoveFile(folderOf(path) + name);
}

// ---------------------------------------------------------------------------
// Internal helpers: the writer thread
// ---------------------------------------------------------------------------

// The first failure after a success is reported; the same trouble again and
// again (a read-only folder stays read-only) would only bury it.
static void reportFailure(SaveWriter& w, const std::string& what) {
    if (w.failureReported) return;
    w.failureReported = true;
    fprintf(stderr, "tintaria: %s. Saving is tried again at the next change.\n", what.c_str());
}

static void saveBytes(SaveWriter& w, const std::vector<uint8_t>& bytes) {
    std::string failure;
    if (!w.asideStamp.empty()) {
        if (!keepUnreadableFile(w, &failure)) {
            reportFailure(w, "the settings file " + w.path + ", which this version cannot read whole, cannot be copied " +
                                 "aside (" + failure + "); it is left as it is, and the progress is not saved");
            return;
        }
        w.asideStamp.clear();
    }
    if (!platformReplaceFile(w.path, bytes.data(), bytes.size(), &failure)) {
        reportFailure(w, "the progress cannot be saved to " + w.path + " (" + failure +
                             "); the file keeps what it held before");
        return;
    }
    w.failureReported = false;
}

static void runWriter(SaveScheduler* s) {
    SaveQueue& q = s->queue;
    std::vector<uint8_t> bytes;
    std::unique_lock<std::mutex> hold(q.lock);
    for (;;) {
        q.changed.wait(hold, [&q] { return q.hasPending || q.stopping; });
        if (!q.hasPending) return;
        bytes.swap(q.pending);
        q.hasPending = false;
        unsigned long taken = q.handedOver;
        hold.unlock();
        saveBytes(s->writer, bytes);
        hold.lock();
        q.dealtWith = taken;
        q.changed.notify_all();
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: the main thread's side
// ---------------------------------------------------------------------------

static std::vector<uint8_t> recordBytes() {
    std::vector<uint8_t> bytes;
    bytes.reserve(saveScheduler.lastHandedOver.size());
    saveSettings(*settings, bytes);
    return bytes;
}

// Gives the writer the bytes, in place of any it has not taken yet; returns the hand-over's number.
static unsigned long handOver(const std::vector<uint8_t>& bytes) {
    saveScheduler.lastHandedOver = bytes;
    SaveQueue& q = saveScheduler.queue;
    std::lock_guard<std::mutex> hold(q.lock);
    q.pending = bytes;
    q.hasPending = true;
    q.changed.notify_all();
    return ++q.handedOver;
}

// A program that ends through exit (a missing archive, a failed video mode)
// saves what changed and ends the writer first: a thread still running when
// the statics are destroyed would end the program with an abort instead.
static void stopAtExit() { stopSaveScheduler(); }

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

void startSaveScheduler(const std::string& path, bool keepFileAside) {
    SaveScheduler& s = saveScheduler;
    if (s.running || path.empty() || !settings) return;
    if (!stopsAtExit) stopsAtExit = std::atexit(stopAtExit) == 0;
    removeLeftoverTemporaries(path);
    s.lastHandedOver.clear();
    saveSettings(*settings, s.lastHandedOver);
    s.nextLook = SaveClock::now() + kLookInterval;
    s.queue.pending.clear();
    s.queue.hasPending = false;
    s.queue.stopping = false;
    s.queue.handedOver = s.queue.dealtWith = 0;
    s.writer.path = path;
    s.writer.asideStamp = keepFileAside ? utcStamp() : "";
    s.writer.failureReported = false;
    s.thread = std::thread(runWriter, &s);
    s.running = true;
}

void pollSaveScheduler() {
    SaveScheduler& s = saveScheduler;
    if (!s.running || !settings) return;
    SaveClock::time_point now = SaveClock::now();
    if (now < s.nextLook) return;
    s.nextLook = now + kLookInterval;
    std::vector<uint8_t> bytes = recordBytes();
    if (bytes != s.lastHandedOver) handOver(bytes);
}

void flushSaveScheduler() {
    SaveScheduler& s = saveScheduler;
    if (!s.running || !settings) return;
    unsigned long ticket = handOver(recordBytes());
    std::unique_lock<std::mutex> hold(s.queue.lock);
    s.queue.changed.wait(hold, [ticket] { return saveScheduler.queue.dealtWith >= ticket; });
}

void stopSaveScheduler() {
    SaveScheduler& s = saveScheduler;
    if (!s.running) return;
    if (settings) {
        std::vector<uint8_t> bytes = recordBytes();
        if (bytes != s.lastHandedOver) handOver(bytes);
    }
    {
        std::lock_guard<std::mutex> hold(s.queue.lock);
        s.queue.stopping = true;
        s.queue.changed.notify_all();
    }
    s.thread.join();
    s.running = false;
}
