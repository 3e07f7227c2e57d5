// Which entry of the XML PARSE exception table a parser's report selects.
#ifndef XD_EVENTS_PERR_CLASSIFY_H
#define XD_EVENTS_PERR_CLASSIFY_H

#include <cstdint>

#include <xercesc/util/XercesDefs.hpp>

// Entries of the exception table: slot 0 is empty, slots 1 to 39 hold the
// recovery operations (src/parser/perr_table.cpp).
#define XD_PERR_SLOTS 40

// Table index of a parser report: 1..39 for the operations, 0 for a plain
// EXCEPTION 201, -1 for a report that is ignored. `code` is the parser's
// message number (Xerces-C 3.2.4 numbering) and `domain` its message domain
// (XMLUni::fgXMLErrDomain or XMLUni::fgExceptDomain).
int32_t xd_classify_error(uint32_t code, const XMLCh *domain);

#endif
