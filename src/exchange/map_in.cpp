// Document-to-record mapping.
#include "exchange/exchange.h"

int32_t xd_match_item(const xd_node *, const xd_item *, const xd_record *) { return 0; }
int32_t xd_is_blank_text(const char *) { return 1; }
void xd_map_element(xd_map_context *, xd_node *, xd_item *) {}
void xd_map_content(xd_node *, xd_record *, xd_item *, int32_t) {}
void xd_map_text(xd_node *, xd_record *, xd_item *, int32_t) {}
void xd_map_attributes(xd_node *, xd_record *, xd_item *, int32_t) {}
void xd_store_value(xd_record *, const char *, int32_t, xd_item *, int32_t) {}
void xd_store_name(xd_record *, xd_item *, const char *, int32_t) {}
void xd_store_ns(xd_record *, xd_item *, const char *, int32_t) {}
