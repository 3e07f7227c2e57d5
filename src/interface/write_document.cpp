// Whole-document write.
#include "interface/operations.h"

void xd_op_write_document(xd_file_info *) {}
