// Event records of XML PARSE: appending to and withdrawing from the queue.
#ifndef XD_EVENTS_EVENT_H
#define XD_EVENTS_EVENT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cobxml.h"
#include "platform/alloc.h"

// A record is one block: the record, its 30-byte name right after it, a
// 4-byte text length and, for records made by xd_event_alloc, its text
// after that. Texts and names that live elsewhere are separate allocations
// (the record still owns them); qZt_xe_xmlparse_delete_info frees each part
// that is not inside the block.
constexpr size_t XD_EVENT_LENGTH_AT = sizeof(xd_parse_info) + XD_EVENT_NAME_LEN;
// The bytes the block holds after XD_EVENT_TEXT_OFFSET (what a reused block
// can take), set by the block's maker.
constexpr size_t XD_EVENT_CAPACITY_AT = XD_EVENT_LENGTH_AT + sizeof(uint32_t);
constexpr size_t XD_EVENT_TEXT_OFFSET = XD_EVENT_CAPACITY_AT + sizeof(uint32_t);

// The length field: the bytes of the block's text before its first NUL (the
// delivery length of a text that is not UTF-16), stored by a producer that
// knows it as it writes the text; XD_EVENT_LENGTH_UNKNOWN (every new block)
// otherwise. Only producers of texts that are not UTF-16 store one.
constexpr uint32_t XD_EVENT_LENGTH_UNKNOWN = UINT32_MAX;
inline void xd_event_set_length(xd_parse_info *ev, uint32_t n) {
    std::memcpy(reinterpret_cast<char *>(ev) + XD_EVENT_LENGTH_AT, &n, sizeof n);
}
inline uint32_t xd_event_length(const xd_parse_info *ev) {
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char *>(ev) + XD_EVENT_LENGTH_AT, sizeof n);
    return n;
}

inline uint32_t xd_block_capacity(const char *block) {
    uint32_t n;
    std::memcpy(&n, block + XD_EVENT_CAPACITY_AT, sizeof n);
    return n;
}

// Blocks of records and texts an XML PARSE statement has handed out and got
// back, kept for its next records instead of going back to the heap (one
// malloc and free fewer per event). Blocks are kept by text capacity in
// classes of XD_POOL_STEP bytes up to XD_POOL_CLASSES steps, at most
// XD_POOL_KEEP in each (a start tag of many attributes queues its events
// at once); a kept block is linked through its first bytes.
// Zero-filled is empty; xd_pool_drain frees what it holds.
constexpr size_t XD_POOL_STEP = 32;
constexpr size_t XD_POOL_CLASSES = 8;
constexpr uint32_t XD_POOL_KEEP = 64;
struct xd_block_pool {
    char *free[XD_POOL_CLASSES];
    uint32_t count[XD_POOL_CLASSES];
};

// A block with room for text_bytes: a kept one of the class, or a new one
// of the class's capacity (with no pool or a larger need: of exactly
// text_bytes). Its capacity is set; nothing else is. NULL when memory runs
// out.
inline char *xd_block_take(xd_block_pool *pool, size_t text_bytes) {
    char *block;
    if (pool != nullptr && text_bytes <= XD_POOL_STEP * XD_POOL_CLASSES) {
        const size_t k = text_bytes == 0 ? 0 : (text_bytes - 1) / XD_POOL_STEP;
        if ((block = pool->free[k]) != nullptr) {
            std::memcpy(&pool->free[k], block, sizeof(char *));
            --pool->count[k];
            return block;
        }
        text_bytes = (k + 1) * XD_POOL_STEP;
    } else if (text_bytes > SIZE_MAX - XD_EVENT_TEXT_OFFSET || text_bytes > UINT32_MAX) {
        return nullptr;
    }
    block = static_cast<char *>(xd_malloc(XD_EVENT_TEXT_OFFSET + text_bytes));
    if (block != nullptr) {
        const uint32_t cap = static_cast<uint32_t>(text_bytes);
        std::memcpy(block + XD_EVENT_CAPACITY_AT, &cap, sizeof cap);
    }
    return block;
}

// Keeps a block (from xd_block_take, or any with its capacity set) in the
// pool when its class has room; frees it otherwise, or with no pool.
inline void xd_block_give(xd_block_pool *pool, char *block) {
    if (block == nullptr)
        return;
    const uint32_t cap = xd_block_capacity(block);
    if (pool != nullptr && cap != 0 && cap % XD_POOL_STEP == 0 &&
        cap <= XD_POOL_STEP * XD_POOL_CLASSES) {
        const size_t k = cap / XD_POOL_STEP - 1;
        if (pool->count[k] < XD_POOL_KEEP) {
            std::memcpy(block, &pool->free[k], sizeof(char *));
            pool->free[k] = block;
            ++pool->count[k];
            return;
        }
    }
    xd_free(block);
}

