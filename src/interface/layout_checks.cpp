// Compile-time checks of the records shared with compiled code. In the i386
// build every offset and size is the compiled contract. The x86_64 build
// keeps the field order with 8-byte pointers and natural alignment (every
// field at a multiple of its own size, every record padded to a multiple of
// its widest field); its offsets and sizes, worked out by hand from that
// rule, are what 64-bit compiled code (and the copybooks of the examples)
// lay out, and are checked here just as strictly.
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
XD_AT(xd_file_info, reserved28, 28);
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
XD_AT(xd_document, doc_node, 0);
XD_AT(xd_document, current, 4);
XD_AT(xd_document, read_state, 8);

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

static_assert(sizeof(xd_dllinfo) == 16, "information record is four words");
XD_AT(xd_dllinfo, version, 0);
XD_AT(xd_dllinfo, entry_count, 4);
XD_AT(xd_dllinfo, entries, 8);
XD_AT(xd_dllinfo, table_size, 12);

static_assert(sizeof(xd_dm_item) == 32, "data-map item is eight words");
XD_AT(xd_dm_item, length, 0);
XD_AT(xd_dm_item, category, 4);
XD_AT(xd_dm_item, usage, 8);
XD_AT(xd_dm_item, is_signed, 12);
XD_AT(xd_dm_item, sign, 16);
XD_AT(xd_dm_item, digits, 20);
XD_AT(xd_dm_item, scale, 24);
XD_AT(xd_dm_item, picture, 28);
#endif

#if defined(__x86_64__)
// x86_64 layout, by hand: pointers are 8 bytes at multiples of 8, i32/u32
// 4 bytes at multiples of 4, bytes anywhere; a record's size is a multiple
// of 8 when it holds a pointer. "(pad)" marks the bytes the rule leaves.
//
//   record          size  offset field
//   xd_file_info    136     0 doc, 8 records, 16 op_item, 24 reserved12,
//                          32 file_name, 40 schema_text, 48 doc_text,
//                          56 reserved28, 64 dm_handle, (68 pad), 72 op_text,
//                          80 stream, 88 op_text_len, 92 occurrence,
//                          96 record_no, 100 doc_record_no, 104 file_name_len,
//                          108 schema_text_len, 112 doc_text_len,
//                          116 record_count, 120 reserved76, 124 status,
//                          128 flags, 132 reserved88, 133 open_mode,
//                          134 opcode, 135 reserved91
//   xd_document      24     0 doc_node, 8 current, 16 read_state, (20 pad)
//   xd_record        64     0 top_item, 8 last_item, 16 counters, 24 data,
//                          32 reserved16, 36 item_count, 40 link_flags,
//                          44 reserved28[20]
//   xd_item         136     0 parent, 8 prev_sibling, 16 next_sibling,
//                          24 first_child, 32 last_child, 40 prev_in_block,
//                          48 next_in_block, 56 xml_name, 64 xml_ns,
//                          72 picture, 80 level, 84 offset, 88 size,
//                          92 occurs, 96 slot, 100 span, 104 item_flags,
//                          108 cur_occurrence, 112 ns_len, 116 name_len,
//                          120 picture_len, 124 depth, 125 digits, 126 scale,
//                          127 sign, 128 category, 129 usage,
//                          130 reserved90[2], (132 pad)
//   xd_item_ext     144     0 fixed, 136 extension, (140 pad)
//   xd_node         104     0 kind, (4 pad), 8 name, 16 ns_uri, 24 value,
//                          32 parent, 40 first_child, 48 next, 56 prev,
//                          64 first_attr, 72 owner_doc, 80 last_child,
//                          88 last_attr, 96 verbatim, (100 pad)
//   xd_parse_error   24     0 column, 4 line, 8 code, 12 xml_domain,
//                          16 message
//   xd_parse_info    40     0 name, 8 text, 16 code, (20 pad), 24 prev,
//                          32 next
//   xd_dllinfo       24     0 version, 4 entry_count, 8 entries,
//                          16 table_size, (20 pad)
//   xd_dm_item       40     0 length, 4 category, 8 usage, 12 is_signed,
//                          16 sign, 20 digits, 24 scale, (28 pad), 32 picture
static_assert(sizeof(void *) == 8, "x86_64 pointers are 64 bits");

static_assert(sizeof(xd_file_info) == 136, "control block is 136 bytes");
XD_AT(xd_file_info, doc, 0);
XD_AT(xd_file_info, records, 8);
XD_AT(xd_file_info, op_item, 16);
XD_AT(xd_file_info, reserved12, 24);
XD_AT(xd_file_info, file_name, 32);
XD_AT(xd_file_info, schema_text, 40);
XD_AT(xd_file_info, doc_text, 48);
XD_AT(xd_file_info, reserved28, 56);
XD_AT(xd_file_info, dm_handle, 64);
XD_AT(xd_file_info, op_text, 72);
XD_AT(xd_file_info, stream, 80);
XD_AT(xd_file_info, op_text_len, 88);
XD_AT(xd_file_info, occurrence, 92);
XD_AT(xd_file_info, record_no, 96);
XD_AT(xd_file_info, doc_record_no, 100);
XD_AT(xd_file_info, file_name_len, 104);
XD_AT(xd_file_info, schema_text_len, 108);
XD_AT(xd_file_info, doc_text_len, 112);
XD_AT(xd_file_info, record_count, 116);
XD_AT(xd_file_info, reserved76, 120);
XD_AT(xd_file_info, status, 124);
XD_AT(xd_file_info, flags, 128);
XD_AT(xd_file_info, reserved88, 132);
XD_AT(xd_file_info, open_mode, 133);
XD_AT(xd_file_info, opcode, 134);
XD_AT(xd_file_info, reserved91, 135);

