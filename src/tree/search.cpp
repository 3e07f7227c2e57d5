// Record-level search and the read walk.
#include "exchange/exchange.h"

int32_t xd_path_match(const xd_node *, const xd_item *) { return 0; }

extern "C" xd_node *qZt_xe_xml_dom_search(xd_node *, xd_item *, xd_record *, uint32_t) {
    return nullptr;
}

extern "C" void qZt_xe_xml_dom_readnext(xd_record *, xd_item *, xd_node *, int32_t, int32_t) {}
