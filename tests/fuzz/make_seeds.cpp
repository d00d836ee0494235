// Writes the seeds of the archive, model, settings, "lang.ini", "page.ini", description and
// browser-command targets into <corpus>/<what>/: valid inputs made with the
// game's own writers, then the same cut short or with a count, length or size
// changed to one the bytes cannot hold. Image and sound seeds are made by
// tests/fuzz/make-media-seeds. Regression inputs are added by hand and never
// written here.
#include "platform/platform.h"
#include "resources/resources.h"
#include "store/store.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

static std::string corpusFolder;

// Builds the path as corpus/what/name, so the corpus folder and each target's subfolder must
// already exist, because fopen does not create folders. Any failure to open or write ends the
// whole run with status 1, so a partial corpus is never reported as success.
static void writeSeed(const char* what, const char* name, const Bytes& bytes) {
    std::string path = corpusFolder + "/" + what + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    // An empty seed skips fwrite and is left as a zero-length file; empty.cfg depends on this.
    if (!file || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

static void writeText(const char* what, const char* name, const std::string& text) {
    writeSeed(what, name, Bytes(text.begin(), text.end()));
}

// Takes the first size bytes. A size past the end is clamped, so the result is then a full copy
// rather than an out-of-range read.
static Bytes cut(const Bytes& bytes, size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + (size < bytes.size() ? size : bytes.size()));
}

// Writes value little-endian over four bytes at at, in a copy of bytes, so one valid seed can feed
// many patches. There is no bounds check: at + 4 must not exceed the size.
static Bytes patch32(Bytes bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (uint8_t)(value >> (8 * i));
    return bytes;
}

static Bytes patch8(Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// The offsets below read the archive as a 4-byte entry count, then for each entry a one-byte name
// length, the name and a 4-byte size. For "a.txt", 4 + 1 + 5 = 10 is therefore the first entry's
// size field.
static void pakSeeds() {
    PakArchive archive;
    addEntryFromMemory(&archive, "a.txt", "hello", 5);
    addEntryFromMemory(&archive, "empty", "", 0);
    // A third entry reuses the first entry's name "a.txt".
    addEntryFromMemory(&archive, "a.txt", "second", 6);
    Bytes valid;
    serializeArchive(&archive, valid);
    // The bytes are already serialized into valid, so the archive can be emptied before any seed
    // is written.
    clearArchive(&archive);
    writeSeed("pak", "valid.pak", valid);
    // Keeps only the 4-byte count and sets it to zero, giving an archive that claims no entries.
    writeSeed("pak", "no_entries.pak", patch32(cut(valid, 4), 0, 0));
    writeSeed("pak", "negative_count.pak", patch32(valid, 0, 0xFFFFFFFFu));
    writeSeed("pak", "count_beyond_bytes.pak", patch32(valid, 0, 0x7FFFFFFFu));
    // Drops the last 3 bytes, which ends the input inside the final entry's data.
    writeSeed("pak", "cut_in_data.pak", cut(valid, valid.size() - 3));
    // Ends at 12 bytes, two bytes into the first entry's 4-byte size field at offset 10.
    writeSeed("pak", "cut_in_size.pak", cut(valid, 4 + 1 + 5 + 2));
    // Offset 4 is the first entry's name-length byte, here set to 128.
    writeSeed("pak", "name_length_128.pak", patch8(valid, 4, 0x80));
    writeSeed("pak", "size_negative.pak", patch32(valid, 4 + 1 + 5, 0x80000000u));
    writeSeed("pak", "size_beyond_bytes.pak", patch32(valid, 4 + 1 + 5, 0x7FFFFFFFu));
}

// One triangle: three positions, three normals facing +z and three texture coordinates. alphaTest
// is always the opposite of transparent.
static MeshSource triangleMesh(const char* textureName, bool transparent) {
    MeshSource mesh;
    mesh.textureName = textureName;
    mesh.alphaTest = !transparent;
    mesh.transparent = transparent;
    for (int i = 0; i < 4; ++i) mesh.ambient[i] = mesh.diffuse[i] = mesh.specular[i] = 0.5f;
    mesh.shininess = 8.0f;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.texCoords = {0, 0, 1, 0, 0, 1};
    return mesh;
}

static void modelSeeds() {
    Bytes valid;
    // The second mesh's texture name is a procedural description in the same form as the
    // descriptionSeeds inputs.
    serializeModel({triangleMesh("sheet.png", false), triangleMesh("x#Plasma8?8?10?20?30", true)}, valid);
    writeSeed("model", "valid.mdl", valid);
    // Marker 0xFF: four section bytes before the count.
    Bytes section = {0xFF, 1, 2, 3, 4};
    // Skips valid's own first byte, the marker, so the copy is 0xFF, four section bytes, then the
    // count and meshes unchanged.
    section.insert(section.end(), valid.begin() + 1, valid.end());
    writeSeed("model", "with_section.mdl", section);
    // Byte 0 is the marker and the mesh count sits at 1 to 4. The first mesh's name length is at 5
    // and its name at 9. "sheet.png" has nine characters, so with its terminator it takes 10 bytes
    // and the material starts at 19.
    const size_t nameLength = 1 + 4, name = nameLength + 4, material = name + 10;
    // The triangle count follows the material, so this offset moves whenever MeshMaterial changes
    // size.
    const size_t triangles = material + sizeof(MeshMaterial);
    // Five bytes, the marker and a count of zero, make a model with no meshes.
    writeSeed("model", "no_meshes.mdl", patch32(cut(valid, 5), 1, 0));
    writeSeed("model", "count_beyond_bytes.mdl", patch32(valid, 1, 0x7FFFFFFFu));
    writeSeed("model", "count_negative.mdl", patch32(valid, 1, 0xFFFFFFFFu));
    writeSeed("model", "name_length_zero.mdl", patch32(valid, nameLength, 0));
    writeSeed("model", "name_beyond_bytes.mdl", patch32(valid, nameLength, 0x7FFFFFF0u));
    // name + 9 = 18 is the terminator after "sheet.png"; overwriting it leaves the name
    // unterminated.
    writeSeed("model", "name_unterminated.mdl", patch8(valid, name + 9, 'x'));
    // 0x01000000 asks for 16777216 triangles, far more than the bytes hold.
    writeSeed("model", "triangles_beyond_bytes.mdl", patch32(valid, triangles, 0x01000000u));
    writeSeed("model", "triangles_negative.mdl", patch32(valid, triangles, 0xFFFFFFFFu));
    // Ends inside the triangle data, a little past the count.
    writeSeed("model", "cut_in_triangles.mdl", cut(valid, triangles + 4 + 1 + 50));
    writeSeed("model", "cut_in_material.mdl", cut(valid, material + 20));
}

static void settingsSeeds() {
    // defaultSettings returns a heap object that this function owns and deletes once the bytes are
    // saved.
    Settings* s = defaultSettings();
    s->numbersMode = true;
    // Two pages are written: page 3 is painted while numbersMode is on and page 9 while it is off,
    // each with its own custom colour and painted region.
    selectPage(*s, 3);
    setCustomColour(*s, 0, 0.25, 0.5, 0.75);
    paintRegion(*s, 7, 0, 0, 0, 2);
    selectPage(*s, 9);
    s->numbersMode = false;
    paintRegion(*s, 4, 1.0, 0.0, 0.0, 0);
    setCustomColour(*s, 1, 0.1, 0.2, 0.3);
    s->numbersMode = true;
    // Three preserved bytes; the flags offset below counts on exactly three.
    s->preservedBytes = {1, 2, 3};
    Bytes valid;
    saveSettings(*s, valid);
    delete s;
    writeSeed("settings", "two_pages.cfg", valid);
    // Worked offsets: the preserved count sits at 4, so flags start at 8 + 3 = 11 after the 4-byte
    // count and the three bytes. From there language is at 14, detailed at 19, the palette count
    // at 25, the current slot at 25 + 4 + 32 = 61, the page count at 65 and the first page at 69.
    const size_t preserved = 4, flags = 8 + 3, language = flags + 3, detailed = language + 5;
    const size_t paletteCount = detailed + 1 + 5, currentSlot = paletteCount + 4 + 32, pageCount = currentSlot + 4;
    const size_t firstPage = pageCount + 4;
    // Keeps 20 bytes, up to and including the detailed byte, and zeroes the leading format word.
    writeSeed("settings", "short_format.cfg", patch32(cut(valid, detailed + 1), 0, 0));
    // Drops the last 20 bytes, which are taken to lie inside the second page written.
    writeSeed("settings", "cut_in_second_page.cfg", cut(valid, valid.size() - 20));
    writeSeed("settings", "preserved_beyond_bytes.cfg", patch32(valid, preserved, 0x7FFFFFFFu));
    writeSeed("settings", "preserved_negative.cfg", patch32(valid, preserved, 0xFFFFFFFFu));
    // Sets the first flag byte to 7 and the one after it to 0xFF.
    writeSeed("settings", "flags_damaged.cfg", patch8(patch8(valid, flags, 7), flags + 1, 0xFF));
    writeSeed("settings", "language_unknown.cfg", patch32(valid, language, 99));
    writeSeed("settings", "palette_beyond_bytes.cfg", patch32(valid, paletteCount, 0x7FFFFFFFu));
    // Only two pages were saved, slots 0 and 1, so slot 2 points past them.
    writeSeed("settings", "slot_beyond_pages.cfg", patch32(valid, currentSlot, 2));
    writeSeed("settings", "pages_beyond_bytes.cfg", patch32(valid, pageCount, 0x7FFFFFFFu));
    // Offset 73 is a 32-bit count four bytes into the first page, raised to 0x40000000.
    writeSeed("settings", "page_list_beyond_bytes.cfg", patch32(valid, firstPage + 4, 0x40000000u));
    writeSeed("settings", "empty.cfg", Bytes());
}

// Covers a plain key, a [language] section with CRLF endings, an unknown code, words and tabs
// around two default= keys, a final line with no newline, and empty input.
static void languageSeeds() {
    writeText("lang_ini", "de.ini", "default=de\n");
    writeText("lang_ini", "section_fr.ini", "[language]\r\ndefault=fr\r\n");
    writeText("lang_ini", "unknown.ini", "default=xx\n");
    writeText("lang_ini", "third_word.ini", "  one\tdefault=ru  default=es ");
    writeText("lang_ini", "unterminated.ini", "default=es");
    writeText("lang_ini", "empty.ini", "");
}

static void pageIniSeeds() {
    // Three colours, with one palette entry and one count per colour in both variants.
    const std::string valid =
        "format=1\nid=1234567\nname=Our dog\nadded=1700000000\nkind=photo\ncolours=3\n"
        "palette=ff0000 00ff80 0a0b0c\nnormal=2 1 1\ndetailed=3 1 2\nsource=dog.jpg\n";
    writeText("page_ini", "valid.ini", valid);
    // The id is the largest 32-bit signed value and the name is multi-byte UTF-8. Nine colours are
    // given, and the text has no final newline.
    writeText("page_ini", "nine_colours.ini",
              "format=1\nid=2147483647\nname=Sch\xc3\xb6n \xf0\x9f\x90\xb1\nadded=0\nkind=lines\ncolours=9\n"
              "palette=000000 111111 222222 333333 444444 555555 666666 777777 888888\n"
              "normal=1 1 1 1 1 1 1 1 991\ndetailed=111 111 111 111 111 111 111 111 111");
    // Cuts the valid text at half its length, which ends the input partway through its keys.
    writeText("page_ini", "cut.ini", valid.substr(0, valid.size() / 2));
    // The counts include 999 and a number too large for 64 bits.
    writeText("page_ini", "count_beyond_most.ini", "format=1\nid=1000000\nname=x\nadded=1\nkind=drawing\ncolours=2\n"
                                                    "palette=ffffff 000000\nnormal=999 1\ndetailed=1 99999999999999999999\n");
    writeText("page_ini", "crlf.ini", "format=1\r\nid=1000000\r\n");
    // Adds a second id= line after a complete page.
    writeText("page_ini", "repeated.ini", valid + "id=1000001\n");
    // The name holds an overlong UTF-8 sequence followed by a three-byte sequence cut short.
    writeText("page_ini", "bad_utf8.ini", "format=1\nid=1000000\nname=\xc0\xaf\xe2\x82\n");
    writeText("page_ini", "empty.ini", "");
}

static void descriptionSeeds() {
    // Edge cases for the description reader: sides of one, a number past 64 bits, explicit signs,
    // a negative size, a 4096 side, too few fields and a single character.
    writeText("procedural", "plasma.txt", "x#Plasma64?64?255?128?0");
    writeText("procedural", "fire.txt", "x#Fire32?32");
    writeText("procedural", "fire_thin.txt", "x#Fire1?2");
    writeText("procedural", "fire_flat.txt", "x#Fire8?1");
    writeText("procedural", "long_number.txt", "x#Plasma99999999999999999999?1?1?1?1");
    writeText("procedural", "signs.txt", "x#Plasma4?4?-1?+300?7");
    writeText("procedural", "negative_size.txt", "x#Fire-4?4");
    writeText("procedural", "largest.txt", "x#Fire4096?4096");
    writeText("procedural", "cut.txt", "x#Plasma4?4?1");
    writeText("procedural", "one_char.txt", "x");
}

static void browserSeeds() {
    writeText("browser_command", "quoted.txt", "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"");
    writeText("browser_command", "plain.txt", "C:\\PROGRA~1\\IE\\IEXPLORE.EXE %1");
    writeText("browser_command", "no_exe.txt", "\"/usr/bin/browser\" %1");
    // Written as raw bytes because a string literal would stop at the NUL; the bytes after it test
    // that reading ends there.
    writeSeed("browser_command", "terminated.bin", Bytes{'a', '.', 'e', 'x', 'e', 0, 'x', 'y'});
    writeText("browser_command", "quote_only.txt", "\"");
}

// Takes exactly one argument, the corpus folder, and returns 2 otherwise. Every target subfolder
// must exist before the run starts.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    corpusFolder = argv[1];
    pakSeeds();
    modelSeeds();
    settingsSeeds();
    languageSeeds();
    pageIniSeeds();
    descriptionSeeds();
    browserSeeds();
    return 0;
}
