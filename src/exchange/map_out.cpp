// Record-to-document mapping: the nodes of a record's items built from the
// record area, and the walk that builds only the branch of a target.
//
// What the program supplies is checked before it becomes a node: element,
// attribute and processing-instruction names must be XML names, values must
// be UTF-8 text of characters XML 1.0 can carry, instruction data must not
// hold "?>". A refusal (XD_STATUS_NOT_XML) leaves nothing half built.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "exchange/map_out_internal.h"
#include "records/records.h"
#include "tree/tree.h"

namespace xd_exchange {

namespace {

bool is_holder(const xd_item *it) {
    return (it->item_flags & (XD_ITEM_NAME_HOLDER | XD_ITEM_NS_HOLDER)) != 0;
}

// Would xd_build_element make elements of this child item?
bool element_item(const xd_item *it) {
    if ((it->item_flags & (XD_ITEM_ATTRIBUTE | XD_ITEM_PI)) != 0 || is_holder(it))
        return false;
    return it->name_len != 0 || (it->item_flags & XD_ITEM_NO_NAME) != 0;
}

// An element of p gets p's own text when none of p's child items makes
// content (only holders below it).
bool own_text_applies(const xd_item *p) {
    for (const xd_item *r = p->first_child; r != nullptr; r = r->next_sibling)
        if (!is_holder(r))
            return false;
    return true;
}

// ------------------------------------------------------------------
// The build
// ------------------------------------------------------------------

bool stopped(const Build &b) {
    return b.done || b.error != 0 || b.give_up ||
           (b.first_only && b.first != nullptr && b.ctx->parent == b.top);
}

// The target's element is built and cf is the element that holds it.
bool after_target(const Build &b, const Frame *cf) {
    return b.done && b.error == 0 && b.found != nullptr && b.found != b.first &&
           cf->element != nullptr && b.found->parent == cf->element;
}

// Processing instructions beside the target stay with it: those of the
// element that holds it, written before and after it. While the walk
// searches, every element that may hold it gets them; the elements that do
// not hold it go afterwards.
bool pi_beside_target(const Build &b, const Frame *cf) {
    return (b.searching && cf->depth == b.target_depth - 1) || after_target(b, cf);
}

void refuse(Build &b) { b.error = XD_STATUS_NOT_XML; }

// Could an element built from q satisfy the name rule with item i? Exact
// where q's name and namespace are its own texts; a holder's may be anything.
bool may_match(xd_item *q, xd_item *i) {
    if ((i->item_flags & XD_ITEM_NO_NAME) == 0 && (q->item_flags & XD_ITEM_NO_NAME) == 0) {
        size_t qn = xd_item_has_name_text(q) ? strnlen(xd_item_name_text(q), static_cast<size_t>(q->name_len)) : 0;
        size_t in = i->name_len > 0 ? static_cast<size_t>(i->name_len) : 0;
        if (qn != in || (in > 0 && std::memcmp(xd_item_name_text(q), xd_item_name_text(i), in) != 0))
            return false;
    }
    if ((i->item_flags & XD_ITEM_NO_NS) != 0 || i->ns_len <= 0)
        return true;
    if ((q->item_flags & XD_ITEM_NO_NS) != 0)
        return true;
    size_t qn = q->ns_len > 0 ? strnlen(xd_item_ns_text(q), static_cast<size_t>(q->ns_len)) : 0;
    size_t in = static_cast<size_t>(i->ns_len);
    return qn >= in && std::memcmp(xd_item_ns_text(q), xd_item_ns_text(i), in) == 0;
}

// Can the nodes of item q, whose elements would sit at depth j below an
// element that corresponds to the target's chain so far, hold an element
// that corresponds to the target? False only when none can; the walk then
// leaves q out, as everything of it would be released afterwards.
bool can_hold(Build &b, xd_item *q, int32_t j) {
    if (--b.budget < 0)
        return true;
    if (!element_item(q) || j > b.target_depth)
        return false;
    bool dynamic = (q->item_flags & XD_ITEM_NO_NAME) != 0;
    if (may_match(q, b.chain[j])) {
        if (j == b.target_depth)
            return true;
        for (xd_item *c = q->first_child; c != nullptr; c = c->next_sibling)
            if (can_hold(b, c, j + 1))
                return true;
    }
    if (dynamic) // a blank name builds no element: q's children sit at j
        for (xd_item *c = q->first_child; c != nullptr; c = c->next_sibling)
            if (can_hold(b, c, j))
                return true;
    return false;
}

bool build_attributes(Build &b, xd_item *p, xd_node *el) {
    for (xd_item *s = p->first_child; s != nullptr; s = s->next_sibling) {
        if ((s->item_flags & XD_ITEM_ATTRIBUTE) == 0)
            continue;
        if (s->occurs < 0) { // as in build_item
            refuse(b);
            return false;
        }
        uint64_t m = qZt_xe_xml_itm_count_max(b.rec, s);
        for (uint64_t o = 1; o <= m; ++o) {
            s->cur_occurrence = static_cast<int32_t>(o);
            xd_node *a = nullptr;
            int32_t rc = xd_build_attribute(b.ctx, b.rec, s, &a);
            if (rc != 0) {
                b.error = rc;
                s->cur_occurrence = 1;
                return false;
            }
            if (a != nullptr)
                xd_append_child(el, a);
        }
        s->cur_occurrence = 1;
    }
    return true;
}

// The target was found at frame f: the elements of the path down to it are
// kept, so their refusals count and their attributes are built now.
bool adopt_path(Build &b, Frame *f) {
    for (Frame *x = f; x != nullptr && x->element != b.top; x = x->up)
        if (x->bad) {
            refuse(b);
            return false;
        }
    for (Frame *x = f->up; x != nullptr && x->element != b.top; x = x->up)
        if (x->pending) {
            x->pending = false;
            if (!build_attributes(b, x->item, x->element))
                return false;
        }
    return true;
}

bool add_text(Build &b, const Text &t) {
    if (t.len == 0 || t.len > INT32_MAX)
        return true;
    if (!value_ok(t)) {
        refuse(b);
        return false;
    }
    const TreeForm form(b.ctx->doc_node, t);
    if (form.len() > INT32_MAX)
        return true;
    xd_node *n = nullptr;
    if (qZt_xe_xml_dom_text_node(b.ctx->doc_node, &n, form.c_str(), static_cast<int32_t>(form.len()),
                                 0) == 0)
        xd_append_child(b.ctx->parent, n);
    return true;
}

// Step 6 for one occurrence: p's child items in order.
void build_children(Build &b, xd_item *p, xd_node *el, Frame *cf) {
    bool restricted = el != nullptr && el == b.kept && !b.keep_children;
    bool content = cf->content;
    for (xd_item *r = p->first_child; r != nullptr; r = r->next_sibling) {
        uint32_t fl = r->item_flags;
        if (stopped(b)) {
            // After the target only the instructions beside it are built.
            if (!after_target(b, cf))
                break;
            if ((fl & XD_ITEM_PI) == 0)
                continue;
        }
        if ((fl & XD_ITEM_PI) != 0) {
            if (el == nullptr || restricted || (!content && !pi_beside_target(b, cf)))
                continue;
            xd_node *pi = nullptr;
            int32_t rc = xd_build_pi_item(b.ctx, b.rec, r, &pi);
            if (rc != 0) {
                b.error = rc;
                return;
            }
            if (pi != nullptr)
                xd_append_child(b.ctx->parent, pi);
        } else if ((fl & XD_ITEM_ATTRIBUTE) != 0 || is_holder(r)) {
            continue;
        } else if (el == nullptr || r->name_len != 0 || (fl & XD_ITEM_NO_NAME) != 0) {
            if (restricted)
                continue;
            if (b.searching && !can_hold(b, r, cf->depth + 1))
                continue;
            build_item(b, r, 0, cf);
        } else {
            // A text item of the element: only its first occurrence.
            if (!content)
                continue;
            r->cur_occurrence = 1;
            Text t;
            if (piece_text(b.rec, r, b.ctx->dm_handle, t) != 0) {
                refuse(b);
                return;
            }
            if (!add_text(b, t))
                return;
        }
    }
}

// Steps 3 to 8 for p's current occurrence.
// Step 3: the element's name and namespace texts, from its holders when
// the item has none of its own.
void element_names(Build &b, xd_item *p, Text &name, Text &ns) {
    uint32_t fl = p->item_flags;
    if ((fl & (XD_ITEM_NO_NAME | XD_ITEM_NO_NS)) != 0)
        for (xd_item *h = p->first_child; h != nullptr; h = h->next_sibling) {
            if ((h->item_flags & XD_ITEM_NAME_HOLDER) != 0)
                holder_value(b.rec, h, p->name_len, name);
            else if ((h->item_flags & XD_ITEM_NS_HOLDER) != 0)
                holder_value(b.rec, h, p->ns_len, ns);
        }
    if ((fl & XD_ITEM_NO_NAME) == 0)
        own_name(p, name);
    if ((fl & XD_ITEM_NO_NS) == 0)
        own_ns(p, ns);
}

// Step 4: the element node (none for an empty name). A name the element
// cannot have refuses the build, except while the walk searches: *bad
// then marks it, and it is refused only if it ends up on the path.
bool make_element(Build &b, const Text &name, const Text &ns, xd_node **el, bool *bad) {
    *el = nullptr;
    *bad = false;
    if (name.len == 0)
        return true;
    const TreeForm tree_name(b.ctx->doc_node, name), tree_ns(b.ctx->doc_node, ns);
    *bad = !element_name_ok(name, ns) || !value_ok(ns) || !tree_name.holds_all();
    if (*bad && !b.searching) {
        refuse(b);
        return false;
    }
    if (qZt_xe_xml_dom_element_node(b.ctx->doc_node, el, tree_name.c_str(),
                                    ns.len > 0 ? tree_ns.c_str() : nullptr) != 0)
        *el = nullptr;
    return true;
}

// While the walk searches: is the element at f's depth on the target's
// chain? One off it is released with everything it would hold: it is not
// built at all.
bool on_chain(Build &b, const Frame &f, xd_node *outer) {
    if (!b.searching)
        return true;
    if (f.depth <= b.target_depth && xd_match_item(f.element, b.chain[f.depth], b.rec))
        return true;
    qZt_xe_xml_dom_free_node(f.element, 0);
    if (outer == b.top)
        b.give_up = true; // it would be the first node itself
    return false;
}

// Step 5: the element linked under outer; the first node under the top is
// remembered. Then, when it is the target, the path down to it is
// adopted, and the attributes are built (on the walk's path only once the
// target is found). False when the build stops.
bool enter_element(Build &b, Frame &f, xd_node *outer) {
    xd_node *el = f.element;
    xd_append_child(outer, el);
    if (outer == b.top && b.first == nullptr) {
        b.first = el;
        if (b.target == nullptr)
            b.kept = el;
    }
    if (b.searching && f.depth == b.target_depth && xd_match_item(el, b.target, b.rec) &&
        xd_path_match(el, b.target)) {
        b.found = el;
        b.kept = el;
        b.searching = false;
        f.content = true;
        if (!adopt_path(b, &f))
            return false;
    }
    if (b.searching) {
        f.pending = true;
        return true;
    }
    return build_attributes(b, f.item, el);
}

// Step 7: the element's own text, when no child item makes content.
void own_text(Build &b, xd_item *p) {
    if (!own_text_applies(p))
        return;
    Text t;
    if (item_text(b.rec, p, b.ctx->dm_handle, t) != 0)
        refuse(b);
    else
        add_text(b, t);
}

// Steps 3 to 8 for p's current occurrence.
void build_occurrence(Build &b, xd_item *p, Frame *pf) {
    Text name, ns;
    element_names(b, p, name, ns);
    xd_node *el = nullptr;
    bool bad = false;
    if (!make_element(b, name, ns, &el, &bad))
        return;
    Frame f{pf, el, p, pf->depth + 1, bad, false, !b.searching};
    Frame *cf = pf;
    xd_node *outer = b.ctx->parent;
    if (el != nullptr) {
        if (!on_chain(b, f, outer) || !enter_element(b, f, outer))
            return;
        b.ctx->parent = el;
        cf = &f;
    }
    build_children(b, p, el, cf);
    if (el != nullptr && b.error == 0 && f.content)
        own_text(b, p);
    b.ctx->parent = outer;
    if (el != nullptr && el == b.found)
        b.done = true;
}

} // namespace

void build_item(Build &b, xd_item *p, int32_t force, Frame *pf) {
    // A negative table size is no description compiled code can give: its
    // count would be taken as some four thousand million occurrences, which
    // a zero or negative item size never leaves the record to end.
    if (p->occurs < 0) {
        refuse(b);
        return;
    }
    uint64_t n = qZt_xe_xml_itm_count_max(b.rec, p);
    if (n == 0 && force != 0)
        n = 1;
    for (uint64_t occ = 1; occ <= n && !stopped(b); ++occ) {
        p->cur_occurrence = static_cast<int32_t>(occ);
        build_occurrence(b, p, pf);
    }
    p->cur_occurrence = 1;
}

// Unlinks and releases a node the build made.
void release_built(xd_node *n) {
    if (n != nullptr)
        qZt_xe_xml_dom_delete(nullptr, n);
}

} // namespace xd_exchange

using namespace xd_exchange;

// ------------------------------------------------------------------
// Entries
// ------------------------------------------------------------------

void xd_build_element(xd_build_context *ctx, xd_record *rec, xd_item *p, int32_t force) {
    if (ctx == nullptr || rec == nullptr || p == nullptr || ctx->parent == nullptr)
        return;
    Build b;
    b.ctx = ctx;
    b.rec = rec;
    xd_node *start = ctx->parent;
    Frame outer{nullptr, nullptr, nullptr, -1, false, false, true};
    build_item(b, p, force, &outer);
    ctx->parent = start;
    if (b.error != 0 && ctx->error == 0)
        ctx->error = b.error;
}
