// Item texts of the record-to-document mapping: the name and namespace
// texts of an item, the values of holders, and an item's value as document
// text (program text converted, national text from its UTF-16 or UTF-8
// form).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "exchange/map_out_internal.h"
#include "platform/alloc.h"
#include "platform/codeset.h"
#include "platform/datamap.h"
#include "platform/datamap_internal.h"
#include "platform/utf.h"
#include "records/records.h"

namespace xd_exchange {

namespace {

bool national_usage(const xd_item *it) { return it->usage == 2 || it->usage == 3; }

// Program text (code 0) to document text (code 3), all of it: the
// converter is asked for the length first and gets that much room.
bool program_to_document(const char *s, int32_t n, Text &out) {
    int32_t state = 0;
    // A short text is converted straight into room that holds any
    // conversion of it (at most three bytes a byte).
    if (n <= 64 && out.reserve(3 * static_cast<size_t>(n))) {
        int32_t got = 3 * n;
        int32_t rc = cobstringconvert(s, n, XD_CODE_PROGRAM, out.data, &got, XD_CODE_DOCUMENT, 0,
                                      &state);
        if (rc == 0 && got >= 0 && got <= 3 * n) {
            out.len = static_cast<size_t>(got);
            out.data[out.len] = '\0';
            return true;
        }
        if (rc != RT_CONVERT_NO_ROOM)
            return false;
    }
    int32_t need = 0;
    if (cobstringconvert(s, n, XD_CODE_PROGRAM, nullptr, &need, XD_CODE_DOCUMENT, 0, &state) != 0 ||
        need < 0 || !out.reserve(static_cast<size_t>(need)))
        return false;
    int32_t got = need;
    if (cobstringconvert(s, n, XD_CODE_PROGRAM, out.data, &got, XD_CODE_DOCUMENT, 0, &state) != 0 ||
        got < 0 || got > need)
        return false;
    out.len = static_cast<size_t>(got);
    out.data[out.len] = '\0';
    return true;
}

// Receives the code points of the library's UTF-16 decoder as UTF-8.
struct TextSink {
    Text &out;
    void put(uint32_t cp) {
        unsigned char b[4];
        out.append(reinterpret_cast<char *>(b), xd_utf::utf8_encode(cp, b));
    }
};

// UTF-16LE units to UTF-8 through the strict decoder; false for a lone
// surrogate or no memory. An odd last byte is no unit.
bool national_to_utf8(const char *s, int32_t n, Text &out) {
    const size_t count = static_cast<size_t>(n) / 2;
    if (!out.reserve(out.len + count * 3))
        return false;
    const xd_utf::UnitsLE units{reinterpret_cast<const unsigned char *>(s)};
    TextSink sink{out};
    return xd_utf::Utf16ToUtf8<TextSink>::run_units(xd_utf::decode_utf16<xd_utf::UnitsLE>, units,
                                                    count, xd_utf::kFail, sink) &&
           !out.failed;
}

} // namespace

// The item's own name and namespace texts (NO_NAME / NO_NS clear).
bool own_name(xd_item *it, Text &name) {
    name.clear();
    return !xd_item_has_name_text(it) || name.append(xd_item_name_text(it), static_cast<size_t>(it->name_len));
}

bool own_ns(xd_item *it, Text &ns) {
    ns.clear();
    bool present = (it->item_flags & XD_ITEM_NO_NS) == 0 && it->ns_len > 0;
    return !present || ns.append(xd_item_ns_text(it), static_cast<size_t>(it->ns_len));
}

// A non-table item has one occurrence; its scratch field may hold anything
// left by earlier walks, which would make its address disappear.
void first_occurrence(xd_item *it) {
    if (it->occurs == 0 || it->cur_occurrence < 1)
        it->cur_occurrence = 1;
}

// The value of holder h for its parent's field of `field` bytes, read
// within the holder itself, trailing spaces and zero bytes removed.
bool holder_value(xd_record *rec, xd_item *h, int32_t field, Text &out) {
    out.clear();
    first_occurrence(h);
    const char *at = static_cast<const char *>(qZt_xe_xml_itm_addr_get(rec, h, 1));
    int32_t n = field < h->size ? field : h->size;
    if (at == nullptr || n <= 0)
        return true;
    return out.append(at, static_cast<size_t>(xd_trim_length(at, n)));
}

// The item's document text at its current occurrence. Returns 0 (out may be
// empty: no address, no conversion of the value), or XD_STATUS_NOT_XML when
// the item's bytes are not text of the program's code set.
//
// National text comes from the data-map library as UTF-16LE units (options
// 129 and 130) or as UTF-8 (option 64): it is made document text directly,
// not through the program code set's conversion, which knows only that code
// set. Every other kind is program text. A zoned or national decimal item
// of spaces gives empty text: the number has no value, and storing empty
// content leaves the item as it is, so such an item keeps its spaces
// through a write and a read.
int32_t item_text(xd_record *rec, xd_item *item, int32_t dm, Text &out) {
    out.clear();
    const unsigned char *at =
        static_cast<const unsigned char *>(qZt_xe_xml_itm_addr_get(rec, item, 1));
    if (at == nullptr || item->size <= 0)
        return 0;
    int32_t probe = 0;
    int32_t state = 0;
    if (cobstringconvert(" ", 1, XD_CODE_PROGRAM, nullptr, &probe, XD_CODE_DOCUMENT, 0, &state) != 0) {
        out.append(reinterpret_cast<const char *>(at), static_cast<size_t>(item->size));
        return 0; // no conversion available: the bytes as they stand
    }
    xd_dm_item d;
    if (xd_dm_item_from(item, &d) != 0)
        return 0;
    if (xd_dm::blank_number(d, xd_dm::kind_of(d), at, rt_get_codeset())) {
        xd_free(d.picture);
        return 0; // a number left blank has no value: empty content
    }
    int32_t option = item->usage == 2 ? XD_DM_OPT_NATIONAL1
                     : item->usage == 3 ? XD_DM_OPT_NATIONAL2
                                        : XD_DM_OPT_TEXT;
    int64_t room = 16 * static_cast<int64_t>(item->size) + 1;
    if (room > INT32_MAX)
        room = INT32_MAX;
    // The converter writes at most `room` bytes and says how many: a short
    // value's work area is on the stack.
    char small[1024];
    char *work = room <= static_cast<int64_t>(sizeof small)
                     ? small
                     : static_cast<char *>(xd_malloc(static_cast<size_t>(room)));
    int32_t count = static_cast<int32_t>(room);
    int32_t rc = work == nullptr ? 1 : DMGetCblData(dm, &d, at, option, work, &count);
    xd_dm::Kind kind = xd_dm::kind_of(d);
    xd_free(d.picture);
    int32_t status = 0;
    if (rc == 0 && count > 0) {
        if (option == XD_DM_OPT_TEXT)
            --count;
        bool ok;
        if (kind == xd_dm::Kind::National || kind == xd_dm::Kind::NationalEdited)
            ok = option == XD_DM_OPT_TEXT
                     ? (xd_cs::utf8_valid(work, static_cast<size_t>(count)) &&
                        out.append(work, static_cast<size_t>(count)))
                     : national_to_utf8(work, count, out);
        else
            ok = program_to_document(work, count, out);
        if (!ok) {
            status = out.failed ? 0 : XD_STATUS_NOT_XML;
            out.clear();
        }
    }
    if (work != small)
        xd_free(work);
    return status;
}

// An item's text as a value piece: padded with spaces to at least its size,
// never cut; national usages keep the length of their converted text.
int32_t piece_text(xd_record *rec, xd_item *item, int32_t dm, Text &out) {
    int32_t rc = item_text(rec, item, dm, out);
    if (rc == 0 && !national_usage(item) && item->size > 0)
        out.pad(static_cast<size_t>(item->size));
    return rc;
}

} // namespace xd_exchange

