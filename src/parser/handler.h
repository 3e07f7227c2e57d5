// XmlDomHandlers: the library's one SAX2 handler. In tree mode it builds an
// xd_node tree; in event mode it queues XML PARSE events. It lives for one
// parse, constructed and destroyed by the parse driver.
#ifndef XD_PARSER_HANDLER_H
#define XD_PARSER_HANDLER_H

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/TransService.hpp>

#include "cobxml.h"
#include "platform/datamap.h"

class XmlDomHandlers : public xercesc::DefaultHandler {
public:
    // The parse driver's arguments of the same names.
    XmlDomHandlers(const char *source, int32_t size, void *anchor, xd_parse_error **error_ref,
                   uint32_t flags);
    ~XmlDomHandlers() override;

    XmlDomHandlers(const XmlDomHandlers &) = delete;
    XmlDomHandlers &operator=(const XmlDomHandlers &) = delete;

    // Bytes a caller-text buffer needs for count UTF-16 units in the longest
    // form any conversion produces (3 bytes a unit for UTF-8, 2 for national
    // text), with room for a 16-bit terminator.
    static size_t callerTextBytes(uint32_t count) { return 3u * static_cast<size_t>(count) + 2u; }

    // Converts count units at src into dest (capacity bytes, zero-filled by
    // the caller, at least callerTextBytes(count)): through the data-map
    // handle, the transcoder, as UTF-16LE units when national is 1, or with
    // the locale's wcstombs. Unrepresentable characters are replaced.
    void toCallerText(const XMLCh *src, char *dest, uint32_t count, int32_t national,
                      size_t capacity) const;

    // Allocates a zero-filled buffer of callerTextBytes(count) bytes and
    // converts into it. NULL when memory runs out.
    char *callerText(const XMLCh *src, uint32_t count, int32_t national) const;

    // Index into doc_text of a parser line and column (both 1-based); past
    // the last line -1 before clamping; results outside the text become doc_len.
    int32_t docOffset(int32_t column, int32_t line) const;

    // Event mode: the UTF-16 document and its length.
    const XMLCh *docText() const { return doc_text; }
    uint32_t docLen() const { return doc_len; }
    bool errorSeen() const { return error_seen != 0; }
    bool treeMode() const { return tree_mode != 0; }
    int32_t national() const { return national_; }

    // Called by the declaration adapter with the XML declaration (tree mode).
    void xmlDecl(const XMLCh *version, const XMLCh *encoding, const XMLCh *standalone);

    // ContentHandler
    void characters(const XMLCh *chars, const XMLSize_t length) override;
    void endDocument() override;
    void endElement(const XMLCh *uri, const XMLCh *localname, const XMLCh *qname) override;
    void processingInstruction(const XMLCh *target, const XMLCh *data) override;
    void setDocumentLocator(const xercesc::Locator *locator) override;
    void startDocument() override;
    void startElement(const XMLCh *uri, const XMLCh *localname, const XMLCh *qname,
                      const xercesc::Attributes &attrs) override;

    // ErrorHandler
    void warning(const xercesc::SAXParseException &exc) override;
    void error(const xercesc::SAXParseException &exc) override;
    void fatalError(const xercesc::SAXParseException &exc) override;
    void resetErrors() override;

    // LexicalHandler
    void comment(const XMLCh *chars, const XMLSize_t length) override;
    void endCDATA() override;
    void endDTD() override;
    void startCDATA() override;
    void startDTD(const XMLCh *name, const XMLCh *publicId, const XMLCh *systemId) override;

    // The data-map description handed with dm_handle (the driver sets its
    // byte length before converting the caller's document).
    xd_dm_item dm_item;
    int32_t dm_handle = 0;

    // Event mode: the last record of the queue.
    xd_parse_info *event_tail = nullptr;

private:
    unsigned char error_seen = 0;
    unsigned char tree_mode = 0;
    int32_t national_ = 0;
    xd_node *doc_node = nullptr;
    xd_node *current_node = nullptr;
    xd_parse_error *error_record = nullptr;
    const xercesc::Locator *locator = nullptr;
    XMLCh *doc_text = nullptr;
    uint32_t doc_len = 0;
    xercesc::XMLTranscoder *transcoder = nullptr;
    int32_t *line_starts = nullptr;
    int32_t line_count = 0;
};

#endif
