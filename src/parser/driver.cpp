// The parse driver: one complete parse of one document with a fresh SAX2
// reader, in tree mode (an xd_node tree and an error record) or in event
// mode (the XML PARSE queue).
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "parser/decl_handler.h"
#include "parser/driver.h"
#include "parser/encoding.h"
#include "parser/handler.h"
#include "parser/memory_manager.h"
#include "parser/reader.h"
#include "platform/alloc.h"
#include "platform/msgloader.h"
#include "platform/runtime.h"

using namespace xercesc;

namespace {

std::atomic<int> initialised{0};

// Entity expansions one document may cause before the parse ends in an error.
const XMLSize_t kEntityExpansionLimit = 100000;

// Initialises the parser library once per process. False when it fails.
bool initialise_once() {
    if (initialised.load(std::memory_order_acquire) != 0)
        return true;
    bool ok = true;
    CBL_THREAD_LOCK();
    if (initialised.load(std::memory_order_relaxed) == 0) {
        try {
            // The parser library's process-wide tables keep its own memory
            // manager: they live as long as the process, not as one parse.
            XMLPlatformUtils::Initialize();
            initialised.store(1, std::memory_order_release);
        } catch (...) {
            ok = false;
        }
    }
    CBL_THREAD_UNLOCK();
    return ok;
}

void set_features(XdReader &reader, uint32_t flags) {
    bool validate = (flags & (XD_PARSE_VALIDATE | XD_PARSE_VALIDATE_ONLY)) != 0;
    reader.setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    if (validate) {
        reader.setFeature(XMLUni::fgXercesSchema, true);
        reader.setFeature(XMLUni::fgXercesSchemaFullChecking, true);
        reader.setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, true);
        reader.setFeature(XMLUni::fgSAX2CoreValidation, true);
        reader.setFeature(XMLUni::fgXercesValidationErrorAsFatal, true);
        // The grammars are the ones the caller lists: schema locations
        // named inside the document are not loaded.
        reader.setFeature(XMLUni::fgXercesLoadSchema, false);
    } else {
        reader.setFeature(XMLUni::fgXercesSchema, false);
        reader.setFeature(XMLUni::fgXercesSchemaFullChecking, false);
        reader.setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, (flags & XD_PARSE_TREE) == 0);
        reader.setFeature(XMLUni::fgSAX2CoreValidation, false);
        reader.setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    }
    // Tree mode: document input keeps the text after a complete document,
    // located by the byte offset of the parser's stopping point.
    if ((flags & XD_PARSE_TREE) != 0)
        reader.setFeature(XMLUni::fgXercesCalculateSrcOfs, true);
}

// Loads every schema named in the space-separated list (split in place).
void load_grammars(XdReader &reader, char *grammars) {
    bool loaded = false;
    char *p = grammars;
    while (*p != '\0') {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        char *token = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        if (*p == ' ')
            *p++ = '\0';
        // A directory, device or pipe is no grammar: the parser would leak
        // on it (or wait for it), so only regular files go to it. A name
        // that is not a file path at all is left for the parser to resolve.
        struct stat st;
        if (stat(token, &st) == 0 && !S_ISREG(st.st_mode))
            continue;
        try {
            if (reader.loadGrammar(token, Grammar::SchemaGrammarType, true) != nullptr)
                loaded = true;
        } catch (...) {
            // a grammar that cannot be loaded is skipped
        }
    }
    if (loaded)
        reader.setFeature(XMLUni::fgXercesUseCachedGrammarInParse, true);
}

// The UTF-8 form of a UTF-16 text, handed to the reader a piece at a time.
// For a text decoded from plain UTF-8 these are the original bytes.
class Utf8Stream : public BinInputStream {
public:
    Utf8Stream(const XMLCh *text, uint32_t len) : text_(text), len_(len) {}

    XMLFilePos curPos() const override { return pos_; }
    const XMLCh *getContentType() const override { return nullptr; }

