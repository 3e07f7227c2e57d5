// CBL_XMLIO_INTERFACE: links a control block's descriptions on its first
// call and dispatches the opcode through the operation table.
#include "interface/operations.h"

// Operations are filled in as they are built; a NULL entry leaves status 0.
const xd_operation xd_operation_table[XD_OP_COUNT] = {
    nullptr, // 0: not an opcode
    nullptr, // 1 open
    nullptr, // 2 close
    nullptr, // 3 write document
    nullptr, // 4 read document
    nullptr, // 5 position
    nullptr, // 6 read next
    nullptr, // 7 write
    nullptr, // 8 write tree
    nullptr, // 9 insert processing instruction
    nullptr, // 10 insert text
    nullptr, // 11 delete
    nullptr, // 12 replace
};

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
    if (xd_operation op = xd_operation_table[block->opcode])
        op(block);
    return 0;
}

extern "C" void CBL_XMLIO(void) {}

extern "C" void CBL_XMLPARSE_EXCEPTION2(int32_t) {}

extern "C" void CBL_XMLPARSE_EXCEPTION(int32_t code) { CBL_XMLPARSE_EXCEPTION2(code); }

// Line end of all output.
static char xd_default_line_end[] = "\r\n";
extern "C" {
char *nlch = xd_default_line_end;
int32_t nlchsize = 2;
}
