// XmlDomHandlers: the library's one SAX2 handler. In tree mode it builds an
// xd_node tree; in event mode it queues XML PARSE events. It lives for one
// parse, constructed and destroyed by the parse driver.
#ifndef XD_PARSER_HANDLER_H
#define XD_PARSER_HANDLER_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include "cobxml.h"
#include "parser/encoding.h"
#include "platform/alloc.h"
#include "platform/datamap.h"

struct xd_block_pool;

class XdReader;
class XdMemoryManager;

// Element nesting a parse accepts unless XD_MAX_NESTING says otherwise, in
// both modes: XML PARSE (event mode) and the file handler's parse (tree
// mode).
#define XD_DEFAULT_MAX_NESTING 1000

class XmlDomHandlers : public xercesc::DefaultHandler {
public:
    // The parse driver's arguments of the same names. decoded (taken over,
    // may be NULL) is the whole document already in UTF-16 (decoded_len
    // units, zero-terminated) when it is plain UTF-8 (plainUtf8); source and
    // size then need to hold only its first bytes.
    XmlDomHandlers(const char *source, int32_t size, void *anchor, xd_parse_error **error_ref,
                   uint32_t flags, XMLCh *decoded = nullptr, uint32_t decoded_len = 0);
    ~XmlDomHandlers() override;

    XmlDomHandlers(const XmlDomHandlers &) = delete;
    XmlDomHandlers &operator=(const XmlDomHandlers &) = delete;

    // Bytes a caller-text buffer needs for count UTF-16 units in the longest
    // form any conversion produces (3 bytes a unit for UTF-8, 2 for national
    // text, 4 for a UCS-4 document), with room for a terminator.
    static size_t callerTextBytes(uint32_t count) { return 4u * static_cast<size_t>(count) + 4u; }

    // Converts count units at src into dest (capacity bytes, zero-filled by
    // the caller, at least callerTextBytes(count)): through the data-map
    // handle, the transcoder, as UTF-16LE units when national is 1, or with
    // the locale's wcstombs. Unrepresentable characters are replaced.
    void toCallerText(const XMLCh *src, char *dest, uint32_t count, int32_t national,
                      size_t capacity) const;

    // Allocates a zero-filled buffer of callerTextBytes(count) bytes and
    // converts into it; with the UTF-8 transcoder (and no data-map handle)
    // the same bytes are written directly into a buffer of their exact size
    // and two NULs (xd_utf16_to_utf8). NULL when memory runs out.
    char *callerText(const XMLCh *src, uint32_t count, int32_t national) const;

    // True when an event-mode parse with these flags takes the document's
    // bytes as UTF-8 (by their start and the declaration) and they are plain
    // UTF-8 (xd_plain_utf8): the UTF-16 text then stands for the bytes,
    // which its UTF-8 form gives back exactly.
    // With copy (room for size bytes), the bytes are copied there too in
    // the same pass, whatever the answer, and when true *units (may be
    // NULL) is the number of UTF-16 units they decode to.
    static bool plainUtf8(const char *source, int32_t size, uint32_t flags, char *copy = nullptr,
                          uint32_t *units = nullptr);

    // How the reader reads the document of an event-mode parse of bytes.
    // textRead: the bytes are plain UTF-8 (xd_plain_utf8) taken as UTF-8,
    // and the declaration, if any, names no encoding or UTF-8, so that the
    // parser reads docText() as UTF-16 exactly as it would decode the bytes
    // (an encoding it is told overrides the declared one, which here says
    // the same). textForBytes: the text was decoded from plain UTF-8 and its
    // UTF-8 form is the document (the caller's bytes are not kept).
    bool textRead() const { return text_read; }
    bool textForBytes() const { return text_for_bytes; }

    // True when caller texts are the UTF-8 transcoder's output.
    bool utf8Text() const { return dm_handle == 0 && utf8_transcoder; }

    // Index into doc_text of a parser line and column (both 1-based); past
    // the last line -1 before clamping; results outside the text become doc_len.
    int32_t docOffset(int32_t column, int32_t line) const;

    // Event mode: the UTF-16 document and its length.
    const XMLCh *docText() const { return doc_text; }
    uint32_t docLen() const { return doc_len; }
    bool errorSeen() const { return error_seen != 0; }
    bool treeMode() const { return tree_mode != 0; }
    int32_t national() const { return national_; }

