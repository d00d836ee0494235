// The family pages folder: where it is, the names and files of its pages,
// their page.ini, and writing an archive so that a page is either there whole
// or not at all (a temporary file in the same folder, synced, then renamed
// without replacing anything).
#include "tools/page/page.h"
#include "tools/studio/studio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static const size_t kNameBytes = 64;
// The cap on slug length, applied before trailing hyphens are trimmed.
static const size_t kSlugBytes = 40;
// parsePageIni rejects ids below this, and newPageId picks from 1,000,000 up to 1,000,999,999
// before probing upward.
static const int kFirstPageId = 1000000;          // built-in pages have ids below it
static const int kPageIdSpan = 1000000000;
// Written into every page.ini, and parsePageIni refuses any other value.
static const int kFormat = 1;
// The temporary name is the archive path plus ".tmp-" and the process id, so it never ends in
// ".pak" and listPages never lists it.
static const char kTemporaryMark[] = ".tmp-";
// Archives tried with "-2", "-3", ... before giving up.
static const int kMostSlugTries = 1000;
// A page is a few megabytes; a larger file in the folder is not read, only listed as damaged.
static const size_t kMostArchiveBytes = 256u * 1024 * 1024;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static std::string homeFolder() {
    // HOME is taken only when it is an absolute path. Otherwise the password entry is used, and an
    // empty result means neither gave an absolute folder.
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    struct passwd* user = getpwuid(getuid());
    return user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

static bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Length of the UTF-8 sequence starting at s[i]; 0 when it is not a valid one.
static size_t utf8Length(const std::string& s, size_t i) {
    unsigned char c = (unsigned char)s[i];
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx give 2, 3 and 4. 0xC0 and 0xC1 (overlong forms)
    // and lead bytes above 0xF4 are refused, and each following byte must be 10xxxxxx. For
    // example, 0xC3 0xA9 gives 2.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4)) return 0;
    for (size_t k = 1; k < n; ++k)
        if (((unsigned char)s[i + k] >> 6) != 2) return 0;
    return n;
}

static bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Text that may stand on one page.ini line: control characters and broken UTF-8 become '?'.
static std::string lineSafe(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8Length(text, i);
        // Newlines are control characters too, so a value can never end its line early and start a
        // second key.
        if (n == 0 || (n == 1 && isControl((unsigned char)text[i]))) {
            out += '?';
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// At most `bytes` bytes, cut between characters.
static std::string cutUtf8(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t end = 0;
    while (end < text.size()) {
        // An invalid byte counts as one byte, so the loop always advances, and a multi-byte
        // character that would cross the limit is dropped whole.
        size_t n = std::max<size_t>(1, utf8Length(text, end));
        if (end + n > bytes) break;
        end += n;
    }
    return text.substr(0, end);
}

static std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static bool exists(const std::string& path) {
    struct stat info;
    // lstat is used, so even a dangling symbolic link counts as a taken name.
    return lstat(path.c_str(), &info) == 0;
}

static bool parseInt(const std::string& text, long long low, long long high, long long* value) {
    // Only digits with an optional leading minus are accepted; a lone "-", a plus sign or spaces
    // fail. The range check then applies to the converted value.
    if (text.empty() || text.size() > 19) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(isdigit((unsigned char)text[i]) || (i == 0 && text[i] == '-' && text.size() > 1))) return false;
    long long v = strtoll(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    *value = v;
    return true;
}

static std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    // Splits on every single space and keeps empty words: "" gives one empty word and "1  2" gives
    // "1", "" and "2". An empty word then fails parseInt.
    while (at <= text.size()) {
        size_t space = text.find(' ', at);
        if (space == std::string::npos) space = text.size();
        out.push_back(text.substr(at, space - at));
        at = space + 1;
    }
    return out;
}

static bool parseCounts(const std::string& text, int colours, std::vector<int>* counts) {
    std::vector<std::string> list = words(text);
    // There must be exactly one count per colour, and each count must be 1 to 100000.
    if ((int)list.size() != colours) return false;
    counts->clear();
    for (const std::string& w : list) {
        long long v;
        if (!parseInt(w, 1, 100000, &v)) return false;
        counts->push_back((int)v);
    }
    return true;
}

// One FNV-1a step per byte. The caller passes the offset basis or a previous hash, so several
// strings can be chained into one hash.
static uint32_t fnv1a(const std::string& bytes, uint32_t hash) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// The archive's bytes for a made page, naming its own path in the manifests.
static std::vector<uint8_t> archiveBytes(const PageMade& made, const std::string& name, const std::string& source,
                                         long long added) {
    PakArchive archive = PakArchive();
    std::string ini = pageIniText(made, name, added, source);
    // page.ini goes in first, then the region pictures of both levels, then their manifests. The
    // archive is cleared once serialised.
    studioAdd(&archive, "page.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    addPictureEntries(made.normal, &archive);
    addPictureEntries(made.detailed, &archive);
    std::string normal = pictureManifest(made.normal), detailed = pictureManifest(made.detailed);
    studioAdd(&archive, "normal.json", std::vector<uint8_t>(normal.begin(), normal.end()));
    studioAdd(&archive, "detailed.json", std::vector<uint8_t>(detailed.begin(), detailed.end()));
    std::vector<uint8_t> bytes;
    serializeArchive(&archive, bytes);
    clearArchive(&archive);
    return bytes;
}

// Writes bytes to a new file and syncs it; on failure the file is removed.
static bool writeSynced(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
    // O_EXCL makes the open fail on any existing file, so an existing file is never overwritten or
    // truncated.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried. A zero or failing write ends the loop, and
        // the short count then makes ok false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    bool ok = done == bytes.size() && fsync(fd) == 0;
    // errno is saved before close can change it. EIO stands in when the failure left errno at 0.
    int e = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        *why = strerror(e ? e : EIO);
        unlink(path.c_str());
    }
    return ok;
}

// Renames without replacing: false with errno EEXIST when the target is taken.
static bool renameNew(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing a page that appeared
    // in the meantime.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on a taken name just the same.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

static void syncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Syncing the folder makes the new name itself durable, not only the file's bytes. Failures
    // are ignored because the page is already in place.
    fsync(fd);
    close(fd);
}

// Why the archive does not hold a page whose page.ini says so; empty when it does.
static std::string missingEntry(const PakArchive& archive, const PageInfo& info) {
    for (const char* prefix : {"", "detailed/"}) {
        // This relies on parsePageIni having made both count lists as long as the colour count.
        // Regions are named like "color2el3" for colour 2, region 3, and the detailed level
        // prefixes "detailed/".
        const std::vector<int>& counts = prefix[0] ? info.detailed : info.normal;
        for (int c = 0; c < info.colours; ++c)
            for (int m = 1; m <= counts[c]; ++m) {
                std::string entry = studioFormat("%scolor%del%d", prefix, c + 1, m);
                if (!findEntry(&archive, entry.c_str(), nullptr)) return "it lacks its region " + entry;
            }
        for (const char* overlay : {"list_nums", "list_kontur"}) {
            std::string entry = std::string(prefix) + overlay;
            if (!findEntry(&archive, entry.c_str(), nullptr)) return "it lacks " + entry;
        }
    }
    return "";
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

std::string pagesFolder() {
    const char* data = getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute. An empty result, with no home folder either,
    // is refused by makePagesFolder.
    if (data && data[0] == '/') return std::string(data) + "/tintaria/pages";
    std::string home = homeFolder();
    return home.empty() ? "" : home + "/.local/share/tintaria/pages";
}

std::string pagesFolderForPeople(const std::string& path) {
    std::string home = homeFolder();
    // The next character must be '/' or the end, so with home "/home/u" the path "/home/u2" is
    // left unchanged while "/home/u/x" becomes "~/x". A home of "/" is skipped so that not every
    // path is shortened.
    if (!home.empty() && home != "/" && path.compare(0, home.size(), home) == 0 &&
        (path.size() == home.size() || path[home.size()] == '/'))
        return "~" + path.substr(home.size());
    return path;
}

std::string pageNameFromFile(const std::string& path) {
    std::string base = baseName(path);
    size_t dot = base.find_last_of('.');
    // The dot must not be at position 0, so ".hidden" keeps its whole name.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    std::string name;
    for (char c : lineSafe(base)) {
        // Underscores, hyphens, spaces and bytes that lineSafe replaced all become a single space,
        // and leading ones are dropped. For example, "old__barn-1920.jpg" gives "old barn 1920".
        if (c == '_' || c == '-' || c == ' ' || c == '?') {
            if (!name.empty() && name.back() != ' ') name += ' ';
        } else {
            name += c;
        }
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Cutting can end on a space, so trailing spaces are trimmed again afterwards.
    name = cutUtf8(name, kNameBytes);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? "page" : name;
}

std::string pageNameProblem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > kNameBytes) return studioFormat("the name is longer than %zu bytes", kNameBytes);
    // Checks the same rules that pageNameFromFile produces, so that parsePageIni can refuse a
    // hand-edited name.
    for (size_t i = 0; i < name.size();) {
        size_t n = utf8Length(name, i);
        if (n == 0) return "the name is not UTF-8 text";
        if (n == 1 && isControl((unsigned char)name[i])) return "the name has a control character in it";
        i += n;
    }
    return "";
}

std::string pageSlug(const std::string& name) {
    std::string slug;
    for (unsigned char c : name) {
        // Each run of other bytes, non-ASCII ones included, becomes one hyphen, and leading
        // hyphens never start. "Old Barn, 1920" gives "old-barn-1920".
        if (isalnum(c) && c < 0x80) slug += (char)tolower(c);
        else if (!slug.empty() && slug.back() != '-') slug += '-';
    }
    // Truncation can leave a trailing hyphen, so trimming comes after it.
    if (slug.size() > kSlugBytes) slug.resize(kSlugBytes);
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "page" : slug;
}

// ---------------------------------------------------------------------------
// page.ini
// ---------------------------------------------------------------------------

std::string pageIniText(const PageMade& made, const std::string& name, long long added, const std::string& source) {
    const PageEntry& e = made.entry;
    // Each key is on its own line, in the order parsePageIni expects. The palette is written as
    // lowercase rrggbb via %02x, which is the only case the parser accepts.
    std::string text = studioFormat("format=%d\nid=%d\nname=%s\nadded=%lld\nkind=%s\ncolours=%d\n", kFormat, e.pageId,
                                    lineSafe(name).c_str(), added, pageKindWord(made.kind), e.colourCount);
    text += "palette=";
    for (int c = 0; c < e.colourCount; ++c)
        text += studioFormat("%s%02x%02x%02x", c ? " " : "", e.palette[c][0], e.palette[c][1], e.palette[c][2]);
    text += "\nnormal=";
    for (int c = 0; c < e.colourCount; ++c) text += (c ? " " : "") + std::to_string(e.normal.regionCounts[c]);
    text += "\ndetailed=";
    for (int c = 0; c < e.colourCount; ++c) text += (c ? " " : "") + std::to_string(e.detailed.regionCounts[c]);
    // Only the base name of the source is kept, never its folder.
    text += "\nsource=" + lineSafe(baseName(source)) + "\n";
    return text;
}

bool parsePageIni(const std::string& text, PageInfo* info, std::string* why) {
    static const char* const keys[] = {"format", "id", "name", "added", "kind", "colours", "palette", "normal",
                                       "detailed", "source"};
    std::string values[10];
    bool seen[10] = {};
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t equals = line.find('=');
        // Lines without '=' are skipped. The first occurrence of a key wins, and a value keeps
        // everything after the first '='.
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        for (int k = 0; k < 10; ++k)
            if (key == keys[k] && !seen[k]) {
                seen[k] = true;
                values[k] = line.substr(equals + 1);
            }
    }
    for (int k = 0; k < 10; ++k)
        if (!seen[k]) {
            *why = std::string("its page.ini has no ") + keys[k];
            return false;
        }
    long long v;
    // The format is compared as text, so "01" does not match 1.
    if (values[0] != std::to_string(kFormat)) {
        *why = "its page.ini is of format " + values[0] + ", not " + std::to_string(kFormat);
        return false;
    }
    if (!parseInt(values[1], kFirstPageId, INT32_MAX, &v)) {
        *why = "its page.ini has an id outside the family pages' range";
        return false;
    }
    info->id = (int)v;
    info->name = values[2];
    if (!pageNameProblem(info->name).empty()) {
        *why = "its page.ini has a name that cannot be shown";
        return false;
    }
    if (!parseInt(values[3], 0, LLONG_MAX / 2, &info->added)) {
        *why = "its page.ini has no time it was added";
        return false;
    }
    if (!pageKindFromWord(values[4], &info->kind)) {
        *why = "its page.ini has an unknown kind, " + values[4];
        return false;
    }
    if (!parseInt(values[5], 2, MAX_PAGE_COLOURS, &v)) {
        *why = "its page.ini has a number of colours outside 2 to 9";
        return false;
    }
    info->colours = (int)v;
    std::vector<std::string> palette = words(values[6]);
    info->palette.clear();
    for (const std::string& hex : palette) {
        // The loop stops at the first word that is not six lowercase hex digits. The size
        // comparison below then refuses the palette, as it does for extra or missing words.
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) break;
        unsigned long rgb = strtoul(hex.c_str(), nullptr, 16);
        info->palette.push_back(cv::Vec3b((uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb));
    }
    if ((int)palette.size() != info->colours || (int)info->palette.size() != info->colours) {
        *why = "its page.ini's palette does not list its colours as rrggbb";
        return false;
    }
    if (!parseCounts(values[7], info->colours, &info->normal) || !parseCounts(values[8], info->colours, &info->detailed)) {
        *why = "its page.ini's region counts do not match its colours";
        return false;
    }
    info->source = values[9];
    return true;
}

// ---------------------------------------------------------------------------
// The folder
// ---------------------------------------------------------------------------

std::vector<PageListing> listPages(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Names starting with a dot are skipped along with anything not ending in ".pak".
            // Sorting first makes equal-time pages and damaged ones come out in file-name order.
            if (endsWith(name, ".pak") && name[0] != '.') files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    std::vector<PageListing> pages, damaged;
    for (const std::string& file : files) {
        PageListing listing;
        listing.fileName = file;
        // A listing stays damaged unless its page.ini parses and no region or overlay entry is
        // missing. why holds the first reason found.
        listing.damaged = true;
        PakArchive archive = PakArchive();
        std::string path = folder + "/" + file;
        int32_t size = 0;
        const uint8_t* ini = nullptr;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (size_t)info.st_size > kMostArchiveBytes) {
            listing.why = "it is not a file of a size a page has";
        } else if (!loadArchiveFile(&archive, path.c_str())) {
            listing.why = "it cannot be read as an archive";
        } else if (!(ini = findEntry(&archive, "page.ini", &size))) {
            listing.why = "it has no page.ini";
        } else if (parsePageIni(std::string((const char*)ini, (size_t)size), &listing.info, &listing.why)) {
            listing.why = missingEntry(archive, listing.info);
            listing.damaged = !listing.why.empty();
        }
        clearArchive(&archive);
        (listing.damaged ? damaged : pages).push_back(listing);
    }
    // Good pages are ordered by time added, then by id, and the damaged ones follow in name order.
    std::stable_sort(pages.begin(), pages.end(), [](const PageListing& a, const PageListing& b) {
        return a.info.added != b.info.added ? a.info.added < b.info.added : a.info.id < b.info.id;
    });
    pages.insert(pages.end(), damaged.begin(), damaged.end());
    return pages;
}

