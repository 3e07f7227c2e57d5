// Private declarations of the record-to-document mapping, shared by its
// units: the XML checks of what the program supplies (xml_names.cpp), the
// item texts (item_text.cpp), the build (map_out.cpp) and the branch rule
// with the update builders (map_update.cpp).
#ifndef XD_EXCHANGE_MAP_OUT_INTERNAL_H
#define XD_EXCHANGE_MAP_OUT_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "exchange/byte_text.h"
#include "exchange/exchange.h"
#include "exchange/tree_text.h"

namespace xd_exchange {

// ---- What XML 1.0 can carry (xml_names.cpp) ----------------------------

// A name without colons (NCName), strict.
bool ncname(const char *s, size_t n);
// s holds exactly the literal.
bool same(const char *s, size_t n, const char *lit);
// Every byte sequence is a character XML 1.0 can carry, in UTF-8.
bool xml_text(const char *s, size_t n);
// Length without the trailing bytes output trims anyway: spaces, tabs and
// zero bytes (LOW-VALUES padding), and line feeds when `lf`.
size_t value_length(const char *s, size_t n, bool lf);
// A value (attribute value, text, namespace URI) that can be written.
bool value_ok(const Text &t);
// Element names: a qualified name whose prefix is bound by the element's
// own namespace (or is "xml"); never the reserved prefix xmlns.
bool element_name_ok(const Text &name, const Text &ns);
// Attribute names: a name without prefix, or xml: without a namespace.
bool attribute_name_ok(const Text &name, const Text &ns);

// ---- Texts into the tree -------------------------------------------------

// Whether form, the tree form (xd_tree_text_out) of the n bytes at text,
// holds every character of it: converted back it gives the text again.
// True when the text went into the tree as it stands, and when the way
// back cannot be taken (no memory: the build reports that itself).
inline bool tree_form_holds_all(const xd_node *doc, const char *text, size_t n, const char *form,
                                size_t m) {
    if (form == text)
        return true;
    size_t k = 0;
    char *back = xd_tree_text_in(doc, form, m, &k);
    if (back == nullptr)
        return !xd_text_is_ascii(form, m) || (m == n && std::memcmp(form, text, n) == 0);
    bool same = k == n && std::memcmp(back, text, n) == 0;
    xd_free(back);
    return same;
}

// Checked document text in the form of the texts of doc's tree
// (exchange/tree_text.h): the converted copy when the tree keeps another
// encoding, else the text itself.
class TreeForm {
public:
    TreeForm(const xd_node *doc, const Text &t)
        : doc_(doc), text_(t.c_str()), n_(t.len), form_(xd_tree_text_out, doc, t.c_str(), t.len) {}

    const char *c_str() const { return form_.text(); }
    size_t len() const { return form_.length(); }
    // Whether the form holds every character of the text: false when the
    // tree's encoding cannot represent one, which the conversion wrote as
    // "?". A name so changed is no name of the document.
    bool holds_all() const { return tree_form_holds_all(doc_, text_, n_, c_str(), len()); }

private:
    const xd_node *doc_;
    const char *text_;
    size_t n_;
    XdTreeText form_;
};

// ---- Item texts (item_text.cpp) -----------------------------------------

// The item's own name and namespace texts (NO_NAME / NO_NS clear).
bool own_name(xd_item *it, Text &name);
bool own_ns(xd_item *it, Text &ns);
// A non-table item's occurrence made 1 (its scratch field may hold
// anything left by earlier walks).
void first_occurrence(xd_item *it);
// The value of holder h for its parent's field of `field` bytes.
bool holder_value(xd_record *rec, xd_item *h, int32_t field, Text &out);
// The item's document text at its current occurrence: 0, or
// XD_STATUS_NOT_XML when the bytes are not text of the program's code set.
int32_t item_text(xd_record *rec, xd_item *item, int32_t dm, Text &out);
// The same as a value piece: padded with spaces to at least its size.
int32_t piece_text(xd_record *rec, xd_item *item, int32_t dm, Text &out);

// ---- The build (map_out.cpp) ----------------------------------------------

// One element being built, as the walk for an update's target sees it.
struct Frame {
    Frame *up;
    xd_node *element; // NULL for a plain build's outer frame
    xd_item *item;
    int32_t depth;   // element ancestors below the document node
    bool bad;        // its name or namespace was refused
    bool pending;    // attributes not built yet (kept only if on the path)
    bool content;    // its text, instructions and children are kept
};

constexpr size_t kMaxChain = 256; // depth is one byte: a linked item chain is shorter

struct Build {
    xd_build_context *ctx;
    xd_record *rec;
    int32_t error = 0;
    bool done = false;
    // Keep only the first node built under `top`.
    xd_node *top = nullptr;
    bool first_only = false;
    xd_node *first = nullptr;
    // The node whose element and instruction children are left out
    // (keep_children 0): the first node, or the target's node.
    bool keep_children = true;
    xd_node *kept = nullptr;
    // Walk for the first node that corresponds to `target`.
    xd_item *target = nullptr;
    xd_item *chain[kMaxChain];
    int32_t target_depth = -1;
    bool searching = false;
    bool give_up = false;
    xd_node *found = nullptr;
    long budget = 0;
};

void build_item(Build &b, xd_item *p, int32_t force, Frame *pf);
// Unlinks and releases a node the build made.
void release_built(xd_node *n);

} // namespace xd_exchange

#endif
