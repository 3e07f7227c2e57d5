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
class InputSource;
class MemoryManager;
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

// The document as the reader of a parse of document bytes reads it, made
// once for every such parse (complete or progressive) and kept until the
// reader is gone:
//   - with a data-map handle, the caller's data as the handler converted it
//     to UTF-8 (taken over from the handler), read as UTF-8;
//   - when the handler's UTF-16 text is what the parser would decode from
//     the bytes (XmlDomHandlers::textRead), that text itself, read as
//     UTF-16: no second decoding of the document;
//   - when the text stands for bytes that are no longer kept
//     (XmlDomHandlers::textForBytes), its UTF-8 form, made a piece at a time
//     as the reader asks for it;
//   - otherwise the `count` bytes at `bytes` as they are (read in place, so
//     they outlive the input; NULL or none: an empty document).
class XdDocumentInput {
public:
    XdDocumentInput() = default;
    ~XdDocumentInput();
    XdDocumentInput(const XdDocumentInput &) = delete;
    XdDocumentInput &operator=(const XdDocumentInput &) = delete;

    // Makes the input source; handler may be NULL (the bytes as they are).
    // False when memory ran out.
    bool open(XmlDomHandlers *handler, const char *bytes, size_t count,
              xercesc::MemoryManager *memory);
    // The input source made by open.
    xercesc::InputSource &source() { return *source_; }

private:
    xercesc::InputSource *source_ = nullptr;
    unsigned char *converted_ = nullptr; // the data map's UTF-8 form
};

// Bytes of a byte order mark (UTF-8, UTF-16 or UCS-4, either byte order)
// at the start of the n bytes at t, which the parser's byte offsets do not
// count; 0 when there is none.
size_t xd_bom_length(const unsigned char *t, size_t n);

#endif