    // The reader of this parse; the error callbacks ask it for the number
    // and domain of the report being handled.
    void setReader(const XdReader *r) { reader = r; }
    // The parse validates.
    void setValidating(bool v) { validating = v; }
    // Event mode: record blocks come from this pool (kept blocks first) for
    // a queue whose owner hands its blocks back to it; NULL: from the heap.
    void setBlockPool(xd_block_pool *p) { block_pool = p; }
    // Event mode: EXCEPTION texts that are the document through the error
    // position are made when the event is handed out (xd_event_deferred),
    // for a queue whose owner keeps this handler until then (the progressive
    // scan). Otherwise each record carries its own copy.
    void deferTexts(bool d) { defer_texts = d; }
    // Deferred records appended so far.
    size_t deferredCount() const { return deferred_count; }
    // Event mode with deferred texts: a start tag of many attributes queues
    // one record (text xd_planned_text) that stands for its attribute
    // events. expandAttributes appends the events of up to `entries`
    // attributes of the oldest such tag behind *tail (moving *tail) instead
    // of behind the queue's tail; true once that tag has no more.
    bool expandAttributes(xd_parse_info **tail, size_t entries);
    // Tags whose attribute events are still to be appended.
    size_t plannedTags() const { return plans.size(); }

    // Deepest element nesting a parse accepts: XD_MAX_NESTING from the
    // environment, or XD_DEFAULT_MAX_NESTING.
    static int32_t maxNesting();
    // One level more, for a parse whose content callbacks do not run (the
    // declaration adapter counts): past the bound the EXCEPTION text ends
    // where the parser is; one level less.
    void enterNestingAtLocator() {
        at_locator = true;
        enterElement();
    }
    void leaveNesting() { leaveElement(); }
    // True when the parse was ended by an element nested deeper than that.
    bool nestingExceeded() const { return nesting_exceeded; }

    // Characters entity references may add to a document of doc_bytes
    // bytes: XD_MAX_ENTITY_EXPANSION_CHARS, or the larger of 10,000,000 and
    // ten times the document.
    static uint64_t maxEntityExpansion(uint64_t doc_bytes);
    // Counts n characters of text the parser delivers (character data and
    // attribute values, called by the declaration adapter in every mode).
    // A document's own text has no more characters than its bytes; past its
    // bytes and the expansion bound the scan ends as at the nesting bound.
    void chargeText(uint64_t n) {
        text_charged += n;
        if (text_charged > text_allowed)
            tooMuchText();
    }
    // Tree mode: the characters of a namespace URI copy charged to the
    // expansion bound, those past the first 256 (a URI of ordinary length
    // costs no more than the node that holds it).
    static uint64_t uriCopyCharge(const XMLCh *uri) {
        uint64_t n = uri != nullptr ? xercesc::XMLString::stringLen(uri) : 0;
        return n > 256 ? n - 256 : 0;
    }
    // True when the parse was ended there, by the work bound, or by the
    // parser's memory bound.
    bool expansionExceeded() const { return expansion_exceeded; }

    // Steps the parser may take over a document of doc_bytes bytes for what
    // its declarations attach to each element: XD_MAX_DECLARATION_WORK, or
    // the larger of 100,000,000 and ten times the document.
    static uint64_t maxDeclarationWork(uint64_t doc_bytes);
    // Counts n steps (called by the declaration adapter at every element
    // start: the attributes declared for the element, which the parser goes
    // through at every start tag, the namespace declarations in scope, which
    // it looks each prefix up through, and in a validating parse the names
    // of the parent's content model that the validator searches for the
    // element, and the enumerations of its enumerated attributes); past the
    // bound the scan ends as at the expansion bound.
    void chargeWork(uint64_t n) {
        work_charged += n;
        if (work_charged > work_allowed)
            tooMuchWork();
    }
    // The parser's memory bound (XdMemoryManager) for this document: 4 bytes
    // for each character of text the document may deliver, and 64 MB.
    uint64_t parseMemoryBound() const;
    // Reports, after the scan, that the parser's memory bound ended it.
    void memoryBoundReached();