static_assert(sizeof(xd_document) == 24, "document record is 24 bytes");
XD_AT(xd_document, doc_node, 0);
XD_AT(xd_document, current, 8);
XD_AT(xd_document, read_state, 16);

static_assert(sizeof(xd_record) == 64, "record link block is 64 bytes");
XD_AT(xd_record, top_item, 0);
XD_AT(xd_record, last_item, 8);
XD_AT(xd_record, counters, 16);
XD_AT(xd_record, data, 24);
XD_AT(xd_record, reserved16, 32);
XD_AT(xd_record, item_count, 36);
XD_AT(xd_record, link_flags, 40);
XD_AT(xd_record, reserved28, 44);

static_assert(sizeof(xd_item) == 136, "descriptor fixed part is 136 bytes");
static_assert(sizeof(xd_item_ext) == 144, "with the extension 144 bytes");
XD_AT(xd_item, parent, 0);
XD_AT(xd_item, prev_sibling, 8);
XD_AT(xd_item, next_sibling, 16);
XD_AT(xd_item, first_child, 24);
XD_AT(xd_item, last_child, 32);
XD_AT(xd_item, prev_in_block, 40);
XD_AT(xd_item, next_in_block, 48);
XD_AT(xd_item, xml_name, 56);
XD_AT(xd_item, xml_ns, 64);
XD_AT(xd_item, picture, 72);
XD_AT(xd_item, level, 80);
XD_AT(xd_item, offset, 84);
XD_AT(xd_item, size, 88);
XD_AT(xd_item, occurs, 92);
XD_AT(xd_item, slot, 96);
XD_AT(xd_item, span, 100);
XD_AT(xd_item, item_flags, 104);
XD_AT(xd_item, cur_occurrence, 108);
XD_AT(xd_item, ns_len, 112);
XD_AT(xd_item, name_len, 116);
XD_AT(xd_item, picture_len, 120);
XD_AT(xd_item, depth, 124);
XD_AT(xd_item, digits, 125);
XD_AT(xd_item, scale, 126);
XD_AT(xd_item, sign, 127);
XD_AT(xd_item, category, 128);
XD_AT(xd_item, usage, 129);
XD_AT(xd_item, reserved90, 130);
XD_AT(xd_item_ext, extension, 136);

static_assert(sizeof(xd_node) == 104, "node is 104 bytes");
XD_AT(xd_node, kind, 0);
XD_AT(xd_node, name, 8);
XD_AT(xd_node, ns_uri, 16);
XD_AT(xd_node, value, 24);
XD_AT(xd_node, parent, 32);
XD_AT(xd_node, first_child, 40);
XD_AT(xd_node, next, 48);
XD_AT(xd_node, prev, 56);
XD_AT(xd_node, first_attr, 64);
XD_AT(xd_node, owner_doc, 72);
XD_AT(xd_node, last_child, 80);
XD_AT(xd_node, last_attr, 88);
XD_AT(xd_node, verbatim, 96);

static_assert(sizeof(xd_parse_error) == 24, "error record is 24 bytes");
XD_AT(xd_parse_error, column, 0);
XD_AT(xd_parse_error, line, 4);
XD_AT(xd_parse_error, code, 8);
XD_AT(xd_parse_error, xml_domain, 12);
XD_AT(xd_parse_error, message, 16);

static_assert(sizeof(xd_parse_info) == 40, "event record is 40 bytes");
XD_AT(xd_parse_info, name, 0);
XD_AT(xd_parse_info, text, 8);
XD_AT(xd_parse_info, code, 16);
XD_AT(xd_parse_info, prev, 24);
XD_AT(xd_parse_info, next, 32);

static_assert(sizeof(xd_dllinfo) == 24, "information record is 24 bytes");
XD_AT(xd_dllinfo, version, 0);
XD_AT(xd_dllinfo, entry_count, 4);
XD_AT(xd_dllinfo, entries, 8);
XD_AT(xd_dllinfo, table_size, 16);

static_assert(sizeof(xd_dm_item) == 40, "data-map item is 40 bytes");
XD_AT(xd_dm_item, length, 0);
XD_AT(xd_dm_item, category, 4);
XD_AT(xd_dm_item, usage, 8);
XD_AT(xd_dm_item, is_signed, 12);
XD_AT(xd_dm_item, sign, 16);
XD_AT(xd_dm_item, digits, 20);
XD_AT(xd_dm_item, scale, 24);
XD_AT(xd_dm_item, picture, 32);
#endif

// Both builds: the field order holds.
static_assert(offsetof(xd_item, depth) > offsetof(xd_item, picture_len), "descriptor order");
static_assert(offsetof(xd_file_info, opcode) > offsetof(xd_file_info, flags), "block order");
static_assert(XD_ITEM_EXT_SIZE >= XD_ITEM_FIXED_SIZE + 4, "extension word fits");
