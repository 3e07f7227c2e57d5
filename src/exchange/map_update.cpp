// The branch rule of record writes and the builders of the update
// operations: what a write keeps of a record's branch (only that is built),
// one attribute, and processing instructions from an item or a text.
//
// What the program supplies is checked before it becomes a node; a refusal
// (XD_STATUS_NOT_XML) leaves nothing half built, and a build that ran short
// of memory leaves nothing either (XD_STATUS_NO_PLACE).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "exchange/map_out_internal.h"
#include "platform/alloc.h"
#include "records/records.h"
#include "tree/tree.h"

using namespace xd_exchange;

static int32_t build_attribute(xd_build_context *ctx, xd_record *rec, xd_item *s, xd_node **out);
static int32_t build_pi_item(xd_build_context *ctx, xd_record *rec, xd_item *r, xd_node **out);

namespace {

// Element ancestors of what is built under e below the document node: -1
// for the document node itself.
int32_t holder_depth(const xd_node *e) { return e->kind == XD_DOCUMENT ? -1 : xd_node_depth(e); }

// A build that keeps only the first node it makes under ctx->parent.
void first_node_only(Build &b, xd_build_context *ctx, xd_record *rec, int32_t keep_children) {
    b.ctx = ctx;
    b.rec = rec;
    b.top = ctx->parent;
    b.first_only = true;
    b.keep_children = keep_children != 0;
}

// The walk's chain: the target's ancestor items by level, chain[0] the top
// item. False when the chain is longer than any a linked record has.
bool target_chain(Build &b, xd_item *target) {
    size_t len = xd_item_chain(target, b.chain, kMaxChain);
    if (len == 0)
        return false;
    b.target = target;
    b.target_depth = static_cast<int32_t>(len) - 1;
    return true;
}

// Only the path remains: what the walk built beside it goes, but for the
// instructions beside the target when keep_pi is set.
void keep_only_path(const Build &b, bool keep_pi) {
    for (xd_node *x = b.found; x != b.first; x = x->parent) {
        xd_node *par = x->parent;
        for (xd_node *c = par->first_child; c != nullptr;) {
            xd_node *next = c->next;
            if (c != x && !(keep_pi && x == b.found && c->kind == XD_PI))
                qZt_xe_xml_dom_delete(nullptr, c);
            c = next;
        }
    }
}

// The target walk of xd_build_branch: the first node built from p under e
// (an element or the document node), holding the path down to the first
// element that corresponds to the target. Returns 1 when the walk decided
// (found, refusal or nothing built), 0 when it found no such element.
int decide_by_walk(xd_build_context *ctx, xd_record *rec, xd_item *p, xd_item *target,
                   int32_t keep_children, xd_branch_kind kind, xd_node **first, xd_node **found,
                   int32_t *status) {
    xd_node *e = ctx->parent;
    int32_t k = holder_depth(e);
    Build b;
    first_node_only(b, ctx, rec, keep_children);
    if (!target_chain(b, target) || k < -1 || (k == -1 && e->kind != XD_DOCUMENT) ||
        k >= b.target_depth)
        return 0;
    b.searching = true;
    b.budget = 100000;
    Frame top{nullptr, e, nullptr, k, false, false, false};
    build_item(b, p, 1, &top);
    ctx->parent = e;
    if (b.error != 0) {
        release_built(b.first);
        *status = b.error;
        return 1;
    }
    if (b.found == nullptr) {
        release_built(b.first);
        return 0;
    }
    keep_only_path(b, kind == XD_BRANCH_START);
    *first = b.first;
    *found = b.found;
    *status = 0;
    return 1;
}

// A processing-instruction text: the target up to the first space, the data
// after it (none when only blanks follow).
struct PiParts {
    const char *target;
    size_t target_len;
    const char *data; // NULL: no data
    size_t data_len;  // all of the rest
    size_t data_used; // without the trailing blanks output trims
};

PiParts split_pi(const char *text, size_t n) {
    PiParts r{text, n, nullptr, 0, 0};
    const void *sp = std::memchr(text, ' ', n);
    if (sp == nullptr)
        return r;
    size_t at = static_cast<size_t>(static_cast<const char *>(sp) - text);
    r.target_len = at;
    const char *d = text + at + 1;
    size_t used = value_length(d, n - at - 1, true);
    if (used > 0) {
        r.data = d;
        r.data_len = n - at - 1;
        r.data_used = used;
    }
    return r;
}

char *copy_bytes(const char *s, size_t n) {
    char *c = static_cast<char *>(xd_malloc(n + 1));
    if (c != nullptr) {
        if (n > 0)
            std::memcpy(c, s, n);
        c[n] = '\0';
    }
    return c;
}

bool reserved_target(const char *s, size_t n) {
    return n == 3 && (s[0] == 'x' || s[0] == 'X') && (s[1] == 'm' || s[1] == 'M') &&
           (s[2] == 'l' || s[2] == 'L');
}

// Element levels of the item's chain below the top item (0 for it).
int32_t item_depth(const xd_item *t) {
    int32_t d = -1;
    for (; t != nullptr; t = t->parent)
        ++d;
    return d;
}

// The branch of an attribute item's element was kept: the attribute of the
// element that corresponds to the item becomes what was found. Without
// one the element is the node written, its element children left out.
void attribute_of(xd_record *rec, xd_item *attribute, int32_t keep_children, xd_node **found) {
    xd_node *el = *found;
    for (xd_node *a = el->first_attr; a != nullptr; a = a->next)
        if (xd_corresponds(a, attribute, rec)) {
            *found = a;
            return;
        }
    if (keep_children == 0)
        return;
    for (xd_node *c = el->first_child; c != nullptr;) {
        xd_node *next = c->next;
        if (c->kind != XD_TEXT)
            qZt_xe_xml_dom_delete(nullptr, c);
        c = next;
    }
}

int32_t build_branch(xd_build_context *ctx, xd_record *rec, xd_item *p, xd_item *target,
                     int32_t keep_children, xd_branch_kind kind, xd_node **first,
                     xd_node **found) {
    if (first != nullptr)
        *first = nullptr;
    if (found != nullptr)
        *found = nullptr;
    if (ctx == nullptr || rec == nullptr || p == nullptr || ctx->parent == nullptr ||
        first == nullptr)
        return 0;
    xd_node *holder = ctx->parent;
    if (target != nullptr && found != nullptr) {
        // An attribute item: the branch of its element, the attribute found.
        xd_item *attribute = nullptr;
        if ((target->item_flags & XD_ITEM_ATTRIBUTE) != 0 && target->parent != nullptr) {
            attribute = target;
            target = target->parent;
        }
        // When no element corresponds to the target, either the whole node
        // stays or the nearest ancestor item that has one is the target,
        // without its element children.
        int32_t k = holder_depth(holder);
        for (xd_item *t = target; t != nullptr && item_depth(t) > k;
             t = kind == XD_BRANCH_START ? t->parent : nullptr) {
            int32_t status = 0;
            if (decide_by_walk(ctx, rec, p, t, keep_children, kind, first, found, &status)) {
                if (status == 0 && attribute != nullptr)
                    attribute_of(rec, attribute, keep_children, found);
                return status;
            }
            keep_children = 0;
            attribute = nullptr;
        }
        keep_children = 1; // no node corresponds: the whole node stays
    }
    Build b;
    first_node_only(b, ctx, rec, keep_children);
    Frame outer{nullptr, nullptr, nullptr, xd_node_depth(holder), false, false, true};
    build_item(b, p, 1, &outer);
    ctx->parent = holder;
    if (b.error != 0) {
        release_built(b.first);
        return b.error;
    }
    *first = b.first;
    return 0;
}

// What the update builders leave of a build that ran short of memory
// (failures: xd_alloc_failures() before it): nothing, and no place for the
// record; a node or value would be missing.
int32_t memory_checked(int32_t rc, unsigned long failures, xd_node **out, xd_node **found) {
    if (rc != 0 || xd_alloc_failures() == failures)
        return rc;
    if (out != nullptr) {
        release_built(*out);
        *out = nullptr;
    }
    if (found != nullptr)
        *found = nullptr;
    return XD_STATUS_NO_PLACE;
}

} // namespace


