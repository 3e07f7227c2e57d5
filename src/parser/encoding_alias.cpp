// Canonical names of declared encodings: known spellings map to one name
// that the transcoding service accepts; others pass through unchanged.
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include <xercesc/util/XMLString.hpp>

#include "parser/encoding_alias.h"

#include "platform/alloc.h"

namespace {

struct Alias {
    const char *spelling;  // upper case, compared unit for unit
    const char *canonical;
};

// In table order; the first match decides.
const Alias kAliases[] = {
    {"UTF16", "UTF-16"},       {"UTF-16", "UTF-16"},       {"IBM1200", "UTF-16"},
    {"IBM-1200", "UTF-16"},    {"UCS2", "UTF-16"},         {"UTF-16 (BE)", "UTF-16BE"},
    {"UTF-16BE", "UTF-16BE"},  {"UTF-16 (LE)", "UTF-16LE"}, {"UTF-16LE", "UTF-16LE"},
    {"UTF8", "UTF-8"},         {"UTF-8", "UTF-8"},         {"UCS4", "UCS-4"},
    {"UCS-4", "UCS-4"},        {"UCS_4", "UCS-4"},         {"UCS-4 (BE)", "UCS-4BE"},
    {"UCS-4BE", "UCS-4BE"},    {"UCS-4 (LE)", "UCS-4LE"},  {"UCS-4LE", "UCS-4LE"},
    {"IBM037", "IBM037"},      {"EBCDIC-CP-US", "IBM037"}, {"CP037", "IBM037"},
    {"CP-037", "IBM037"},      {"CP_037", "IBM037"},       {"IBM-037", "IBM037"},
    {"CCSID-037", "IBM037"},   {"CCSID_037", "IBM037"},    {"IBM1140", "IBM1140"},
    {"IBM01140", "IBM1140"},   {"CCSID01140", "IBM1140"},  {"CP01140", "IBM1140"},
    {"IBM-1140", "IBM1140"},   {"CP1140", "IBM1140"},      {"CP-1140", "IBM1140"},
    {"CP_1140", "IBM1140"},    {"CCSID-1140", "IBM1140"},  {"CCSID_1140", "IBM1140"},
};

// The loop cannot run past the end of s: a shorter s meets its zero terminator while ascii still
// has a character, and the two differ.
bool equals(const XMLCh *s, const char *ascii) {
    for (; *ascii != '\0'; ++s, ++ascii)
        if (*s != static_cast<XMLCh>(static_cast<unsigned char>(*ascii)))
            return false;
    // Rejects a longer name that merely begins with the spelling: "UTF-16LE" against "UTF-16"
    // leaves s at "L".
    return *s == 0;
}

} // namespace

bool xd_encoding_alias(XMLCh **name) {
    if (name == nullptr || *name == nullptr)
        return false;
    // Canonical names have rows of their own, so "UTF-8" is also replaced, by an equal copy, and
    // gives true.
    for (const Alias &a : kAliases) {
        if (!equals(*name, a.spelling))
            continue;
        size_t n = std::strlen(a.canonical);
        XMLCh *c = static_cast<XMLCh *>(xd_malloc((n + 1) * sizeof(XMLCh)));
        if (c == nullptr)
            return false; // the caller's name stays; it still names an encoding
        // Runs to n inclusive so that the terminator is copied too: "UTF-16" has n = 6 and fills 7
        // units.
        for (size_t i = 0; i <= n; ++i)
            c[i] = static_cast<XMLCh>(static_cast<unsigned char>(a.canonical[i]));
        // The old name is released only once its replacement is complete, so a failed allocation
        // leaves *name valid. Other pointers to the old block dangle from here on.
        xd_free(*name);
        *name = c;
        return true;
    }
    return false;
}

// Judges by output, not by name: it transcodes a single "x" and looks at the bytes.
bool xd_transcoder_writes_wide(xercesc::XMLTranscoder *t) {
    using namespace xercesc;
    if (t == nullptr)
        return false;
    const XMLCh probe[2] = {u'x', 0};
    XMLByte out[16] = {};
    XMLSize_t eaten = 0;
    XMLSize_t n = 0;
    try {
        n = t->transcodeTo(probe, 1, out, sizeof out, eaten, XMLTranscoder::UnRep_RepChar);
    } catch (...) {
        // A transcoder that throws on the probe counts as having written nothing, which the test
        // below reports as wide.
        n = 0;
    }
    // UTF-16LE writes 78 00, so n is 2 and the answer is true; UTF-8 writes the one byte 78, so it
    // is false.
    return n != 1 || out[0] == 0;
}

bool xd_encoding_named_wide(const XMLCh *encoding) {
    size_t n = xercesc::XMLString::stringLen(encoding);
    // The zero fill supplies the terminator, since the loop below writes just the first n units.
    XMLCh *name = static_cast<XMLCh *>(xd_calloc(n + 1, sizeof(XMLCh)));
    if (name == nullptr)
        return true;
    for (size_t i = 0; i < n; ++i)
        name[i] = static_cast<XMLCh>(std::towupper(encoding[i]));
    // May replace the block name points to; the result is not needed, because either block is
    // released below.
    xd_encoding_alias(&name);
    // Prefixes cover the byte-order forms as well: "ucs2" becomes "UCS2", then "UTF-16", and gives
    // true, while "UCS-2" has no row and gives false.
    bool wide = xercesc::XMLString::startsWith(name, u"UTF-16") ||
                xercesc::XMLString::startsWith(name, u"UCS-4");
    xd_free(name);
    return wide;
}
