// Linking of compiled descriptor blocks into item trees: parent, child and
// sibling links, text addresses and counter slots.
#include <mutex>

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

} // namespace

uint32_t xd_round16(uint32_t n) { return ((n - 1u) / 16u + 1u) * 16u; }

unsigned char *xd_item_text_area(xd_item *item) {
    size_t fixed = (item->item_flags & XD_ITEM_EXTENSION) != 0 ? XD_ITEM_EXT_SIZE
                                                              : XD_ITEM_FIXED_SIZE;
    return reinterpret_cast<unsigned char *>(item) + fixed;
}

bool xd_item_has_name_text(const xd_item *item) {
    return (item->item_flags & XD_ITEM_NO_NAME) == 0 && item->name_len > 0;
}

const char *xd_item_name_text(const xd_item *item) {
    return reinterpret_cast<const char *>(xd_item_text_area(const_cast<xd_item *>(item)));
}

const char *xd_item_ns_text(const xd_item *item) {
    const char *p = xd_item_name_text(item);
    if (xd_item_has_name_text(item))
        p += xd_round16(static_cast<uint32_t>(item->name_len));
    return p;
}

namespace {

// A child's share is added to its parent's span once its own subtree is
// complete, so spans are computed bottom-up.
void finish(xd_item *child) { child->parent->span += child_share(child); }

// Links the children of top from the descriptors that follow it and returns
// the last descriptor consumed. `cur` is the latest child of the innermost
// open level; its parent chain up to top is the stack of open levels, so
// deep nesting needs neither recursion nor memory of its own.
xd_item *build(xd_item *top, int32_t &remaining) {
    xd_item *r = next_descriptor(top, remaining);
    if (r == nullptr)
        return top;
    top->first_child = r;
    top->last_child = r;
    r->parent = top;
    r->slot = top->slot + 1;
    xd_item *cur = r;
    xd_item *last = r;
    for (;;) {
        xd_item *s = next_descriptor(last, remaining);
        if (s == nullptr)
            break;
        // Close every inner level whose items are deeper than s.
        while (cur->parent != top && s->depth < cur->depth) {
            finish(cur);
            cur = cur->parent;
        }
        if (s->depth < cur->depth)
            break; // shallower than the top item's children: the tree is done
        xd_item *p;
        if (s->depth == cur->depth) {
            // s is cur's next sibling.
            finish(cur);
            p = cur->parent;
            s->prev_sibling = cur;
            s->slot = cur->slot + child_share(cur);
            cur->next_sibling = s;
        } else {
            // s is the first child of cur.
            p = cur;
            p->first_child = s;
            s->slot = p->slot + 1;
        }
        p->last_child = s;
        s->parent = p;
        cur = s;
        last = s;
    }
    for (; cur != top; cur = cur->parent)
        finish(cur);
    return last;
}

// Links every record of the array; the caller has set the link bit.
void link_records(xd_record *records, int32_t count) {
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

// Serialises first links: a second caller that finds the link bit set must
// not go on while the first is still linking the same array.
std::mutex link_mutex;

} // namespace

extern "C" void qZt_xe_xml_rec_link(xd_record *records, int32_t count) {
    if (records == nullptr || count <= 0)
        return;
    std::unique_lock<std::mutex> lock(link_mutex, std::defer_lock);
    try {
        lock.lock();
    } catch (...) {
        // Without the lock linking still works for the usual single caller.
    }
    if ((records[0].link_flags & XD_RECORD_LINKED) != 0)
        return;
    records[0].link_flags |= XD_RECORD_LINKED;
    link_records(records, count);
}