int32_t xd_build_branch(xd_build_context *ctx, xd_record *rec, xd_item *p, xd_item *target,
                        int32_t keep_children, xd_branch_kind kind, xd_node **first,
                        xd_node **found) {
    unsigned long failures = xd_alloc_failures();
    int32_t rc = build_branch(ctx, rec, p, target, keep_children, kind, first, found);
    return memory_checked(rc, failures, first, found);
}

int32_t xd_build_attribute(xd_build_context *ctx, xd_record *rec, xd_item *s, xd_node **out) {
    unsigned long failures = xd_alloc_failures();
    return memory_checked(build_attribute(ctx, rec, s, out), failures, out, nullptr);
}

int32_t xd_build_pi_item(xd_build_context *ctx, xd_record *rec, xd_item *r, xd_node **out) {
    unsigned long failures = xd_alloc_failures();
    return memory_checked(build_pi_item(ctx, rec, r, out), failures, out, nullptr);
}

static int32_t build_attribute(xd_build_context *ctx, xd_record *rec, xd_item *s, xd_node **out) {
    if (out != nullptr)
        *out = nullptr;
    if (ctx == nullptr || rec == nullptr || s == nullptr || out == nullptr)
        return 0;
    Text name, ns, value, piece;
    if (s->first_child != nullptr) {
        for (xd_item *v = s->first_child; v != nullptr; v = v->next_sibling) {
            if ((v->item_flags & XD_ITEM_NAME_HOLDER) != 0) {
                holder_value(rec, v, s->name_len, name);
            } else if ((v->item_flags & XD_ITEM_NS_HOLDER) != 0) {
                holder_value(rec, v, s->ns_len, ns);
            } else {
                v->cur_occurrence = 1;
                if (piece_text(rec, v, ctx->dm_handle, piece) != 0)
                    return XD_STATUS_NOT_XML;
                value.append(piece.data, piece.len);
            }
        }
    } else if (item_text(rec, s, ctx->dm_handle, value) != 0) {
        return XD_STATUS_NOT_XML;
    }
    if ((s->item_flags & XD_ITEM_NO_NAME) == 0)
        own_name(s, name);
    if ((s->item_flags & XD_ITEM_NO_NS) == 0)
        own_ns(s, ns);
    if (name.len == 0)
        return 0;
    if (!attribute_name_ok(name, ns) || !value_ok(ns) || !value_ok(value))
        return XD_STATUS_NOT_XML;
    if (name.failed || ns.failed || value.failed)
        return 0; // no memory: the attribute is left out
    const TreeForm tree_name(ctx->doc_node, name), tree_ns(ctx->doc_node, ns),
        tree_value(ctx->doc_node, value);
    if (!tree_name.holds_all())
        return XD_STATUS_NOT_XML; // the document's encoding cannot hold the name
    if (qZt_xe_xml_dom_attr_node(ctx->doc_node, out, tree_name.c_str(),
                                 ns.len > 0 ? tree_ns.c_str() : nullptr, tree_value.c_str()) != 0)
        *out = nullptr;
    return 0;
}

