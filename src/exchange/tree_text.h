// Texts of a tree against document text. A tree parsed from a document
// whose XML declaration names a single- or multi-byte encoding other than
// UTF-8 keeps its texts (names, values, instruction data) in that encoding,
// as the parser's transcoder for it writes them, and the document is
// written back with those bytes as they stand. Records take and give
// document text (UTF-8, what the run-time system converts to and from the
// program's code set), so the mapping converts the texts of such a tree on
// their way into a record and out of one.
#ifndef XD_EXCHANGE_TREE_TEXT_H
#define XD_EXCHANGE_TREE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cobxml.h"
#include "platform/alloc.h"

// No byte from 0x80 up: the same text in every encoding a tree keeps
// (ASCII-based ones), so nothing to convert. Eight bytes a test.
inline bool xd_text_is_ascii(const char *s, size_t n) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        high |= w;
    }
    for (; i < n; ++i)
        high |= static_cast<unsigned char>(s[i]);
    return (high & 0x8080808080808080ull) == 0;
}

// The n bytes of a text of node's tree as document text: malloc'd, *out_n
// bytes and a NUL. NULL when the text is used as it stands: it is all
// ASCII, the tree keeps UTF-8 texts, no transcoder for the declared
// encoding can be made (the tree's texts were then not made with one
// either), or memory ran out.
char *xd_tree_text_in(const xd_node *node, const char *text, size_t n, size_t *out_n);

// The n bytes of document text (UTF-8) in the form of node's tree, for a
// node of that tree: malloc'd, *out_n bytes and a NUL, every character the
// declared encoding cannot represent written as "?". NULL when the text
// goes into the tree as it stands (the same cases as above, and text that
// is not UTF-8).
char *xd_tree_text_out(const xd_node *node, const char *text, size_t n, size_t *out_n);

// A text in the other form, by one of the two conversions above: the
// converted copy, held until the holder goes, or the text itself when the
// conversion leaves it as it stands (an all-ASCII text is not looked at
// further) or its result would pass `most` bytes.
class XdTreeText {
public:
    using Convert = char *(*)(const xd_node *, const char *, size_t, size_t *);
    XdTreeText(Convert convert, const xd_node *node, const char *text, size_t n,
               size_t most = SIZE_MAX)
        : text_(text), len_(n) {
        if (n == 0 || xd_text_is_ascii(text, n))
            return;
        size_t m = 0;
        char *converted = convert(node, text, n, &m);
        if (converted == nullptr)
            return;
        if (m > most) {
            xd_free(converted);
            return;
        }
        owned_ = converted;
        text_ = converted;
        len_ = m;
    }
    ~XdTreeText() {
        if (owned_ != nullptr)
            xd_free(owned_);
    }
    XdTreeText(const XdTreeText &) = delete;
    XdTreeText &operator=(const XdTreeText &) = delete;

    const char *text() const { return text_; }
    size_t length() const { return len_; }

private:
    const char *text_;
    size_t len_;
    char *owned_ = nullptr;
};

#endif
