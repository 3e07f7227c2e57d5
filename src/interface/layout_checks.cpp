// Compile-time checks of the records shared with compiled code. In the i386
// build every offset and size is the compiled contract; the x86_64 build
// only keeps the field order.
#include <cstddef>

#include "cobxml.h"
#include "platform/datamap.h"

#define XD_AT(type, field, off) static_assert(offsetof(type, field) == (off), #type "." #field)

#if defined(__i386__)
static_assert(sizeof(void *) == 4, "i386 pointers are 32 bits");

static_assert(sizeof(xd_file_info) == 92, "control block is 92 bytes");
XD_AT(xd_file_info, doc, 0);
XD_AT(xd_file_info, records, 4);
XD_AT(xd_file_info, op_item, 8);
XD_AT(xd_file_info, file_name, 16);
XD_AT(xd_file_info, schema_text, 20);
XD_AT(xd_file_info, doc_text, 24);
XD_AT(xd_file_info, build_ref, 28);
XD_AT(xd_file_info, dm_handle, 32);
XD_AT(xd_file_info, op_text, 36);
XD_AT(xd_file_info, stream, 40);
XD_AT(xd_file_info, op_text_len, 44);
XD_AT(xd_file_info, occurrence, 48);
XD_AT(xd_file_info, record_no, 52);
XD_AT(xd_file_info, doc_record_no, 56);
XD_AT(xd_file_info, file_name_len, 60);
XD_AT(xd_file_info, schema_text_len, 64);
XD_AT(xd_file_info, doc_text_len, 68);
XD_AT(xd_file_info, record_count, 72);
XD_AT(xd_file_info, status, 80);
XD_AT(xd_file_info, flags, 84);
XD_AT(xd_file_info, open_mode, 89);
XD_AT(xd_file_info, opcode, 90);

static_assert(sizeof(xd_document) == 12, "document record is 12 bytes");

static_assert(sizeof(xd_record) == 48, "record link block is 48 bytes");
XD_AT(xd_record, top_item, 0);
XD_AT(xd_record, last_item, 4);
XD_AT(xd_record, counters, 8);
XD_AT(xd_record, data, 12);
XD_AT(xd_record, item_count, 20);
XD_AT(xd_record, link_flags, 24);

static_assert(sizeof(xd_item) == 92, "descriptor fixed part is 92 bytes");
static_assert(sizeof(xd_item_ext) == 96, "with the extension 96 bytes");
XD_AT(xd_item, parent, 0);
XD_AT(xd_item, prev_sibling, 4);
XD_AT(xd_item, next_sibling, 8);
XD_AT(xd_item, first_child, 12);
XD_AT(xd_item, last_child, 16);
XD_AT(xd_item, prev_in_block, 20);
XD_AT(xd_item, next_in_block, 24);
XD_AT(xd_item, xml_name, 28);
XD_AT(xd_item, xml_ns, 32);
XD_AT(xd_item, picture, 36);
XD_AT(xd_item, level, 40);
XD_AT(xd_item, offset, 44);
XD_AT(xd_item, size, 48);
XD_AT(xd_item, occurs, 52);
XD_AT(xd_item, slot, 56);
XD_AT(xd_item, span, 60);
XD_AT(xd_item, item_flags, 64);
XD_AT(xd_item, cur_occurrence, 68);
XD_AT(xd_item, ns_len, 72);
XD_AT(xd_item, name_len, 76);
XD_AT(xd_item, picture_len, 80);
XD_AT(xd_item, depth, 84);
XD_AT(xd_item, digits, 85);
XD_AT(xd_item, scale, 86);
XD_AT(xd_item, sign, 87);
XD_AT(xd_item, category, 88);
XD_AT(xd_item, usage, 89);
XD_AT(xd_item_ext, extension, 92);

static_assert(sizeof(xd_node) == 13 * 4, "node is 13 words");
XD_AT(xd_node, kind, 0);
XD_AT(xd_node, name, 4);
XD_AT(xd_node, ns_uri, 8);
XD_AT(xd_node, value, 12);
XD_AT(xd_node, parent, 16);
XD_AT(xd_node, first_child, 20);
XD_AT(xd_node, next, 24);
XD_AT(xd_node, prev, 28);
XD_AT(xd_node, first_attr, 32);
XD_AT(xd_node, owner_doc, 36);
XD_AT(xd_node, last_child, 40);
XD_AT(xd_node, last_attr, 44);
XD_AT(xd_node, verbatim, 48);

static_assert(sizeof(xd_parse_error) == 20, "error record is 20 bytes");
XD_AT(xd_parse_error, column, 0);
XD_AT(xd_parse_error, line, 4);
XD_AT(xd_parse_error, code, 8);
XD_AT(xd_parse_error, xml_domain, 12);
XD_AT(xd_parse_error, message, 16);

static_assert(sizeof(xd_parse_info) == 20, "event record is five words");
XD_AT(xd_parse_info, name, 0);
XD_AT(xd_parse_info, text, 4);
XD_AT(xd_parse_info, code, 8);
XD_AT(xd_parse_info, prev, 12);
XD_AT(xd_parse_info, next, 16);

static_assert(sizeof(xd_dm_item) == 32, "data-map item is eight words");
XD_AT(xd_dm_item, picture, 28);
#endif

// Both builds: the field order holds.
static_assert(offsetof(xd_item, depth) > offsetof(xd_item, picture_len), "descriptor order");
static_assert(offsetof(xd_file_info, opcode) > offsetof(xd_file_info, flags), "block order");
static_assert(XD_ITEM_EXT_SIZE >= XD_ITEM_FIXED_SIZE + 4, "extension word fits");
