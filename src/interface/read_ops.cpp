// Read operations: read the whole document (opcode 4), position on a record
// (opcode 5) and read the next record into the record area (opcode 6).
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "interface/operations.h"
#include "platform/alloc.h"
#include "tree/tree.h"

namespace {

// The record link of record_no, or NULL when record_no does not name one
// of the block's record descriptions.
xd_record *record_link(const xd_file_info *block) {
    xd_record *rec = xd_block_record(block, block->record_no);
    return rec != nullptr && rec->top_item != nullptr ? rec : nullptr;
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

// The search from the element a, whose child done has already been searched
// from without a result: the same result as qZt_xe_xml_dom_search(a, ...),
// without searching done's subtree again.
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
    for (xd_node *c = a->first_child; c != nullptr; c = c->next) {
        if (c == done || (!attribute && c->kind != XD_ELEMENT))
            continue;
        if (xd_node *r = qZt_xe_xml_dom_search(c, item, rec, count))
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

// The node read-next moves on to from the current node, which has been
// read.
xd_node *move_on(xd_node *current, xd_item *item, xd_record *rec) {
    if (is_attribute_item(item))
        return next_corresponding(current, item, rec);
    xd_node *n = current->kind == XD_ATTRIBUTE ? current->parent : current;
    while (n != nullptr && n->kind != XD_DOCUMENT && !xd_corresponds(n, item, rec))
        n = n->parent;
    if (n == nullptr || n->kind == XD_DOCUMENT)
        n = qZt_xe_xml_dom_search(current, item, rec, 0);
    return next_corresponding(n, item, rec);
}

// Moves the candidate's content into the record: only the counters of the
// item and its subtree change.
void read_into_record(xd_file_info *block, xd_record *rec, xd_node *candidate) {
    xd_item *item = block->op_item;
    size_t n = static_cast<size_t>(rec->top_item->span) + 1;
    int32_t *saved = static_cast<int32_t *>(xd_malloc(n * sizeof(int32_t)));
    if (saved == nullptr) {
        block->status = XD_STATUS_NOTHING_TO_READ;
        return;
    }
    std::memcpy(saved, rec->counters, n * sizeof(int32_t));
    // The item and its ancestors are addressed at their first occurrence
    // (with 0 an item inside a table would address occurrence -1 and
    // nothing would be stored).
    for (xd_item *p = item; p != nullptr; p = p->parent)
        p->cur_occurrence = 1;
    block->doc->current = candidate;
    qZt_xe_xml_rec_count_reset_zeroes(rec);
    // The item's counters are where the read counts, with every counter 0:
    // located with the counters as they were, an item inside a table
    // would keep the counters of another occurrence (or none at all) and
    // lose what the read counted.
    intptr_t i = qZt_xe_xml_itm_countadd_get(rec, item) - rec->counters;
    qZt_xe_xml_dom_readnext(rec, item, candidate, block->dm_handle, 1);
    intptr_t last = i + item->span;
    for (size_t k = 0; k < n; ++k)
        if (static_cast<intptr_t>(k) < i || static_cast<intptr_t>(k) > last)
            rec->counters[k] = saved[k];
    xd_free(saved);
}

} // namespace

void xd_op_read_document(xd_file_info *block) {
    // Every successful open starts a data-map handle and close ends it: a
    // block without one was never opened, failed to open or is closed.
    if (block->dm_handle == 0) {
        block->status = XD_STATUS_NOT_OPEN;
        return;
    }
    qZt_xe_xmlio_parse_stream(block);
    if (block->status != 0)
        return;
    if ((block->flags & XD_FILE_MODIFIED) != 0) {
        block->flags &= ~XD_FILE_MODIFIED;
        block->status = XD_STATUS_DISCARDED;
        return;
    }
    // No record description matches the document's root: -6 (no node
    // matches the record) rather than a record number that would report
    // success for records that were never filled.
    block->status = block->doc_record_no > 0 ? block->doc_record_no : XD_STATUS_NO_MATCH;
}

void xd_op_position(xd_file_info *block) {
    xd_document *doc = block->doc;
    if (doc == nullptr) {
        block->status = XD_STATUS_NO_DOCUMENT;
        return;
    }
    xd_record *rec = record_link(block);
    xd_item *item = block->op_item;
    xd_node *start = doc->current != nullptr ? doc->current
                     : doc->doc_node != nullptr ? doc->doc_node->first_child
                                                : nullptr;
    if (block->doc_record_no != block->record_no || rec == nullptr || item == nullptr ||
        start == nullptr) {
        block->status = XD_STATUS_NO_MATCH;
        return;
    }
    uint32_t count = static_cast<uint32_t>(block->occurrence);
    xd_node *found = qZt_xe_xml_dom_search(start, item, rec, count);
    if (found == nullptr) {
        // Climb: each ancestor is searched again, except for the subtree
        // the search has already been through.
        const xd_node *limit = start->kind == XD_ELEMENT ? start : start->parent;
        const xd_node *done = search_base(start, item);
        for (xd_node *a = start->parent; found == nullptr; a = a->parent) {
            if (a == nullptr || a->kind == XD_DOCUMENT) {
                block->status = XD_STATUS_NO_MATCH;
                return;
            }
            if (a == done)
                continue; // the search from start began here
            found = search_except(a, item, rec, count, done);
            done = a;
        }
        if (xd_node_depth(found) > xd_node_depth(limit)) {
            block->status = XD_STATUS_NO_MATCH;
            return;
        }
    }
    doc->current = found;
    doc->read_state = block->occurrence;
}

void xd_op_read_next(xd_file_info *block) {
    xd_document *doc = block->doc;
    if (doc == nullptr) {
        block->status = XD_STATUS_NO_DOCUMENT;
        return;
    }
    xd_record *rec = record_link(block);
    xd_item *item = block->op_item;
    if (block->doc_record_no != block->record_no || rec == nullptr || item == nullptr ||
        rec->counters == nullptr) {
        block->status = XD_STATUS_NO_MATCH;
        return;
    }
    if (doc->current == nullptr) {
        block->status = XD_STATUS_NOTHING_TO_READ;
        return;
    }
    xd_node *candidate =
        doc->read_state != 0 ? doc->current : move_on(doc->current, item, rec);
    if (candidate != nullptr && candidate->kind != XD_ATTRIBUTE)
        candidate = qZt_xe_xml_dom_search(candidate, item, rec, 0);
    if (candidate == nullptr) {
        block->status = XD_STATUS_NOTHING_TO_READ;
    } else {
        // A value that could not be stored for want of memory fails the
        // read; the position stays, so the record can be read again.
        xd_node *current = doc->current;
        int32_t state = doc->read_state;
        unsigned long failures = xd_alloc_failures();
        read_into_record(block, rec, candidate);
        if (xd_alloc_failures() != failures) {
            block->status = XD_STATUS_READ_ERROR;
            doc->current = current;
            doc->read_state = state;
            return;
        }
    }
    doc->read_state = 0;
}
