// The parse driver's set-up steps, shared by the complete parse
// (qZt_xe_xml_dom_parse) and the progressive scan of XML PARSE.
#ifndef XD_PARSER_DRIVER_H
#define XD_PARSER_DRIVER_H

#include <cstddef>
#include <cstdint>

#include <xercesc/util/XercesDefs.hpp>

class XdReader;
class XmlDomHandlers;

// Initialises the parser library once per process. False when it fails.
bool xd_parser_initialise();

// Sets the reader features for a flags word.
void xd_reader_features(XdReader &reader, uint32_t flags);

// Entity expansions one document may cause before the parse ends in an error.
XMLSize_t xd_entity_expansion_limit();

// With a data-map handle, the bytes the reader sees: the caller's data
// converted to UTF-8 (malloc'd, *count bytes). NULL when memory runs out.
unsigned char *xd_reader_input(XmlDomHandlers &handler, const char *source, int32_t size,
                               size_t *count);

#endif
