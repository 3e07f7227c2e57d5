// The record-level match rules: the name rule (a node's name and namespace
// against an item's), the path rule (its ancestors against the item's) and
// both together.
#include <atomic>
#include <cstring>

#include "platform/alloc.h"
#include "platform/utf.h"
#include "records/records.h"
#include "tree/tree.h"

namespace {

bool has(const xd_item *it, uint32_t flags) { return (it->item_flags & flags) != 0; }

std::atomic<xd_tree_text_form> text_form{nullptr};

// The tree's text t against n bytes d (an item's text, document text) that
// differ as bytes: true when d in the form of the node's tree is t (with
// prefix, begins t). A tree that keeps its texts in a declared encoding
// other than UTF-8 holds non-ASCII names and namespaces in that encoding;
// a tree text that is UTF-8 (ASCII included) was made by no other.
__attribute__((noinline)) bool same_in_tree_form(const xd_node *node, const char *t,
                                                 const char *d, size_t n, bool prefix) {
    const xd_tree_text_form form = text_form.load(std::memory_order_relaxed);
    if (form == nullptr)
        return false;
    size_t m = 0;
    char *converted = form(node, d, n, &m);
    if (converted == nullptr)
        return false;
    // Only the first m + 1 bytes of t are looked at here: t may be a long
    // name or URI that many comparisons meet (an ancestor's, once for every
    // element below it), and the item's text is short.
    const size_t tm = strnlen(t, m + 1);
    bool same = (prefix ? tm >= m : tm == m) && std::memcmp(t, converted, m) == 0;
    xd_free(converted);
    // A tree text that is UTF-8 (ASCII included) was made by no other.
    if (same)
        same = !xd_utf::utf8_valid(reinterpret_cast<const unsigned char *>(t), std::strlen(t));
    return same;
}

// The tree's text t against n bytes d: the same bytes (with prefix, t
// begins with them), or the same text in the tree's form. The bytes are
// compared one by one; where they differ, ASCII on both sides after an
// ASCII start settles it, since every encoding a tree keeps its texts in
// writes ASCII as ASCII: only a difference at a non-ASCII byte is looked
// at further.
inline bool same_text(const xd_node *node, const char *t, const char *d, size_t n, bool prefix) {
    size_t i = 0;
    unsigned high = 0;
    while (i < n && t[i] != '\0' && t[i] == d[i]) {
        high |= static_cast<unsigned char>(d[i]);
        ++i;
    }
    if (i == n && (prefix || t[n] == '\0'))
        return true;
    if ((high & 0x80) == 0 &&
        (i == n || (static_cast<unsigned char>(t[i]) < 0x80 && static_cast<unsigned char>(d[i]) < 0x80)))
        return false;
    return same_in_tree_form(node, t, d, n, prefix);
}

} // namespace

void xd_set_tree_text_form(xd_tree_text_form form) { text_form.store(form); }

int32_t xd_match_item(const xd_node *node, const xd_item *item, const xd_record *) {
    if (node == nullptr || item == nullptr)
        return 0;
    if (!has(item, XD_ITEM_NO_NAME)) {
        if (item->name_len < 0)
            return 0;
        const char *name = node->name != nullptr ? node->name : "";
        if (!same_text(node, name, xd_item_name_text(item), static_cast<size_t>(item->name_len),
                       false))
            return 0;
    }
    if (has(item, XD_ITEM_NO_NS) || item->ns_len <= 0)
        return 1;
    if (node->ns_uri == nullptr)
        return 0;
    // A longer URI that begins with the item's namespace text also matches.
    return same_text(node, node->ns_uri, xd_item_ns_text(item), static_cast<size_t>(item->ns_len),
                     true)
               ? 1
               : 0;
}

int32_t xd_path_match(const xd_node *node, const xd_item *item) {
    if (node == nullptr || item == nullptr)
        return 0;
    const xd_item *i = item->parent;
    const xd_node *a = node->parent;
    while (a != nullptr && a->kind != XD_DOCUMENT) {
        if (i == nullptr || xd_match_item(a, i, nullptr) == 0)
            return 0;
        i = i->parent;
        a = a->parent;
    }
    return i == nullptr && a != nullptr ? 1 : 0;
}

bool xd_corresponds(const xd_node *node, const xd_item *item, const xd_record *rec) {
    return xd_match_item(node, item, rec) != 0 && xd_path_match(node, item) != 0;
}
