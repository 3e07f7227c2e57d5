// The XML PARSE exception table: the recovery operation that turns a
// parser's fatal error into the EXCEPTION event, chosen by
// xd_classify_error (events/perr_classify.h).
#ifndef XD_PARSER_PERR_TABLE_H
#define XD_PARSER_PERR_TABLE_H

#include <xercesc/util/XercesDefs.hpp>

#include "cobxml.h"
#include "events/perr_classify.h"

class XmlDomHandlers;

// One recovery operation: sets the event's code, text and next (see the
// table in perr_table.cpp). prev of event already points at the last
// queued event.
typedef void (*xd_perr_op)(xd_parse_info *event, const XMLCh *text, uint32_t length,
                           int32_t pos, int32_t national, XmlDomHandlers *handler);

// Slot 0 is empty; slots 1 to 39 hold the operations.
extern "C" XD_EXPORT const xd_perr_op xml_perr_op_table[XD_PERR_SLOTS];

#endif
