// Record-level search and the read walk.
//
// Both walk the document without recursion (the tree may be as deep as the
// parser accepts): the search goes through the nodes below its start in
// document order by their parent links, and the read walk descends only
// together with the item tree (at most 49 levels), taking the occurrences
// of each element item in one pass over the element's children.
#include <cstring>

#include "exchange/exchange.h"
#include "tree/tree.h"

namespace {

constexpr uint32_t kHolders = XD_ITEM_NAME_HOLDER | XD_ITEM_NS_HOLDER;

bool has(const xd_item *it, uint32_t flags) { return (it->item_flags & flags) != 0; }

int32_t length_of(const char *s) {
    if (s == nullptr)
        return 0;
    size_t n = std::strlen(s);
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// Both rules hold: the node corresponds to the item.
bool corresponds(const xd_node *node, const xd_item *item, const xd_record *rec) {
    return xd_match_item(node, item, rec) != 0 && xd_path_match(node, item) != 0;
}

xd_node *element_from(xd_node *x) {
    while (x != nullptr && x->kind != XD_ELEMENT)
        x = x->next;
    return x;
}

xd_node *next_element(const xd_node *x) { return element_from(x->next); }

// The next element after x in document order that is not below x, within
// the subtree of root (NULL when the subtree ends).
xd_node *after_element(xd_node *x, const xd_node *root) {
    while (x != root) {
        xd_node *n = next_element(x);
        if (n != nullptr)
            return n;
        x = x->parent;
    }
    return nullptr;
}

// The same for nodes of every kind.
xd_node *after_node(xd_node *x, const xd_node *root) {
    while (x != root) {
        if (x->next != nullptr)
            return x->next;
        x = x->parent;
    }
    return nullptr;
}

// What the last run lookup of this thread found: node is the index-th
// element (from 0) of the run of sibling elements that correspond to item
// and begins at first. Valid while no node has been moved or released
// since (the tree generation) and the item reads as it did.
struct RunPlace {
    uint64_t generation = 0;
    const xd_item *item = nullptr;
    const xd_record *rec = nullptr;
    uint32_t item_flags = 0;
    int32_t name_len = 0;
    int32_t ns_len = 0;
    const xd_node *node = nullptr;
    xd_node *first = nullptr;
    uint32_t index = 0;
};

thread_local RunPlace last_run;

bool same_lookup(const RunPlace &c, const xd_item *item, const xd_record *rec) {
    return c.node != nullptr && c.item == item && c.rec == rec &&
           c.item_flags == item->item_flags && c.name_len == item->name_len &&
           c.ns_len == item->ns_len && c.generation == xd_tree_generation();
}

void remember_run(const xd_node *node, xd_node *first, uint32_t index, const xd_item *item,
                  const xd_record *rec) {
    last_run.generation = xd_tree_generation();
    last_run.item = item;
    last_run.rec = rec;
    last_run.item_flags = item->item_flags;
    last_run.name_len = item->name_len;
    last_run.ns_len = item->ns_len;
    last_run.node = node;
    last_run.first = first;
    last_run.index = index;
}

xd_node *prev_element(const xd_node *x) {
    for (x = x->prev; x != nullptr && x->kind != XD_ELEMENT; x = x->prev) {
    }
    return const_cast<xd_node *>(x);
}

// The first element of p's run and p's place in it (from 0): from the last
// lookup when p is the node it found or the element right after it,
// otherwise by walking back from p.
xd_node *run_start(xd_node *p, const xd_item *item, const xd_record *rec, uint32_t *index) {
    if (same_lookup(last_run, item, rec)) {
        if (last_run.node == p) {
            *index = last_run.index;
            return last_run.first;
        }
        if (next_element(last_run.node) == p) {
            *index = last_run.index + 1;
            return last_run.first;
        }
    }
    xd_node *first = p;
    uint32_t k = 0;
    for (xd_node *x = prev_element(p); x != nullptr && corresponds(x, item, rec);
         x = prev_element(x)) {
        first = x;
        ++k;
    }
    *index = k;
    return first;
}

// The count-th element from the first of the run of corresponding sibling
// elements that holds p (consecutive elements that correspond, with nodes
// of other kinds between them): count - 1 element steps from the first,
// and the element reached must correspond. NULL when there is none.
//
// The steps are taken from p itself, backwards or forwards, and p's place
// in its run is known from the last lookup when the program moves through
// a table one occurrence at a time: positioning on occurrence k after
// occurrence k - 1 costs one step, not k.
xd_node *member_of_run(xd_node *p, const xd_item *item, const xd_record *rec, uint32_t count) {
    uint32_t j = 0;
    xd_node *first = run_start(p, item, rec, &j);
    uint32_t want = count - 1;
    xd_node *x = p;
    bool in_run = true; // every element stepped over so far corresponds
    if (want < j) {
        for (uint32_t k = j; k > want; --k)
            x = prev_element(x);
    } else {
        for (uint32_t k = j; k < want && x != nullptr; ++k) {
            x = next_element(x);
            if (in_run && x != nullptr && !corresponds(x, item, rec))
                in_run = false;
        }
    }
    if (x == nullptr || !corresponds(x, item, rec)) {
        remember_run(p, first, j, item, rec);
        return nullptr;
    }
    if (in_run)
        remember_run(x, first, want, item, rec);
    else
        remember_run(p, first, j, item, rec);
    return x;
}

xd_node *search_element(xd_node *start, const xd_item *item, const xd_record *rec,
                        uint32_t count) {
    xd_node *p = start->kind == XD_ELEMENT ? start : start->parent;
    if (p == nullptr)
        return nullptr;
    if (corresponds(p, item, rec))
        return count == 0 ? p : member_of_run(p, item, rec, count);
    // Depth first, in document order, over the elements below p.
    xd_node *x = element_from(p->first_child);
    while (x != nullptr) {
        if (corresponds(x, item, rec)) {
            if (count == 0)
                return x;
            xd_node *r = member_of_run(x, item, rec, count);
            if (r != nullptr)
                return r;
            // Every member of x's run selects the same element, and the
            // children of a corresponding element are not searched: pass
            // over the whole run.
            for (xd_node *y = next_element(x); y != nullptr && corresponds(y, item, rec);
                 y = next_element(y))
                x = y;
            x = after_element(x, p);
            continue;
        }
        xd_node *child = element_from(x->first_child);
        x = child != nullptr ? child : after_element(x, p);
    }
    return nullptr;
}

// The attribute of e that the scan selects. Count 0 and 1 take the first
// corresponding attribute. With a count above 1 an item with a name takes
// none (an element has one attribute of a name); an any-name item
// (XD_ITEM_NO_NAME) takes the count-th corresponding attribute of e, and
// none when e's attribute list ends first, in which case the search goes on
// below e as for any element whose scan found nothing.
xd_node *scan_attributes(const xd_node *e, const xd_item *item, const xd_record *rec,
                         uint32_t count) {
    if (count > 1 && !has(item, XD_ITEM_NO_NAME))
        return nullptr;
    uint32_t seen = 0;
    for (xd_node *a = e->first_attr; a != nullptr; a = a->next) {
        if (!corresponds(a, item, rec))
            continue;
        if (count <= 1 || ++seen == count)
            return a;
    }
    return nullptr;
}

xd_node *search_attribute(xd_node *start, const xd_item *item, const xd_record *rec,
                          uint32_t count) {
    xd_node *e = start->kind == XD_ATTRIBUTE ? start->parent : start;
    // e, then every node below it in document order.
    for (xd_node *x = e; x != nullptr;) {
        xd_node *r = scan_attributes(x, item, rec, count);
        if (r != nullptr)
            return r;
        x = x->first_child != nullptr ? x->first_child : after_node(x, e);
    }
    return nullptr;
}

void read_element(xd_record *rec, xd_item *item, xd_node *e, int32_t dm);

// The occurrences of element item k from e's children, in one pass.
void read_occurrences(xd_record *rec, xd_item *k, xd_node *e, int32_t dm) {
    int32_t n = k->occurs > 0 ? k->occurs : 1;
    int32_t o = 0;
    for (xd_node *x = e->first_child; x != nullptr && o < n; x = x->next) {
        if (x->kind != XD_ELEMENT || !xd_match_item(x, k, rec))
            continue;
        k->cur_occurrence = ++o;
        read_element(rec, k, x, dm);
    }
    k->cur_occurrence = o + 1;
}

// Fills the children of item from element e, then e's own content.
void read_element(xd_record *rec, xd_item *item, xd_node *e, int32_t dm) {
    for (xd_item *k = item->first_child; k != nullptr; k = k->next_sibling) {
        if (k->name_len > 0 && !has(k, XD_ITEM_ATTRIBUTE))
            read_occurrences(rec, k, e, dm);
        else if (has(k, XD_ITEM_NAME_HOLDER) && e->name != nullptr)
            xd_store_name(rec, k, e->name, length_of(e->name));
        else if (has(k, XD_ITEM_NS_HOLDER) && e->ns_uri != nullptr)
            xd_store_ns(rec, k, e->ns_uri, length_of(e->ns_uri));
    }
    xd_map_content(e, rec, item, dm);
}

// An attribute into its item: the value itself, or, over the item's value
// children, consecutive pieces of whole characters (xd_text_piece), with
// holders receiving the attribute's name and namespace URI.
void read_attribute(xd_record *rec, xd_item *item, const xd_node *a, int32_t dm) {
    const char *v = a->value != nullptr ? a->value : "";
    int32_t length = length_of(a->value);
    if (item->first_child == nullptr) {
        xd_store_value(rec, v, length, item, dm);
        return;
    }
    int32_t off = 0;
    for (xd_item *k = item->first_child; k != nullptr; k = k->next_sibling) {
        if (has(k, kHolders)) {
            if (has(k, XD_ITEM_NAME_HOLDER)) {
                if (a->name != nullptr)
                    xd_store_name(rec, k, a->name, length_of(a->name));
            } else if (a->ns_uri != nullptr) {
                xd_store_ns(rec, k, a->ns_uri, length_of(a->ns_uri));
            }
            continue;
        }
        int32_t n = xd_text_piece(v + off, length - off, k);
        xd_store_value(rec, v + off, n, k, dm);
        off += n;
    }
}

// A record is read into the first occurrence of every enclosing table, as
// the stores addressed by counters (reset to 0 for the read) place it, so
// the stores addressed by current occurrence must see occurrence 1 on
// every level above the item too.
void first_occurrence_above(xd_item *item) {
    for (xd_item *p = item->parent; p != nullptr; p = p->parent)
        p->cur_occurrence = 1;
}

} // namespace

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

extern "C" xd_node *qZt_xe_xml_dom_search(xd_node *start, xd_item *item, xd_record *rec,
                                         uint32_t count) {
    if (start == nullptr || item == nullptr)
        return nullptr;
    if (has(item, XD_ITEM_ATTRIBUTE))
        return search_attribute(start, item, rec, count);
    return search_element(start, item, rec, count);
}

extern "C" void qZt_xe_xml_dom_readnext(xd_record *rec, xd_item *item, xd_node *node, int32_t dm,
                                       int32_t top) {
    if (rec == nullptr || item == nullptr || node == nullptr)
        return;
    if (top == 0) {
        // One occurrence of a subordinate item: the cur_occurrence-th
        // matching child element of node.
        int32_t k = 0;
        for (xd_node *x = node->first_child; x != nullptr; x = x->next)
            if (x->kind == XD_ELEMENT && xd_match_item(x, item, rec) && ++k == item->cur_occurrence) {
                read_element(rec, item, x, dm);
                return;
            }
        return;
    }
    if (node->kind == XD_ELEMENT) {
        if (has(item, XD_ITEM_ATTRIBUTE) || !xd_match_item(node, item, rec))
            return;
        first_occurrence_above(item);
        item->cur_occurrence = 1;
        read_element(rec, item, node, dm);
    } else if (node->kind == XD_ATTRIBUTE) {
        // Occurrence 1, also for an attribute item that is a table or an
        // attribute of a table element: occurrence 0 would address nothing.
        first_occurrence_above(item);
        item->cur_occurrence = 1;
        read_attribute(rec, item, node, dm);
    }
}
