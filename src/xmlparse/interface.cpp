// The XML PARSE interface: the first call starts reading the document (a
// progressive scan, validating or not), every call hands out the oldest
// event, reading on as the queue runs short, and a call without output
// areas frees what is left.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "cobxml.h"
#include "parser/progressive.h"
#include "platform/alloc.h"
#include "events/event.h"
#include "xmlparse/interface.h"
#include "xmlparse/profile.h"

namespace {

// The settings record (xd_xmlparse_settings), each field on its own so that
// a statement reads it without a lock.
struct {
    std::atomic<size_t> defer_from{XD_DEFER_FROM_DEFAULT};
    std::atomic<volatile int *> phase{nullptr};
} settings;

// Notes the phase for a profiler, when one asked for it.
void set_phase(int phase) {
    if (volatile int *p = settings.phase.load(std::memory_order_relaxed))
        *p = phase;
}

// True when the name field begins with the n bytes of lit (n at most 30, a
// constant at every call): the first byte tells most names apart, then
// whole words are compared, the last one ending with the literal.
inline bool name_is(const xd_parse_info *ev, const char *lit, size_t n) {
    const char *name = ev->name;
    if (name == nullptr || name[0] != lit[0])
        return false;
    if (n < 8)
        return std::memcmp(name, lit, n) == 0;
    for (size_t at = 0;; at += 8) {
        if (at + 8 > n)
            at = n - 8;
        uint64_t a, b;
        std::memcpy(&a, name + at, 8);
        std::memcpy(&b, lit + at, 8);
        if (a != b)
            return false;
        if (at + 8 >= n)
            return true;
    }
}

// Bytes of an event text by the delivery rule: UTF-16 texts (national
// parse, national-character events) count their units before a 16-bit NUL
// twice, other texts their bytes before a NUL.
inline int32_t text_length_of(const xd_parse_info *ev, const char *text, int32_t options) {
    if (text == nullptr)
        return 0;
    // One byte tells the two national-character names from their
    // neighbours (CONTENT-CHARACTERS, ATTRIBUTE-NAME) before the whole test.
    const char *name = ev->name;
    bool wide = (options & XD_PARSE_NATIONAL) != 0 ||
                (name != nullptr &&
                 ((name[8] == 'N' && name_is(ev, "CONTENT-NATIONAL-CHARACTER", 26)) ||
                  (name[12] == 'T' && name_is(ev, "ATTRIBUTE-NATIONAL-CHARACTER", 28))));
    size_t n = 0;
    if (wide) {
        while (text[2 * n] != 0 || text[2 * n + 1] != 0)
            ++n;
        n *= 2;
    } else {
        n = std::strlen(text);
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The delivery length of a record whose text is in its block: the stored
// length when the producer gave one (never for a national parse's texts).
inline int32_t inline_text_length(const xd_parse_info *ev, int32_t options) {
    const uint32_t known = xd_event_length(ev);
    if (known != XD_EVENT_LENGTH_UNKNOWN && (options & XD_PARSE_NATIONAL) == 0)
        return known > INT32_MAX ? INT32_MAX : static_cast<int32_t>(known);
    return text_length_of(ev, ev->text, options);
}

// A fresh text block holding n bytes; one byte holding 0 when n is 0.
char *copy_text(const char *src, int32_t n) {
    size_t size = n > 0 ? static_cast<size_t>(n) : 1;
    char *out = xd_text_block(size);
    if (out == nullptr)
        return nullptr;
    if (n > 0 && src != nullptr)
        std::memcpy(out, src, static_cast<size_t>(n));
    else
        out[0] = '\0';
    return out;
}

// The value into four bytes, most significant first.
inline void put4(unsigned char *dest, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    dest[0] = static_cast<unsigned char>(v >> 24);
    dest[1] = static_cast<unsigned char>(v >> 16);
    dest[2] = static_cast<unsigned char>(v >> 8);
    dest[3] = static_cast<unsigned char>(v);
}

void free_queue(xd_parse_info *ev) {
    while (ev != nullptr) {
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
}

// ---- Progressive scan -------------------------------------------------
//
// While the document is being read, the events of one statement hang off a
// Stream: its head record is the queue's head, and the record the queue
// handle points at (the oldest undelivered one) has that head as its prev.
// So everything the scan holds (reader, handler, UTF-16 text, the copy of
// the document) is reachable from the statement's own queue handle, and
// statements share nothing. Producers look at, amend or withdraw only the
// newest records; a record is handed out only while two newer ones follow
// it, so none of them is ever one that a producer can still reach. When the
// scan ends the reader and the handler are released at once and the rest of
// the queue is a plain queue (its first record's prev is NULL).

// The name field of a Stream's head record: no event has this name, so a
// producer that looks at the previous event's name finds none.
const char kStreamTag[XD_EVENT_NAME_LEN + 1] = "                              ";

// A plain UTF-8 document (xd_scan_copy_plain) whose start the reader takes
// (xd_scan_starts_document) is not read on the first call: its first event
// is START-OF-DOCUMENT whatever follows, so that call queues that record and
// a placeholder for the rest, and hands out the copy of the document. The next call, once the text handle has let the copy go, starts
// the scan over it: the copy becomes the UTF-16 text in place, so the copy
// and the UTF-16 text never both take memory.
struct Stream {
    xd_parse_info head; // first member: the queue's head record
    XdProgressiveScan *scan;
    char *input;     // the copy of the document the reader reads (a text block)
    bool owns_input; // the copy is no longer the text handle's
    xd_parse_info *placeholder; // the scan has not started: the record after
                                // START-OF-DOCUMENT, standing for the rest
    int32_t size;               // the document's length, its UTF-16 units and
    uint32_t units;             // the parse flags, for the scan that starts
    uint32_t flags;             // later
    size_t deferred_out;        // deferred records handed out
    // The last deferred text made (warnings at one place share it): units
    // of the document text and the converted bytes, malloc'd.
    uint32_t last_units;
    char *last_text;
    int32_t last_len;
    // Blocks of records handed out and given back (release_text), for the
    // scan's next records.
    xd_block_pool pool;
};
static_assert(std::is_standard_layout<Stream>::value && offsetof(Stream, head) == 0,
              "a Stream is found from its head record");

// True while the queue holds records whose text the scan's document text
// gives (xd_event_deferred) or that stand for attribute events still to be
// appended: the scan is kept until they are handed out.
bool holds_pending(const Stream *s) {
    return s->scan != nullptr &&
           (xd_scan_deferred(s->scan) > s->deferred_out || xd_scan_planned(s->scan) > 0);
}

// The Stream of a queue handle: the oldest record's prev is a Stream's head
// (its first member) while the statement reads, NULL for a plain queue.
Stream *stream_of(xd_parse_info *front) {
    if (front == nullptr || front->prev == nullptr)
        return nullptr;
    return reinterpret_cast<Stream *>(front->prev);
}

// Releases the scan; the queued records stay, as a plain queue.
void end_stream(Stream *s) {
    xd_free(s->last_text);
    xd_scan_end(s->scan);
    xd_pool_drain(&s->pool);
    if (s->owns_input)
        xd_text_block_free(s->input);
    if (s->head.next != nullptr)
        s->head.next->prev = nullptr;
    xd_free(s);
}

// An EXCEPTION record for a parse that could not be run, as the first call
// reports one.
xd_parse_info *general_exception() {
    // The empty text in the record's own block (a text block from copy_text
    // is no text a record can own).
    xd_parse_info *ev = xd_event_alloc("EXCEPTION", XD_EXCEPTION_GENERAL, 1);
    if (ev != nullptr)
        ev->text[0] = '\0';
    return ev;
}

// Records a read queues behind the oldest one before it stops (at least
// the two that let the oldest go out).
const int kReadAhead = 8;

// True when at least n records follow f.
bool newer_than(const xd_parse_info *f, int n) {
    for (; n > 0; --n) {
        f = f->next;
        if (f == nullptr)
            return false;
    }
    return true;
}

// Reads on until the oldest record can be handed out (two newer records
// follow it, and it is an event, not a tag's attribute events still to be
// appended): true, or false once the scan has ended first. *broken as
// xd_scan_step.
bool read_ahead(Stream *s, bool *broken) {
    bool stepped = false;
    for (;;) {
        const xd_parse_info *f = s->head.next;
        if (f != nullptr && f->next != nullptr && f->next->next != nullptr) {
            // Only a record standing for a tag's attribute events is expanded.
            if (f->text == xd_planned_text && xd_scan_expand(s->scan, &s->head))
                continue;
            // Once reading, a few more records: the calls that follow take
            // theirs without coming here.
            if (!stepped || newer_than(f, kReadAhead))
                return true;
        }
        stepped = true;
        set_phase(XD_PHASE_SCAN);
        bool more = xd_scan_step(s->scan, broken);
        set_phase(XD_PHASE_DELIVERY);
        if (!more) {
            // The scan has ended: no producer reaches the queue any more.
            if (broken == nullptr || !*broken)
                while (xd_scan_expand(s->scan, &s->head)) {
                }
            return false;
        }
    }
}

// Starts the scan of a stream whose first call queued START-OF-DOCUMENT and
// a placeholder, and reads until three records are queued or the scan ends;
// the scan's own START-OF-DOCUMENT (delivered already) is then dropped.
// Returns the stream, or NULL when it has been replaced by a plain queue
// (the scan could not run, or ended with its first piece in a way that a
// complete parse handles differently); *front is the oldest record.
Stream *start_deferred(Stream *s, xd_parse_info **front) {
    qZt_xe_xmlparse_delete_info(s->placeholder);
    s->placeholder = nullptr;
    s->head.next = nullptr;
    set_phase(XD_PHASE_CONVERSION);
    if (s->owns_input) {
        // The copy becomes the scan's text.
        char *copy = s->input;
        s->input = nullptr;
        s->owns_input = false;
        s->scan = xd_scan_start_plain(copy, s->size, s->units, &s->head, s->flags);
        xd_scan_set_pool(s->scan, &s->pool);
    } else {
        // The text handle still holds the copy: the reader reads it as it is.
        s->scan = xd_scan_start(s->input, s->size, &s->head, s->flags, s->input);
        xd_scan_set_pool(s->scan, &s->pool);
    }
    set_phase(XD_PHASE_DELIVERY);
    bool broken = s->scan == nullptr;
    if (!broken)
        read_ahead(s, &broken);
    if (broken) {
        // The complete parse of the same bytes, less its START-OF-DOCUMENT.
        free_queue(s->head.next);
        s->head.next = nullptr;
        size_t n = 0;
        char *bytes = xd_scan_document(s->scan, &n);
        xd_parse_info head{};
        if (bytes != nullptr)
            qZt_xe_xmlparse(&head, bytes, s->size, s->flags);
        xd_parse_info *rest = head.next;
        xd_free(bytes);
        if (rest != nullptr && xd_event_is(rest, "START-OF-DOCUMENT")) {
            xd_parse_info *next = rest->next;
            qZt_xe_xmlparse_delete_info(rest);
            rest = next;
        }
        if (rest == nullptr)
            rest = general_exception();
        end_stream(s);
        if (rest != nullptr)
            rest->prev = nullptr;
        *front = rest;
        return nullptr;
    }
    xd_parse_info *f = s->head.next;
    if (f != nullptr && xd_event_is(f, "START-OF-DOCUMENT")) {
        // Oldest with two newer records after it, or the scan has ended:
        // no producer reaches it.
        s->head.next = f->next;
        if (f->next != nullptr)
            f->next->prev = &s->head;
        qZt_xe_xmlparse_delete_info(f);
    }
    return s;
}

// Reads on until the oldest record can be handed out (two newer records
// follow it) or the scan ends; then the scan is released. Returns the
// stream, or NULL once it has been released; *front is the oldest record.
// *broken as xd_scan_step (the stream is then kept).
Stream *produce(Stream *s, bool *broken, xd_parse_info **front) {
    if (s->placeholder != nullptr) {
        s = start_deferred(s, front);
        if (s == nullptr)
            return nullptr;
    }
    bool reading = read_ahead(s, broken);
    *front = s->head.next;
    if (reading || (broken != nullptr && *broken) || holds_pending(s))
        return s;
    end_stream(s);
    return nullptr;
}

// The text handle's previous text is let go: the copy of the document stays
// with the scan that reads it, other blocks go back to the statement's pool
// (or to the heap once no statement reads).
inline void let_go(Stream *s, char *text) {
    if (text == nullptr)
        return;
    if (s == nullptr)
        xd_text_block_free(text);
    else if (text == s->input)
        s->owns_input = true;
    else
        xd_block_give(&s->pool, text - XD_EVENT_TEXT_OFFSET);
}

// The same, for the statement of a queue handle.
void release_text(xd_parse_info *front, char *text) { let_go(stream_of(front), text); }

// The first call: parses (progressively when it can) and returns the first
// record, whose prev is the stream's head or NULL. *copy is a text block
// holding the document (or NULL), which the caller hands out or frees.
xd_parse_info *start_parse(const char *doc, int32_t len, int32_t opts, char **copy,
                           Stream **stream) {
    *stream = nullptr;
    set_phase(XD_PHASE_CONVERSION);
    const uint32_t flags = static_cast<uint32_t>(opts);
    // A document that may be read later is checked for plain UTF-8 as it
    // is copied: one pass over the caller's bytes.
    const bool deferrable =
        doc != nullptr && len > 0 &&
        static_cast<size_t>(len) >= settings.defer_from.load(std::memory_order_relaxed);
    bool plain = false;
    uint32_t units = 0;
    if (deferrable) {
        *copy = xd_text_block(static_cast<size_t>(len));
        plain = *copy != nullptr && xd_scan_copy_plain(doc, len, flags, *copy, &units);
    } else {
        *copy = copy_text(doc, len);
    }
    const bool progressive = *copy != nullptr;
    if (progressive && plain && xd_scan_starts_document(doc, len, flags)) {
        Stream *s = static_cast<Stream *>(xd_calloc(1, sizeof(Stream)));
        xd_parse_info *first = xd_event_new("START-OF-DOCUMENT", 0, nullptr);
        xd_parse_info *rest = xd_event_new("", 0, nullptr);
        if (s != nullptr && first != nullptr && rest != nullptr) {
            s->head.name = const_cast<char *>(kStreamTag);
            s->input = *copy;
            s->placeholder = rest;
            s->size = len;
            s->units = units;
            s->flags = flags;
            xd_parse_info *tail = &s->head;
            xd_event_link(&tail, first);
            xd_event_link(&tail, rest);
            set_phase(XD_PHASE_DELIVERY);
            *stream = s;
            return first;
        }
        xd_free(s);
        qZt_xe_xmlparse_delete_info(first);
        qZt_xe_xmlparse_delete_info(rest);
    }
    if (progressive) {
        Stream *s = static_cast<Stream *>(xd_calloc(1, sizeof(Stream)));
        if (s != nullptr) {
            s->head.name = const_cast<char *>(kStreamTag);
            s->input = *copy;
            s->scan = xd_scan_start(doc, len, &s->head, static_cast<uint32_t>(opts), *copy);
            xd_scan_set_pool(s->scan, &s->pool);
            set_phase(XD_PHASE_DELIVERY);
            bool broken = s->scan == nullptr;
            xd_parse_info *first = nullptr;
            if (s->scan != nullptr)
                s = produce(s, &broken, &first);
            if (s == nullptr || !broken) {
                // Progressing, or already read to its end.
                *stream = s;
                return first;
            }
            // Not started, or ended where a complete parse behaves otherwise:
            // nothing is delivered yet, so the complete parse takes over.
            free_queue(s->head.next);
            s->head.next = nullptr;
            end_stream(s);
        }
    }
    set_phase(XD_PHASE_DELIVERY);
    xd_parse_info *head = static_cast<xd_parse_info *>(xd_calloc(1, sizeof *head));
    if (head == nullptr)
        return nullptr;
    qZt_xe_xmlparse(head, doc, len, static_cast<uint32_t>(opts));
    xd_parse_info *first = head->next;
    xd_free(head);
    if (first != nullptr)
        first->prev = nullptr;
    return first;
}

// Hands out EXCEPTION 201 with an empty text (when even that text cannot be
// had, no text) in place of the oldest record, for a statement that cannot
// go on: memory ran out (or nothing could be queued at all). The scan and
// the rest of the queue are released; the next call starts a new parse.
void deliver_shortage(xd_parse_info **queue, Stream *s, char **text, int32_t *text_length,
                      unsigned char *code, char *event_name) {
    if (s != nullptr)
        end_stream(s);
    free_queue(*queue);
    *queue = nullptr;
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
}

// The text of a deferred record as a text block, *len bytes by the delivery
// rule; NULL when memory runs out.
char *deferred_text(Stream *s, const xd_parse_info *ev, uint32_t units, int32_t options,
                    int32_t *len) {
    *len = 0;
    if (s == nullptr)
        return copy_text(nullptr, 0);
    if (s->last_text == nullptr || s->last_units != units) {
        xd_free(s->last_text);
        s->last_text = xd_scan_prefix_text(s->scan, units);
        s->last_units = units;
        if (s->last_text == nullptr)
            return nullptr; // memory ran out: no text, not an empty one
        s->last_len = text_length_of(ev, s->last_text, options);
    }
    char *out = copy_text(s->last_text, s->last_len);
    if (out != nullptr)
        *len = s->last_len;
    return out;
}

// Copies the event out and takes it off the queue. START-OF-DOCUMENT hands
// out the copy of the document; a text held in the record's own block is
// handed out from there (the block then belongs to the text handle); a
// deferred text is made now. False when a text could not be made: EXCEPTION
// 201 was handed out instead (deliver_shortage) and the stream is gone.
inline bool deliver(xd_parse_info **queue, Stream *s, xd_parse_info *ev, char **text,
             int32_t *text_length, unsigned char *code, char *event_name, int32_t options,
             char *doc_copy, int32_t doc_length) {
    if (ev == nullptr) {
        deliver_shortage(queue, s, text, text_length, code, event_name);
        return false;
    }
    char *handed = nullptr;
    bool keep_record = false;
    int32_t len = 0;
    if (xd_event_text_inline(ev)) {
        // Most records: the text in the record's own block, handed out from
        // there. START-OF-DOCUMENT and END-OF-DOCUMENT records are made
        // without a text, so none of them is one of these.
        len = inline_text_length(ev, options);
        handed = ev->text;
        keep_record = true;
    } else if (name_is(ev, "START-OF-DOCUMENT", 17)) {
        len = doc_length > 0 && doc_copy != nullptr ? doc_length : 0;
        handed = doc_copy != nullptr ? doc_copy : copy_text(nullptr, 0);
    } else if (name_is(ev, "END-OF-DOCUMENT", 15)) {
        len = 0;
    } else if (uint32_t units = 0;
               ev->text == xd_deferred_text && xd_event_is_deferred(ev, &units)) {
        handed = deferred_text(s, ev, units, options, &len);
        if (handed == nullptr) {
            deliver_shortage(queue, s, text, text_length, code, event_name);
            return false;
        }
        if (s != nullptr)
            ++s->deferred_out;
    } else {
        len = text_length_of(ev, ev->text, options);
        if (xd_event_text_inline(ev)) {
            handed = ev->text;
            keep_record = true;
        } else {
            handed = copy_text(ev->text, len);
            if (handed == nullptr) {
                deliver_shortage(queue, s, text, text_length, code, event_name);
                return false;
            }
        }
    }
    if (event_name != nullptr)
        std::memcpy(event_name, ev->name, XD_EVENT_NAME_LEN);
    if (handed == nullptr)
        len = 0;
    if (text_length != nullptr)
        *text_length = len;
    if (code != nullptr)
        put4(code, ev->code);
    xd_parse_info *next = ev->next;
    if (next != nullptr)
        next->prev = s != nullptr ? &s->head : nullptr;
    if (s != nullptr)
        s->head.next = next;
    *queue = next;
    if (text != nullptr) {
        *text = handed;
    } else {
        // No text handle: nothing is handed out.
        if (!keep_record && handed != doc_copy)
            xd_text_block_free(handed);
        keep_record = false;
    }
    if (!keep_record)
        qZt_xe_xmlparse_delete_info(ev);
    return true;
}

} // namespace

xd_xmlparse_settings xd_xmlparse_get_settings() {
    return {settings.defer_from.load(), settings.phase.load()};
}

xd_xmlparse_settings xd_xmlparse_set_settings(const xd_xmlparse_settings &next) {
    return {settings.defer_from.exchange(next.defer_from), settings.phase.exchange(next.phase)};
}

size_t xd_xmlparse_set_defer_from(size_t bytes) { return settings.defer_from.exchange(bytes); }

extern "C" void qZt_put4ws(unsigned char *dest, int32_t value) {
    if (dest != nullptr)
        put4(dest, value);
}

extern "C" int32_t qZt_xe_xmlparse(xd_parse_info *head, const char *document, int32_t length,
                                   uint32_t options) {
    if (head == nullptr)
        return 3;
    try {
        // Event mode over the document text always: a tree bit would make
        // the head a node anchor, a system-identifier bit the text a name.
        return qZt_xe_xml_dom_parse(nullptr, document, document != nullptr ? length : 0, head,
                                    nullptr, options & XD_XMLPARSE_OPTIONS);
    } catch (...) {
        return 3;
    }
}

namespace {

// Every call but the common one (CBL_XMLPARSE_INTERFACE): the cleanup, the
// first call, and the records that need reading on or more than their block.
// Out of line, so that the common call does not pay for its frame.
__attribute__((noinline)) void other_call(xd_parse_info **queue, const char **document,
                                          char **text, const int32_t *doc_length,
                                          int32_t *text_length, unsigned char *code,
                                          char *event_name, const int32_t *options) {
    try {
        if (code == nullptr && event_name == nullptr) {
            // Cleanup: the scan (if one is reading), the queue and the last text.
            if (Stream *s = stream_of(*queue))
                end_stream(s);
            free_queue(*queue);
            *queue = nullptr;
            if (text != nullptr) {
                xd_text_block_free(*text);
                *text = nullptr;
            }
            return;
        }
        int32_t opts = options != nullptr ? static_cast<int32_t>(*options & XD_XMLPARSE_OPTIONS) : 0;
        const char *doc = document != nullptr ? *document : nullptr;
        int32_t len = doc_length != nullptr && doc != nullptr ? *doc_length : 0;
        if (text != nullptr) {
            // The previous call's text (after the last event of an earlier
            // parse it is still there).
            release_text(*queue, *text);
            *text = nullptr;
        }
        if (*queue != nullptr) {
            Stream *s = stream_of(*queue);
            if (s != nullptr) {
                // Two newer records after an event: it goes out without reading
                // on (read_ahead's first test; the common record went out
                // above).
                xd_parse_info *f = s->head.next;
                if (s->placeholder != nullptr || f == nullptr || f->next == nullptr ||
                    f->next->next == nullptr || f->text == xd_planned_text) {
                    s = produce(s, nullptr, queue);
                } else {
                    *queue = f;
                }
            }
            if (!deliver(queue, s, *queue, text, text_length, code, event_name, opts, nullptr, 0))
                return; // EXCEPTION 201 went out instead, and the stream is gone
            if (s != nullptr && *queue == nullptr)
                end_stream(s); // kept for the records just handed out
            return;
        }
        char *copy = nullptr;
        Stream *s = nullptr;
        xd_parse_info *first = start_parse(doc, len, opts, &copy, &s);
        *queue = first;
        if (first == nullptr || copy == nullptr) {
            // Nothing queued (the parser library could not be started), or
            // no copy of the document for START-OF-DOCUMENT.
            xd_text_block_free(copy);
            deliver_shortage(queue, s, text, text_length, code, event_name);
            return;
        }
        if (!deliver(queue, s, first, text, text_length, code, event_name, opts, copy, len)) {
            xd_text_block_free(copy);
            return;
        }
        bool handed = text != nullptr && *text == copy && copy != nullptr;
        if (s != nullptr)
            s->owns_input = !handed; // the scan reads the copy until it ends
        else if (!handed)
            xd_text_block_free(copy);
        if (s != nullptr && *queue == nullptr)
            end_stream(s);
    } catch (...) {
    }
}

} // namespace

extern "C" void CBL_XMLPARSE_INTERFACE(xd_parse_info **queue, const char **document, char **text,
                                       const int32_t *doc_length, int32_t *text_length,
                                       unsigned char *code, char *event_name,
                                       const int32_t *options) {
    if (queue == nullptr)
        return;
    if (text != nullptr && (code != nullptr || event_name != nullptr)) {
        // The common call, first: a statement reading on whose oldest record
        // has its text in its block and two newer records after it (read
        // ahead's first test) goes out without reading on. The previous
        // text goes back first, as below.
        Stream *s = stream_of(*queue);
        xd_parse_info *f = s != nullptr ? s->head.next : nullptr;
        if (f != nullptr && s->placeholder == nullptr && f->next != nullptr &&
            f->next->next != nullptr && xd_event_text_inline(f)) {
            let_go(s, *text);
            const int32_t opts =
                options != nullptr ? static_cast<int32_t>(*options & XD_XMLPARSE_OPTIONS) : 0;
            const int32_t n = inline_text_length(f, opts);
            if (event_name != nullptr)
                std::memcpy(event_name, f->name, XD_EVENT_NAME_LEN);
            if (text_length != nullptr)
                *text_length = n;
            if (code != nullptr)
                put4(code, f->code);
            xd_parse_info *next = f->next;
            next->prev = &s->head;
            s->head.next = next;
            *queue = next;
            *text = f->text;
            return;
        }
    }
    other_call(queue, document, text, doc_length, text_length, code, event_name, options);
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
        release_text(queue != nullptr ? *queue : nullptr, text);
    } catch (...) {
    }
}
