// The XML PARSE interface: the first call parses the whole document into a
// queue of events, every call hands out the oldest one, and a call without
// output areas frees what is left.
#include <cstdlib>
#include <cstring>

#include "cobxml.h"

namespace {

bool name_is(const xd_parse_info *ev, const char *lit, size_t n) {
    return ev->name != nullptr && std::memcmp(ev->name, lit, n) == 0;
}

// Bytes of the event's text by the delivery rule: UTF-16 texts (national
// parse, national-character events) count their units before a 16-bit NUL
// twice, other texts their bytes before a NUL.
int32_t text_length_of(const xd_parse_info *ev, int32_t options) {
    if (ev->text == nullptr)
        return 0;
    bool wide = (options & XD_PARSE_NATIONAL) != 0 ||
                name_is(ev, "CONTENT-NATIONAL-CHARACTER", 26) ||
                name_is(ev, "ATTRIBUTE-NATIONAL-CHARACTER", 28);
    size_t n = 0;
    if (wide) {
        while (ev->text[2 * n] != 0 || ev->text[2 * n + 1] != 0)
            ++n;
        n *= 2;
    } else {
        n = std::strlen(ev->text);
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// A fresh copy of n bytes; a one-byte buffer holding 0 when n is 0.
char *copy_text(const char *src, int32_t n) {
    size_t size = n > 0 ? static_cast<size_t>(n) : 1;
    char *out = static_cast<char *>(std::malloc(size));
    if (out == nullptr)
        return nullptr;
    if (n > 0 && src != nullptr)
        std::memcpy(out, src, static_cast<size_t>(n));
    else
        out[0] = '\0';
    return out;
}

void free_queue(xd_parse_info *ev) {
    while (ev != nullptr) {
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
}

// Copies the event out and takes it off the queue.
void deliver(xd_parse_info **queue, xd_parse_info *ev, char **text, int32_t *text_length,
             unsigned char *code, char *event_name, int32_t options, const char *document,
             int32_t doc_length) {
    if (event_name != nullptr)
        std::memcpy(event_name, ev->name, XD_EVENT_NAME_LEN);
    char *fresh = nullptr;
    int32_t len = 0;
    if (name_is(ev, "START-OF-DOCUMENT", 17)) {
        len = doc_length > 0 && document != nullptr ? doc_length : 0;
        fresh = copy_text(document, len);
    } else if (name_is(ev, "END-OF-DOCUMENT", 15)) {
        len = 0;
    } else {
        len = text_length_of(ev, options);
        fresh = copy_text(ev->text, len);
    }
    if (fresh == nullptr)
        len = 0;
    if (text_length != nullptr)
        *text_length = len;
    if (code != nullptr)
        qZt_put4ws(code, ev->code);
    xd_parse_info *next = ev->next;
    if (next != nullptr)
        next->prev = nullptr;
    qZt_xe_xmlparse_delete_info(ev);
    *queue = next;
    if (text != nullptr)
        *text = fresh;
    else
        std::free(fresh);
}

} // namespace

extern "C" void qZt_put4ws(unsigned char *dest, int32_t value) {
    if (dest == nullptr)
        return;
    uint32_t v = static_cast<uint32_t>(value);
    dest[0] = static_cast<unsigned char>(v >> 24);
    dest[1] = static_cast<unsigned char>(v >> 16);
    dest[2] = static_cast<unsigned char>(v >> 8);
    dest[3] = static_cast<unsigned char>(v);
}

extern "C" int32_t qZt_xe_xmlparse(xd_parse_info *head, const char *document, int32_t length,
                                   uint32_t options) {
    if (head == nullptr)
        return 3;
    try {
        // Event mode always: the tree bit would make the head a node anchor.
        return qZt_xe_xml_dom_parse(nullptr, document, document != nullptr ? length : 0, head,
                                    nullptr, options & ~XD_PARSE_TREE);
    } catch (...) {
        return 3;
    }
}

extern "C" void CBL_XMLPARSE_INTERFACE(xd_parse_info **queue, const char **document, char **text,
                                       const int32_t *doc_length, int32_t *text_length,
                                       unsigned char *code, char *event_name,
                                       const int32_t *options) {
    if (queue == nullptr)
        return;
    try {
        if (code == nullptr && event_name == nullptr) {
            if (text != nullptr) {
                std::free(*text);
                *text = nullptr;
            }
            free_queue(*queue);
            *queue = nullptr;
            return;
        }
        int32_t opts = options != nullptr ? *options : 0;
        const char *doc = document != nullptr ? *document : nullptr;
        int32_t len = doc_length != nullptr && doc != nullptr ? *doc_length : 0;
        if (text != nullptr) {
            // The previous call's text (after the last event of an earlier
            // parse it is still there).
            std::free(*text);
            *text = nullptr;
        }
        if (*queue == nullptr) {
            xd_parse_info *head = static_cast<xd_parse_info *>(std::calloc(1, sizeof *head));
            if (head == nullptr)
                return;
            qZt_xe_xmlparse(head, doc, len, static_cast<uint32_t>(opts));
            xd_parse_info *first = head->next;
            std::free(head);
            if (first == nullptr) {
                // Nothing queued: the parser library could not be started.
                if (event_name != nullptr) {
                    std::memset(event_name, ' ', XD_EVENT_NAME_LEN);
                    std::memcpy(event_name, "EXCEPTION", 9);
                }
                if (code != nullptr)
                    qZt_put4ws(code, XD_EXCEPTION_GENERAL);
                if (text_length != nullptr)
                    *text_length = 0;
                if (text != nullptr)
                    *text = copy_text(nullptr, 0);
                return;
            }
            first->prev = nullptr;
            *queue = first;
        }
        deliver(queue, *queue, text, text_length, code, event_name, opts, doc, len);
    } catch (...) {
    }
}

extern "C" void XD_STDCALL CBL_XMLPARSE_INTERFACE_WRAP(
    xd_parse_info **queue, const char *doc_base, intptr_t doc_offset, int32_t doc_length,
    char *text_area, int32_t *text_length, unsigned char *code, char *name_base,
    intptr_t name_offset, int32_t options) {
    try {
        const char *document = doc_base != nullptr ? doc_base + doc_offset : nullptr;
        char *name = name_base != nullptr ? name_base + name_offset : nullptr;
        char *text = nullptr;
        int32_t length = 0;
        CBL_XMLPARSE_INTERFACE(queue, &document, &text, &doc_length,
                               text_length != nullptr ? text_length : &length, code, name,
                               &options);
        int32_t n = text_length != nullptr ? *text_length : length;
        if (text != nullptr && text_area != nullptr && n > 0 && (code != nullptr || name != nullptr))
            std::memcpy(text_area, text, static_cast<size_t>(n));
        std::free(text);
    } catch (...) {
    }
}
