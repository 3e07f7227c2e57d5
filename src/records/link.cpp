// Linking of compiled descriptor blocks into item trees: parent, child and
// sibling links, text addresses and counter slots.
#include "records/records.h"

namespace {

// Share of one child in its parent's span: its own slot plus its
// descendants' slots, once per occurrence when it is a table.
int32_t child_share(const xd_item *r) {
    return 1 + (r->occurs != 0 ? r->span * r->occurs : r->span);
}

// Fills in d's text addresses and returns the address right after its
// last text, where the next descriptor of the block begins.
unsigned char *fill_texts(xd_item *d) {
    unsigned char *p = xd_item_text_area(d);
    if ((d->item_flags & XD_ITEM_NO_NAME) == 0 && d->name_len != 0) {
        d->xml_name = reinterpret_cast<const char *>(p);
        p += xd_round16(static_cast<uint32_t>(d->name_len));
    }
    if ((d->item_flags & XD_ITEM_NO_NS) == 0 && d->ns_len != 0) {
        d->xml_ns = reinterpret_cast<const char *>(p);
        p += xd_round16(static_cast<uint32_t>(d->ns_len));
    }
    if (d->picture_len != 0) {
        d->picture = reinterpret_cast<const char *>(p);
        p += xd_round16(static_cast<uint32_t>(d->picture_len));
    }
    return p;
}

// Returns the descriptor after d (NULL when none remains), linking the two.
// A non-zero next_in_block is taken as already computed.
xd_item *next_descriptor(xd_item *d, int32_t &remaining) {
    if (d->next_in_block != nullptr)
        return d->next_in_block;
    if (remaining == 0)
        return nullptr;
    xd_item *n = reinterpret_cast<xd_item *>(fill_texts(d));
    d->next_in_block = n;
    n->prev_in_block = d;
    remaining -= 1;
    return n;
}

// An open level of the tree being built: a parent and its latest child.
struct Level {
    xd_item *parent;
    xd_item *child; // the latest child of parent
};

} // namespace

uint32_t xd_round16(uint32_t n) { return ((n - 1u) / 16u + 1u) * 16u; }

unsigned char *xd_item_text_area(xd_item *item) {
    size_t fixed = (item->item_flags & XD_ITEM_EXTENSION) != 0 ? XD_ITEM_EXT_SIZE
                                                              : XD_ITEM_FIXED_SIZE;
    return reinterpret_cast<unsigned char *>(item) + fixed;
}

namespace {

// Links the children of top from the descriptors that follow it and returns
// the last descriptor consumed. Iterative, with an explicit stack of open
// levels, so that deep nesting cannot exhaust the call stack.
xd_item *build(xd_item *top, int32_t &remaining) {
    xd_item *r = next_descriptor(top, remaining);
    if (r == nullptr)
        return top;
    // Stack of (parent, current child) pairs; the innermost level is last.
    Level stack_small[32];
    Level *stack = stack_small;
    size_t cap = 32, depth = 0;
    Level *heap = nullptr;
    auto push = [&](xd_item *p, xd_item *c) {
        if (depth == cap) {
            size_t ncap = cap * 2;
            Level *n = new Level[ncap];
            for (size_t i = 0; i < depth; ++i)
                n[i] = stack[i];
            delete[] heap;
            heap = n;
            stack = n;
            cap = ncap;
        }
        stack[depth++] = Level{p, c};
    };
    auto finish = [](xd_item *p, xd_item *c) { p->span += child_share(c); };

    top->first_child = r;
    top->last_child = r;
    r->parent = top;
    r->slot = top->slot + 1;
    push(top, r);
    xd_item *last = r;
    for (;;) {
        xd_item *s = next_descriptor(last, remaining);
        if (s == nullptr)
            break;
        // Close every level whose children are deeper than s.
        while (depth > 1 && s->depth < stack[depth - 1].child->depth) {
            finish(stack[depth - 1].parent, stack[depth - 1].child);
            --depth;
        }
        Level &lv = stack[depth - 1];
        if (s->depth < lv.child->depth) {
            // Back above the top item's children: the block is done.
            break;
        }
        if (s->depth == lv.child->depth) {
            finish(lv.parent, lv.child);
            lv.parent->last_child = s;
            s->parent = lv.parent;
            s->prev_sibling = lv.child;
            s->slot = lv.child->slot + 1 + (lv.child->occurs != 0
                                                ? lv.child->span * lv.child->occurs
                                                : lv.child->span);
            lv.child->next_sibling = s;
            lv.child = s;
        } else {
            // s is the first child of the current child.
            xd_item *p = lv.child;
            p->first_child = s;
            p->last_child = s;
            s->parent = p;
            s->slot = p->slot + 1;
            push(p, s);
        }
        last = s;
    }
    while (depth > 0) {
        finish(stack[depth - 1].parent, stack[depth - 1].child);
        --depth;
    }
    delete[] heap;
    return last;
}

} // namespace

extern "C" void qZt_xe_xml_rec_link(xd_record *records, int32_t count) {
    if (records == nullptr || count <= 0)
        return;
    if ((records[0].link_flags & XD_RECORD_LINKED) != 0)
        return;
    records[0].link_flags |= XD_RECORD_LINKED;
    for (int32_t i = 0; i < count; ++i) {
        xd_item *top = records[i].top_item;
        if (top == nullptr)
            continue;
        int32_t remaining = records[i].item_count - 1;
        if (remaining < 0)
            remaining = 0;
        xd_item *last = build(top, remaining);
        if (last->next_in_block == nullptr)
            fill_texts(last); // the block's last descriptor has texts too
        records[i].last_item = last;
    }
}
