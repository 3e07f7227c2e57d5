// Markup callbacks: document type declaration, processing instructions,
// comments, CDATA boundaries, entity boundaries and the XML declaration.
// In event mode they also keep the raw-text cursor: the index in doc_text
// where the parser's next report starts, moved past each piece of markup
// as it is reported.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xercesc/util/XMLString.hpp>

#include "parser/encoding.h"
#include "parser/encoding_alias.h"
#include "parser/handler.h"
#include "parser/memory_manager.h"
#include "platform/alloc.h"
#include "tree/tree.h"
#include "events/event.h"

using namespace xercesc;

namespace {

// Locates each reported construct again in the document's own text, because the parser passes on
// only its content. A callback searches forward from the cursor with findMarkup, takes the end
// given by skipMarkup as the new cursor and then appends its event. Before the root element,
// syncProlog consumes the XML declaration and the whole DOCTYPE, so callbacks from inside the
// declaration leave the cursor alone. Those searches are also skipped while entity_depth is above
// zero, since replacement text has no place of its own at the cursor. In tree mode the processing
// instruction and XML declaration callbacks build nodes through appendPiNode instead.
const size_t kNone = static_cast<size_t>(-1);

size_t lit_len(const char16_t *s) {
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

bool at(const XMLCh *t, size_t len, size_t i, const char16_t *lit) {
    size_t k = lit_len(lit);
    // i is compared with len first because both are unsigned: len - i would wrap for an index past
    // the end and let memcmp read outside the text.
    if (i > len || len - i < k)
        return false;
    return std::memcmp(t + i, lit, k * sizeof(XMLCh)) == 0;
}

} // namespace

size_t XmlDomHandlers::findMarkup(const char16_t *open, size_t from) const {
    size_t k = lit_len(open);
    for (size_t i = from; i + k <= doc_len; ++i)
        if (doc_text[i] == open[0] && at(doc_text, doc_len, i, open))
            return i;
    return kNone;
}

// Returns the index just past the closing mark, or doc_len when the mark is missing, so an
// unclosed construct puts the cursor at the end of the text.
size_t XmlDomHandlers::skipMarkup(size_t start, const char16_t *close) const {
    size_t i = findMarkup(close, start);
    return i == kNone ? doc_len : i + lit_len(close);
}

// Returns the index of the declaration's closing ">" itself, or kNone if the text ends first. In
// <!DOCTYPE a [<!ENTITY b ">">]> the ">" at 25 is skipped as part of a literal, the one at 27 lies
// inside the subset, and the result is 29.
size_t XmlDomHandlers::doctypeEnd(size_t start) const {
    size_t i = start + 9; // past "<!DOCTYPE"
    bool subset = false;
    while (i < doc_len) {
        XMLCh u = doc_text[i];
        if (u == u'"' || u == u'\'') {
            size_t j = i + 1;
            while (j < doc_len && doc_text[j] != u)
                ++j;
            if (j >= doc_len)
                return kNone;
            i = j + 1;
        } else if (subset && at(doc_text, doc_len, i, u"<!--")) {
            i = skipMarkup(i + 4, u"-->");
        } else if (subset && at(doc_text, doc_len, i, u"<?")) {
            i = skipMarkup(i + 2, u"?>");
        } else if (!subset && u == u'[') {
            subset = true;
            ++i;
        } else if (subset && u == u']') {
            subset = false;
            ++i;
        } else if (!subset && u == u'>') {
            return i;
        } else {
            ++i;
        }
    }
    return kNone;
}

// Moves the cursor over the prolog up to limit, which is exclusive, and reports a DOCTYPE found on
// the way. Returns true only when it has reported a second declaration; startDTD then stops the
// scan.
bool XmlDomHandlers::syncProlog(int32_t limit, bool at_start_dtd) {
    if (tree_mode != 0 || root_started || doc_text == nullptr)
        return false;
    size_t lim = limit < 0 ? 0 : static_cast<size_t>(limit);
    for (;;) {
        size_t p = cursor;
        if (p < doc_len && doc_text[p] == 0xFEFF)
            ++p;
        while (p < doc_len && xd_is_xml_space(doc_text[p]))
            ++p;
        // The unit after "<?xml" must be white space or "?", so <?xml-stylesheet ...?> is not
        // taken for the XML declaration. It counts only at index 0, or at 1 after a byte order
        // mark.
        if (at(doc_text, doc_len, p, u"<?xml") && p + 5 < doc_len &&
            (xd_is_xml_space(doc_text[p + 5]) || doc_text[p + 5] == u'?') &&
            (p == 0 || (p == 1 && doc_text[0] == 0xFEFF))) {
            cursor = skipMarkup(p + 5, u"?>");
            continue;
        }
        if (!at(doc_text, doc_len, p, u"<!DOCTYPE") || p >= lim)
            return false;
        if (doctype_seen) {
            // A second declaration: the single exception 123, through the
            // position the parser has reached.
            size_t count = lim + 1 > doc_len ? doc_len : lim + 1;
            appendEvent("EXCEPTION", 123, callerText(doc_text, count, national_));
            return true;
        }
        size_t end = doctypeEnd(p);
        if (end == kNone) {
            // p < lim was checked above, so lim is at least 1 and lim - 1 cannot wrap.
            if (!at_start_dtd)
                return false;
            // Announced but never closed: the text runs through the parser's
            // position.
            end = lim - 1 >= doc_len ? doc_len - 1 : lim - 1;
        } else if (end >= lim && !at_start_dtd) {
            return false; // the parser has not read all of it yet
        }
        append("DOCUMENT-TYPE-DECLARATION", doc_text + p, static_cast<uint32_t>(end - p + 1));
        doctype_seen = true;
        // Index of the last unit of the declaration, inclusive; inDoctype compares parser
        // positions with it.
        doctype_last = end;
        cursor = end + 1;
        if (at_start_dtd)
            return false;
    }
}

// While a DTD entity is open the position is not consulted, and a negative position counts as
// inside. Once the root element has started the answer is false whatever the position.
bool XmlDomHandlers::inDoctype(int32_t pos) const {
    return doctype_seen && !root_started &&
           (dtd_entity_depth > 0 || pos < 0 || static_cast<size_t>(pos) <= doctype_last);
}

void XmlDomHandlers::startDTD(const XMLCh *, const XMLCh *, const XMLCh *) {
    if (tree_mode != 0)
        return;
    int32_t p = locatorOffset();
    if (doctype_seen && !root_started) {
        size_t count = static_cast<size_t>(p) + 1 > doc_len ? doc_len : static_cast<size_t>(p) + 1;
        appendEvent("EXCEPTION", 123, callerText(doc_text, count, national_));
        stopScan();
    }
    // The parser's position may stand past the closing ">"; syncProlog takes
    // the declaration from the text itself.
    int32_t limit = p < INT32_MAX ? p + 1 : p;
    // The limit is p + 1 because syncProlog excludes the limit itself; at INT32_MAX the addition
    // would overflow.
    if (syncProlog(limit, true))
        stopScan();
    // Fallback when syncProlog found no DOCTYPE at the cursor: the text runs from the nearest "<"
    // at or before the parser's position. A negative p becomes a huge size_t and is clamped to the
    // last unit.
    if (!doctype_seen && doc_len > 0) {
        size_t end = static_cast<size_t>(p) >= doc_len ? doc_len - 1 : static_cast<size_t>(p);
        size_t start = end;
        while (start > 0 && doc_text[start] != u'<')
            --start;
        append("DOCUMENT-TYPE-DECLARATION", doc_text + start,
               static_cast<uint32_t>(end - start + 1));
        doctype_seen = true;
        doctype_last = end;
    }
}

void XmlDomHandlers::endDTD() {
    // The declaration's text was taken whole at startDTD.
}

void XmlDomHandlers::startEntity(const XMLCh *name) {
    if (tree_mode != 0 || name == nullptr)
        return;
    // SAX names the external subset "[dtd]" and starts parameter entity names with "%". These are
    // counted apart from general entities because inDoctype depends on them.
    if (name[0] == u'[' || name[0] == u'%') {
        ++dtd_entity_depth;
        return;
    }
    // Only an outermost reference stands in doc_text; nested ones come from replacement text. With
    // the cursor at 0 in "x &a; y" the "&" is at 2 and the ";" at 4, so the cursor becomes 5. Both
    // scans stop at "<" to keep from running into later markup.
    if (entity_depth == 0 && root_started) {
        size_t amp = cursor;
        while (amp < doc_len && doc_text[amp] != u'&' && doc_text[amp] != u'<')
            ++amp;
        if (amp < doc_len && doc_text[amp] == u'&') {
            size_t semi = amp + 1;
            while (semi < doc_len && doc_text[semi] != u';' && doc_text[semi] != u'<')
                ++semi;
            if (semi < doc_len && doc_text[semi] == u';')
                cursor = semi + 1;
        }
    }
    ++entity_depth;
}

void XmlDomHandlers::endEntity(const XMLCh *name) {
    if (tree_mode != 0 || name == nullptr)
        return;
    if (name[0] == u'[' || name[0] == u'%') {
        if (dtd_entity_depth > 0)
            --dtd_entity_depth;
    } else if (entity_depth > 0) {
        // The cursor needs no change here, as startEntity has already put it past the reference.
        --entity_depth;
    }
}

void XmlDomHandlers::processingInstruction(const XMLCh *target, const XMLCh *data) {
    if (target == nullptr)
        return;
    if (data == nullptr)
        data = u"";
    if (tree_mode != 0) {
        if (doc_node == nullptr)
            return;
        appendPiNode(treeText(target), treeText(data));
        return;
    }
    int32_t p = locatorOffset();
    bool in_dtd = !root_started && inDoctype(p);
    // Must come before the search below, so that a pending DOCTYPE is reported ahead of this event
    // and its text is already behind the cursor.
    if (!root_started && !in_dtd)
        syncProlog(p, false);
    if (!in_dtd && entity_depth == 0) {
        size_t tlen = XMLString::stringLen(target);
        size_t from = cursor;
        for (;;) {
            size_t s = findMarkup(u"<?", from);
            if (s == kNone)
                break;
            size_t after = s + 2 + tlen;
            // The target must match as a whole name. For target "a" in <?ab?><?a b?>, the hit at 0
            // fails because unit 3 is "b"; the hit at 6 has a space at 9, and the cursor becomes
            // 13. Testing after against doc_len first keeps memcmp inside the text.
            if (after <= doc_len &&
                std::memcmp(doc_text + s + 2, target, tlen * sizeof(XMLCh)) == 0 &&
                (after == doc_len || doc_text[after] == u'?' || xd_is_xml_space(doc_text[after]))) {
                cursor = skipMarkup(after, u"?>");
                break;
            }
            from = s + 2;
        }
    }
    append("PROCESSING-INSTRUCTION-TARGET", target,
           static_cast<uint32_t>(XMLString::stringLen(target)));
    append("PROCESSING-INSTRUCTION-DATA", data, static_cast<uint32_t>(XMLString::stringLen(data)));
}

void XmlDomHandlers::comment(const XMLCh *chars, const XMLSize_t length) {
    if (tree_mode != 0)
        return;
    int32_t p = locatorOffset();
    bool in_dtd = !root_started && inDoctype(p);
    if (!root_started && !in_dtd)
        syncProlog(p, false);
    // The cursor passes the comment even when the test below drops the event; otherwise a later
    // search could find this comment again.
    if (!in_dtd && entity_depth == 0) {
        size_t s = findMarkup(u"<!--", cursor);
        if (s != kNone)
            cursor = skipMarkup(s + 4, u"-->");
    }
    if (xd_event_is(event_tail, "DOCUMENT-TYPE-DECLARATION"))
        return; // inside the declaration or right after it
    append("COMMENT", chars, static_cast<uint32_t>(length));
}

void XmlDomHandlers::startCDATA() {
    if (tree_mode != 0)
        return;
    in_cdata = true;
    // The cursor goes past the closing "]]>" already here, which is why endCDATA leaves it alone.
    if (entity_depth == 0) {
        size_t s = findMarkup(u"<![CDATA[", cursor);
        if (s != kNone)
            cursor = skipMarkup(s + 9, u"]]>");
    }
    append("START-OF-CDATA-SECTION", u"<![CDATA[", 9);
}

void XmlDomHandlers::endCDATA() {
    if (tree_mode != 0)
        return;
    in_cdata = false;
    append("END-OF-CDATA-SECTION", u"]]>", 3);
}

// UTF-16 and UCS-4 texts cannot live in the tree's NUL-terminated strings;
// such documents keep UTF-8 texts.
char *XmlDomHandlers::treeText(const XMLCh *src) const {
    return callerText(src, static_cast<uint32_t>(XMLString::stringLen(src)), 0);
}

void XmlDomHandlers::xmlDecl(const XMLCh *version, const XMLCh *encoding,
                             const XMLCh *standalone) {
    if (tree_mode == 0)
        return;
    // Done before the version test, so the encoding applies even when no node is made. A
    // transcoder that writes wide units is deleted here; any other is handed to useTranscoder.
    if (encoding != nullptr && encoding[0] != 0 && !xd_encoding_named_wide(encoding)) {
        XMLTranscoder *t = xd_make_transcoder(
            encoding, 4096,
            memory != nullptr ? static_cast<MemoryManager *>(memory)
                              : XMLPlatformUtils::fgMemoryManager);
        // A UTF-16 or UCS-4 form under another name keeps UTF-8 texts.
        if (xd_transcoder_writes_wide(t))
            delete t;
        else if (t != nullptr)
            useTranscoder(t);
        if (memoryLost())
            treeOutOfMemory(); // the texts would keep the wrong encoding
    }
    // The text declaration of an external entity may omit the version; it gets no node.
    if (version == nullptr || version[0] == 0)
        return;
    if (doc_node == nullptr)
        return;
    // Rebuilds the declaration's content as one string, such as version="1.0" encoding="UTF-8",
    // leaving out absent parts.
    std::u16string text = u"version=\"";
    text += version;
    text += u"\"";
    if (encoding != nullptr && encoding[0] != 0) {
        text += u" encoding=\"";
        text += encoding;
        text += u"\"";
    }
    if (standalone != nullptr && standalone[0] != 0) {
        text += u" standalone=\"";
        text += standalone;
        text += u"\"";
    }
    appendPiNode(callerText(u"xml", 3, 0),
                 callerText(text.c_str(), static_cast<uint32_t>(text.size()), 0));
}

// Takes over target and data: on failure both are freed here, so callers must not free them.
// Either may be null after a failed conversion.
void XmlDomHandlers::appendPiNode(char *target, char *data) {
    xd_node *node = nullptr;
    if (target == nullptr || data == nullptr ||
        qZt_xe_xml_dom_pi_node(doc_node, &node, target, data) != 0) {
        xd_free(target);
        xd_free(data);
        // The code below uses node and so relies on this call not returning.
        treeOutOfMemory();
    }
    xd_append_child(current_node, node);
    if (node->parent == nullptr)
        qZt_xe_xml_dom_free_node(node, 0); // not attached (e.g. no holder): not kept
}
