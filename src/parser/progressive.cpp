// The progressive scan: one reader and one handler that live from the first
// XML PARSE call until the scan ends or the statement is cleaned up.
#include <cstdlib>
#include <memory>
#include <new>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "parser/decl_handler.h"
#include "parser/driver.h"
#include "parser/handler.h"
#include "parser/progressive.h"
#include "parser/reader.h"

using namespace xercesc;

class XdProgressiveScan {
public:
    XdProgressiveScan(const char *source, int32_t size, xd_parse_info *head, uint32_t flags,
                      const char *input)
        : handler(source, size, head, nullptr, flags), decl(&handler) {
        security.setEntityExpansionLimit(xd_entity_expansion_limit());
        reader.reset(new XdParseReader(0)); // no validation: no content-model bound
        handler.setReader(reader.get());
        xd_reader_features(*reader, flags);
        reader->setProperty(XMLUni::fgXercesSecurityManager, &security);
        reader->setXMLEntityResolver(&resolver);
        if (handler.errorSeen() || handler.memoryFailed()) {
            ended = true; // refused: the EXCEPTION is queued, nothing is parsed
            return;
        }
        reader->setContentHandler(&handler);
        reader->setLexicalHandler(&handler);
        reader->setDTDHandler(&handler);
        reader->setErrorHandler(&handler);
        reader->installAdvDocHandler(&decl);
        handler.resetErrors();
        // The bytes the reader sees, exactly as a complete parse has them.
        size_t count = 0;
        const XMLByte *bytes = reinterpret_cast<const XMLByte *>("");
        if (handler.dm_handle != 0) {
            bytes = converted = xd_reader_input(handler, source, size, &count);
        } else if (input != nullptr && size > 0) {
            bytes = reinterpret_cast<const XMLByte *>(input);
            count = static_cast<size_t>(size);
        }
        if (bytes == nullptr) {
            ended = true;
            return;
        }
        memory.reset(new MemBufInputSource(bytes, count, "prodInfo", false));
        memory->setCopyBufToStream(false);
        if (handler.dm_handle != 0)
            memory->setEncoding(u"UTF-8");
    }

    ~XdProgressiveScan() {
        // The reader first: it may still hold the input source's stream.
        reader.reset();
        handler.setReader(nullptr);
        memory.reset();
        std::free(converted);
    }

    XdProgressiveScan(const XdProgressiveScan &) = delete;
    XdProgressiveScan &operator=(const XdProgressiveScan &) = delete;

    bool step(bool *broken) {
        if (ended)
            return false;
        bool first = !started;
        try {
            bool more;
            if (first) {
                started = true;
                more = reader->parseFirst(*memory, token);
            } else {
                more = reader->parseNext(token);
            }
            if (!more)
                ended = true;
        } catch (...) {
            // A complete parse catches inside the scanner what escapes the
            // first piece (the scanner's set-up and startDocument run
            // outside its handlers there); later pieces end as it does.
            if (first && broken != nullptr)
                *broken = true;
            ended = true;
        }
        return !ended;
    }

private:
    XmlDomHandlers handler;
    SecurityManager security;
    XdEntityResolver resolver;
    XmlDomDeclHandler decl;
    std::unique_ptr<XdParseReader> reader;
    std::unique_ptr<MemBufInputSource> memory;
    unsigned char *converted = nullptr;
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
                                     flags & ~XD_PARSE_TREE, input);
    } catch (...) {
        return nullptr;
    }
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
