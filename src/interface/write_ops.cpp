// Record write operations: write a record's element (with or without its
// sub-elements), insert a processing instruction or pass-through text,
// delete and replace a record's node.
#include "exchange/exchange.h"
#include "interface/operations.h"

namespace {

// record_no names one of the block's record descriptions, and op_item (when
// given) is an item of it.
bool record_ok(const xd_file_info *b) {
    xd_record *rec = xd_block_record(b, b->record_no);
    return rec != nullptr && (b->op_item == nullptr || xd_item_in_record(b->op_item, rec));
}

void modified_on_success(xd_file_info *b) {
    if (b->status == 0)
        b->flags |= XD_FILE_MODIFIED;
}

// Checks of delete and replace; the node of op_item around the current
// node, or NULL with the status set.
xd_node *record_node(xd_file_info *b) {
    if (b->doc == nullptr || b->doc->doc_node == nullptr) {
        b->status = XD_STATUS_NO_DOCUMENT;
        return nullptr;
    }
    if (!record_ok(b) || b->doc_record_no != b->record_no || b->op_item == nullptr) {
        b->status = XD_STATUS_NO_MATCH;
        return nullptr;
    }
    if (b->doc->current == nullptr) {
        b->status = XD_STATUS_NOTHING_TO_READ;
        return nullptr;
    }
    xd_node *n = qZt_xe_xml_dom_search(b->doc->current, b->op_item,
                                       xd_block_record(b, b->record_no), 0);
    if (n == nullptr)
        b->status = XD_STATUS_NO_MATCH;
    return n;
}

bool lies_in(const xd_node *n, const xd_node *root) {
    for (; n != nullptr; n = n->parent)
        if (n == root)
            return true;
    return false;
}

} // namespace

// A document is empty when none is held or its document node has no child
// but processing instructions and pass-through text: a record written then
// starts the document.
// The list is walked from both ends at once: the root element sits after
// the prolog and before the epilogue, whichever is shorter.
bool xd_empty_document(const xd_document *d) {
    if (d == nullptr || d->doc_node == nullptr)
        return true;
    auto content = [](const xd_node *n) { return n->kind != XD_PI && n->kind != XD_TEXT; };
    const xd_node *a = d->doc_node->first_child;
    const xd_node *z = d->doc_node->last_child;
    while (a != nullptr && z != nullptr) {
        if (content(a) || content(z))
            return false;
        if (a == z || a->next == z)
            return true;
        a = a->next;
        z = z->prev;
    }
    return true;
}

void xd_op_write(xd_file_info *b) {
    if (!record_ok(b)) {
        b->status = XD_STATUS_NO_MATCH;
        return;
    }
    if (xd_empty_document(b->doc)) {
        b->doc_record_no = b->record_no;
        if (b->opcode == XD_OP_WRITE_TREE) {
            xd_op_write_document(b);
        } else if (b->dm_handle != 0 &&
                   (b->stream != nullptr || (b->flags & XD_FILE_MEMORY) != 0)) {
            // Without a data-map handle the file is closed or failed to
            // open: a memory file's flag alone is no target.
            qZt_xe_xmlio_write_stream(b, 0);
        } else {
            b->status = XD_STATUS_NOT_OPEN;
        }
    } else if (b->doc_record_no != b->record_no) {
        b->status = XD_STATUS_NO_MATCH;
    } else if (b->doc->current == nullptr || b->op_item == nullptr) {
        b->status = XD_STATUS_NO_PLACE;
    } else {
        qZt_xe_xml_dom_insert(b, b->opcode == XD_OP_WRITE_TREE ? 1 : 0);
    }
    modified_on_success(b);
}

void xd_op_insert_text(xd_file_info *b) {
    // Without a data-map handle the file is closed or failed to open: an
    // insertion there would start a document no close ever writes.
    if (b->dm_handle == 0) {
        b->status = XD_STATUS_NOT_OPEN;
        return;
    }
    qZt_xe_xml_dom_insertPIPT(b);
    modified_on_success(b);
}

void xd_op_delete(xd_file_info *b) {
    xd_node *n = record_node(b);
    if (n == nullptr)
        return;
    // The next read-next returns what followed the deleted node.
    if (lies_in(b->doc->current, n)) {
        b->doc->current = n->next;
        b->doc->read_state = -1;
    }
    qZt_xe_xml_dom_delete(b, n);
    modified_on_success(b);
}

void xd_op_replace(xd_file_info *b) {
    xd_node *n = record_node(b);
    if (n == nullptr)
        return;
    qZt_xe_xml_dom_modify(b, n);
    modified_on_success(b);
}
