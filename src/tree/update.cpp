// Document update operations.
#include "exchange/exchange.h"

// These update entry points do nothing with their arguments, so calls leave tree and generation
// count unchanged.
extern "C" void qZt_xe_xml_dom_insert(xd_file_info *, int32_t) {}
extern "C" void qZt_xe_xml_dom_modify(xd_file_info *, xd_node *) {}
extern "C" void qZt_xe_xml_dom_insertPIPT(xd_file_info *) {}
