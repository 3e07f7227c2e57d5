// Output text buffer.
#include "exchange/exchange.h"

xd_out_buffer *xd_out_create(const xd_file_info *) { return nullptr; }
void xd_out_append(xd_out_buffer *, const char *, int32_t) {}
void xd_out_finish(xd_out_buffer *, int32_t) {}
int32_t xd_out_line_end(const xd_file_info *, xd_out_buffer *) { return 0; }
