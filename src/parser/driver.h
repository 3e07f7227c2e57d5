// The parse driver's internal entry for document input.
#ifndef XD_PARSER_DRIVER_H
#define XD_PARSER_DRIVER_H

#include <stdint.h>

#include "cobxml.h"

// qZt_xe_xml_dom_parse with one more result: in tree mode, *stop receives
// the byte offset in the document at which the parser stood when it
// reported its last fatal error, counted as Xerces-C 3.2.4 counts it (in the
// document's own bytes, whatever its encoding, not counting a byte order
// mark at its start); -1 when there was none or it is not known. stop may
// be NULL.
int32_t xd_dom_parse(char *grammars, const char *source, int32_t size, void *anchor,
                     xd_parse_error **error_ref, uint32_t flags, int64_t *stop);

#endif