    // Called by the declaration adapter with the XML declaration (tree mode).
    void xmlDecl(const XMLCh *version, const XMLCh *encoding, const XMLCh *standalone);
    // Called by the declaration adapter at every element start (all modes).
    void noteElementStart() { element_seen = true; }
    bool elementSeen() const { return element_seen; }
    bool validatingParse() const { return validating; }
    // Tree mode: the reader's byte offset at the last fatal error (see
    // xd_dom_parse); -1 when none was reported or it is not known.
    int64_t stopOffset() const { return stop_offset; }
    // Tree mode: the reader's byte offset where the document ended (the
    // parser takes a NUL character for the end of its input); -1 when it
    // did not end or the offset is not known.
    int64_t endOffset() const { return end_offset; }
    // Tree mode: reports the end of the document as the error of text after
    // the root element, at the place where the parser stopped: it stopped
    // at a NUL character with more text behind it, which it never read.
    void reportTextAfterEnd();
    // Tree mode: a node could not be built for want of memory, and the
    // scan was ended (the tree would miss part of the document). Event
    // mode: memory ran out and the queue ends with an EXCEPTION.
    bool memoryFailed() const { return memory_failed; }
    // The parse's memory manager (transcoders come from it too); it
    // outlives the handler.
    void setMemory(XdMemoryManager *m) { memory = m; }
    // True when an allocation of this parse failed: the handler's own (on
    // this thread since the handler was made or noteMemory was last
    // called), the memory manager's, or one that ended the scan. The
    // manager fails, and the count moves, only where the seam returned
    // NULL: until some call has failed anywhere, the handler's own note and
    // one shared flag answer.
    bool memoryLost() const { return memory_failed || (xd_alloc_failed_ever() && seamFailed()); }
    // A progressive scan reads on: failures on this thread between two
    // pieces belong to other work.
    void noteMemory() { failures_before = xd_alloc_failures(); }
    // Event mode, at the end of a parse or of a scan (aborted: an exception
    // ended it): when memory ran out or the parse was aborted before
    // END-OF-DOCUMENT, the queue ends with EXCEPTION 201 (empty text), held
    // in reserve since the handler was made.
    void finishEvents(bool aborted);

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
    void startEntity(const XMLCh *name) override;
    void endEntity(const XMLCh *name) override;

    // The data-map description handed with dm_handle (the driver sets its
    // byte length before converting the caller's document).
    xd_dm_item dm_item;
    int32_t dm_handle = 0;
    // The caller's document as the data map converts it (UTF-8, dm_input_len
    // bytes, malloc'd), made once for the handler's text and kept for the
    // reader, which takes it over (xd_reader_input). NULL when memory ran
    // out.
    unsigned char *dm_input = nullptr;
    size_t dm_input_len = 0;

    // Event mode: the last record of the queue.
    xd_parse_info *event_tail = nullptr;

private:
    // Construction (handler_init.cpp).
    void initEvents(const char *source, int32_t size, uint32_t flags, XMLCh *decoded,
                    uint32_t decoded_len);
    void refuse(const char *source, int32_t size, int32_t code);
    // Sets text_read and text_for_bytes for the text just made from the n
    // bytes at s by the transcoder for `name` (decoded: taken over decoded).
    void noteTextRead(const unsigned char *s, size_t n, const char *name, bool decoded);
    const char *detectEncoding(const unsigned char *s, size_t n, uint32_t flags, int32_t *refusal);

    // Replaces the transcoder (deleting the old one) and notes its kind.
    void useTranscoder(xercesc::XMLTranscoder *t);

    // Event helpers (handler_init.cpp). Event names are string literals.
    xd_parse_info *append(const char *name, const XMLCh *text, uint32_t count);
    // append for what its fast path leaves: long texts, no text, and texts
    // that are not the UTF-8 transcoder's output (appendConverted).
    xd_parse_info *appendOther(const char *name, const XMLCh *text, uint32_t count);
    xd_parse_info *appendConverted(const char *name, const XMLCh *text, uint32_t count);
    // Writes the UTF-8 form of count units into the text of ev (a record
    // of append, or NULL when memory ran out) and keeps it.
    xd_parse_info *appendWritten(xd_parse_info *ev, const XMLCh *text, uint32_t count);
    // The 30-byte name field of an event name (a string literal: its
    // address stands for it), made once per parse and slot.
    const char *paddedName(const char *name) {
        const size_t slot = (reinterpret_cast<uintptr_t>(name) >> 2) % kNameSlots;
        return name_keys[slot] == name ? name_fields[slot] : fillName(slot, name);
    }
    const char *fillName(size_t slot, const char *name);
    xd_parse_info *appendRaw(const char *name, char *text);
    // Appends n UTF-16 units as they are held in memory, low byte first,
    // and a 16-bit NUL (the national-character events).
    xd_parse_info *appendUnits(const char *name, const XMLCh *units, size_t n);
    int32_t locatorOffset() const;
    [[noreturn]] void stopScan() const;
    // Tree mode: notes that memory ran out and ends the scan.
    [[noreturn]] void treeOutOfMemory();
    // Event mode: queues the reserved EXCEPTION (once) and ends the scan.
    [[noreturn]] void eventsOutOfMemory();
    // Event mode: links a record made for the queue, unless it is missing
    // or memory has run out (the record is then freed and the scan ends).
    xd_parse_info *keep(xd_parse_info *ev);
    // memoryLost beyond the handler's own note: the manager's failure or
    // this thread's count since failures_before.
    bool seamFailed() const;
    // keep, inlined where append makes its records (handler_init.cpp).
    inline xd_parse_info *keepInline(xd_parse_info *ev);
    // xd_event_new and keep.
    xd_parse_info *appendEvent(const char *name, int32_t code, char *text);

