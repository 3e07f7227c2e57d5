// The file handler's operation table and the operations behind it.
#ifndef XD_INTERFACE_OPERATIONS_H
#define XD_INTERFACE_OPERATIONS_H

#include "cobxml.h"

// One file operation: receives the block, reports through block->status and
// throws nothing (it runs behind the exported C entry).
typedef void (*xd_operation)(xd_file_info *block);

// Indexed by opcode; entry 0 is empty (NULL).
extern const xd_operation xd_operation_table[XD_OP_COUNT];

// Open and close (open_close.cpp).
void xd_op_open(xd_file_info *block);
void xd_op_close(xd_file_info *block);
// Read operations (read_ops.cpp).
void xd_op_read_document(xd_file_info *block);
void xd_op_position(xd_file_info *block);
void xd_op_read_next(xd_file_info *block);
// Whole-document write (write_document.cpp); also the routine of opcode 8
// on an empty document.
void xd_op_write_document(xd_file_info *block);
// Record writes (write_ops.cpp).
// No document is held, or its document node has no child but processing
// instructions and pass-through text.
bool xd_empty_document(const xd_document *d);
void xd_op_write(xd_file_info *block);      // opcodes 7 and 8
void xd_op_insert_text(xd_file_info *block); // opcodes 9 and 10
void xd_op_delete(xd_file_info *block);
void xd_op_replace(xd_file_info *block);

#endif