    XMLSize_t readBytes(XMLByte *const to, const XMLSize_t max) override {
        XMLSize_t k = 0;
        while (k < max && held_at_ < held_n_)
            to[k++] = held_[held_at_++];
        while (k < max && at_ < len_) {
            // ASCII four units at a time.
            while (k + 4 <= max && at_ + 4 <= len_) {
                uint64_t w;
                std::memcpy(&w, text_ + at_, 8);
                if ((w & 0xFF80FF80FF80FF80ull) != 0)
                    break;
                to[k] = static_cast<XMLByte>(w);
                to[k + 1] = static_cast<XMLByte>(w >> 16);
                to[k + 2] = static_cast<XMLByte>(w >> 32);
                to[k + 3] = static_cast<XMLByte>(w >> 48);
                k += 4;
                at_ += 4;
            }
            if (k >= max || at_ >= len_)
                break;
            uint32_t c = text_[at_];
            if (c < 0x80) {
                to[k++] = static_cast<XMLByte>(c);
                ++at_;
                continue;
            }
            // One character: what does not fit waits for the next call.
            const uint32_t units = pair(at_) ? 2 : 1;
            held_n_ = static_cast<unsigned>(
                xd_utf8_write(text_ + at_, units, reinterpret_cast<char *>(held_)));
            at_ += units;
            held_at_ = 0;
            while (k < max && held_at_ < held_n_)
                to[k++] = held_[held_at_++];
        }
        pos_ += k;
        return k;
    }

private:
    bool pair(uint32_t i) const {
        return text_[i] >= 0xD800 && text_[i] <= 0xDBFF && i + 1 < len_;
    }

    const XMLCh *text_;
    uint32_t len_;
    uint32_t at_ = 0;
    XMLFilePos pos_ = 0;
    XMLByte held_[8] = {}; // room for a character and the writer's terminator
    unsigned held_n_ = 0, held_at_ = 0;
};

class Utf8Source : public InputSource {
public:
    Utf8Source(const XMLCh *text, uint32_t len, MemoryManager *manager)
        : InputSource("prodInfo", manager), text_(text), len_(len) {}
    BinInputStream *makeStream() const override { return new Utf8Stream(text_, len_); }

private:
    const XMLCh *text_;
    uint32_t len_;
};

// The name of the UTF-16 form in which the handler holds its text.
const XMLCh *host_utf16() {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return XMLUni::fgUTF16BEncodingString;
#else
    return XMLUni::fgUTF16LEncodingString;
#endif
}

// True when one of the n bytes is neither zero nor ASCII white space.
bool any_byte(const unsigned char *t, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (t[i] != 0 && t[i] != ' ' && t[i] != '\t' && t[i] != '\n' && t[i] != '\r')
            return true;
    return false;
}

// True when a byte other than zero or white space stands at or after the
// parser's offset (as Xerces-C counts it) in the document: the text in
// source, or the file a system identifier names. Zero bytes and blanks that
// end a text (document input hands its text over with a zero byte; a
// program's storage may pad it) are no more data. False when the offset is
// not known or the file cannot be read.
bool text_from(const char *source, int32_t size, uint32_t flags, int64_t offset) {
    if (offset < 0 || source == nullptr)
        return false;
    if ((flags & XD_PARSE_SYSTEM_ID) == 0) {
        const unsigned char *t = reinterpret_cast<const unsigned char *>(source);
        const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
        const uint64_t at = static_cast<uint64_t>(offset) + xd_bom_length(t, n);
        return at < n && any_byte(t + at, n - static_cast<size_t>(at));
    }
    std::FILE *f = std::fopen(source, "rb");
    if (f == nullptr)
        return false;
    unsigned char buf[4096];
    size_t got = std::fread(buf, 1, 4, f);
    bool found = false;
    if (offset <= LONG_MAX - 4 &&
        std::fseek(f, static_cast<long>(offset + static_cast<int64_t>(xd_bom_length(buf, got))),
                   SEEK_SET) == 0) {
        while (!found && (got = std::fread(buf, 1, sizeof buf, f)) > 0)
            found = any_byte(buf, got);
    }
    std::fclose(f);
    return found;
}

// Xerces-C 3.2.4 reports a document without a root element (empty, or
// nothing but a declaration, comments and processing instructions) as
// InvalidDocumentStructure, not EmptyMainEntity; both mean "empty document".
// It reports text where the root element should start the same way, but
// then it stops before the end of the document (text_left): that document
// is not empty but malformed.
int32_t result_code(bool errors, bool element_seen, bool text_left, uint32_t flags,
                    xd_parse_error **error_ref) {
    if (!errors)
        return 0;
    if ((flags & XD_PARSE_TREE) != 0 && error_ref != nullptr && *error_ref != nullptr &&
        (*error_ref)->xml_domain == 1) {
        if ((*error_ref)->code == XMLErrs::ExpectedCommentOrPI)
            return 1;
        if ((*error_ref)->code == XMLErrs::EmptyMainEntity ||
            ((*error_ref)->code == XMLErrs::InvalidDocumentStructure && !element_seen &&
             !text_left))
            return 2;
    }
    return 3;
}

