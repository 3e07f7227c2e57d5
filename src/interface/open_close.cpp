// Open and close.
#include "interface/operations.h"

void xd_op_open(xd_file_info *) {}
void xd_op_close(xd_file_info *) {}