using namespace xd_exchange;

int32_t xd_item_text(char **text, xd_record *rec, xd_item *item, int32_t dm) {
    if (text == nullptr)
        return 0;
    Text t;
    if (rec == nullptr || item == nullptr || item_text(rec, item, dm, t) != 0 || t.failed)
        t.clear();
    size_t len = t.len > INT32_MAX - 1 ? 0 : t.len;
    if (*text == nullptr) {
        if (len == 0 || t.data == nullptr) {
            *text = static_cast<char *>(xd_calloc(1, 1));
            return 0;
        }
        *text = t.take();
        if (*text == nullptr) {
            *text = static_cast<char *>(xd_calloc(1, 1));
            return 0;
        }
        return static_cast<int32_t>(len);
    }
    // The caller's block holds item->size + 1 bytes; a longer text gets the
    // room it needs, the bytes after a shorter one stay as they were.
    size_t room = item != nullptr && item->size > 0 ? static_cast<size_t>(item->size) : 0;
    if (len > room) {
        char *g = static_cast<char *>(xd_realloc(*text, len + 1));
        if (g == nullptr)
            return 0;
        *text = g;
        g[len] = '\0';
    }
    if (len > 0)
        std::memcpy(*text, t.data, len);
    return static_cast<int32_t>(len);
}

int32_t xd_trim_length(const char *text, int32_t length) {
    if (text == nullptr)
        return 0;
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0'))
        --length;
    return length < 0 ? 0 : length;
}

