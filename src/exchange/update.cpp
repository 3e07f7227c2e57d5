// Document update operations: nodes built from the record inserted at the
// file's current position, a node replaced by one built from the record, and
// processing instructions or pass-through text inserted.
//
// An operation that fails leaves the tree and the position as they were:
// the nodes are built and checked first and linked only when complete.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "platform/alloc.h"
#include "tree/tree.h"

namespace {

void first_occurrences(xd_item *it) {
    for (; it != nullptr; it = it->parent)
        it->cur_occurrence = 1;
}

bool lies_in(const xd_node *n, const xd_node *root) {
    for (; n != nullptr; n = n->parent)
        if (n == root)
            return true;
    return false;
}

// Whether the document node holds an XML declaration (an instruction of
// target "xml" among its children).
bool has_declaration(const xd_node *doc) {
    for (const xd_node *c = doc->first_child; c != nullptr; c = c->next)
        if (c->kind == XD_PI && c->name != nullptr && std::strcmp(c->name, "xml") == 0)
            return true;
    return false;
}

xd_node *owner_of(const xd_file_info *b, const xd_node *n) {
    return n->owner_doc != nullptr ? n->owner_doc : b->doc->doc_node;
}

// Builds what an insertion next to a node keeps of item x: the first node
// of the item (its text and attributes only with keep_children 0), or the
// instruction of a processing-instruction item. Not linked.
int32_t build_beside(xd_build_context *ctx, xd_record *rec, xd_item *x, int32_t keep_children,
                     xd_node **out) {
    *out = nullptr;
    if ((x->item_flags & XD_ITEM_PI) != 0)
        return xd_build_pi_item(ctx, rec, x, out);
    xd_node holder;
    std::memset(&holder, 0, sizeof holder);
    ctx->parent = &holder;
    xd_node *n = nullptr;
    int32_t rc =
        xd_build_branch(ctx, rec, x, nullptr, keep_children, XD_BRANCH_INSERT, &n, nullptr);
    if (n != nullptr) {
        n->parent = nullptr;
        n->next = n->prev = nullptr;
    }
    *out = n;
    return rc;
}

// Attribute item at an attribute of the element the item's parent names:
// a new attribute beside it. *handled 0 when cur is not such an attribute.
int32_t insert_attribute(xd_file_info *b, xd_record *rec, xd_item *item, xd_node *cur,
                         int *handled) {
    *handled = cur->kind == XD_ATTRIBUTE && cur->parent != nullptr &&
               xd_match_item(cur->parent, item->parent, rec) != 0 && xd_path_match(cur, item) != 0;
    if (!*handled)
        return 0;
    xd_build_context ctx{owner_of(b, cur), nullptr, b->dm_handle, 0};
    xd_node *a = nullptr;
    int32_t rc = xd_build_attribute(&ctx, rec, item, &a);
    if (rc != 0)
        return rc;
    if (a == nullptr) { // an empty name: nothing to write
        b->doc->current = nullptr;
        return 0;
    }
    xd_link_beside(cur, a, b->doc->read_state > 0);
    b->doc->current = a;
    return 0;
}

// The item belongs deeper or elsewhere: below the nearest element around
// the item's node (or cur) that corresponds to one of the item's ancestors,
// the branch down to the item's node.
int32_t insert_below(xd_file_info *b, xd_record *rec, xd_item *item, xd_node *cur,
                     int32_t keep_children) {
    xd_node *s = qZt_xe_xml_dom_search(cur, item, rec, 0);
    if (s == nullptr)
        s = cur;
    xd_item *chain[256];
    size_t levels = xd_item_chain(item, chain, 256);
    if (levels < 2)
        return XD_STATUS_NO_PLACE;
    // A node corresponds to an item only at the item's level (the path rule
    // counts the levels), so each element on the way up is tried against
    // the one ancestor item of its own level.
    xd_node *e = nullptr;
    int32_t depth = xd_node_depth(s);
    for (xd_node *x = s; depth >= 0 && x != nullptr && x->kind != XD_DOCUMENT;
         x = x->parent, --depth) {
        if (x->kind != XD_ELEMENT || static_cast<size_t>(depth) + 1 >= levels)
            continue;
        xd_item *a = chain[depth];
        if (xd_match_item(x, a, rec) != 0 && xd_path_match(x, a) != 0) {
            e = x;
            break;
        }
    }
    if (e == nullptr)
        return XD_STATUS_NO_PLACE;
    xd_item *p = chain[depth + 1];
    xd_build_context ctx{owner_of(b, e), e, b->dm_handle, 0};
    if ((item->item_flags & XD_ITEM_PI) != 0) {
        // The instruction is not an element the item's node could be: it is
        // appended and the position stays where it was.
        xd_node *pi = nullptr;
        int32_t rc = xd_build_pi_item(&ctx, rec, item, &pi);
        if (rc != 0)
            return rc;
        if (pi == nullptr)
            return XD_STATUS_NO_PLACE;
        xd_append_child(e, pi);
        return 0;
    }
    xd_node *made = nullptr;
    xd_node *t = nullptr;
    int32_t rc = xd_build_branch(&ctx, rec, p, item, keep_children, XD_BRANCH_INSERT, &made, &t);
    if (rc != 0)
        return rc;
    if (made == nullptr)
        return XD_STATUS_NO_PLACE;
    if (t != nullptr) {
        b->doc->current = t;
        b->doc->read_state = 0;
    }
    return 0;
}

int32_t insert(xd_file_info *b, int32_t keep_children) {
    xd_document *d = b->doc;
    if (d == nullptr || d->doc_node == nullptr || d->current == nullptr || b->op_item == nullptr)
        return XD_STATUS_NO_PLACE;
    xd_record *rec = xd_block_record(b, b->doc_record_no);
    if (rec == nullptr || !xd_item_in_record(b->op_item, rec))
        return XD_STATUS_NO_MATCH;
    xd_node *cur = d->current;
    xd_item *item = b->op_item;
    for (;;) {
        first_occurrences(item);
        if ((item->item_flags & XD_ITEM_ATTRIBUTE) == 0 || item->parent == nullptr)
            break;
        int handled = 0;
        int32_t rc = insert_attribute(b, rec, item, cur, &handled);
        if (handled)
            return rc;
        // Not at an attribute of the item's element: the element is
        // written instead, and op_item says so.
        item = item->parent;
        b->op_item = item;
    }
    if (cur->kind == XD_ATTRIBUTE)
        cur = cur->parent;
    if (cur == nullptr || cur->parent == nullptr)
        return XD_STATUS_NO_PLACE;
    if (item->parent != nullptr && xd_match_item(cur->parent, item->parent, rec) != 0 &&
        xd_path_match(cur, item) != 0) {
        xd_build_context ctx{owner_of(b, cur), nullptr, b->dm_handle, 0};
        xd_node *n = nullptr;
        int32_t rc = build_beside(&ctx, rec, item, keep_children, &n);
        if (rc != 0)
            return rc;
        if (n == nullptr)
            return XD_STATUS_NO_PLACE;
        xd_link_beside(cur, n, d->read_state > 0);
        d->current = n;
        d->read_state = 0;
        return 0;
    }
    return insert_below(b, rec, item, cur, keep_children);
}

// The record's top item replaces the root element: the new root takes the
// old one's place under the document node.
int32_t replace_root(xd_file_info *b, xd_record *rec, xd_node *root, bool position_inside) {
    xd_item *top = b->op_item;
    first_occurrences(top);
    xd_build_context ctx{owner_of(b, root), nullptr, b->dm_handle, 0};
    xd_node *n = nullptr;
    int32_t rc = build_beside(&ctx, rec, top, 1, &n);
    if (rc != 0)
        return rc;
    if (n == nullptr)
        return XD_STATUS_NO_PLACE;
    if (n->kind != XD_ELEMENT) {
        qZt_xe_xml_dom_free_node(n, 0);
        return XD_STATUS_NO_PLACE;
    }
    xd_link_beside(root, n, false);
    qZt_xe_xml_dom_delete(b, root);
    if (position_inside) {
        b->doc->current = n;
        b->doc->read_state = 0;
    }
    return 0;
}

int32_t modify(xd_file_info *b, xd_node *node) {
    xd_document *d = b->doc;
    if (d == nullptr || d->doc_node == nullptr || node == nullptr || b->op_item == nullptr)
        return XD_STATUS_NO_PLACE;
    xd_record *rec = xd_block_record(b, b->doc_record_no);
    if (rec == nullptr || !xd_item_in_record(b->op_item, rec))
        return XD_STATUS_NO_MATCH;
    xd_node *saved = d->current;
    int32_t saved_state = d->read_state;
    bool saved_inside = saved != nullptr && lies_in(saved, node);
    if (node->kind == XD_ELEMENT && node->parent != nullptr &&
        node->parent->kind == XD_DOCUMENT && b->op_item->parent == nullptr)
        return replace_root(b, rec, node, saved_inside);
    d->current = node;
    int32_t rc = insert(b, 1);
    if (rc != 0) { // nothing lost: the old node stays, so does the position
        d->current = saved;
        d->read_state = saved_state;
        return rc;
    }
    xd_node *made = d->current;
    bool made_inside = made != nullptr && lies_in(made, node);
    qZt_xe_xml_dom_delete(b, node);
    if (saved_inside) {
        d->current = made_inside ? nullptr : made;
    } else {
        d->current = saved;
        d->read_state = saved_state;
    }
    return 0;
}

// Bytes of the line end pass-through text ends with.
size_t line_end_length(const xd_file_info *b) {
    if ((b->flags & XD_FILE_NO_LINE_BREAKS) != 0 || nlch == nullptr || nlchsize <= 0)
        return 0;
    return static_cast<size_t>(nlchsize);
}

int32_t insert_pipt(xd_file_info *b) {
    int32_t op = b->opcode;
    if (op != XD_OP_INSERT_PI && op != XD_OP_INSERT_TEXT)
        return 0;
    int32_t len = b->op_text_len;
    const char *text = static_cast<const char *>(b->op_text);
    if (len < 0 || (len > 0 && text == nullptr))
        return XD_STATUS_NOT_XML;
    xd_document *d = b->doc;
    bool held = d != nullptr && d->doc_node != nullptr;
    xd_node *cur = nullptr;
    bool before = false;
    if (held) {
        if (d->current == nullptr)
            return 0; // no position: nothing is inserted
        cur = d->current;
        if (cur->kind == XD_ATTRIBUTE)
            cur = cur->parent;
        if (cur == nullptr || cur->parent == nullptr)
            return XD_STATUS_NO_PLACE;
        before = d->read_state > 0;
    }
    unsigned long failures = xd_alloc_failures();
    xd_node *fresh = nullptr;
    if (!held && qZt_xe_xml_dom_doc_node(&fresh) != 0)
        return XD_STATUS_NO_PLACE; // no memory
    xd_node *owner = held ? owner_of(b, cur) : fresh;
    xd_node *n = nullptr;
    if (op == XD_OP_INSERT_PI) {
        // An XML declaration can only open a document, and only one that
        // has none yet.
        bool at_start =
            !held || (cur->parent->kind == XD_DOCUMENT && before && cur->prev == nullptr &&
                      !has_declaration(cur->parent));
        int32_t rc = xd_build_pi_text(owner, text, len, at_start ? 1 : 0, &n);
        if (rc != 0) {
            qZt_xe_xml_dom_free_node(fresh, 1);
            return rc;
        }
    } else {
        size_t le = line_end_length(b);
        if (le > static_cast<size_t>(INT32_MAX) - static_cast<size_t>(len)) {
            qZt_xe_xml_dom_free_node(fresh, 1);
            return XD_STATUS_NOT_XML;
        }
        size_t total = static_cast<size_t>(len) + le;
        char *copy = static_cast<char *>(xd_malloc(total + 1));
        if (copy != nullptr) {
            if (len > 0)
                std::memcpy(copy, text, static_cast<size_t>(len));
            if (le > 0)
                std::memcpy(copy + len, nlch, le);
            copy[total] = '\0';
            if (qZt_xe_xml_dom_text_node(owner, &n, copy, static_cast<int32_t>(total), 1) == 0)
                n->verbatim = 1;
            xd_free(copy);
        }
    }
    if (n == nullptr || xd_alloc_failures() != failures) {
        // Nothing to insert (a blank instruction), or memory ran out.
        bool short_of_memory = xd_alloc_failures() != failures;
        qZt_xe_xml_dom_free_node(n, 0);
        qZt_xe_xml_dom_free_node(fresh, 1);
        return short_of_memory ? XD_STATUS_NO_PLACE : 0;
    }
    if (held) {
        xd_link_beside(cur, n, before);
    } else {
        if (d == nullptr) {
            d = static_cast<xd_document *>(xd_calloc(1, sizeof(xd_document)));
            if (d == nullptr) {
                qZt_xe_xml_dom_free_node(n, 0);
                qZt_xe_xml_dom_free_node(fresh, 1);
                return XD_STATUS_NO_PLACE;
            }
            b->doc = d;
        }
        // The only child of the new document node; pass-through text may
        // stand there too.
        xd_link_last(fresh, n);
        d->doc_node = fresh;
    }
    d->current = n;
    d->read_state = 0;
    return 0;
}

void report(xd_file_info *block, int32_t rc) {
    if (rc != 0)
        block->status = rc;
}

} // namespace