int32_t xd_build_pi_text(xd_node *doc, const char *text, int32_t length, int32_t allow_xml,
                         xd_node **out) {
    if (out != nullptr)
        *out = nullptr;
    if (out == nullptr || length < 0 || (text == nullptr && length > 0))
        return XD_STATUS_NOT_XML;
    size_t n = static_cast<size_t>(length);
    while (n > 0 && text[n - 1] == '\0')
        --n; // LOW-VALUES padding
    if (n == 0)
        return XD_STATUS_NOT_XML; // no target (and text may be NULL)
    PiParts parts = split_pi(text, n);
    if (!ncname(parts.target, parts.target_len))
        return XD_STATUS_NOT_XML;
    if (reserved_target(parts.target, parts.target_len) &&
        !(allow_xml != 0 && same(parts.target, parts.target_len, "xml")))
        return XD_STATUS_NOT_XML;
    if (parts.data != nullptr) {
        if (!xml_text(parts.data, parts.data_used))
            return XD_STATUS_NOT_XML;
        for (size_t i = 0; i + 1 < parts.data_used; ++i)
            if (parts.data[i] == '?' && parts.data[i + 1] == '>')
                return XD_STATUS_NOT_XML;
    }
    // Checked as document text, kept in the form of the tree's texts.
    size_t n_target = 0, n_data = 0;
    char *target = xd_tree_text_out(doc, parts.target, parts.target_len, &n_target);
    if (target != nullptr &&
        !tree_form_holds_all(doc, parts.target, parts.target_len, target, n_target)) {
        xd_free(target); // the document's encoding cannot hold the target
        return XD_STATUS_NOT_XML;
    }
    if (target == nullptr)
        target = copy_bytes(parts.target, parts.target_len);
    char *data = nullptr;
    if (parts.data != nullptr) {
        data = xd_tree_text_out(doc, parts.data, parts.data_len, &n_data);
        if (data == nullptr)
            data = copy_bytes(parts.data, parts.data_len);
    }
    if (target == nullptr || (parts.data != nullptr && data == nullptr) ||
        qZt_xe_xml_dom_pi_node(doc, out, target, data) != 0) {
        xd_free(target);
        xd_free(data);
        *out = nullptr;
    }
    return 0;
}

static int32_t build_pi_item(xd_build_context *ctx, xd_record *rec, xd_item *r, xd_node **out) {
    if (out != nullptr)
        *out = nullptr;
    if (ctx == nullptr || rec == nullptr || r == nullptr || out == nullptr)
        return 0;
    first_occurrence(r);
    Text t;
    if (item_text(rec, r, ctx->dm_handle, t) != 0)
        return XD_STATUS_NOT_XML;
    // An empty or blank value is an instruction the record does not hold.
    if (value_length(t.data, t.len, true) == 0 || t.len > INT32_MAX)
        return 0;
    return xd_build_pi_text(ctx->doc_node, t.data, static_cast<int32_t>(t.len), 0, out);
}
