// Internal services of descriptor linking and occurrence counters.
#ifndef XD_RECORDS_H
#define XD_RECORDS_H

#include "cobxml.h"

// Address of the item's counter slot; by_current non-zero locates through the
// enclosing tables' cur_occurrence instead of their counters.
int32_t *xd_find_counter(xd_record *rec, xd_item *item, int32_t by_current);

// Where the texts of a descriptor start (after the fixed part or the
// extension word).
unsigned char *xd_item_text_area(xd_item *item);

// The item's own texts in its descriptor block: whether it carries a name
// text (XD_ITEM_NO_NAME clear, name_len > 0), the name text, and the
// namespace text (after the name text when there is one). Not terminated:
// name_len and ns_len bytes.
bool xd_item_has_name_text(const xd_item *item);
const char *xd_item_name_text(const xd_item *item);
const char *xd_item_ns_text(const xd_item *item);

// Bytes a text of n bytes occupies in a descriptor block (n rounded up to 16).
uint32_t xd_round16(uint32_t n);

#endif
