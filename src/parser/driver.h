// The parse driver's internal entry for document input, and its set-up
// steps, shared by the complete parse and the progressive scan of XML PARSE.
#ifndef XD_PARSER_DRIVER_H
#define XD_PARSER_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#include <xercesc/util/XercesDefs.hpp>

#include "cobxml.h"

class XdEntityResolver;
class XdReader;
XERCES_CPP_NAMESPACE_BEGIN
class SecurityManager;
XERCES_CPP_NAMESPACE_END
class XmlDomHandlers;

// qZt_xe_xml_dom_parse with one more result: in tree mode, *stop receives
// the byte offset in the document at which the parser stood when it
// reported its last fatal error, counted as Xerces-C 3.2.4 counts it (in the
// document's own bytes, whatever its encoding, not counting a byte order
// mark at its start); -1 when there was none or it is not known. stop may
// be NULL.
int32_t xd_dom_parse(char *grammars, const char *source, int32_t size, void *anchor,
                     xd_parse_error **error_ref, uint32_t flags, int64_t *stop);

// Initialises the parser library once per process. False when it fails.
bool xd_parser_initialise();

// Sets up a reader as every parse has it: the features for a flags word,
// the entity-expansion bound (kept by security) and the entity resolver
// (no external entity is fetched). security and resolver outlive the
// reader's parses.
void xd_reader_setup(XdReader &reader, uint32_t flags, xercesc::SecurityManager &security,
                     XdEntityResolver &resolver);

// With a data-map handle, the bytes the reader sees: the caller's data
// converted to UTF-8 when the handler made its text (malloc'd, *count bytes;
// the caller takes them over, a second call gives NULL). NULL when memory
// ran out.
unsigned char *xd_reader_input(XmlDomHandlers &handler, size_t *count);

#endif