// Content handler of a parse that only validates: the content is ignored,
// the parser's position goes to the parse handler (where the nesting bound
// places its report).
class LocatorTap : public DefaultHandler {
public:
    explicit LocatorTap(XmlDomHandlers *h) : handler(h) {}
    void setDocumentLocator(const Locator *const locator) override {
        handler->setDocumentLocator(locator);
    }

private:
    XmlDomHandlers *handler;
};

// Sets up the reader and runs the parse. False when it could not run to its
// end: memory ran out or an exception ended it.
bool run_parse(XmlDomHandlers &handler, XdMemoryManager &memory, char *grammars,
               const char *source, int32_t size, uint32_t flags, bool *errors) {
    bool validate = (flags & (XD_PARSE_VALIDATE | XD_PARSE_VALIDATE_ONLY)) != 0;
    SecurityManager security;
    XdEntityResolver resolver;
    DefaultHandler quiet;
    LocatorTap tap(&handler);
    XmlDomDeclHandler decl(&handler);
    std::unique_ptr<XdParseReader> reader(
        new XdParseReader(validate ? xd_max_content_particles() : 0, &memory));
    reader->chargeTo(&handler);
    handler.setReader(reader.get());
    struct Detach {
        XmlDomHandlers &h;
        ~Detach() { h.setReader(nullptr); }
    } detach{handler};
    xd_reader_setup(*reader, flags, security, resolver);
    if (handler.errorSeen() || handler.memoryFailed())
        return !handler.memoryFailed();
    if ((flags & XD_PARSE_VALIDATE_ONLY) == 0) {
        reader->setContentHandler(&handler);
        reader->setLexicalHandler(&handler);
        reader->setDTDHandler(&handler);
    } else {
        decl.countNesting(true);
        reader->setContentHandler(&tap);
    }
    reader->setErrorHandler(&handler);
    reader->installAdvDocHandler(&decl);
    handler.resetErrors();
    if (validate && grammars != nullptr) {
        // Only the caller's grammars (and what they include or
        // import) are fetched.
        resolver.allowFetching(true);
        load_grammars(*reader, grammars);
        resolver.allowFetching(false);
    }
    if ((flags & XD_PARSE_VALIDATE_ONLY) != 0) {
        // Declarations reach the reader (and its content-model
        // bound) only while a lexical handler is installed.
        reader->setLexicalHandler(&quiet);
    }
    memory.boundFromNow(handler.parseMemoryBound());
    bool complete = true;
    if ((flags & XD_PARSE_SYSTEM_ID) != 0) {
        try {
            reader->parse(source);
        } catch (...) {
            complete = false;
        }
    } else {
        XdDocumentInput input;
        complete = input.open(&handler, source, source != nullptr && size > 0
                                                    ? static_cast<size_t>(size) : 0, &memory);
        if (complete) {
            try {
                reader->parse(input.source());
            } catch (...) {
                complete = false;
            }
        }
    }
    if (memory.exceeded() || memory.declarationRefused()) {
        // The parse ended at the memory bound, not for want of memory: it
        // is reported like the other bounds.
        handler.memoryBoundReached();
        complete = true;
    }
    *errors = reader->getErrorCount() > 0 || reader->refused() || handler.nestingExceeded() ||
              handler.expansionExceeded();
    return complete;
}

int32_t parse(char *grammars, const char *source, int32_t size, void *anchor,
              xd_parse_error **error_ref, uint32_t flags, int64_t *stop) {
    if (!initialise_once())
        return 1;
    // The manager first: it outlives the handler's transcoders and the
    // reader.
    XdMemoryManager memory;
    XmlDomHandlers handler(source, size, anchor, error_ref, flags);
    handler.setMemory(&memory);
    handler.setValidating((flags & (XD_PARSE_VALIDATE | XD_PARSE_VALIDATE_ONLY)) != 0);
    bool errors = false;
    bool complete = memory.ready();
    if (complete) {
        try {
            complete = run_parse(handler, memory, grammars, source, size, flags, &errors);
        } catch (...) {
            complete = false; // the reader could not be set up
        }
    }
    // Whatever ran out, the tree misses part of the document, or the event
    // queue ends with an EXCEPTION.
    bool lost = !complete || handler.memoryLost();
    handler.finishEvents(!complete);
    if (lost) {
        if (stop != nullptr)
            *stop = handler.stopOffset();
        return 3;
    }
    if (!errors && (flags & XD_PARSE_TREE) != 0 &&
        text_from(source, size, flags, handler.endOffset())) {
        // The parser stopped at a NUL character after the root element and
        // never read the text behind it.
        handler.reportTextAfterEnd();
        errors = true;
    }
    bool text_left = false;
    if (errors && (flags & XD_PARSE_TREE) != 0 && error_ref != nullptr && *error_ref != nullptr &&
        (*error_ref)->code == XMLErrs::InvalidDocumentStructure)
        text_left = text_from(source, size, flags, handler.stopOffset());
    if (stop != nullptr)
        *stop = handler.stopOffset();
    return result_code(errors, handler.elementSeen(), text_left, flags, error_ref);
}

} // namespace

