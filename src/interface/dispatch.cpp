// CBL_XMLIO_INTERFACE: links a control block's descriptions on its first
// call and dispatches the opcode through the operation table.
#include "interface/operations.h"

const xd_operation xd_operation_table[XD_OP_COUNT] = {
    nullptr,              // 0: not an opcode
    xd_op_open,           // 1 open
    xd_op_close,          // 2 close
    xd_op_write_document, // 3 write document
    xd_op_read_document,  // 4 read document
    xd_op_position,       // 5 position
    xd_op_read_next,      // 6 read next
    xd_op_write,          // 7 write
    xd_op_write,          // 8 write tree
    xd_op_insert_text,    // 9 insert processing instruction
    xd_op_insert_text,    // 10 insert text
    xd_op_delete,         // 11 delete
    xd_op_replace,        // 12 replace
};

namespace {

// Status of an operation that an exception left: the opcode's own failure
// for a resource it could not get.
const int32_t kEscapedStatus[XD_OP_COUNT] = {
    0,
    XD_STATUS_OPEN_FAILED,     // open
    XD_STATUS_CLOSE_ERROR,     // close
    XD_STATUS_WRITE_ERROR,     // write document
    XD_STATUS_READ_ERROR,      // read document
    XD_STATUS_NOTHING_TO_READ, // position
    XD_STATUS_NOTHING_TO_READ, // read next
    XD_STATUS_NO_PLACE,        // write
    XD_STATUS_NO_PLACE,        // write tree
    XD_STATUS_NO_PLACE,        // insert processing instruction
    XD_STATUS_NO_PLACE,        // insert text
    XD_STATUS_NO_MATCH,        // delete
    XD_STATUS_NO_PLACE,        // replace
};

} // namespace

extern "C" int32_t CBL_XMLIO_INTERFACE(xd_file_info *block, void *value) {
    if (block == nullptr)
        return 0;
    if ((block->flags & XD_FILE_LINKED) == 0) {
        // The first call for a block must be an open: it links the record
        // descriptions (once per descriptor array) and forgets any stream.
        if (block->opcode != XD_OP_OPEN) {
            block->status = XD_STATUS_NOT_OPEN;
            return 0;
        }
        qZt_xe_xml_rec_link(block->records, block->record_count);
        block->stream = nullptr;
        block->flags |= XD_FILE_LINKED;
    }
    if (block->opcode == 0 || block->opcode >= XD_OP_COUNT) {
        block->status = XD_STATUS_BAD_OPCODE;
        return 0;
    }
    if (block->opcode == XD_OP_INSERT_PI || block->opcode == XD_OP_INSERT_TEXT)
        block->op_text = value;
    block->status = XD_STATUS_OK;
    // The caller is compiled code: nothing may unwind into it. Operations
    // release what they hold on every path; an exception that still
    // escapes one (memory exhaustion inside a library) becomes a status.
    try {
        if (xd_operation op = xd_operation_table[block->opcode])
            op(block);
    } catch (...) {
        block->status = kEscapedStatus[block->opcode];
    }
    return 0;
}

extern "C" void CBL_XMLIO(void) {}

extern "C" void CBL_XMLPARSE_EXCEPTION2(int32_t) {}

extern "C" void CBL_XMLPARSE_EXCEPTION(int32_t code) { CBL_XMLPARSE_EXCEPTION2(code); }
