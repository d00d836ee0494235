// Family pages: the pages a family made from its own pictures, one archive
// each in the pages folder. Their "page.ini" is read strictly (page_ini.cpp)
// and every archive is checked whole before its page is shown: at start-up,
// when the folder is read again, and once more just before the page is built.
// A page whose archive went missing or was damaged in between is left out,
// never the end of the game. The archives stay on disk until shown.
#include "game/game.h"

#include "platform/platform.h"
#include "resources/resources.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

FamilyCatalogue familyCatalogue;

static const char kPageIniEntry[] = "page.ini";
// The textures the region and overlay models name.
static const char* const kPageTextures[] = {"white", "ink"};
static const char* const kOverlayEntries[] = {"list_nums", "list_kontur"};

// A page of the most regions the tool makes is a few megabytes; a larger file is read by nobody.
static const uint64_t kMostArchiveBytes = 64ull * 1024 * 1024;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

// Whether a model entry is there and reads as a model stream.
static bool checkModelEntry(const PakArchive* archive, const std::string& name, std::string* reason) {
    int32_t size = 0;
    const uint8_t* bytes = findEntry(archive, name.c_str(), &size);
    if (!bytes) return refuse(reason, "entry " + name + " is missing");
    std::vector<MeshRecord> records;
    if (!parseModelStream(bytes, (size_t)size, &records)) return refuse(reason, "entry " + name + " is no model");
    return true;
}

// Whether the file at path is one the game may read whole: a regular file of a page's size.
static bool checkArchiveFile(const std::string& path, std::string* reason) {
    uint64_t size = 0;
    if (!platformRegularFileSize(path, &size)) return refuse(reason, "it is missing or no regular file");
    if (size > kMostArchiveBytes)
        return refuse(reason, "it is larger than " + std::to_string(kMostArchiveBytes >> 20) + " MB");
    return true;
}

// Whether two reads of a page build the same page.
static bool sameEntry(const PageEntry& x, const PageEntry& y) {
    return x.pageId == y.pageId && x.colourCount == y.colourCount && memcmp(x.palette, y.palette, sizeof x.palette) == 0 &&
           memcmp(x.normal.regionCounts, y.normal.regionCounts, sizeof x.normal.regionCounts) == 0 &&
           memcmp(x.detailed.regionCounts, y.detailed.regionCounts, sizeof x.detailed.regionCounts) == 0;
}

// Whether two reads of a page would show the same page in the same place of the round.
static bool samePage(const FamilyPage& a, const FamilyPage& b) {
    return a.path == b.path && a.name == b.name && a.added == b.added && sameEntry(a.entry, b.entry);
}

static void reportSkipped(const std::string& path, const std::string& reason) {
    fprintf(stderr, "tintaria: skipping %s: %s\n", path.c_str(), reason.c_str());
}

// Reads and checks one archive of the folder into page; false, with why, when it cannot be shown.
static bool readFamilyPage(const std::string& path, FamilyPage* page, std::string* reason) {
    if (!checkArchiveFile(path, reason)) return false;
    PakArchive archive;
    if (!loadArchiveFile(&archive, path.c_str()))
        return refuse(reason, "it cannot be read as a page archive (unreadable, damaged or cut short)");
    bool usable = checkFamilyArchive(&archive, page, reason);
    clearArchive(&archive);
    page->path = path;
    return usable;
}

// The record of a page read now: the one already kept when nothing changed (pointers to it stay
// meaningful), else a new one. The archive names point into the record's own path.
static const FamilyPage* keepRecord(const FamilyPage& page) {
    for (const FamilyPage& kept : familyCatalogue.records)
        if (samePage(kept, page)) return &kept;
    familyCatalogue.records.push_back(page);
    FamilyPage& added = familyCatalogue.records.back();
    added.entry.normal.archive = added.path.c_str();
    added.entry.detailed.archive = added.path.c_str();
    return &added;
}

// The family record a variant belongs to, shown or not; null for a built-in variant.
static const FamilyPage* familyRecordOf(const PageVariant* variant) {
    for (const FamilyPage& page : familyCatalogue.records)
        if (&page.entry.normal == variant || &page.entry.detailed == variant) return &page;
    return nullptr;
}

// Takes a page out of the round of pages; its record stays.
static void stopShowing(const PageEntry* entry) {
    std::vector<const FamilyPage*>& shown = familyCatalogue.shown;
    for (size_t i = 0; i < shown.size(); ++i)
        if (&shown[i]->entry == entry) {
            shown.erase(shown.begin() + (long)i);
            return;
        }
}