int32_t xd_dom_parse(char *grammars, const char *source, int32_t size, void *anchor,
                     xd_parse_error **error_ref, uint32_t flags, int64_t *stop) {
    if (stop != nullptr)
        *stop = -1;
    // Events need a head record to hang from, and a system identifier names
    // the document: without either there is nothing to parse.
    if ((anchor == nullptr && (flags & XD_PARSE_TREE) == 0) ||
        (source == nullptr && (flags & XD_PARSE_SYSTEM_ID) != 0))
        return 3;
    try {
        return parse(grammars, source, size, anchor, error_ref, flags, stop);
    } catch (...) {
        return 3;
    }
}

extern "C" int32_t qZt_xe_xml_dom_parse(char *grammars, const char *source, int32_t size,
                                        void *anchor, xd_parse_error **error_ref,
                                        uint32_t flags) {
    return xd_dom_parse(grammars, source, size, anchor, error_ref, flags, nullptr);
}

// The pieces of one parse that the progressive scan (progressive.cpp) shares.
bool xd_parser_initialise() { return initialise_once(); }

void xd_reader_setup(XdReader &reader, uint32_t flags, SecurityManager &security,
                     XdEntityResolver &resolver) {
    set_features(reader, flags);
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    reader.setProperty(XMLUni::fgXercesSecurityManager, &security);
    reader.setXMLEntityResolver(&resolver);
}

XdDocumentInput::~XdDocumentInput() {
    delete source_;
    xd_free(converted_);
}

bool XdDocumentInput::open(XmlDomHandlers *handler, const char *bytes, size_t count,
                           MemoryManager *memory) {
    const XMLCh *encoding = nullptr;
    const XMLByte *in = reinterpret_cast<const XMLByte *>(bytes != nullptr ? bytes : "");
    if (bytes == nullptr)
        count = 0;
    if (handler != nullptr && handler->dm_handle != 0) {
        // Taken over from the handler, which made it for its own text.
        converted_ = handler->dm_input;
        count = converted_ != nullptr ? handler->dm_input_len : 0;
        handler->dm_input = nullptr;
        handler->dm_input_len = 0;
        if (converted_ == nullptr)
            return false;
        in = converted_;
        encoding = XMLUni::fgUTF8EncodingString;
    } else if (handler != nullptr && handler->textRead()) {
        in = reinterpret_cast<const XMLByte *>(handler->docText());
        count = 2 * static_cast<size_t>(handler->docLen());
        encoding = host_utf16();
    } else if (handler != nullptr && handler->textForBytes()) {
        source_ = new Utf8Source(handler->docText(), handler->docLen(), memory);
        return true;
    }
    auto *buffer = new MemBufInputSource(in, count, "prodInfo", false, memory);
    source_ = buffer;
    buffer->setCopyBufToStream(false);
    if (encoding != nullptr)
        buffer->setEncoding(encoding);
    return true;
}

size_t xd_bom_length(const unsigned char *t, size_t n) {
    if (n >= 4 && ((t[0] == 0 && t[1] == 0 && t[2] == 0xFE && t[3] == 0xFF) ||
                   (t[0] == 0xFF && t[1] == 0xFE && t[2] == 0 && t[3] == 0)))
        return 4;
    if (n >= 3 && t[0] == 0xEF && t[1] == 0xBB && t[2] == 0xBF)
        return 3;
    if (n >= 2 && ((t[0] == 0xFE && t[1] == 0xFF) || (t[0] == 0xFF && t[1] == 0xFE)))
        return 2;
    return 0;
}
