// Character content: CONTENT-CHARACTERS and one CONTENT-CHARACTER or
// CONTENT-NATIONAL-CHARACTER per reference in event mode; text nodes in
// tree mode.
//
// The parser hands over character data in runs whose boundaries are its own
// business (a reference usually starts a run, but buffers may split a run
// anywhere). Event mode therefore matches each run against the raw document
// text from the cursor: where the raw text holds "&...;" the run holds the
// replacement, which becomes an event of its own; everything else is plain
// text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xercesc/util/XMLString.hpp>

#include "parser/encoding.h"
#include "parser/handler.h"
#include "parser/unit_scan.h"
#include "platform/alloc.h"
#include "tree/tree.h"
#include "events/event.h"

using namespace xercesc;

namespace {

// True when the n units at name are one of the five predefined entities.
bool predefined(const XMLCh *name, size_t n) {
    switch (n) {
    case 2:
        return (name[0] == u'l' || name[0] == u'g') && name[1] == u't';
    case 3:
        return name[0] == u'a' && name[1] == u'm' && name[2] == u'p';
    case 4:
        return (name[0] == u'a' && name[1] == u'p' && name[2] == u'o' && name[3] == u's') ||
               (name[0] == u'q' && name[1] == u'u' && name[2] == u'o' && name[3] == u't');
    default:
        return false;
    }
}

} // namespace

void XmlDomHandlers::plainEvent(const XMLCh *chars, size_t from, size_t to) {
    if (to > from)
        append("CONTENT-CHARACTERS", chars + from, static_cast<uint32_t>(to - from));
}

void XmlDomHandlers::referenceEvent(const XMLCh *name, size_t, const XMLCh *repl, size_t repl_len,
                                    bool) {
    if (name[0] == u'#') {
        // The character itself, as UTF-16LE units, whatever the document's form.
        appendUnits("CONTENT-NATIONAL-CHARACTER", repl, repl_len);
    } else {
        append("CONTENT-CHARACTER", repl, 1);
    }
}

void XmlDomHandlers::contentRun(const XMLCh *chars, size_t n) {
    size_t i = 0, c = cursor, plain = 0;
    bool lost = false;
    while (i < n) {
        size_t same = c < doc_len ? xd_same_plain_units(doc_text + c, doc_len - c, chars + i, n - i)
                                  : 0;
        i += same;
        c += same;
        if (i >= n)
            break;
        if (c >= doc_len) {
            lost = true;
            break;
        }
        XMLCh u = doc_text[c];
        if (u == u'&') {
            size_t semi = c + 1;
            while (semi < doc_len && doc_text[semi] != u';' && doc_text[semi] != u'<')
                ++semi;
            if (semi >= doc_len || doc_text[semi] != u';') {
                lost = true;
                break;
            }
            const XMLCh *name = doc_text + c + 1;
            size_t name_len = semi - c - 1;
            size_t repl_len;
            if (name_len > 0 && name[0] == u'#')
                repl_len = chars[i] >= 0xD800 && chars[i] <= 0xDBFF && i + 1 < n ? 2 : 1;
            else if (predefined(name, name_len))
                repl_len = 1;
            else {
                lost = true; // an entity the parser expands as replacement text
                break;
            }
            // A ">" written after the reference, before the next reference or
            // markup, leaves the reference inside plain text.
            size_t k = semi + 1 + xd_find_ref_or_markup(doc_text + semi + 1, doc_len - semi - 1);
            bool hidden = k < doc_len && doc_text[k] == u'>';
            plainEvent(chars, plain, i);
            plain = i;
            if (!hidden) {
                referenceEvent(name, name_len, chars + i, repl_len, false);
                plain = i + repl_len;
            }
            i += repl_len;
            c = semi + 1;
            continue;
        }
        if (u == 0x0D) {
            if (chars[i] != 0x0A) {
                lost = true;
                break;
            }
            c += c + 1 < doc_len && doc_text[c + 1] == 0x0A ? 2 : 1;
            ++i;
            continue;
        }
        if (u != chars[i]) {
            lost = true;
            break;
        }
        ++i;
        ++c;
    }
    plainEvent(chars, plain, n);
    if (!lost)
        cursor = c;
}

