// libFuzzer target: arbitrary bytes and option words through both ways to
// the events of XML PARSE, the queue qZt_xe_xmlparse builds in one call and
// the events CBL_XMLPARSE_INTERFACE delivers one per call; they must be
// equal. A third pass ends the statement early with the cleanup call.
// Sanitizer reports and leaks end the run like a difference does.
//
// Input: when the first byte is below 0x20 it is the option byte (bit 0
// national, bit 1 EBCDIC, bit 2 the tree bit, which XML PARSE ignores, bit 3
// the run-time code set IBM-1140 instead of UTF-8, bit 4 a validating parse
// with the validate-only and system-identifier bits, which XML PARSE
// ignores, set too) and the document follows;
// otherwise the whole input is the document, parsed with no options (so
// plain XML files serve as seeds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cobxml.h"
#include "platform/runtime.h"
#include "two_paths.h"
#include "xmlparse/interface.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A low nesting bound, so that the bound is reached by small inputs.
    setenv("XD_MAX_NESTING", "12", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    int32_t options = 0;
    int32_t codeset = XD_CODESET_UTF8;
    std::string doc(reinterpret_cast<const char *>(data), size);
    if (size > 0 && data[0] < 0x20) {
        options = data[0] & (XD_PARSE_NATIONAL | XD_PARSE_EBCDIC | XD_PARSE_TREE);
        if (data[0] & 0x08)
            codeset = XD_CODESET_IBM1140;
        if (data[0] & 0x10)
            options |= XD_PARSE_VALIDATE | XD_PARSE_VALIDATE_ONLY | XD_PARSE_SYSTEM_ID;
        doc.erase(0, 1);
    }
    rt_set_codeset(codeset);
    std::vector<two_paths::Event> want = two_paths::queued(doc, options);
    // Read from the first call, and (plain UTF-8 of any size) from the
    // second call on.
    for (size_t defer_from : {size_t{XD_DEFER_FROM_DEFAULT}, size_t{1}}) {
        xd_xmlparse_set_defer_from(defer_from);
        std::vector<two_paths::Event> got = two_paths::delivered(doc, options);
        std::string diff = two_paths::first_difference(want, got);
        if (!diff.empty()) {
            std::fprintf(stderr, "delivered events differ from the queue (deferred from %zu): %s\n",
                         defer_from, diff.c_str());
            std::abort();
        }
    }
    // Cleanup part way through.
    if (want.size() > 1) {
        size_t stop = 1 + size % (want.size() - 1);
        xd_parse_info *queue = nullptr;
        char *text = nullptr;
        two_paths::Event e;
        for (size_t i = 0; i < stop; ++i)
            if (!two_paths::deliver_one(&queue, &text, doc, options, &e))
                break;
        two_paths::cleanup(&queue, &text);
    }
    xd_xmlparse_set_defer_from(XD_DEFER_FROM_DEFAULT);
    rt_set_codeset(XD_CODESET_UTF8);
    return 0;
}
