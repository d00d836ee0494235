// The content builder's PO reader on arbitrary bytes: it reads only the bytes
// it is given, a refusal leaves an empty catalogue and says why, and what it
// accepts is written back by the importer's quoting as the same messages.
#include "fuzz_target.h"

#include "tools/studio/po_file.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PoCatalogue catalogue;
    std::string error;
    if (!parsePoCatalogue(data, size, &catalogue, &error)) {
        FUZZ_CHECK(catalogue.messages.empty() && catalogue.header.empty());
        FUZZ_CHECK(error.compare(0, 5, "line ") == 0);
        return 0;
    }
    std::string again = "msgid \"\"\nmsgstr " + poQuoted(catalogue.header) + "\n";
    for (const PoMessage& m : catalogue.messages) {
        FUZZ_CHECK(!m.id.empty() && m.line >= 1);
        if (m.hasContext) again += "\nmsgctxt " + poQuoted(m.context);
        again += "\nmsgid " + poQuoted(m.id) + "\nmsgstr " + poQuoted(m.text) + "\n";
    }
    PoCatalogue reread;
    FUZZ_CHECK(parsePoCatalogue(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &reread, &error));
    FUZZ_CHECK(reread.header == catalogue.header && reread.messages.size() == catalogue.messages.size());
    for (size_t i = 0; i < reread.messages.size(); ++i) {
        const PoMessage& a = catalogue.messages[i];
        const PoMessage& b = reread.messages[i];
        FUZZ_CHECK(a.hasContext == b.hasContext && a.context == b.context && a.id == b.id && a.text == b.text);
    }
    return 0;
}
