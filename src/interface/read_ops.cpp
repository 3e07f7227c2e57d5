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
    xd_node *found = xd_search_climbing(start, item, rec, static_cast<uint32_t>(block->occurrence));
    if (found == nullptr) {
        block->status = XD_STATUS_NO_MATCH;
        return;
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
        doc->read_state != 0 ? doc->current : xd_move_on(doc->current, item, rec);
    // After a delete the current node is what followed the deleted record;
    // an instruction or text there is no record: the one that followed is
    // the next element (a search from the instruction would start again at
    // its parent and return a record read before).
    if (doc->read_state < 0)
        while (candidate != nullptr && (candidate->kind == XD_TEXT || candidate->kind == XD_PI))
            candidate = candidate->next;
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
