/* Compiled as C: the public header must be valid C and give the records the
   same layout as in C++ (compared by header_test.cpp). */
#include <stddef.h>

#include "cobxml.h"
#include "cobxml.h" /* guarded */

size_t xd_c_layout(size_t *out, size_t max);

size_t xd_c_layout(size_t *out, size_t max) {
    const size_t v[] = {
        sizeof(xd_file_info),
        sizeof(xd_document),
        sizeof(xd_record),
        sizeof(xd_item),
        sizeof(xd_item_ext),
        sizeof(xd_node),
        sizeof(xd_parse_error),
        sizeof(xd_parse_info),
        sizeof(xd_dllinfo),
        offsetof(xd_file_info, opcode),
        offsetof(xd_file_info, flags),
        offsetof(xd_record, link_flags),
        offsetof(xd_item, depth),
        offsetof(xd_item, usage),
        offsetof(xd_item_ext, extension),
        offsetof(xd_node, verbatim),
        offsetof(xd_parse_info, next),
        XD_ITEM_FIXED_SIZE,
        XD_ITEM_EXT_SIZE,
    };
    size_t n = sizeof v / sizeof v[0];
    size_t i;
    for (i = 0; i < n && i < max; ++i)
        out[i] = v[i];
    return n;
}
