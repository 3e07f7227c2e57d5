// Read operations.
#include "interface/operations.h"

void xd_op_read_document(xd_file_info *) {}
void xd_op_position(xd_file_info *) {}
void xd_op_read_next(xd_file_info *) {}
