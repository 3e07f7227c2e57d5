// Record write operations.
#include "interface/operations.h"

void xd_op_write(xd_file_info *) {}
void xd_op_insert_text(xd_file_info *) {}
void xd_op_delete(xd_file_info *) {}
void xd_op_replace(xd_file_info *) {}