// Whether the library's archive still holds the page the catalogue shows, to be built as it was read.
static bool checkOpenedPage(const PakArchive* archive, const FamilyPage* shown, std::string* reason) {
    FamilyPage found;
    if (!checkFamilyArchive(archive, &found, reason)) return false;
    if (!sameEntry(found.entry, shown->entry)) return refuse(reason, "its page.ini changed since the folder was read");
    return true;
}

// ---------------------------------------------------------------------------
// Family pages
// ---------------------------------------------------------------------------

bool checkFamilyArchive(const PakArchive* archive, FamilyPage* page, std::string* reason) {
    int32_t size = 0;
    const uint8_t* ini = findEntry(archive, kPageIniEntry, &size);
    if (!ini) return refuse(reason, "it has no page.ini");
    FamilyPage read;
    if (!parsePageIni((const char*)ini, (size_t)size, &read, reason)) return false;
    for (const PageVariant* variant : {&read.entry.normal, &read.entry.detailed}) {
        for (const PageRegion& region : variantRegions(&read.entry, variant))
            if (!checkModelEntry(archive, region.entryName, reason)) return false;
        std::string prefix = variant->entryPrefix ? variant->entryPrefix : "";
        for (const char* overlay : kOverlayEntries)
            if (!checkModelEntry(archive, prefix + overlay, reason)) return false;
    }
    for (const char* texture : kPageTextures)
        if (!findEntry(archive, texture, nullptr)) return refuse(reason, std::string("entry ") + texture + " is missing");
    *page = read;
    return true;
}

void loadFamilyPages(const std::string& folder) {
    familyCatalogue.folder = folder;
    rescanFamilyPages();
}

void rescanFamilyPages() {
    std::vector<const FamilyPage*> shown;
    std::vector<std::string> paths;
    std::string failure;
    if (!familyCatalogue.folder.empty())
        paths = platformPathsEndingWith(familyCatalogue.folder, ".pak", &failure);
    if (!failure.empty())
        fprintf(stderr, "tintaria: no family pages from %s: %s\n", familyCatalogue.folder.c_str(), failure.c_str());
    // By name, so that which of two files with one id is left out is the same every time.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        if (shown.size() >= FAMILY_PAGE_MOST_PAGES) {
            reportSkipped(path, "more than " + std::to_string(FAMILY_PAGE_MOST_PAGES) + " family pages");
            continue;
        }
        FamilyPage page;
        std::string reason;
        if (!readFamilyPage(path, &page, &reason)) {
            reportSkipped(path, reason);
            continue;
        }
        const FamilyPage* taken = nullptr;
        for (const FamilyPage* other : shown)
            if (other->entry.pageId == page.entry.pageId) taken = other;
        if (taken) {
            reportSkipped(path, "its id " + std::to_string(page.entry.pageId) + " is " + taken->path + "'s");
            continue;
        }
        shown.push_back(keepRecord(page));
    }
    std::sort(shown.begin(), shown.end(), [](const FamilyPage* a, const FamilyPage* b) {
        return a->added != b->added ? a->added < b->added : a->entry.pageId < b->entry.pageId;
    });
    familyCatalogue.shown = shown;

    // The next build of the page on the screen builds it as read now.
    const FamilyPage* current = familyRecordOf(currentPageVariant);
    const PageEntry* now = current ? findPage(current->entry.pageId) : nullptr;
    if (now) currentPageVariant = currentPageVariant == &current->entry.detailed ? &now->detailed : &now->normal;
}

const PageVariant* openBuildableVariant(const PageVariant* wanted) {
    const PageVariant* first = pageVariant(&pageCatalogue[0], settings->detailedPictures);
    const FamilyPage* family = familyRecordOf(wanted);
    if (!family) {
        // A built-in page, or none: the built-in archives are part of the game.
        const PageVariant* variant = variantPage(wanted) ? wanted : first;
        openArchive(variant->archive);
        return variant;
    }
    if (findPage(family->entry.pageId) != &family->entry) {
        // Left out when the folder was read again (reported then).
        openArchive(first->archive);
        return first;
    }
    // A page on the screen is built again from the archive the library holds (the file may have
    // changed since); any other reads its file, which must be one the game may read whole.
    std::string reason;
    PakArchive* archive = nullptr;
    if (archiveReferences(wanted->archive) > 0 || checkArchiveFile(family->path, &reason)) {
        archive = openArchiveIfReadable(wanted->archive);
        if (!archive) reason = "it cannot be read as a page archive (gone, damaged or cut short)";
    }
    if (archive && checkOpenedPage(archive, family, &reason)) return wanted;
    if (archive) releaseArchive(wanted->archive);
    reportSkipped(family->path, reason);
    stopShowing(&family->entry);
    openArchive(first->archive);
    return first;
}