int newPageId(const std::string& folder, const std::string& name, const std::string& source) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long nanoseconds = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    uint32_t hash = fnv1a(name, 2166136261u);
    // NUL bytes frame the source name so that the name and source cannot shift into each other and
    // hash alike. The nanoseconds make two saves of the same page differ.
    hash = fnv1a(std::string(1, '\0') + baseName(source) + std::string(1, '\0'), hash);
    hash = fnv1a(std::to_string(nanoseconds), hash);
    long long id = kFirstPageId + (long long)(hash % (uint32_t)kPageIdSpan);
    std::vector<PageListing> pages = listPages(folder);
    for (;;) {
        bool taken = false;
        // Only undamaged pages reserve their ids, and probing wraps from INT32_MAX back to
        // kFirstPageId.
        for (const PageListing& p : pages) taken = taken || (!p.damaged && p.info.id == id);
        if (!taken) return (int)id;
        id = id >= INT32_MAX ? kFirstPageId : id + 1;
    }
}

bool makePagesFolder(const std::string& folder, std::string* why) {
    if (folder.empty() || folder[0] != '/') {
        *why = "there is no home folder to keep the pages in (set HOME or XDG_DATA_HOME)";
        return false;
    }
    // Each prefix ending before a '/', and finally the whole path, is made in turn. An existing
    // prefix is accepted, so the call can be repeated.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        // Made private: the pages are a family's own photos.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = studioFormat("the folder %s cannot be made (%s)", part.c_str(), strerror(errno));
            return false;
        }
    }
    struct stat info;
    // EEXIST is also returned for a plain file, so the final stat checks that a folder really
    // stands there.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = studioFormat("%s is not a folder", folder.c_str());
        return false;
    }
    return true;
}

