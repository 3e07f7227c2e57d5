// Record-to-document mapping.
#include "exchange/exchange.h"

void xd_build_element(xd_build_context *, xd_record *, xd_item *, int32_t) {}
int32_t xd_item_text(char **, xd_record *, xd_item *, int32_t) { return 0; }
int32_t xd_trim_length(const char *, int32_t length) { return length; }
void xd_append_node(xd_node *, xd_node *) {}