    // Raw-text cursor (handler_markup.cpp). The cursor is the index in
    // doc_text where the parser's next report starts; markup callbacks move
    // it past their markup, character runs past the text they match.
    size_t findMarkup(const char16_t *open, size_t from) const;
    size_t skipMarkup(size_t start, const char16_t *close) const;
    size_t doctypeEnd(size_t start) const;
    // Reports a document type declaration that the parser has read (also
    // one that it did not announce). Returns true when it found a second
    // declaration and queued EXCEPTION 123 instead.
    bool syncProlog(int32_t limit, bool at_start_dtd);
    bool inDoctype(int32_t pos) const;

    // Tree mode (handler_elements.cpp, handler_content.cpp).
    void treeStartElement(const XMLCh *uri, const XMLCh *localname,
                          const xercesc::Attributes &attrs);
    void treeCharacters(XMLCh *chars, XMLSize_t length);
    // The open text (handler_content.cpp): the text node that the next run
    // of the same element joins. Its length and capacity are kept here, so
    // that a text made of many runs grows geometrically and is never
    // measured again; finishing it gives its value back its exact size.
    // Room for n more bytes (and a NUL) at the open text's end, or NULL
    // when memory runs out.
    char *openTextRoom(size_t n);
    void finishOpenText();
    // A run as a text: converted, its blank tail as spaces (malloc'd).
    char *runText(const XMLCh *chars, size_t length) const;
    // Appends a run to the open text; false when memory runs out.
    bool appendRun(const XMLCh *chars, size_t length);
    char *treeText(const XMLCh *src) const;
    // Tree mode: builds a processing-instruction node that takes over target
    // and data and appends it to the current node; releases both when the
    // node cannot be built or attached.
    void appendPiNode(char *target, char *data);

    // Event mode content (handler_elements.cpp, handler_content.cpp).
    void scanXmlDecl();
    // The attribute events of one start tag, worked out while the parser's
    // attributes exist: for each attribute its name (in the document text
    // where written, else in pool), the value as written (in the document
    // text) and the parser's value where the events need it (in pool).
    struct AttributePlan {
        enum Kind : unsigned char { kDefault, kWritten, kUnquoted };
        static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
        struct Entry {
            uint32_t name_at, name_len;
            uint32_t raw_at, raw_len; // kWritten: the units between the quotes
            uint32_t value_at;        // in pool, or kAbsent when not needed
            Kind kind;
            bool name_pooled;
            size_t value_len;
        };
        std::vector<Entry> entries;
        std::vector<XMLCh> pool;
        size_t next = 0; // the first entry whose events are not appended
    };
    // The events of the count attributes (count > 0) of the start tag
    // tag_start..tag_end (kNone when it was not found).
    void attributeEvents(const xercesc::Attributes &attrs, size_t count, size_t tag_start,
                         size_t tag_end);
    // Works out the entries into plan, or with plan NULL appends each
    // attribute's events at once.
    void planAttributes(const xercesc::Attributes &attrs, size_t count, size_t tag_start,
                        size_t tag_end, AttributePlan *plan);
    // Appends one entry's events; false when the tag has no more.
    bool attributeEntryEvents(const AttributePlan &plan, const AttributePlan::Entry &e);
    // raw: the n units between the quotes of the value as written, whose
    // first "&" is at amp (n: none); value: the parser's value (vlen units;
    // read only at references, may be NULL when raw holds none).
    bool attributeValueEvents(const XMLCh *raw, size_t n, size_t amp, const XMLCh *value,
                              size_t vlen);
    void contentRun(const XMLCh *chars, size_t n);
    void plainEvent(const XMLCh *chars, size_t from, size_t to);
    void referenceEvent(const XMLCh *name, size_t name_len, const XMLCh *repl, size_t repl_len,
                        bool attribute);

