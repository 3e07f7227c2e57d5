// Event records and the queue discipline shared by every producer.
#include <cstdlib>
#include <cstring>

#include "xmlparse/event.h"

void xd_event_set_name(xd_parse_info *ev, const char *name) {
    // The name over spaces, in one copy of the whole field.
    char field[XD_EVENT_NAME_LEN];
    size_t n = strnlen(name, XD_EVENT_NAME_LEN);
    std::memcpy(field, name, n);
    std::memset(field + n, ' ', XD_EVENT_NAME_LEN - n);
    std::memcpy(ev->name, field, XD_EVENT_NAME_LEN);
}

bool xd_event_is(const xd_parse_info *ev, const char *name) {
    if (ev == nullptr || ev->name == nullptr)
        return false;
    size_t n = std::strlen(name);
    return n <= XD_EVENT_NAME_LEN && std::memcmp(ev->name, name, n) == 0;
}

xd_parse_info *xd_event_new(const char *name, int32_t code, char *text) {
    xd_parse_info *ev = static_cast<xd_parse_info *>(std::malloc(sizeof(xd_parse_info)));
    if (ev == nullptr) {
        std::free(text);
        return nullptr;
    }
    // Every field set (and any padding cleared) without a zero-filled allocation.
    std::memset(ev, 0, sizeof *ev);
    ev->code = code;
    ev->name = static_cast<char *>(std::malloc(XD_EVENT_NAME_LEN));
    if (ev->name == nullptr) {
        std::free(ev);
        std::free(text);
        return nullptr;
    }
    xd_event_set_name(ev, name);
    ev->text = text;
    return ev;
}

void xd_event_link(xd_parse_info **tail, xd_parse_info *ev) {
    ev->next = nullptr;
    (*tail)->next = ev;
    ev->prev = *tail;
    *tail = ev;
}

xd_parse_info *xd_event_append(xd_parse_info **tail, const char *name, int32_t code,
                               char *text) {
    xd_parse_info *ev = xd_event_new(name, code, text);
    if (ev != nullptr)
        xd_event_link(tail, ev);
    return ev;
}

void xd_event_withdraw(xd_parse_info **tail) {
    xd_parse_info *ev = *tail;
    if (ev == nullptr || ev->prev == nullptr)
        return; // the head record carries no event and is never withdrawn
    *tail = ev->prev;
    (*tail)->next = nullptr;
    qZt_xe_xmlparse_delete_info(ev);
}

extern "C" void qZt_xe_xmlparse_delete_info(xd_parse_info *info) {
    if (info == nullptr)
        return;
    std::free(info->name);
    std::free(info->text);
    std::free(info);
}
