// The progressive scan: one reader and one handler that live from the first
// XML PARSE call until the scan ends or the statement is cleaned up.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "parser/decl_handler.h"
#include "parser/driver.h"
#include "parser/encoding.h"
#include "parser/handler.h"
#include "parser/memory_manager.h"
#include "parser/progressive.h"
#include "parser/reader.h"
#include "platform/alloc.h"
#include "events/event.h"

using namespace xercesc;

namespace {

// Content and error handler of xd_scan_starts_document: notes the reports
// and ends the parse at its start.
class StartProbe : public DefaultHandler {
public:
    struct Started {};
    void startDocument() override {
        started = !reported;
        throw Started{};
    }
    void warning(const SAXParseException &) override { reported = true; }
    void error(const SAXParseException &) override { reported = true; }
    void fatalError(const SAXParseException &) override { reported = true; }

    bool started = false;
    bool reported = false;
};

// The flags a scan takes: national and EBCDIC data, validation. A tree,
// validation without content and a system identifier are other parses.
const uint32_t kScanFlags = XD_PARSE_NATIONAL | XD_PARSE_EBCDIC | XD_PARSE_VALIDATE;

// Attributes whose events one expansion of a planned tag appends.
const size_t kExpandedAttributes = 16;

// Bytes of the start of a document that the handler needs besides its
// decoded text (the encoding is told by the first few).
const size_t kPrefix = 64;

} // namespace

class XdProgressiveScan {
public:
    // decoded (taken over): the UTF-16 text of a plain UTF-8 document, whose
    // first bytes are source (size of them).
    XdProgressiveScan(const char *source, int32_t size, xd_parse_info *head, uint32_t flags,
                      const char *input, XMLCh *decoded = nullptr, uint32_t decoded_len = 0)
        : handler(source, size, head, nullptr, flags, decoded, decoded_len), decl(&handler),
          plain(decoded != nullptr) {
        handler.setMemory(&memory_manager);
        const bool validate = (flags & XD_PARSE_VALIDATE) != 0;
        reader.reset(new XdParseReader(validate ? xd_max_content_particles() : 0, &memory_manager));
        reader->chargeTo(&handler);
        handler.setReader(reader.get());
        handler.setValidating(validate);
        // The handler lives as long as the queue holds its records.
        handler.deferTexts(true);
        xd_reader_setup(*reader, flags, security, resolver);
        if (handler.errorSeen() || handler.memoryFailed() || !memory_manager.ready()) {
            // Refused (the EXCEPTION is queued) or no memory: nothing is parsed.
            handler.finishEvents(!memory_manager.ready());
            ended = true;
            return;
        }
        reader->setContentHandler(&handler);
        reader->setLexicalHandler(&handler);
        reader->setDTDHandler(&handler);
        reader->setErrorHandler(&handler);
        reader->installAdvDocHandler(&decl);
        handler.resetErrors();
        // The bytes the reader sees, exactly as a complete parse has them.
        if (!memory.open(&handler, input, input != nullptr && size > 0
                                              ? static_cast<size_t>(size) : 0,
                         &memory_manager)) {
            handler.finishEvents(true);
            ended = true;
        }
    }

    ~XdProgressiveScan() {
        // The reader first: it may still hold the input source's stream.
        reader.reset();
        handler.setReader(nullptr);
    }

    XdProgressiveScan(const XdProgressiveScan &) = delete;
    XdProgressiveScan &operator=(const XdProgressiveScan &) = delete;

    bool step(bool *broken) {
        if (ended)
            return false;
        bool first = !started;
        handler.noteMemory();
        try {
            bool more;
            if (first) {
                started = true;
                memory_manager.boundFromNow(handler.parseMemoryBound());
                more = reader->parseFirst(memory.source(), token);
            } else {
                more = reader->parseNext(token);
            }
            if (!more)
                ended = true;
        } catch (...) {
            // A complete parse catches inside the scanner what escapes the
            // first piece (the scanner's set-up and startDocument run
            // outside its handlers there); a later piece that throws (memory
            // ran out) ends the queue with an EXCEPTION, and one stopped at the
            // memory bound with the bound's EXCEPTION.
            if (memory_manager.exceeded() || memory_manager.declarationRefused())
                handler.memoryBoundReached();
            else if (first && broken != nullptr)
                *broken = true;
            else
                handler.finishEvents(true);
            ended = true;
            return false;
        }
        if (handler.memoryLost()) {
            // The queue ends with an EXCEPTION unless it was complete.
            handler.finishEvents(false);
            ended = true;
        }
        return !ended;
    }

    char *prefixText(uint32_t units) const {
        if (units > handler.docLen())
            units = handler.docLen();
        return handler.callerText(handler.docText(), units, handler.national());
    }

    void setPool(xd_block_pool *pool) { handler.setBlockPool(pool); }
    size_t deferred() const { return handler.deferredCount(); }
    size_t plannedTags() const { return handler.plannedTags(); }

    // Appends the next attribute events of the planned tag whose record is
    // head->next, between head and that record; the record goes once the
    // tag has no more events. False when head->next is no such record.
    bool expand(xd_parse_info *head) {
        xd_parse_info *planned = head->next;
        if (planned == nullptr || planned->text != xd_planned_text)
            return false;
        xd_parse_info chain{};
        xd_parse_info *tail = &chain;
        bool done = true;
        try {
            done = handler.expandAttributes(&tail, kExpandedAttributes);
        } catch (...) {
            // memory ran out: the events appended so far are kept
        }
        xd_parse_info *before = head;
        if (chain.next != nullptr) {
            head->next = chain.next;
            chain.next->prev = head;
            tail->next = planned;
            planned->prev = tail;
            before = tail;
        }
        if (done) {
            before->next = planned->next;
            if (planned->next != nullptr)
                planned->next->prev = before;
            if (handler.event_tail == planned)
                handler.event_tail = before;
            qZt_xe_xmlparse_delete_info(planned);
        }
        return true;
    }

