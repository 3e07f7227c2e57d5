// Occurrence counters and addressing of item occurrences in the record area.
#include <cstring>

#include "records/records.h"

namespace {

// The outermost table enclosing item strictly below nesting depth `level`:
// the last item with occurs != 0 met while walking up from item's parent
// through items deeper than level. NULL when there is none.
xd_item *outermost_table_below(const xd_item *item, uint8_t level) {
    xd_item *found = nullptr;
    for (xd_item *p = item->parent; p != nullptr && p->depth > level; p = p->parent)
        if (p->occurs != 0)
            found = p;
    return found;
}

int32_t vector_entries(const xd_record *rec) {
    return rec->top_item != nullptr ? rec->top_item->span + 1 : 0;
}

void fill_counters(xd_record *rec, int byte) {
    if (rec == nullptr || rec->counters == nullptr)
        return;
    int32_t n = vector_entries(rec);
    if (n > 0)
        std::memset(rec->counters, byte, static_cast<size_t>(n) * sizeof(int32_t));
}

} // namespace

int32_t *xd_find_counter(xd_record *rec, xd_item *item, int32_t by_current) {
    int32_t *base = rec->counters;
    uint8_t level = 0;
    // Tables apply from the outermost to the innermost, each shifting the
    // base by whole occurrences of its descendants' slots.
    for (;;) {
        xd_item *t = outermost_table_below(item, level);
        if (t == nullptr)
            return base + item->slot;
        if (by_current) {
            base += static_cast<intptr_t>(t->cur_occurrence - 1) * t->span;
        } else {
            int32_t n = base[t->slot];
            if (n != -1)
                base += static_cast<intptr_t>(n) * t->span;
        }
        level = t->depth;
    }
}

namespace {

// The entries below are called by compiled code: a missing record, item or
// counter vector locates no counter instead of faulting.
bool has_counters(const xd_record *rec, const xd_item *item) {
    return rec != nullptr && item != nullptr && rec->counters != nullptr;
}

} // namespace

extern "C" int32_t *qZt_xe_xml_itm_countadd_get(xd_record *rec, xd_item *item) {
    return has_counters(rec, item) ? xd_find_counter(rec, item, 0) : nullptr;
}

extern "C" int32_t qZt_xe_xml_itm_count_get(xd_record *rec, xd_item *item) {
    return has_counters(rec, item) ? *xd_find_counter(rec, item, 1) : 0;
}

extern "C" void qZt_xe_xml_itm_count_add(xd_record *rec, xd_item *item, int32_t n) {
    if (!has_counters(rec, item))
        return;
    int32_t *c = xd_find_counter(rec, item, 0);
    *c = (*c == -1) ? n : *c + n;
}

extern "C" void qZt_xe_xml_rec_count_reset_zeroes(xd_record *rec) { fill_counters(rec, 0); }

extern "C" void qZt_xe_xml_rec_count_reset_maximum(xd_record *rec) { fill_counters(rec, 0xFF); }

extern "C" uint32_t qZt_xe_xml_itm_count_max(xd_record *rec, xd_item *item) {
    if (item == nullptr)
        return 0;
    uint32_t all = item->occurs != 0 ? static_cast<uint32_t>(item->occurs) : 1u;
    if ((item->item_flags & XD_ITEM_ALL_OCCURRENCES) != 0)
        return all;
    int32_t rc = qZt_xe_xml_itm_count_get(rec, item);
    if (rc > 0)
        return rc <= item->occurs ? static_cast<uint32_t>(rc) : all;
    if (rc == 0)
        return 0;
    return all;
}

namespace {

// One level of the address computation: shifts addr by p's occurrence index,
// or reports that p has no such occurrence.
bool apply_occurrence(xd_record *rec, xd_item *p, int32_t by_current, unsigned char *&addr) {
    int32_t idx = by_current ? p->cur_occurrence - 1 : *xd_find_counter(rec, p, 0);
    if (p->occurs != 0) {
        if (static_cast<uint32_t>(idx) >= static_cast<uint32_t>(p->occurs))
            return false;
        addr += static_cast<intptr_t>(idx) * p->size;
    } else if (idx > 0) {
        return false;
    }
    return true;
}

// Every ancestor is shallower than its child and depth is one byte, so a
// linked chain from an item to its top item has at most 256 members.
constexpr size_t kMaxChain = 256;

} // namespace

extern "C" void *qZt_xe_xml_itm_addr_get(xd_record *rec, xd_item *item, int32_t by_current) {
    if (rec == nullptr || item == nullptr || rec->data == nullptr ||
        (by_current == 0 && rec->counters == nullptr))
        return nullptr;
    unsigned char *addr = rec->data + item->offset;
    // The levels are applied from the top item inwards and the walk stops at
    // the first level without the occurrence: an inner item's counter is
    // located through its tables' counters, which are only meaningful (and
    // inside the counter vector) once those tables are known to be in range.
    xd_item *chain[kMaxChain];
    size_t n = 0;
    xd_item *p = item;
    for (; p != nullptr && n < kMaxChain; p = p->parent)
        chain[n++] = p;
    if (p != nullptr) {
        // Not a tree that linking builds; apply the levels in item order.
        for (p = item; p != nullptr; p = p->parent)
            if (!apply_occurrence(rec, p, by_current, addr))
                return nullptr;
        return addr;
    }
    while (n > 0)
        if (!apply_occurrence(rec, chain[--n], by_current, addr))
            return nullptr;
    return addr;
}

extern "C" void qZt_xe_xml_rec_reset_zeroes(xd_record *records, int32_t count) {
    for (int32_t i = 0; records != nullptr && i < count; ++i)
        qZt_xe_xml_rec_count_reset_zeroes(&records[i]);
}

extern "C" void qZt_xe_xml_rec_reset_maximum(xd_record *records, int32_t count) {
    for (int32_t i = 0; records != nullptr && i < count; ++i)
        qZt_xe_xml_rec_count_reset_maximum(&records[i]);
}
