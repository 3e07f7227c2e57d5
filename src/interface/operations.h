// The file handler's operation table.
#ifndef XD_INTERFACE_OPERATIONS_H
#define XD_INTERFACE_OPERATIONS_H

#include "cobxml.h"

// One file operation: receives the block, reports through block->status and
// throws nothing (it runs behind the exported C entry).
typedef void (*xd_operation)(xd_file_info *block);

// Indexed by opcode; entry 0 is empty (NULL). Entries of operations that
// are not built yet are NULL too and leave status 0.
extern const xd_operation xd_operation_table[XD_OP_COUNT];

#endif