// Frees every block the pool keeps; the pool is empty again.
void xd_pool_drain(xd_block_pool *pool);

// A record with its name in its block (the name copied over 30 spaces) and
// the given code and text (taken over, may be NULL); not linked. NULL when
// memory runs out (text is then freed).
xd_parse_info *xd_event_new(const char *name, int32_t code, char *text);

// A record whose block also holds text_bytes bytes for its text; text points
// at them (unfilled, the producer writes the text and its terminator). Not
// linked. NULL when memory runs out.
xd_parse_info *xd_event_alloc(const char *name, int32_t code, size_t text_bytes);

// The block of a record with room for text_bytes after its name field and
// length field: code set, name pointing at its field (unfilled), length
// unknown, text NULL, every other field clear. NULL when memory runs out.
// With a pool, the block may be one it kept.
inline xd_parse_info *xd_event_block(int32_t code, size_t text_bytes,
                                     xd_block_pool *pool = nullptr) {
    char *block = xd_block_take(pool, text_bytes);
    if (block == nullptr)
        return nullptr;
    xd_parse_info *ev = reinterpret_cast<xd_parse_info *>(block);
    // Every field set (and any padding cleared) without a zero-filled allocation.
    std::memset(ev, 0, sizeof *ev);
    ev->code = code;
    ev->name = block + sizeof(xd_parse_info);
    xd_event_set_length(ev, XD_EVENT_LENGTH_UNKNOWN);
    return ev;
}

// As xd_event_alloc, with the name field given whole: the 30 bytes at
// padded (a name already over spaces). Inline: it makes most records.
inline xd_parse_info *xd_event_alloc_padded(const char *padded, int32_t code,
                                            size_t text_bytes, xd_block_pool *pool = nullptr) {
    xd_parse_info *ev = xd_event_block(code, text_bytes, pool);
    if (ev == nullptr)
        return nullptr;
    std::memcpy(ev->name, padded, XD_EVENT_NAME_LEN);
    ev->text = reinterpret_cast<char *>(ev) + XD_EVENT_TEXT_OFFSET;
    return ev;
}

// True when the record's text lies in its own block.
inline bool xd_event_text_inline(const xd_parse_info *ev) {
    return ev->text != nullptr &&
           ev->text == reinterpret_cast<const char *>(ev) + XD_EVENT_TEXT_OFFSET &&
           ev->name == reinterpret_cast<const char *>(ev) + sizeof(xd_parse_info);
}

// Replaces the record's text (the old one is freed unless it is in the block).
void xd_event_set_text(xd_parse_info *ev, char *text);

// Records whose text is made when the event is handed out: the first `units`
// units of the parse's document text, converted as every event text is (the
// progressive scan's EXCEPTION texts "the document through the error").
// Such a record's text field is xd_deferred_text, which is never freed, and
// the count sits in its block after the name. Only a queue that keeps the
// document text until delivery (the progressive scan's) holds them. Not
// linked; NULL when memory runs out.
extern char xd_deferred_text[1];
xd_parse_info *xd_event_deferred(const char *name, int32_t code, uint32_t units);

// True when the record's text is made at delivery; *units is then the count.
bool xd_event_is_deferred(const xd_parse_info *ev, uint32_t *units);

// The text of a record that stands for the attribute events of a start tag
// still to be appended (XmlDomHandlers::expandAttributes): never handed out
// and never freed.
extern char xd_planned_text[1];

// Texts handed to an XML PARSE caller: every one lies XD_EVENT_TEXT_OFFSET
// bytes into a block of its own, either a record whose text it is or a block
// from xd_text_block, so that xd_text_block_free releases either kind.
// NULL when memory runs out.
char *xd_text_block(size_t bytes);
inline void xd_text_block_free(char *text) {
    if (text != nullptr)
        xd_free(text - XD_EVENT_TEXT_OFFSET);
}

// Links ev after *tail and makes it the tail.
inline void xd_event_link(xd_parse_info **tail, xd_parse_info *ev) {
    ev->next = nullptr;
    (*tail)->next = ev;
    ev->prev = *tail;
    *tail = ev;
}

// xd_event_new + xd_event_link; returns the record or NULL.
xd_parse_info *xd_event_append(xd_parse_info **tail, const char *name, int32_t code,
                               char *text);

// Takes the record at *tail off the queue (the tail moves back to its prev,
// whose next becomes NULL) and frees it.
void xd_event_withdraw(xd_parse_info **tail);

// Copies a name over the first bytes of a 30-byte name field.
void xd_event_set_name(xd_parse_info *ev, const char *name);

// True when the record's name field begins with the given name.
bool xd_event_is(const xd_parse_info *ev, const char *name);

#endif