void XmlDomHandlers::characters(const XMLCh *chars, const XMLSize_t length) {
    if (chars == nullptr)
        return;
    if (tree_mode != 0) {
        treeCharacters(const_cast<XMLCh *>(chars), length);
        return;
    }
    if (in_cdata || entity_depth > 0 || doc_text == nullptr) {
        append("CONTENT-CHARACTERS", chars, static_cast<uint32_t>(length));
        return;
    }
    contentRun(chars, length);
}

char *XmlDomHandlers::openTextRoom(size_t n) {
    size_t need = open_len + n + 4; // the UTF-8 writer's NULs
    if (need > open_cap) {
        size_t cap = open_cap > need / 2 ? 2 * open_cap : need;
        char *grown = static_cast<char *>(xd_realloc(open_text->value, cap));
        if (grown == nullptr)
            return nullptr;
        open_text->value = grown;
        open_cap = cap;
    }
    return open_text->value + open_len;
}

void XmlDomHandlers::finishOpenText() {
    if (open_text == nullptr)
        return;
    if (open_cap > open_len + 1) {
        if (char *fitted = static_cast<char *>(xd_realloc(open_text->value, open_len + 1)))
            open_text->value = fitted;
    }
    open_text = nullptr;
    open_len = open_cap = 0;
}

char *XmlDomHandlers::runText(const XMLCh *chars, size_t length) const {
    std::vector<XMLCh> run(chars, chars + length);
    // Trailing white space becomes spaces.
    for (size_t i = run.size(); i > 0 && xd_is_xml_space(run[i - 1]); --i)
        run[i - 1] = u' ';
    return callerText(run.data(), static_cast<uint32_t>(run.size()), 0);
}

bool XmlDomHandlers::appendRun(const XMLCh *chars, size_t length) {
    if (!utf8Text()) {
        char *text = runText(chars, length);
        if (text == nullptr)
            return false;
        size_t n = std::strlen(text);
        char *room = openTextRoom(n);
        if (room != nullptr) {
            std::memcpy(room, text, n + 1);
            open_len += n;
        }
        xd_free(text);
        return room != nullptr;
    }
    // UTF-8 texts are written in place: the units before the blank tail,
    // then the tail as spaces.
    size_t keep = length;
    while (keep > 0 && xd_is_xml_space(chars[keep - 1]))
        --keep;
    size_t n = xd_utf8_length(chars, static_cast<uint32_t>(keep));
    if (n == SIZE_MAX || n > SIZE_MAX - 8 - (length - keep))
        return false;
    char *room = openTextRoom(n + (length - keep));
    if (room == nullptr)
        return false;
    xd_utf8_write(chars, static_cast<uint32_t>(keep), room);
    std::memset(room + n, ' ', length - keep);
    open_len += n + (length - keep);
    open_text->value[open_len] = '\0';
    return true;
}

void XmlDomHandlers::treeCharacters(XMLCh *chars, XMLSize_t length) {
    if (doc_node == nullptr || current_node == nullptr)
        return;
    xd_node *last = current_node->last_child;
    if (last != nullptr && last->kind == XD_TEXT) {
        if (last != open_text) {
            // No other text node is made during a parse; one that is there
            // all the same becomes the open text.
            finishOpenText();
            open_text = last;
            open_len = last->value != nullptr ? std::strlen(last->value) : 0;
            open_cap = last->value != nullptr ? open_len + 1 : 0;
        }
        if (!appendRun(chars, length))
            treeOutOfMemory();
        return;
    }
    finishOpenText();
    char *text = runText(chars, length);
    if (text == nullptr)
        treeOutOfMemory();
    size_t n = std::strlen(text);
    xd_node *node = nullptr;
    int32_t failed = n > INT32_MAX ? 1 : qZt_xe_xml_dom_text_node(doc_node, &node, text,
                                                                   static_cast<int32_t>(n), 0);
    // The builder keeps no text that is blank; any other refusal is memory.
    bool blank = std::strspn(text, " \n") == n;
    xd_free(text);
    if (failed != 0 && blank)
        return;
    if (failed != 0)
        treeOutOfMemory();
    xd_append_child(current_node, node);
    if (node->parent == nullptr) {
        qZt_xe_xml_dom_free_node(node, 0);
        return;
    }
    open_text = node;
    open_len = n;
    open_cap = n + 1;
}