xd_record *xd_block_record(const xd_file_info *b, int32_t no) {
    if (b == nullptr || b->records == nullptr || no < 1 || no > b->record_count)
        return nullptr;
    return &b->records[no - 1];
}

// The ancestor items of item by level: chain[0] the top item ... chain[n-1]
// the item. 0 when the chain is not one that linking builds.
size_t xd_item_chain(xd_item *item, xd_item **chain, size_t room) {
    size_t n = 0;
    for (xd_item *i = item; i != nullptr; i = i->parent) {
        if (n == room)
            return 0;
        chain[n++] = i;
    }
    for (size_t i = 0; i < n / 2; ++i) {
        xd_item *t = chain[i];
        chain[i] = chain[n - 1 - i];
        chain[n - 1 - i] = t;
    }
    return n;
}

// Item chains are made by linking a record description, one parent per
// level, so the climb ends at the top item (or at an item of no record).
bool xd_item_in_record(const xd_item *item, const xd_record *rec) {
    if (item == nullptr || rec == nullptr)
        return false;
    const xd_item *top = item;
    while (top->parent != nullptr)
        top = top->parent;
    return top == rec->top_item;
}

extern "C" void qZt_xe_xml_dom_insert(xd_file_info *block, int32_t keep_children) {
    if (block == nullptr)
        return;
    try {
        report(block, insert(block, keep_children));
    } catch (...) {
        block->status = XD_STATUS_NO_PLACE;
    }
}

extern "C" void qZt_xe_xml_dom_modify(xd_file_info *block, xd_node *node) {
    if (block == nullptr)
        return;
    try {
        report(block, modify(block, node));
    } catch (...) {
        block->status = XD_STATUS_NO_PLACE;
    }
}

extern "C" void qZt_xe_xml_dom_insertPIPT(xd_file_info *block) {
    if (block == nullptr)
        return;
    try {
        report(block, insert_pipt(block));
    } catch (...) {
        block->status = XD_STATUS_NO_PLACE;
    }
}
