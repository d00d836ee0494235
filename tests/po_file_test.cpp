// The PO reader of the content builder: the parts of the format that the
// dialog texts and the gettext tools write are read as gettext reads them, and
// everything else is refused with the line it stands on.
#include "tools/studio/po_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

const std::string kHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Language: de\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

bool parse(const std::string& text, PoCatalogue* catalogue, std::string* error) {
    // The size is passed with the bytes, so a text holding a zero byte is read to its end, and the
    // cast lets the cases feed bytes that are not UTF-8.
    return parsePoCatalogue(reinterpret_cast<const uint8_t*>(text.data()), text.size(), catalogue, error);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

// What msgmerge, msginit and editors write: comments of every kind, flags, continued strings,
// escapes, obsolete entries, Windows line ends, a message without context, no final line end.
TEST(PoFile, ReadsWhatTheGettextToolsWrite) {
    std::string text =
        "# translator's comment\r\n"
        "#, fuzzy\r\n" +
        kHeader +
        "#. where it appears\n"
        "#: languages.cpp:12\n"
        "#, c-format, fuzzy\n"
        "#| msgid \"Old\"\n"
        "msgctxt \"help.intro\"\n"
        "msgid \"\"\n"
        "\"Pick a tube, \"\n"
        "\"then click.\"\n"
        "msgstr \"Nimm \\\"eine\\\" Tube,\\n\\tdann \\\\ klicke.\"\n"
        "\n"
        "#~ msgctxt \"gone\"\n"
        "#~ msgid \"Gone\"\n"
        "#~ msgstr \"Weg\"\n"
        "\n"
        "msgid \"Yes\"\n"
        "msgstr \"Ja\"";
    PoCatalogue catalogue;
    std::string error;
    ASSERT_TRUE(parse(text, &catalogue, &error)) << error;
    // The fields come from the header's msgstr. Each field ends at an escaped line break, and the
    // name is followed by ": ".
    EXPECT_EQ("de", poHeaderField(catalogue, "Language"));
    EXPECT_EQ("text/plain; charset=UTF-8", poHeaderField(catalogue, "Content-Type"));
    // A field that is not there reads as the empty string.
    EXPECT_EQ("", poHeaderField(catalogue, "Lang")) << "a field is named whole";
    // Two messages are counted: the header and the #~ entry are not among them.
    ASSERT_EQ(2u, catalogue.messages.size());
    const PoMessage& intro = catalogue.messages[0];
    EXPECT_TRUE(intro.hasContext);
    EXPECT_EQ("help.intro", intro.context);
    EXPECT_EQ("Pick a tube, then click.", intro.id);
    EXPECT_EQ("Nimm \"eine\" Tube,\n\tdann \\ klicke.", intro.text);
    // Here fuzzy is one of several comma-separated flags on its line.
    EXPECT_TRUE(intro.fuzzy);
    EXPECT_EQ(12, intro.line);
    const PoMessage& yes = catalogue.messages[1];
    EXPECT_FALSE(yes.hasContext);
    EXPECT_EQ("Yes", yes.id);
    EXPECT_EQ("Ja", yes.text);
    EXPECT_FALSE(yes.fuzzy) << "flags belong to the entry after them only";
}

// Each expected error is the start of the message the parser gives, and it is checked from the
// start of the error.
TEST(PoFile, RefusesAnythingElseNamingTheLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // This is a whole entry with a context, three lines long. It is the "no header" case as it
    // stands, and it is doubled for "a message twice".
    const std::string entry = "msgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n";
    const Case cases[] = {
        {"nothing at all", "", "line 1: no header entry"},
        {"no header", entry, "line 1: no header entry"},
        {"another charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n",
         "line 1: the header must declare"},
        {"header without a charset", "msgid \"\"\nmsgstr \"Language: de\\n\"\n", "line 1: the header must declare"},
        {"header after a message", entry + "\n" + kHeader, "line 5: the header (msgid \"\") must come first"},
        {"two headers", kHeader + kHeader, "line 6: a second header"},
        {"bytes that are not UTF-8", kHeader + "msgid \"a\"\nmsgstr \"\xFF\"\n", "line 7: bytes that are not UTF-8"},
        {"an overlong sequence", kHeader + "msgid \"\xC0\xAF\"\nmsgstr \"b\"\n", "line 6: bytes that are not UTF-8"},
        {"a surrogate", kHeader + "msgid \"\xED\xA0\x80\"\nmsgstr \"b\"\n", "line 6: bytes that are not UTF-8"},
        {"a sequence cut off by the end", kHeader + "msgid \"a\"\nmsgstr \"\xE2\x82", "line 7: bytes that are not"},
        {"a zero byte", kHeader + "msgid \"a\"\nmsgstr \"b" + std::string(1, '\0') + "\"\n",
         "line 7: a control character"},
        {"a carriage return inside a line", kHeader + "msgid \"a\r\"\nmsgstr \"b\"\n", "line 6: a carriage return"},
        {"an unknown keyword", kHeader + "msgfoo \"a\"\n", "line 6: expected msgctxt, msgid"},
        {"a keyword without a blank", kHeader + "msgid\"a\"\nmsgstr \"b\"\n", "line 6: expected a blank"},
        {"a plural", kHeader + "msgid \"a\"\nmsgid_plural \"as\"\n", "line 7: plural forms"},
        {"a plural translation", kHeader + "msgid \"a\"\nmsgstr[0] \"b\"\n", "line 7: plural forms"},
        {"an escape gettext knows but these texts do not use", kHeader + "msgid \"a\"\nmsgstr \"\\x41\"\n",
         "line 7: unsupported escape \\x"},
        {"a backslash at the end", kHeader + "msgid \"a\"\nmsgstr \"b\\", "line 7: a string without its closing"},
        {"a string left open", kHeader + "msgid \"a\nmsgstr \"b\"\n", "line 6: a string without its closing"},
        {"text after the string", kHeader + "msgid \"a\" x\nmsgstr \"b\"\n", "line 6: text after the string"},
        {"no string", kHeader + "msgid a\nmsgstr \"b\"\n", "line 6: expected a string"},
        {"msgstr first", kHeader + "msgstr \"b\"\n", "line 6: msgstr out of place"},
        {"two msgstr", kHeader + "msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", "line 8: msgstr out of place"},
        {"msgid twice", kHeader + "msgid \"a\"\nmsgid \"b\"\n", "line 7: msgid without msgstr"},
        {"msgctxt after msgid", kHeader + "msgid \"a\"\nmsgctxt \"k\"\n", "line 7: msgctxt out of place"},
        {"msgctxt twice", kHeader + "msgctxt \"k\"\nmsgctxt \"l\"\n", "line 7: msgctxt out of place"},
        {"msgctxt alone", kHeader + "msgctxt \"k\"\n#. note\nmsgid \"a\"\nmsgstr \"b\"\n",
         "line 7: a comment inside an entry"},
        {"a blank line inside an entry", kHeader + "msgid \"a\"\n\nmsgstr \"b\"\n", "line 7: an entry ends before"},
        {"the end inside an entry", kHeader + "msgctxt \"k\"\nmsgid \"a\"\n", "line 6: the file ends before"},
        {"a string outside an entry", kHeader + "\"a\"\n", "line 6: a string outside an entry"},
        {"an empty msgid with a context", kHeader + "msgctxt \"k\"\nmsgid \"\"\nmsgstr \"b\"\n",
         "line 6: an empty msgid"},
        {"a message twice", kHeader + entry + "\n" + entry, "line 10: the same message given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoCatalogue catalogue;
        // The catalogue starts with a leftover message, so the check below shows that a refusal
        // empties what was already there.
        catalogue.messages.push_back(PoMessage{true, "left", "over", "", false, 1});
        std::string error;
        EXPECT_FALSE(parse(c.text, &catalogue, &error));
        // A position of 0 means the error starts with the expected words. Whatever follows them is
        // left unchecked.
        EXPECT_EQ(0u, error.find(c.error)) << error;
        // Both the messages and the header must be empty after any failing case.
        EXPECT_TRUE(catalogue.messages.empty() && catalogue.header.empty()) << "a refusal leaves nothing behind";
    }
}

// The same message under two contexts, or two messages in one context, are different messages.
TEST(PoFile, ContextAndEnglishTogetherNameAMessage) {
    PoCatalogue catalogue;
    std::string error;
    // Four entries are given: (a, Yes), (b, Yes), (a, No) and Yes with no context. No pair repeats
    // both its context and its English, so none of them is refused as given twice.
    std::string text = kHeader + "msgctxt \"a\"\nmsgid \"Yes\"\nmsgstr \"Ja\"\n\nmsgctxt \"b\"\nmsgid \"Yes\"\n" +
                       "msgstr \"Ja\"\n\nmsgctxt \"a\"\nmsgid \"No\"\nmsgstr \"Nein\"\n\nmsgid \"Yes\"\nmsgstr \"Ja\"\n";
    ASSERT_TRUE(parse(text, &catalogue, &error)) << error;
    // A message without a context is also apart from one with a context and the same msgid.
    EXPECT_EQ(4u, catalogue.messages.size());
}

// What the importer writes reads back as the same text, whatever the text holds.
TEST(PoFile, QuotedTextsReadBackUnchanged) {
    // The texts hold quotes, backslashes, a line break, a tab, non-ASCII UTF-8 bytes, and a
    // backslash followed by n that must stay two characters.
    const std::string texts[] = {"plain", "two\nlines", "a \"quoted\" word", "back\\slash", "tab\there",
                                 "Tu veux arr\xC3\xAAter de jouer\xC2\xA0?", "\\n is not a line break"};
    for (const std::string& original : texts) {
        SCOPED_TRACE(original);
        PoCatalogue catalogue;
        std::string error;
        // poQuoted's result is placed after msgstr as it stands, so it must bring its own quotes
        // and escapes.
        ASSERT_TRUE(parse(kHeader + "msgid \"x\"\nmsgstr " + poQuoted(original) + "\n", &catalogue, &error)) << error;
        ASSERT_EQ(1u, catalogue.messages.size());
        // Reading back gives exactly the original bytes, so quoting and reading undo each other
        // for every text in the list.
        EXPECT_EQ(original, catalogue.messages[0].text);
    }
}
