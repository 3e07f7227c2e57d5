// The nesting bound: a document whose elements nest deeper than the bound
// ends there, with an EXCEPTION in event mode and a parse error in tree
// mode. The parser's own cost per element grows with the depth (namespace
// prefixes are looked up through every open element), so without a bound a
// deeply nested document of a few MB takes minutes.
//
// The expansion bound: the text the parser delivers (character data and
// attribute values) may pass the document's own size by the expansion bound
// at most, so that entity references cannot turn a small document into an
// unbounded amount of text, memory and time.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <xercesc/sax/Locator.hpp>

#include "parser/handler.h"
#include "parser/memory_manager.h"
#include "platform/alloc.h"
#include "platform/runtime.h"
#include "events/event.h"

using namespace xercesc;

int32_t XmlDomHandlers::maxNesting() {
    return static_cast<int32_t>(rt_env_number("XD_MAX_NESTING", XD_DEFAULT_MAX_NESTING, INT32_MAX));
}

namespace {

// The setting, or the larger of floor and ten times the document's bytes.
uint64_t scaled_bound(const char *setting, uint64_t floor, uint64_t doc_bytes) {
    const uint64_t scaled = doc_bytes > UINT64_MAX / 20 ? UINT64_MAX / 2 : 10 * doc_bytes;
    return rt_env_number(setting, scaled > floor ? scaled : floor, UINT64_MAX / 2);
}

std::u16string with_number(const char16_t *before, uint64_t n, const char16_t *after) {
    std::u16string msg = before;
    for (char c : std::to_string(n))
        msg += static_cast<char16_t>(c);
    msg += after;
    return msg;
}

} // namespace

uint64_t XmlDomHandlers::maxEntityExpansion(uint64_t doc_bytes) {
    return scaled_bound("XD_MAX_ENTITY_EXPANSION_CHARS", 10000000, doc_bytes);
}

uint64_t XmlDomHandlers::maxDeclarationWork(uint64_t doc_bytes) {
    return scaled_bound("XD_MAX_DECLARATION_WORK", 100000000, doc_bytes);
}

void XmlDomHandlers::tooDeep() {
    nesting_exceeded = true;
    stopAtBound(with_number(u"element nesting deeper than ", static_cast<uint64_t>(max_depth),
                            u" levels"),
                !at_locator);
}

void XmlDomHandlers::tooMuchText() {
    expansion_exceeded = true;
    stopAtBound(with_number(u"entity references and declarations add more than ",
                            expansion_bound, u" characters to the document"),
                false);
}

uint64_t XmlDomHandlers::parseMemoryBound() const {
    const uint64_t fixed = 64u << 20;
    return text_allowed > (UINT64_MAX - fixed) / 4 ? UINT64_MAX : 4 * text_allowed + fixed;
}

void XmlDomHandlers::memoryBoundReached() {
    if (expansion_exceeded)
        return;
    expansion_exceeded = true;
    if (memory != nullptr && memory->declarationRefused())
        reportBound(with_number(u"a markup declaration needs more than ",
                                memory->declarationBlocks(),
                                u" blocks of the parser's memory in a validating parse"),
                    false);
    else
        reportBound(with_number(u"the parser needs more than ", parseMemoryBound(),
                                u" bytes of memory for this document"),
                    false);
}

void XmlDomHandlers::tooMuchWork() {
    expansion_exceeded = true;
    stopAtBound(with_number(u"the declarations make the parser take more than ", work_allowed,
                            u" steps over the document's elements"),
                false);
}

void XmlDomHandlers::stopAtBound(const std::u16string &message, bool at_tag) {
    reportBound(message, at_tag);
    stopScan();
}

void XmlDomHandlers::reportBound(const std::u16string &message, bool at_tag) {
    if (tree_mode != 0) {
        if (error_record != nullptr) {
            XMLFileLoc line = locator != nullptr ? locator->getLineNumber() : 0;
            XMLFileLoc col = locator != nullptr ? locator->getColumnNumber() : 0;
            error_record->line = line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(line);
            error_record->column = col > INT32_MAX ? INT32_MAX : static_cast<int32_t>(col);
            error_record->code = 0;
            xd_free(error_record->message);
            error_record->message =
                callerText(message.c_str(), static_cast<uint32_t>(message.size()), 0);
        }
    } else {
        // The document through the start tag that crossed the bound, or
        // through the parser's position.
        size_t start = 0, end = 0;
        size_t count;
        if (at_tag && findStartTag(&start, &end)) {
            count = end + 1;
        } else {
            int32_t p = locatorOffset();
            count = p < 0 ? 0 : static_cast<size_t>(p);
        }
        if (count > doc_len)
            count = doc_len;
        appendEvent("EXCEPTION", XD_EXCEPTION_GENERAL,
                        callerText(doc_text, static_cast<uint32_t>(count), national_));
    }
}
