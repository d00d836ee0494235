// Gettext PO files, the form the dialog texts are kept and translated in: a
// small strict reader of the part of the format the texts use (one message
// per context, no plural forms, UTF-8) and the quoting the importer writes.
// The reader turns any other input into a refusal naming the line, never a
// crash; it depends on nothing but the standard library, so it can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One message: its context, the English text and the translation.
struct PoMessage {
    bool hasContext;
    std::string context;  // msgctxt
    std::string id;       // msgid: the English text
    std::string text;     // msgstr: the translation; empty when untranslated
    bool fuzzy;           // marked "#, fuzzy": a guess that waits for a translator
    int line;             // line of the entry's first keyword, for messages
};

// A whole file: the header entry's fields and the messages in file order.
struct PoCatalogue {
    std::string header;  // the msgstr of the entry whose msgid is empty
    std::vector<PoMessage> messages;
};

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// Reads a PO file's bytes; false with "line N: what went wrong" in *error when they are not UTF-8 text
// in the supported part of the format, lack a header that declares charset=UTF-8, or repeat a message.
bool parsePoCatalogue(const uint8_t* bytes, size_t size, PoCatalogue* catalogue, std::string* error);
// The value of a header field ("Language", "Content-Type", ...) with blanks trimmed; empty when absent.
std::string poHeaderField(const PoCatalogue& catalogue, const std::string& name);

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// The text as a PO string: in double quotes, with backslash, quote, tab and line break escaped.
std::string poQuoted(const std::string& text);