std::string freeArchivePath(const std::string& folder, const std::string& name) {
    std::string slug = pageSlug(name);
    // Tries slug.pak, then slug-2.pak up to slug-1000.pak, and then falls back to a name with the
    // process id. Another process can still take the name before it is used, which savePageArchive
    // handles.
    for (int n = 1; n <= kMostSlugTries; ++n) {
        std::string path = folder + "/" + slug + (n == 1 ? "" : "-" + std::to_string(n)) + ".pak";
        if (!exists(path)) return path;
    }
    return folder + "/" + slug + "-" + std::to_string(getpid()) + ".pak";
}

bool savePageArchive(PageMade* made, const std::string& name, const std::string& source, long long added,
                     std::string* why) {
    std::string folder = made->archivePath.substr(0, made->archivePath.find_last_of('/'));
    for (int attempt = 0; attempt < kMostSlugTries; ++attempt) {
        // The bytes are rebuilt on each attempt because the manifests name the archive path, and
        // that path changes when a name is taken.
        std::vector<uint8_t> bytes = archiveBytes(*made, name, source, added);
        std::string temporary = made->archivePath + kTemporaryMark + std::to_string(getpid());
        std::string failure;
        if (!writeSynced(temporary, bytes, &failure)) {
            *why = studioFormat("the page could not be saved in %s (%s)", pagesFolderForPeople(folder).c_str(),
                                failure.c_str());
            return false;
        }
        // Only a successful rename makes the page appear, so a failed write leaves no partial .pak
        // behind.
        if (renameNew(temporary, made->archivePath)) {
            syncFolder(folder);
            return true;
        }
        int e = errno;
        unlink(temporary.c_str());
        if (e != EEXIST) {
            *why = studioFormat("the page could not be saved in %s (%s)", pagesFolderForPeople(folder).c_str(),
                                strerror(e));
            return false;
        }
        // Another page took the name meanwhile: the next free one, written again as the manifests name it.
        made->archivePath = freeArchivePath(folder, name);
        // These point into made->archivePath's buffer and stay valid only while that string is
        // left unchanged.
        made->entry.normal.archive = made->archivePath.c_str();
        made->entry.detailed.archive = made->archivePath.c_str();
    }
    *why = "no free file name was found for the page";
    return false;
}

bool removePageArchive(const std::string& path, std::string* why) {
    // On failure why gets the system's text for errno, and the caller keeps the listing.
    if (unlink(path.c_str()) == 0) return true;
    *why = strerror(errno);
    return false;
}
