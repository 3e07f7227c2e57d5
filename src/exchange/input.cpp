// Document input.
#include "exchange/exchange.h"

int32_t xd_max_document_bytes(void) { return 1 << 30; }

extern "C" int32_t qZt_xe_xmlio_parse_stream(xd_file_info *block) { return block->status; }
