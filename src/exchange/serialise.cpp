// Document serialisation.
#include "exchange/exchange.h"

int32_t xd_serialise(const xd_file_info *, const xd_node *, xd_out_buffer *, int32_t,
                     int32_t *) {
    return 0;
}
