// DTD generation.
#include "exchange/exchange.h"

void xd_dtd_element(const xd_file_info *, const xd_node *, xd_out_buffer *, int32_t *) {}
