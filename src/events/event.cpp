// Event records and the queue discipline shared by every producer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "events/event.h"

#include "platform/alloc.h"

void xd_event_set_name(xd_parse_info *ev, const char *name) {
    // The name over spaces.
    size_t n = strnlen(name, XD_EVENT_NAME_LEN);
    std::memcpy(ev->name, name, n);
    std::memset(ev->name + n, ' ', XD_EVENT_NAME_LEN - n);
}

bool xd_event_is(const xd_parse_info *ev, const char *name) {
    if (ev == nullptr || ev->name == nullptr)
        return false;
    size_t n = std::strlen(name);
    return n <= XD_EVENT_NAME_LEN && std::memcmp(ev->name, name, n) == 0;
}

namespace {

// A record block (xd_event_block) whose name field is the name over spaces.
xd_parse_info *record_block(const char *name, int32_t code, size_t text_bytes) {
    xd_parse_info *ev = xd_event_block(code, text_bytes);
    if (ev != nullptr)
        xd_event_set_name(ev, name);
    return ev;
}

} // namespace

char xd_deferred_text[1] = {0};
char xd_planned_text[1] = {0};

namespace {

// The record's text is an allocation of its own.
bool text_owned(const xd_parse_info *ev) {
    return !xd_event_text_inline(ev) && ev->text != xd_deferred_text &&
           ev->text != xd_planned_text;
}

} // namespace

xd_parse_info *xd_event_new(const char *name, int32_t code, char *text) {
    xd_parse_info *ev = record_block(name, code, 0);
    if (ev == nullptr) {
        xd_free(text);
        return nullptr;
    }
    ev->text = text;
    return ev;
}

xd_parse_info *xd_event_alloc(const char *name, int32_t code, size_t text_bytes) {
    xd_parse_info *ev = record_block(name, code, text_bytes);
    if (ev != nullptr)
        ev->text = reinterpret_cast<char *>(ev) + XD_EVENT_TEXT_OFFSET;
    return ev;
}

void xd_event_set_text(xd_parse_info *ev, char *text) {
    if (text_owned(ev))
        xd_free(ev->text);
    ev->text = text;
}

xd_parse_info *xd_event_deferred(const char *name, int32_t code, uint32_t units) {
    xd_parse_info *ev = record_block(name, code, sizeof units);
    if (ev == nullptr)
        return nullptr;
    std::memcpy(reinterpret_cast<char *>(ev) + XD_EVENT_TEXT_OFFSET, &units, sizeof units);
    ev->text = xd_deferred_text;
    return ev;
}

bool xd_event_is_deferred(const xd_parse_info *ev, uint32_t *units) {
    // Only xd_event_deferred sets this text, in a block with room for the count.
    if (ev == nullptr || ev->text != xd_deferred_text)
        return false;
    std::memcpy(units, reinterpret_cast<const char *>(ev) + XD_EVENT_TEXT_OFFSET, sizeof *units);
    return true;
}

char *xd_text_block(size_t bytes) {
    char *block = xd_block_take(nullptr, bytes);
    return block != nullptr ? block + XD_EVENT_TEXT_OFFSET : nullptr;
}

void xd_pool_drain(xd_block_pool *pool) {
    for (size_t k = 0; k < XD_POOL_CLASSES; ++k) {
        while (char *block = pool->free[k]) {
            std::memcpy(&pool->free[k], block, sizeof(char *));
            xd_free(block);
        }
        pool->count[k] = 0;
    }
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
    if (text_owned(info))
        xd_free(info->text);
    // A name allocated apart never starts right after the record's bytes:
    // that address belongs to the record's own allocation.
    if (info->name != reinterpret_cast<char *>(info) + sizeof(xd_parse_info))
        xd_free(info->name);
    xd_free(info);
}
