// Texts of a tree against document text: the tree's declared encoding, as
// the parse's tree callbacks used it, through the parser's transcoder.
#include "exchange/tree_text.h"

#include <cstring>
#include <memory>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "exchange/exchange.h"
#include "parser/driver.h"
#include "parser/encoding.h"
#include "parser/encoding_alias.h"
#include "platform/alloc.h"
#include "platform/utf.h"
#include "tree/tree.h"

using namespace xercesc;

namespace {

struct DeleteTranscoder {
    void operator()(XMLTranscoder *t) const { delete t; }
};
using Transcoder = std::unique_ptr<XMLTranscoder, DeleteTranscoder>;

// The transcoder the parse of node's tree wrote its texts with: one for the
// encoding its declaration names, unless that is a UTF form (the texts are
// then UTF-8) or the transcoding service knows no such encoding (the texts
// were then converted without one). NULL in those cases.
Transcoder tree_transcoder(const xd_node *node) {
    const char *name = nullptr;
    size_t n = 0;
    if (!xd_tree_declared_encoding(node, &name, &n) || !xd_parser_initialise())
        return nullptr;
    std::u16string wide(name, name + n);
    if (xd_encoding_named_wide(wide.c_str()))
        return nullptr;
    Transcoder t(xd_make_transcoder(wide.c_str(), 4096));
    // A UTF-16 or UCS-4 form under another name: the texts are UTF-8.
    if (xd_transcoder_writes_wide(t.get()))
        return nullptr;
    return t;
}

// The transcoder for a text of n bytes that needs converting (not all ASCII).
Transcoder converter_for(const xd_node *node, const char *text, size_t n) {
    if (text == nullptr || n == 0 || xd_text_is_ascii(text, n))
        return nullptr;
    return tree_transcoder(node);
}

// The name rule compares an item's names with such a tree's in the tree's
// form: set as the library loads.
[[maybe_unused]] const bool kTextFormSet = (xd_set_tree_text_form(xd_tree_text_out), true);

} // namespace

char *xd_tree_text_in(const xd_node *node, const char *text, size_t n, size_t *out_n) {
    *out_n = 0;
    try {
        Transcoder t = converter_for(node, text, n);
        if (t == nullptr)
            return nullptr;
        uint32_t len = 0;
        XMLCh *units = xd_to_utf16(t.get(), reinterpret_cast<const unsigned char *>(text), n, &len);
        if (units == nullptr)
            return nullptr;
        size_t m = 0;
        char *out = xd_utf16_to_utf8(units, len, &m);
        xd_free(units);
        if (out != nullptr)
            *out_n = m;
        return out;
    } catch (...) {
        return nullptr;
    }
}

char *xd_tree_text_out(const xd_node *node, const char *text, size_t n, size_t *out_n) {
    *out_n = 0;
    try {
        Transcoder t = converter_for(node, text, n);
        if (t == nullptr)
            return nullptr;
        // A character the encoding cannot hold becomes "?": the
        // transcoder's own replacement may be a control character (0x1A)
        // that no XML document can carry.
        const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
        std::u16string units;
        units.reserve(n);
        for (size_t i = 0; i < n;) {
            uint32_t cp = 0;
            size_t k = xd_utf::utf8_decode(s + i, n - i, &cp);
            if (k == 0)
                return nullptr; // not UTF-8: the text stays as it is
            i += k;
            if (cp >= 0x80 && !t->canTranscodeTo(cp))
                cp = u'?';
            uint16_t pair[2];
            const size_t m = xd_utf::utf16_encode(cp, pair);
            units.append(reinterpret_cast<const char16_t *>(pair), m);
        }
        const size_t count = units.size();
        // Four bytes a character covers every multi-byte encoding's longest.
        const size_t room = 4 * count + 4;
        char *out = static_cast<char *>(xd_malloc(room + 1));
        if (out == nullptr)
            return nullptr;
        size_t written = 0;
        if (!xd_from_utf16(t.get(), units.data(), count, out, room, &written)) {
            xd_free(out); // the transcoder stopped: the text stays as it is
            return nullptr;
        }
        out[written] = '\0';
        *out_n = written;
        return out;
    } catch (...) {
        return nullptr;
    }
}
