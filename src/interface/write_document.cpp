// Whole-document write (opcode 3), also the routine of opcode 8 on an
// empty document.
#include "exchange/exchange.h"
#include "interface/operations.h"

void xd_op_write_document(xd_file_info *block) {
    // A file opened for input is never written, whatever its target.
    if (block->opcode == XD_OP_WRITE_DOCUMENT && block->open_mode == XD_MODE_INPUT) {
        block->status = XD_STATUS_BAD_OPCODE;
        return;
    }
    // Every successful open starts a data-map handle and close ends it: a
    // closed memory or URL file keeps its flags, but has no target any more.
    if (block->dm_handle == 0 ||
        (block->stream == nullptr && (block->flags & (XD_FILE_MEMORY | XD_FILE_URL)) == 0)) {
        block->status = XD_STATUS_NOT_OPEN;
        return;
    }
    // A file that has neither read a document nor written a record has no
    // document record number yet (it may hold instructions or pass-through
    // text inserted first): the whole-document write then builds the record
    // the program names.
    if (block->opcode == XD_OP_WRITE_DOCUMENT && xd_empty_document(block->doc) &&
        (block->doc_record_no < 1 || block->doc_record_no > block->record_count) &&
        block->record_no >= 1 && block->record_no <= block->record_count)
        block->doc_record_no = block->record_no;
    // Document output replaces the content of an update file itself, once
    // the text is complete and checked.
    qZt_xe_xmlio_write_stream(block, 1);
    if (block->status >= 0) {
        if (block->opcode == XD_OP_WRITE_DOCUMENT)
            block->flags &= ~XD_FILE_MODIFIED;
        else
            block->flags |= XD_FILE_MODIFIED;
    }
}
