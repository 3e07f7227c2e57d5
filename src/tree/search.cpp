// Record-level search and navigation: the search, the climb of positioning
// and the move-on of read-next.
//
// The search walks the document without recursion (the tree may be as deep
// as the parser accepts): it goes through the nodes below its start in
// document order by their parent links.
#include <cstring>

#include "tree/tree.h"

namespace {

bool has(const xd_item *it, uint32_t flags) { return (it->item_flags & flags) != 0; }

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
    for (xd_node *x = prev_element(p); x != nullptr && xd_corresponds(x, item, rec);
         x = prev_element(x)) {
        first = x;
        ++k;
    }
    *index = k;
    return first;
}

// Where the steps from the first element of the last run a search looked
// into ended: the element count - 1 element steps from first (NULL when the
// children ended first). One search looks into the runs of a parent in
// document order, and the steps from the next run's first element end as
// many elements further on as that element is after this one.
struct RunCursor {
    const xd_node *first = nullptr;
    xd_node *reached = nullptr;
};

// The element count - 1 element steps after first (the first element of a
// run) from where the cursor's steps ended, when the cursor holds the steps
// of first's run or of an earlier run of the same parent: *ahead receives
// it and the cursor moves on to first. False when the cursor cannot tell.
bool advance_cursor(xd_node *first, RunCursor *c, xd_node **ahead) {
    if (c->first == nullptr || c->first->parent != first->parent)
        return false;
    xd_node *reached = c->reached;
    const xd_node *y = c->first;
    while (y != nullptr && y != first) {
        y = next_element(y);
        if (reached != nullptr)
            reached = next_element(reached);
    }
    if (y == nullptr)
        return false;
    c->first = first;
    c->reached = reached;
    *ahead = reached;
    return true;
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
//
// A search that goes on from run to run passes a cursor: a run that holds
// no count-th member is then told from where the previous run's steps
// ended, so that the steps over a parent's children are taken once in all,
// not once for each of its runs.
xd_node *member_of_run(xd_node *p, const xd_item *item, const xd_record *rec, uint32_t count,
                       RunCursor *c = nullptr) {
    uint32_t j = 0;
    xd_node *first = run_start(p, item, rec, &j);
    uint32_t want = count - 1;
    xd_node *ahead = nullptr;
    if (c != nullptr && advance_cursor(first, c, &ahead) &&
        (ahead == nullptr || !xd_corresponds(ahead, item, rec))) {
        remember_run(p, first, j, item, rec);
        return nullptr;
    }
    xd_node *x = p;
    bool in_run = true; // every element stepped over so far corresponds
    if (want < j) {
        for (uint32_t k = j; k > want; --k)
            x = prev_element(x);
    } else {
        for (uint32_t k = j; k < want && x != nullptr; ++k) {
            x = next_element(x);
            if (in_run && x != nullptr && !xd_corresponds(x, item, rec))
                in_run = false;
        }
    }
    if (c != nullptr) {
        c->first = first;
        c->reached = x;
    }
    if (x == nullptr || !xd_corresponds(x, item, rec)) {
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
                        uint32_t count, RunCursor *c) {
    xd_node *p = start->kind == XD_ELEMENT ? start : start->parent;
    if (p == nullptr)
        return nullptr;
    if (xd_corresponds(p, item, rec))
        return count == 0 ? p : member_of_run(p, item, rec, count, c);
    // Depth first, in document order, over the elements below p.
    xd_node *x = element_from(p->first_child);
    while (x != nullptr) {
        if (xd_corresponds(x, item, rec)) {
            if (count == 0)
                return x;
            xd_node *r = member_of_run(x, item, rec, count, c);
            if (r != nullptr)
                return r;
            // Every member of x's run selects the same element, and the
            // children of a corresponding element are not searched: pass
            // over the whole run.
            for (xd_node *y = next_element(x); y != nullptr && xd_corresponds(y, item, rec);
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
        if (!xd_corresponds(a, item, rec))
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

bool is_attribute_item(const xd_item *item) { return (item->item_flags & XD_ITEM_ATTRIBUTE) != 0; }

// The node a search from start effectively starts at: the search goes to
// an element's parent for a non-element (element items) and to an
// attribute's element (attribute items).
const xd_node *search_base(const xd_node *start, const xd_item *item) {
    if (is_attribute_item(item))
        return start->kind == XD_ATTRIBUTE ? start->parent : start;
    return start->kind == XD_ELEMENT ? start : start->parent;
}

// The search from start (qZt_xe_xml_dom_search), with the cursor of the
// searches made before it in the same walk.
xd_node *search_from(xd_node *start, const xd_item *item, const xd_record *rec, uint32_t count,
                     RunCursor *c) {
    if (has(item, XD_ITEM_ATTRIBUTE))
        return search_attribute(start, item, rec, count);
    return search_element(start, item, rec, count, c);
}

// The search from the element a, whose child done has already been searched
// from without a result: the same result as qZt_xe_xml_dom_search(a, ...),
// without searching done's subtree again. The searches from a's children
// share one cursor: they look into a's runs in document order.
xd_node *search_except(xd_node *a, xd_item *item, xd_record *rec, uint32_t count,
                       const xd_node *done) {
    bool attribute = is_attribute_item(item);
    if (attribute) {
        for (const xd_node *at = a->first_attr; at != nullptr; at = at->next)
            if (xd_corresponds(at, item, rec))
                return qZt_xe_xml_dom_search(a, item, rec, count);
    } else if (xd_corresponds(a, item, rec)) {
        return qZt_xe_xml_dom_search(a, item, rec, count);
    }
    RunCursor cursor;
    for (xd_node *c = a->first_child; c != nullptr; c = c->next) {
        if (c == done || (!attribute && c->kind != XD_ELEMENT))
            continue;
        if (xd_node *r = search_from(c, item, rec, count, &cursor))
            return r;
    }
    return nullptr;
}

// The first following sibling of n that is an element or an attribute and
// corresponds to the item.
xd_node *next_corresponding(xd_node *n, const xd_item *item, const xd_record *rec) {
    for (xd_node *s = n != nullptr ? n->next : nullptr; s != nullptr; s = s->next)
        if ((s->kind == XD_ELEMENT || s->kind == XD_ATTRIBUTE) && xd_corresponds(s, item, rec))
            return s;
    return nullptr;
}

} // namespace

extern "C" xd_node *qZt_xe_xml_dom_search(xd_node *start, xd_item *item, xd_record *rec,
                                         uint32_t count) {
    if (start == nullptr || item == nullptr)
        return nullptr;
    RunCursor cursor;
    return search_from(start, item, rec, count, &cursor);
}

xd_node *xd_search_climbing(xd_node *start, xd_item *item, xd_record *rec, uint32_t count) {
    xd_node *found = qZt_xe_xml_dom_search(start, item, rec, count);
    if (found != nullptr)
        return found;
    // Climb: each ancestor is searched again, except for the subtree the
    // search has already been through.
    const xd_node *limit = start->kind == XD_ELEMENT ? start : start->parent;
    const xd_node *done = search_base(start, item);
    for (xd_node *a = start->parent; found == nullptr; a = a->parent) {
        if (a == nullptr || a->kind == XD_DOCUMENT)
            return nullptr;
        if (a == done)
            continue; // the search from start began here
        found = search_except(a, item, rec, count, done);
        done = a;
    }
    return xd_node_depth(found) > xd_node_depth(limit) ? nullptr : found;
}

// The node read-next moves on to from the current node, which has been
// read.
xd_node *xd_move_on(xd_node *current, xd_item *item, xd_record *rec) {
    if (is_attribute_item(item))
        return next_corresponding(current, item, rec);
    xd_node *n = current->kind == XD_ATTRIBUTE ? current->parent : current;
    while (n != nullptr && n->kind != XD_DOCUMENT && !xd_corresponds(n, item, rec))
        n = n->parent;
    if (n == nullptr || n->kind == XD_DOCUMENT) {
        // An instruction or text (inserted beside a record) is no record
        // and lies in none: the next record is the first one after it. A
        // search from it would start again at its parent and return a
        // record read before.
        if (current->kind == XD_TEXT || current->kind == XD_PI) {
            for (xd_node *s = current->next; s != nullptr; s = s->next)
                if (s->kind == XD_ELEMENT)
                    if (xd_node *r = qZt_xe_xml_dom_search(s, item, rec, 0))
                        return r;
            return nullptr;
        }
        n = qZt_xe_xml_dom_search(current, item, rec, 0);
    }
    xd_node *next = next_corresponding(n, item, rec);
    // Moving on to the next member of the run the last lookup found keeps
    // its place, so that positioning after a few reads steps from there
    // instead of walking back over the run.
    if (next != nullptr && same_lookup(last_run, item, rec) && last_run.node == n &&
        next_element(n) == next)
        remember_run(next, last_run.first, last_run.index + 1, item, rec);
    return next;
}
