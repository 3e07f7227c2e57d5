// The record-level match rules: the name rule (a node's name and namespace
// against an item's), the path rule (its ancestors against the item's) and
// both together.
#include <cstring>

#include "records/records.h"
#include "tree/tree.h"

namespace {

bool has(const xd_item *it, uint32_t flags) { return (it->item_flags & flags) != 0; }

} // namespace

int32_t xd_match_item(const xd_node *node, const xd_item *item, const xd_record *) {
    if (node == nullptr || item == nullptr)
        return 0;
    if (!has(item, XD_ITEM_NO_NAME)) {
        if (item->name_len < 0)
            return 0;
        const char *name = node->name != nullptr ? node->name : "";
        size_t n = static_cast<size_t>(item->name_len);
        if (strnlen(name, n + 1) != n || std::memcmp(name, xd_item_name_text(item), n) != 0)
            return 0;
    }
    if (has(item, XD_ITEM_NO_NS) || item->ns_len <= 0)
        return 1;
    if (node->ns_uri == nullptr)
        return 0;
    // A longer URI that begins with the item's namespace text also matches.
    size_t n = static_cast<size_t>(item->ns_len);
    return strnlen(node->ns_uri, n) == n && std::memcmp(node->ns_uri, xd_item_ns_text(item), n) == 0;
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
