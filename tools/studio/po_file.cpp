// The PO reader: the file is checked to be UTF-8 text first, then read line by
// line into entries (comments and flags, msgctxt, msgid, msgstr, continued by
// string lines). Whatever msgfmt would accept beyond that — plural forms,
// escapes other than \\ \" \n \t, other charsets — is refused, as is anything
// msgfmt itself refuses; a refusal names the line.
#include "tools/studio/po_file.h"

#include <set>
#include <tuple>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The string that a continuation line adds to.
enum PoField { FIELD_NONE, FIELD_CONTEXT, FIELD_ID, FIELD_TEXT };

// The state of one reading: the entry being read and what came before it.
struct PoReader {
    PoCatalogue* catalogue;
    std::string* error;
    int lineNumber;
    // The entry being read.
    PoMessage entry;
    bool started;  // a keyword of it has been read
    bool hasId, hasText;
    PoField field;
    // Flags seen since the last entry; they belong to the next one.
    bool pendingFuzzy;
    bool headerSeen;
    int headerLine;
    std::set<std::tuple<bool, std::string, std::string>> seen;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool refuse(PoReader* r, int line, const std::string& what) {
    *r->error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// Length of the UTF-8 sequence at b[at]; 0 when it is none (overlong forms,
// surrogates and values past U+10FFFF included).
static size_t utf8SequenceLength(const uint8_t* b, size_t size, size_t at) {
    uint8_t lead = b[at];
    if (lead < 0x80) return 1;
    size_t length;
    uint32_t value, least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (size - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((b[at + i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (b[at + i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// Text is UTF-8 without control characters other than tab and line ends (LF or CR LF).
static bool checkText(PoReader* r, const uint8_t* bytes, size_t size) {
    int line = 1;
    for (size_t at = 0; at < size;) {
        uint8_t c = bytes[at];
        if (c == '\n') ++line;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return refuse(r, line, "a control character");
        if (c == 0x7F) return refuse(r, line, "a control character");
        if (c == '\r' && (at + 1 == size || bytes[at + 1] != '\n'))
            return refuse(r, line, "a carriage return that does not end a line");
        size_t length = utf8SequenceLength(bytes, size, at);
        if (length == 0) return refuse(r, line, "bytes that are not UTF-8");
        at += length;
    }
    return true;
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

static size_t skipBlanks(const std::string& line, size_t at) {
    while (at < line.size() && isBlank(line[at])) ++at;
    return at;
}

static bool startsWith(const std::string& line, size_t at, const char* word) {
    return line.compare(at, std::char_traits<char>::length(word), word) == 0;
}

// Reads the string literal at line[at] (its opening quote) onto *out; only blanks may follow it.
static bool readString(PoReader* r, const std::string& line, size_t at, std::string* out) {
    if (at >= line.size() || line[at] != '"') return refuse(r, r->lineNumber, "expected a string in double quotes");
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            if (skipBlanks(line, at + 1) != line.size()) return refuse(r, r->lineNumber, "text after the string");
            return true;
        }
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++at == line.size()) break;
        switch (line[at]) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        default: return refuse(r, r->lineNumber, std::string("unsupported escape \\") + line[at]);
        }
    }
    return refuse(r, r->lineNumber, "a string without its closing quote");
}

static void clearEntry(PoReader* r) {
    r->entry = PoMessage{false, std::string(), std::string(), std::string(), false, 0};
    r->started = r->hasId = r->hasText = false;
    r->field = FIELD_NONE;
}

// Files the entry read so far, if any: the header or a message.
static bool finishEntry(PoReader* r) {
    if (!r->started) return true;
    PoMessage& m = r->entry;
    if (!r->hasId) return refuse(r, m.line, "msgctxt without msgid");
    if (!r->hasText) return refuse(r, m.line, "msgid without msgstr");
    if (!m.hasContext && m.id.empty()) {
        if (r->headerSeen) return refuse(r, m.line, "a second header (msgid \"\")");
        if (!r->catalogue->messages.empty()) return refuse(r, m.line, "the header (msgid \"\") must come first");
        r->headerSeen = true;
        r->headerLine = m.line;
        r->catalogue->header = m.text;
    } else {
        if (m.id.empty()) return refuse(r, m.line, "an empty msgid");
        if (!r->seen.insert(std::make_tuple(m.hasContext, m.context, m.id)).second)
            return refuse(r, m.line, "the same message given twice");
        r->catalogue->messages.push_back(m);
    }
    clearEntry(r);
    return true;
}

// A keyword line: msgctxt, msgid or msgstr and its string.
static bool readKeyword(PoReader* r, const std::string& line, size_t at) {
    if (startsWith(line, at, "msgid_plural") || startsWith(line, at, "msgstr["))
        return refuse(r, r->lineNumber, "plural forms are not used by these texts");
    PoField field;
    size_t length;
    if (startsWith(line, at, "msgctxt")) {
        field = FIELD_CONTEXT, length = 7;
    } else if (startsWith(line, at, "msgid")) {
        field = FIELD_ID, length = 5;
    } else if (startsWith(line, at, "msgstr")) {
        field = FIELD_TEXT, length = 6;
    } else {
        return refuse(r, r->lineNumber, "expected msgctxt, msgid, msgstr, a string or a comment");
    }
    if (at + length >= line.size() || !isBlank(line[at + length]))
        return refuse(r, r->lineNumber, "expected a blank and a string after the keyword");
    // msgctxt and msgid begin an entry, ending the one before when it is whole.
    if (field != FIELD_TEXT && r->hasText && !finishEntry(r)) return false;
    PoMessage& m = r->entry;
    if (field == FIELD_CONTEXT && (m.hasContext || r->hasId)) return refuse(r, r->lineNumber, "msgctxt out of place");
    if (field == FIELD_ID && r->hasId) return refuse(r, r->lineNumber, "msgid without msgstr before it");
    if (field == FIELD_TEXT && (!r->hasId || r->hasText)) return refuse(r, r->lineNumber, "msgstr out of place");
    if (!r->started) {
        r->started = true;
        m.line = r->lineNumber;
        m.fuzzy = r->pendingFuzzy;
        r->pendingFuzzy = false;
    }
    std::string* target = field == FIELD_CONTEXT ? &m.context : field == FIELD_ID ? &m.id : &m.text;
    if (field == FIELD_CONTEXT) m.hasContext = true;
    if (field == FIELD_ID) r->hasId = true;
    if (field == FIELD_TEXT) r->hasText = true;
    r->field = field;
    return readString(r, line, skipBlanks(line, at + length), target);
}

// A comment line; "#, fuzzy" marks the next entry. Comments stand before an entry, never inside one.
static bool readComment(PoReader* r, const std::string& line, size_t at) {
    if (r->started && !r->hasText) return refuse(r, r->lineNumber, "a comment inside an entry");
    if (!finishEntry(r)) return false;
    if (!startsWith(line, at, "#,")) return true;
    size_t from = at + 2;
    while (from <= line.size()) {
        size_t comma = line.find(',', from);
        if (comma == std::string::npos) comma = line.size();
        size_t a = skipBlanks(line, from), b = comma;
        while (b > a && isBlank(line[b - 1])) --b;
        if (line.compare(a, b - a, "fuzzy") == 0) r->pendingFuzzy = true;
        from = comma + 1;
    }
    return true;
}

static bool readLine(PoReader* r, std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = skipBlanks(line, 0);
    if (at == line.size()) {
        if (r->started && !r->hasText) return refuse(r, r->lineNumber, "an entry ends before its msgstr");
        return finishEntry(r);
    }
    if (line[at] == '#') return readComment(r, line, at);
    if (line[at] == '"') {
        if (r->field == FIELD_NONE) return refuse(r, r->lineNumber, "a string outside an entry");
        PoMessage& m = r->entry;
        return readString(r, line, at, r->field == FIELD_CONTEXT ? &m.context : r->field == FIELD_ID ? &m.id : &m.text);
    }
    return readKeyword(r, line, at);
}

static std::string trimmed(const std::string& s) {
    size_t a = skipBlanks(s, 0), b = s.size();
    while (b > a && isBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Whether a Content-Type value names UTF-8 as its charset (case does not matter).
static bool declaresUtf8(const std::string& contentType) {
    size_t at = contentType.find("charset=");
    if (at == std::string::npos) return false;
    std::string charset = trimmed(contentType.substr(at + 8, contentType.find(';', at) - (at + 8)));
    if (charset.size() != 5) return false;
    const char* want = "utf-8";
    for (size_t i = 0; i < 5; ++i) {
        char c = charset[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

bool parsePoCatalogue(const uint8_t* bytes, size_t size, PoCatalogue* catalogue, std::string* error) {
    *catalogue = PoCatalogue();
    PoReader r;
    r.catalogue = catalogue;
    r.error = error;
    r.lineNumber = 0;
    r.pendingFuzzy = false;
    r.headerSeen = false;
    r.headerLine = 0;
    clearEntry(&r);
    bool read = checkText(&r, bytes, size);
    const char* text = reinterpret_cast<const char*>(bytes);
    for (size_t start = 0; read && start < size;) {
        size_t end = start;
        while (end < size && text[end] != '\n') ++end;
        ++r.lineNumber;
        read = readLine(&r, std::string(text + start, end - start));
        start = end + 1;
    }
    if (read && r.started && !r.hasText) read = refuse(&r, r.entry.line, "the file ends before the entry's msgstr");
    if (read) read = finishEntry(&r);
    if (read && !r.headerSeen) read = refuse(&r, 1, "no header entry (msgid \"\")");
    if (read && !declaresUtf8(poHeaderField(*catalogue, "Content-Type")))
        read = refuse(&r, r.headerLine, "the header must declare \"Content-Type: text/plain; charset=UTF-8\"");
    if (!read) *catalogue = PoCatalogue();
    return read;
}

std::string poHeaderField(const PoCatalogue& catalogue, const std::string& name) {
    const std::string& h = catalogue.header;
    for (size_t start = 0; start < h.size();) {
        size_t end = h.find('\n', start);
        if (end == std::string::npos) end = h.size();
        if (h.compare(start, name.size(), name) == 0 && start + name.size() < end && h[start + name.size()] == ':')
            return trimmed(h.substr(start + name.size() + 1, end - start - name.size() - 1));
        start = end + 1;
    }
    return "";
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

std::string poQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out + "\"";
}
