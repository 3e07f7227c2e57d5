// Parser error reporting: the tree-mode error record, and EXCEPTION events
// (through the recovery table for fatal errors) in event mode.
#include <climits>
#include <cstdlib>

#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "parser/handler.h"
#include "platform/alloc.h"
#include "platform/msgloader.h"
#include "events/event.h"
#include "parser/perr_table.h"

using namespace xercesc;

namespace {

int32_t clamp_loc(XMLFileLoc v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

bool xml_domain(const XMLCh *domain) {
    return domain != nullptr && XMLString::compareString(domain, XMLUni::fgXMLErrDomain) == 0;
}

} // namespace

int32_t XmlDomHandlers::errorPosition(const SAXParseException &exc) const {
    return docOffset(clamp_loc(exc.getColumnNumber()), clamp_loc(exc.getLineNumber()));
}

void XmlDomHandlers::treeReport(const SAXParseException &exc, bool fatal) {
    if (fatal) {
        stop_offset = -1;
        try {
            if (reader != nullptr)
                stop_offset = static_cast<int64_t>(reader->getSrcOffset());
        } catch (...) {
            // the reader cannot tell the offset for this input
        }
    }
    if (error_record == nullptr)
        return;
    error_record->column = clamp_loc(exc.getColumnNumber());
    error_record->line = clamp_loc(exc.getLineNumber());
    if (fatal && reader != nullptr && xml_domain(reader->lastErrorDomain()))
        error_record->xml_domain = 1;
    error_record->code = reader != nullptr ? reader->getLastError() : 0;
    xd_free(error_record->message);
    const XMLCh *msg = exc.getMessage() != nullptr ? exc.getMessage() : u"";
    error_record->message =
        callerText(msg, static_cast<uint32_t>(XMLString::stringLen(msg)), 0);
}

size_t XmlDomHandlers::genericException(int32_t pos, int32_t code) {
    size_t count = pos < 0 ? 0 : static_cast<size_t>(pos) + 1;
    if (count > doc_len)
        count = doc_len;
    if (defer_texts) {
        // A parse may report a warning for every declaration: a copy of the
        // document so far in each record would grow with their product.
        if (xd_parse_info *ev = xd_event_deferred("EXCEPTION", code, static_cast<uint32_t>(count))) {
            keep(ev);
            ++deferred_count;
            return count;
        }
        eventsOutOfMemory();
    }
    appendEvent("EXCEPTION", code,
                    callerText(doc_text, static_cast<uint32_t>(count), national_));
    return count;
}

// The text of each warning and error the parse goes on after is the
// document through its position, so a document of many of them (a
// repeated attribute declaration is one) would deliver text that grows
// with the square of its size: that text is charged to the expansion
// bound, as the text the parser delivers is.
void XmlDomHandlers::warning(const SAXParseException &exc) {
    size_t queued = 0;
    try {
        if (tree_mode != 0) {
            treeReport(exc, false);
            return;
        }
        uint32_t code = reader != nullptr ? reader->getLastError() : 0;
        const XMLCh *domain = reader != nullptr ? reader->lastErrorDomain() : nullptr;
        if (xd_classify_error(code, domain != nullptr ? domain : u"") == -1)
            return;
        queued = genericException(errorPosition(exc));
    } catch (...) {
    }
    chargeText(queued);
}

void XmlDomHandlers::error(const SAXParseException &exc) {
    size_t queued = 0;
    try {
        if (tree_mode != 0) {
            treeReport(exc, false);
            return;
        }
        queued = genericException(errorPosition(exc));
    } catch (...) {
    }
    chargeText(queued);
}

void XmlDomHandlers::fatalError(const SAXParseException &exc) {
    try {
        if (tree_mode != 0) {
            treeReport(exc, true);
            return;
        }
        int32_t pos = errorPosition(exc);
        uint32_t code = reader != nullptr ? reader->getLastError() : 0;
        const XMLCh *domain = reader != nullptr ? reader->lastErrorDomain() : nullptr;
        if (domain == nullptr)
            domain = u"";
        // A document type declaration the parser read without announcing it
        // comes before the error; a second one is exception 123.
        if (!root_started && syncProlog(pos, false))
            return;
        if (code == XMLErrs::DuplicateDocTypeDecl && xml_domain(domain)) {
            genericException(pos, 123);
            return;
        }
        int32_t index = xd_classify_error(code, domain);
        if (index < 0)
            return;
        tableException(index, pos);
    } catch (...) {
    }
}

void XmlDomHandlers::tableException(int32_t index, int32_t pos) {
    if (index < 1 || index >= XD_PERR_SLOTS || xml_perr_op_table[index] == nullptr) {
        genericException(pos);
        return;
    }
    xd_parse_info *ev = xd_event_new("EXCEPTION", 0, nullptr);
    if (ev == nullptr)
        eventsOutOfMemory();
    ev->prev = event_tail;
    xml_perr_op_table[index](ev, doc_text, doc_len, pos, national_, this);
    if (memoryLost()) {
        // A text of the event (or of the record hung after it) is
        // missing.
        while (ev != nullptr) {
            xd_parse_info *next = ev->next;
            qZt_xe_xmlparse_delete_info(ev);
            ev = next;
        }
        eventsOutOfMemory();
    }
    // The operation may hang a second record after the event.
    event_tail->next = ev;
    ev->prev = event_tail;
    event_tail = ev;
    while (event_tail->next != nullptr)
        event_tail = event_tail->next;
}

void XmlDomHandlers::reportTextAfterEnd() {
    stop_offset = end_offset;
    if (error_record == nullptr)
        return;
    error_record->line = end_line;
    error_record->column = end_column;
    error_record->code = XMLErrs::ExpectedCommentOrPI;
    error_record->xml_domain = 1;
    xd_free(error_record->message);
    static const XMLCh kMessage[] = u"invalid character 0x0 after the root element";
    error_record->message =
        callerText(kMessage, static_cast<uint32_t>(XMLString::stringLen(kMessage)), 0);
}