    // Element nesting (handler_nesting.cpp): one level more at every start
    // tag, ending the scan past the bound; one level less at every end.
    void enterElement() {
        if (depth >= max_depth)
            tooDeep();
        ++depth;
    }
    void leaveElement() {
        if (depth > 0)
            --depth;
    }
    [[noreturn]] void tooDeep();
    [[noreturn]] void tooMuchText();
    [[noreturn]] void tooMuchWork();
    // Reports a bound the document crossed (the tree-mode message; event
    // mode: EXCEPTION with the document through the start tag that crossed
    // it, at_tag, or through the parser's position) and ends the scan.
    [[noreturn]] void stopAtBound(const std::u16string &message, bool at_tag);
    void reportBound(const std::u16string &message, bool at_tag);
    // Event mode: the raw start tag that the parser has just reported, from
    // the cursor on: its "<" and its ">".
    bool findStartTag(size_t *start, size_t *end) const;

    // Error reporting (handler_errors.cpp).
    void treeReport(const xercesc::SAXParseException &exc, bool fatal);
    // Appends EXCEPTION `code` whose text is the document through pos;
    // returns the units of that text.
    size_t genericException(int32_t pos, int32_t code = XD_EXCEPTION_GENERAL);
    // Appends the EXCEPTION (and what goes with it) of the exception
    // table's operation `index` for an error at pos; a plain EXCEPTION 201
    // when the index has no operation.
    void tableException(int32_t index, int32_t pos);
    int32_t errorPosition(const xercesc::SAXParseException &exc) const;

    unsigned char error_seen = 0;
    unsigned char tree_mode = 0;
    int32_t national_ = 0;
    xd_block_pool *block_pool = nullptr; // setBlockPool
    xd_node *doc_node = nullptr;
    xd_node *current_node = nullptr;
    xd_parse_error *error_record = nullptr;
    const xercesc::Locator *locator = nullptr;
    XMLCh *doc_text = nullptr;
    uint32_t doc_len = 0;
    xercesc::XMLTranscoder *transcoder = nullptr;
    bool utf8_transcoder = false; // transcoder is the UTF-8 transcoder
    bool text_read = false;      // see textRead
    bool text_for_bytes = false; // see textForBytes
    // Line starts of doc_text, built as far as a reported position needs.
    mutable XdLineIndex lines;

    const XdReader *reader = nullptr;
    int32_t depth = 0;
    int32_t max_depth = XD_DEFAULT_MAX_NESTING;
    bool nesting_exceeded = false;
    uint64_t text_charged = 0;
    uint64_t text_allowed = UINT64_MAX;
    uint64_t expansion_bound = 0;
    uint64_t work_charged = 0;
    uint64_t work_allowed = UINT64_MAX;
    bool expansion_exceeded = false;
    bool at_locator = false; // nesting is counted without the raw-text cursor
    bool validating = false;
    bool defer_texts = false;
    size_t deferred_count = 0;
    int64_t stop_offset = -1;
    int64_t end_offset = -1;
    int32_t end_line = 0, end_column = 0;
    bool memory_failed = false;
    XdMemoryManager *memory = nullptr;
    unsigned long failures_before = 0; // xd_alloc_failures() at the start
    xd_parse_info *oom_event = nullptr; // event mode: the reserved EXCEPTION
    bool oom_queued = false;
    bool element_seen = false;    // the parser has started an element (any mode)
    bool root_started = false;    // event mode: the root start tag was reported
    // Raw-text state of event mode.
    size_t cursor = 0;
    bool doctype_seen = false;    // a DOCUMENT-TYPE-DECLARATION was queued
    size_t doctype_last = 0;      // index of its closing ">"
    int32_t dtd_entity_depth = 0; // inside the external subset or a parameter entity
    int32_t entity_depth = 0;     // inside a general entity's replacement text
    bool in_cdata = false;
    bool pending_empty = false;   // the last start tag was an empty-element tag
    bool bom_on_first_line = false;
    // Tree mode: the open text node (NULL when none), the bytes of its
    // value before the NUL and the bytes its buffer holds.
    xd_node *open_text = nullptr;
    size_t open_len = 0;
    size_t open_cap = 0;
    // Tree mode: for each open element, whether it was built (and so is
    // the current node until its end).
    std::vector<bool> built;
    // Event mode: the plans of tags whose attribute events are still to be
    // appended, oldest first.
    std::deque<AttributePlan> plans;
    // Event mode: name fields made by paddedName, by the literal's address.
    static constexpr size_t kNameSlots = 32;
    const char *name_keys[kNameSlots] = {};
    // Each field in 32 bytes, so that a slot's field is found by a shift.
    char name_fields[kNameSlots][32];
    static_assert(XD_EVENT_NAME_LEN <= 32, "a name field fits its slot");
    // Event mode: converted texts before they get their record, and the
    // UTF-8 form handed to the data-map library.
    std::vector<char> text_scratch;
    mutable std::vector<char> utf8_scratch;
};

#endif
