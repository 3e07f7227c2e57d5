// Document output.
#include "exchange/exchange.h"

extern "C" int32_t qZt_xe_xmlio_write_stream(xd_file_info *block, int32_t) {
    return block->status;
}