    char *document(size_t *n) const {
        *n = 0;
        return plain ? xd_utf16_to_utf8(handler.docText(), handler.docLen(), n) : nullptr;
    }

private:
    // First: it outlives everything that allocates from it.
    XdMemoryManager memory_manager;
    XmlDomHandlers handler;
    SecurityManager security;
    XdEntityResolver resolver;
    XmlDomDeclHandler decl;
    std::unique_ptr<XdParseReader> reader;
    XdDocumentInput memory; // what the reader reads
    bool plain; // the handler's text was decoded from plain UTF-8
    XMLPScanToken token;
    bool started = false;
    bool ended = false;
};

XdProgressiveScan *xd_scan_start(const char *source, int32_t size, xd_parse_info *head,
                                 uint32_t flags, const char *input) {
    if (head == nullptr || !xd_parser_initialise())
        return nullptr;
    try {
        return new XdProgressiveScan(source, source != nullptr ? size : 0, head,
                                     flags & kScanFlags, input);
    } catch (...) {
        return nullptr;
    }
}

bool xd_scan_copy_plain(const char *source, int32_t size, uint32_t flags, char *copy,
                        uint32_t *units) {
    *units = 0;
    try {
        return XmlDomHandlers::plainUtf8(source, size, flags, copy, units);
    } catch (...) {
        return false;
    }
}

bool xd_scan_starts_document(const char *source, int32_t size, uint32_t flags) {
    if (source == nullptr || size <= 0 || !xd_parser_initialise())
        return false;
    try {
        // Declared so that the reader goes first.
        XdMemoryManager memory;
        StartProbe probe;
        SecurityManager security;
        XdEntityResolver resolver;
        if (!memory.ready())
            return false;
        XdDocumentInput bytes;
        if (!bytes.open(nullptr, source, static_cast<size_t>(size), &memory))
            return false;
        XMLPScanToken token;
        XdParseReader reader(0, &memory);
        xd_reader_setup(reader, flags & kScanFlags, security, resolver);
        reader.setContentHandler(&probe);
        reader.setErrorHandler(&probe);
        try {
            reader.parseFirst(bytes.source(), token);
        } catch (const StartProbe::Started &) {
        } catch (...) {
            return false;
        }
        return probe.started;
    } catch (...) {
        return false;
    }
}

XdProgressiveScan *xd_scan_start_plain(char *copy, int32_t size, uint32_t units,
                                       xd_parse_info *head, uint32_t flags) {
    if (copy == nullptr)
        return nullptr;
    char prefix[kPrefix];
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    const size_t k = n < kPrefix ? n : kPrefix;
    std::memcpy(prefix, copy, k);
    if (head == nullptr || n == 0 || !xd_parser_initialise()) {
        xd_text_block_free(copy);
        return nullptr;
    }
    uint32_t len = 0;
    XMLCh *text =
        xd_plain_utf8_to_utf16(copy - XD_EVENT_TEXT_OFFSET, XD_EVENT_TEXT_OFFSET, n,
                               units != 0 ? units : SIZE_MAX, &len);
    if (text == nullptr)
        return nullptr; // the block is gone
    // The scan's memory first, so that the text has an owner from here on:
    // the handler takes it over, and its destructor releases it when a
    // later part of the construction throws.
    void *room = ::operator new(sizeof(XdProgressiveScan), std::nothrow);
    if (room == nullptr) {
        xd_free(text);
        return nullptr;
    }
    try {
        return new (room) XdProgressiveScan(prefix, static_cast<int32_t>(k), head,
                                            flags & kScanFlags, nullptr, text, len);
    } catch (...) {
        ::operator delete(room);
        return nullptr;
    }
}

char *xd_scan_document(const XdProgressiveScan *scan, size_t *n) {
    *n = 0;
    if (scan == nullptr)
        return nullptr;
    try {
        return scan->document(n);
    } catch (...) {
        return nullptr;
    }
}

char *xd_scan_prefix_text(const XdProgressiveScan *scan, uint32_t units) {
    if (scan == nullptr)
        return nullptr;
    try {
        return scan->prefixText(units);
    } catch (...) {
        return nullptr;
    }
}

size_t xd_scan_deferred(const XdProgressiveScan *scan) {
    return scan != nullptr ? scan->deferred() : 0;
}

size_t xd_scan_planned(const XdProgressiveScan *scan) {
    return scan != nullptr ? scan->plannedTags() : 0;
}

void xd_scan_set_pool(XdProgressiveScan *scan, xd_block_pool *pool) {
    if (scan != nullptr)
        scan->setPool(pool);
}

bool xd_scan_expand(XdProgressiveScan *scan, xd_parse_info *head) {
    return scan != nullptr && head != nullptr && scan->expand(head);
}

bool xd_scan_step(XdProgressiveScan *scan, bool *broken) {
    if (scan == nullptr)
        return false;
    try {
        return scan->step(broken);
    } catch (...) {
        return false;
    }
}

void xd_scan_end(XdProgressiveScan *scan) {
    try {
        delete scan;
    } catch (...) {
    }
}
