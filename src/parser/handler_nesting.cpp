// The nesting bound: a document whose elements nest deeper than the bound
// ends there, with an EXCEPTION in event mode and a parse error in tree
// mode. The parser's own cost per element grows with the depth (namespace
// prefixes are looked up through every open element), so without a bound a
// deeply nested document of a few MB takes minutes.
#include <climits>
#include <cstdlib>
#include <string>

#include <xercesc/sax/Locator.hpp>

#include "parser/handler.h"
#include "platform/runtime.h"
#include "xmlparse/event.h"

using namespace xercesc;

int32_t XmlDomHandlers::maxNesting(bool tree) {
    const int32_t fallback = tree ? XD_DEFAULT_MAX_NESTING_TREE : XD_DEFAULT_MAX_NESTING;
    return static_cast<int32_t>(rt_env_number("XD_MAX_NESTING", fallback, INT32_MAX));
}

void XmlDomHandlers::tooDeep() {
    nesting_exceeded = true;
    if (tree_mode != 0) {
        if (error_record != nullptr) {
            XMLFileLoc line = locator != nullptr ? locator->getLineNumber() : 0;
            XMLFileLoc col = locator != nullptr ? locator->getColumnNumber() : 0;
            error_record->line = line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(line);
            error_record->column = col > INT32_MAX ? INT32_MAX : static_cast<int32_t>(col);
            error_record->code = 0;
            std::free(error_record->message);
            std::u16string msg = u"element nesting deeper than ";
            for (char c : std::to_string(max_depth))
                msg += static_cast<char16_t>(c);
            msg += u" levels";
            error_record->message =
                callerText(msg.c_str(), static_cast<uint32_t>(msg.size()), 0);
        }
    } else {
        // The document through the start tag that crossed the bound.
        size_t start = 0, end = 0;
        size_t count;
        if (!at_locator && findStartTag(&start, &end)) {
            count = end + 1;
        } else {
            int32_t p = locatorOffset();
            count = p < 0 ? 0 : static_cast<size_t>(p);
        }
        if (count > doc_len)
            count = doc_len;
        xd_event_append(&event_tail, "EXCEPTION", XD_EXCEPTION_GENERAL,
                        callerText(doc_text, static_cast<uint32_t>(count), national_));
    }
    stopScan();
}
