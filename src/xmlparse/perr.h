// Exception codes of XML PARSE worked out from the document text around a
// parser's fatal error.
#ifndef XD_XMLPARSE_PERR_H
#define XD_XMLPARSE_PERR_H

#include <xercesc/util/XercesDefs.hpp>

#include "cobxml.h"

class XmlDomHandlers;

// One recovery operation: sets the event's code, text and next (see the
// table in perr_table.cpp). prev of event already points at the last
// queued event.
typedef void (*xd_perr_op)(xd_parse_info *event, const XMLCh *text, uint32_t length,
                           int32_t pos, int32_t national, XmlDomHandlers *handler);

#define XD_PERR_SLOTS 40

// Slot 0 is empty; slots 1 to 39 hold the operations.
extern "C" XD_EXPORT const xd_perr_op xml_perr_op_table[XD_PERR_SLOTS];

// Table index of a parser report: 1..39 for the operations, 0 for a plain
// EXCEPTION 201, -1 for a report that is ignored. `code` is the parser's
// message number (Xerces-C 3.2.4 numbering) and `domain` its message domain
// (XMLUni::fgXMLErrDomain or XMLUni::fgExceptDomain).
int32_t xd_classify_error(uint32_t code, const XMLCh *domain);

#endif
