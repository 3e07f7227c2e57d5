// Document-to-record mapping: the name rule, the root and nested mapping of
// elements into element items, attributes into attribute items, character
// content and processing instructions into text and processing-instruction
// items, and the stores of single values, names and namespace URIs.
//
// The walks recurse over the item tree only (at most 49 levels); a level of
// the document is entered only together with a level of the item tree, so
// the depth of the document never sets the depth of the recursion. Every
// element item takes its occurrences in one pass over the element's
// children: the k-th matching child lands in occurrence k, and the loop
// stops when the item's occurrences or the children run out.
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "exchange/tree_text.h"
#include "platform/alloc.h"
#include "platform/codeset.h"
#include "platform/datamap.h"
#include "platform/runtime.h"
#include "records/records.h"

namespace {

constexpr uint32_t kHolders = XD_ITEM_NAME_HOLDER | XD_ITEM_NS_HOLDER;

bool has(const xd_item *it, uint32_t flags) { return (it->item_flags & flags) != 0; }

// Receives matching child elements, one per occurrence.
bool is_element_item(const xd_item *s) {
    return s->name_len != 0 && !has(s, XD_ITEM_ATTRIBUTE);
}

// A piece of the element's character content.
bool is_text_item(const xd_item *s) {
    return s->name_len == 0 && !has(s, XD_ITEM_ATTRIBUTE | kHolders | XD_ITEM_PI);
}

// Text items and unnamed attribute items: the members of a run of content
// items (an unnamed attribute item is passed over inside a run).
bool is_content_item(const xd_item *s) {
    return s->name_len == 0 && !has(s, kHolders | XD_ITEM_PI);
}

int32_t occurrences_of(const xd_item *s) { return s->occurs > 0 ? s->occurs : 1; }

int32_t length_of(const char *s) {
    if (s == nullptr)
        return 0;
    size_t n = std::strlen(s);
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// A text of node's tree as document text (exchange/tree_text.h): its
// converted copy when the tree keeps another encoding, else the text itself.
class DocText {
public:
    // A node's own zero-terminated text (its value, name or namespace URI).
    DocText(const xd_node *node, const char *text)
        : text_(xd_tree_text_in, node, text != nullptr ? text : "",
                static_cast<size_t>(length_of(text)), INT32_MAX) {}

    const char *text() const { return text_.text(); }
    int32_t length() const { return static_cast<int32_t>(text_.length()); }

private:
    XdTreeText text_;
};

// The run-time system offers code-set conversion (its probe succeeds).
bool conversion_available() {
    int32_t len = 0, state = 0;
    return cobstringconvert(" ", 1, XD_CODE_PROGRAM, nullptr, &len, XD_CODE_DOCUMENT, 0,
                            &state) == 0;
}

// An item the data-map library fills with national text (UTF-16 units from
// UTF-8 text): national categories, and text categories of national usage.
bool is_national_text(const xd_item *item) {
    bool national_usage = item->usage == 2 || item->usage == 3 || item->usage == 12;
    switch (item->category) {
    case 6:
    case 7: return true;
    case 1:
    case 4:
    case 8: return false;
    default: return national_usage;
    }
}

// Unsigned integer display item, filled with digits on the copy path.
bool is_unsigned_display(const xd_item *item) {
    return item->category == 1 && item->sign == 0 && item->usage == 1 && item->scale == 0 &&
           item->digits <= 18;
}

// A number item: the data-map library reads its text as one number.
bool is_number(const xd_item *item) { return item->category == 1 || item->category == 4; }

// A number's text is as long as the number needs (a sign, a decimal point,
// white space around it), not the item's size in bytes (packed decimal and
// binary items hold more digits than bytes), so a number item that takes
// the last piece of a text is given the rest of the text, not a piece cut
// at its size.
//
// No later item of the run of content items that p is in takes a piece:
// unnamed attribute items in the run take none.
bool last_of_run(const xd_item *p) {
    for (const xd_item *q = p->next_sibling; q != nullptr && is_content_item(q);
         q = q->next_sibling)
        if (!has(q, XD_ITEM_ATTRIBUTE))
            return false;
    return true;
}

// No later child of an attribute item takes a piece of its value: holders
// take none.
bool last_value_item(const xd_item *k) {
    for (const xd_item *q = k->next_sibling; q != nullptr; q = q->next_sibling)
        if (!has(q, kHolders))
            return false;
    return true;
}

// Values of unnamed and attribute items inside a table are addressed by
// the occurrences being processed; everything else by the counters.
bool value_by_current(const xd_item *item) {
    if (has(item, kHolders))
        return false;
    if (item->name_len != 0 && !has(item, XD_ITEM_ATTRIBUTE))
        return false;
    return item->parent != nullptr && item->parent->occurs > 1;
}

void copy_value(unsigned char *addr, const char *text, int32_t length, const xd_item *item) {
    int32_t size = item->size;
    int32_t n = length < size ? length : size;
    if (is_unsigned_display(item)) {
        // Spaces are dropped; the digits are right-justified behind zeros.
        int32_t k = 0;
        for (int32_t i = 0; i < n; ++i)
            if (text[i] != ' ')
                addr[k++] = static_cast<unsigned char>(text[i]);
        std::memmove(addr + (size - k), addr, static_cast<size_t>(k));
        std::memset(addr, '0', static_cast<size_t>(size - k));
        return;
    }
    // A longer text is cut before the character that does not fit whole, so
    // the item holds UTF-8 text that can be written again.
    if (n < length)
        n = static_cast<int32_t>(
            xd_cs::utf8_boundary(text, static_cast<size_t>(length), static_cast<size_t>(n)));
    if (n > 0)
        std::memcpy(addr, text, static_cast<size_t>(n));
    std::memset(addr + n, ' ', static_cast<size_t>(size - n));
}

void convert_and_set(unsigned char *addr, const char *text, int32_t length, const xd_item *item,
                     int32_t dm) {
    char *converted = nullptr;
    const char *value = "";
    int32_t value_len = 0;
    if (is_national_text(item)) {
        // The data-map library takes national text as document text (UTF-8);
        // turning it into the program's code set first would lose it.
        if (length > 0) {
            value = text;
            value_len = length;
        }
    } else if (length > 0) {
        int32_t need = 0, state = 0;
        if (cobstringconvert(text, length, XD_CODE_DOCUMENT, nullptr, &need, XD_CODE_PROGRAM, 0,
                             &state) == 0 &&
            need > 0) {
            converted = static_cast<char *>(xd_calloc(static_cast<size_t>(need) + 1, 1));
            if (converted == nullptr)
                return;
            int32_t got = need;
            cobstringconvert(text, length, XD_CODE_DOCUMENT, converted, &got, XD_CODE_PROGRAM, 0,
                             &state);
            value = converted;
            value_len = got < 0 ? 0 : got;
        }
    }
    xd_dm_item desc;
    if (xd_dm_item_from(item, &desc) == 0) {
        DMSetCblData(dm, &desc, addr, XD_DM_OPT_TEXT, value_len > 0 ? value : "", value_len);
        xd_free(desc.picture);
    }
    xd_free(converted);
}

// Width in the item of one character of document text (bytes s[0..n)).
int32_t char_width(const char *s, size_t n, uint32_t cp, bool convert, bool national) {
    if (!convert)
        return static_cast<int32_t>(n);
    if (national)
        return cp >= 0x10000 ? 4 : 2;
    if (n == 1 && static_cast<unsigned char>(s[0]) < 0x80)
        return 1;
    int32_t need = 0, state = 0;
    if (cobstringconvert(s, static_cast<int32_t>(n), XD_CODE_DOCUMENT, nullptr, &need,
                         XD_CODE_PROGRAM, 0, &state) != 0)
        return static_cast<int32_t>(n);
    return need;
}

// Room of the item for text: national items hold whole UTF-16 units.
int32_t text_room(const xd_item *item, bool convert) {
    int32_t size = item->size > 0 ? item->size : 0;
    return convert && is_national_text(item) ? size / 2 * 2 : size;
}

// See xd_text_piece. *used receives the room the piece takes in the item.
int32_t piece_of(const char *text, int32_t length, const xd_item *item, int32_t *used) {
    *used = 0;
    if (text == nullptr || length <= 0)
        return 0;
    bool convert = conversion_available();
    bool national = convert && is_national_text(item);
    int32_t room = text_room(item, convert);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t n = static_cast<size_t>(length);
    size_t i = 0;
    int32_t taken = 0;
    while (i < n) {
        size_t j = i;
        uint32_t cp = 0;
        if (!xd_cs::utf8_next(s, n, &j, &cp)) {
            j = i + 1; // a byte that starts no character counts alone
            cp = s[i];
        }
        int32_t w = char_width(text + i, j - i, cp, convert, national);
        if (w > room - taken)
            break;
        taken += w;
        i = j;
    }
    *used = taken;
    return static_cast<int32_t>(i);
}

// Stores a value into a holder's field of field_len bytes (never more than
// the holder's own size).
void store_holder(xd_record *rec, xd_item *h, const char *text, int32_t length,
                  int32_t field_len) {
    if (rec == nullptr || h == nullptr)
        return;
    int32_t field = field_len < h->size ? field_len : h->size;
    if (field <= 0)
        return;
    int32_t by_current = h->parent != nullptr && h->parent->occurs > 1 ? 1 : 0;
    unsigned char *addr = static_cast<unsigned char *>(qZt_xe_xml_itm_addr_get(rec, h, by_current));
    if (addr == nullptr)
        return;
    int32_t n = text == nullptr || length < 0 ? 0 : (length < field ? length : field);
    std::memset(addr, ' ', static_cast<size_t>(field));
    if (n > 0)
        std::memcpy(addr, text, static_cast<size_t>(n));
}

// The character content from s up to the first processing instruction:
// the values of the text children that are not blank, concatenated.
struct Gathered {
    const char *text = "";
    int32_t length = 0;
    char *owned = nullptr; // the concatenation when more than one text took part
    xd_node *stop = nullptr; // the processing instruction where gathering stopped
    bool failed = false;   // memory ran out
};

Gathered gather_raw(xd_node *s) {
    Gathered g;
    size_t total = 0, parts = 0;
    const xd_node *only = nullptr;
    for (xd_node *x = s; x != nullptr; x = x->next) {
        if (x->kind == XD_PI) {
            g.stop = x;
            break;
        }
        if (x->kind != XD_TEXT || xd_is_blank_text(x->value))
            continue;
        total += std::strlen(x->value);
        only = x;
        ++parts;
    }
    if (total > static_cast<size_t>(INT32_MAX)) {
        g.failed = true;
        return g;
    }
    g.length = static_cast<int32_t>(total);
    if (parts == 1) {
        g.text = only->value;
        return g;
    }
    if (parts == 0)
        return g;
    g.owned = static_cast<char *>(xd_malloc(total + 1));
    if (g.owned == nullptr) {
        g.failed = true;
        return g;
    }
    size_t at = 0;
    for (xd_node *x = s; x != g.stop; x = x->next) {
        if (x->kind != XD_TEXT || xd_is_blank_text(x->value))
            continue;
        size_t n = std::strlen(x->value);
        std::memcpy(g.owned + at, x->value, n);
        at += n;
    }
    g.owned[at] = '\0';
    g.text = g.owned;
    return g;
}

// The same as document text (DocText).
Gathered gather_text(xd_node *s) {
    Gathered g = gather_raw(s);
    if (g.failed || g.length == 0 || xd_text_is_ascii(g.text, static_cast<size_t>(g.length)))
        return g;
    size_t n = 0;
    char *converted = xd_tree_text_in(s, g.text, static_cast<size_t>(g.length), &n);
    if (converted == nullptr)
        return g;
    if (n > static_cast<size_t>(INT32_MAX)) {
        xd_free(converted);
        return g;
    }
    xd_free(g.owned);
    g.owned = converted;
    g.text = converted;
    g.length = static_cast<int32_t>(n);
    return g;
}

// Consecutive content items receive consecutive pieces of the text (see
// xd_text_piece); the run ends at the first item that is not a content
// item, or at the item after the one that took the end of the text with
// room to spare. Returns where the run stopped.
xd_item *distribute(xd_record *rec, const char *text, int32_t length, xd_item *p, int32_t dm) {
    int32_t off = 0;
    bool spent = false; // the text ended inside the last item that took a piece
    while (p != nullptr && is_content_item(p)) {
        if (!has(p, XD_ITEM_ATTRIBUTE) && !spent) {
            int32_t used = 0;
            int32_t n = piece_of(text + off, length - off, p, &used);
            bool rest = is_number(p) && last_of_run(p);
            xd_store_value(rec, text + off, rest ? length - off : n, p, dm);
            if (off + n == length && used < text_room(p, conversion_available()))
                spent = true;
            else
                off += n;
        } else if (spent) {
            break;
        }
        p = p->next_sibling;
    }
    return p;
}

// A processing instruction as target, one space and data.
void store_instruction(xd_record *rec, const xd_node *pi, xd_item *p, int32_t dm) {
    const DocText target(pi, pi->name), data(pi, pi->value);
    int32_t tl = target.length();
    int32_t dl = data.length();
    if (dl == 0) {
        xd_store_value(rec, target.text(), tl, p, dm);
        return;
    }
    size_t n = static_cast<size_t>(tl) + 1 + static_cast<size_t>(dl);
    if (n > static_cast<size_t>(INT32_MAX))
        return;
    char *t = static_cast<char *>(xd_malloc(n + 1));
    if (t == nullptr)
        return;
    if (tl > 0)
        std::memcpy(t, target.text(), static_cast<size_t>(tl));
    t[tl] = ' ';
    std::memcpy(t + tl + 1, data.text(), static_cast<size_t>(dl));
    t[n] = '\0';
    xd_store_value(rec, t, static_cast<int32_t>(n), p, dm);
    xd_free(t);
}

// Character content of e: into `it` itself when elementary, else over the
// content and processing-instruction items that start at it.
void map_text(xd_node *e, xd_record *rec, xd_item *it, int32_t dm, bool elementary) {
    xd_node *s = e->first_child;
    xd_item *p = it;
    while (p != nullptr) {
        Gathered g = gather_text(s);
        if (g.failed)
            return;
        xd_node *stop = g.stop;
        if (elementary) {
            xd_store_value(rec, g.text, g.length, it, dm);
            xd_free(g.owned);
            return;
        }
        p = distribute(rec, g.text, g.length, p, dm);
        xd_free(g.owned);
        while (p != nullptr && is_text_item(p))
            p = p->next_sibling;
        // Processing-instruction items take the instructions that follow,
        // up to the next text; the next content item ends the step.
        for (; p != nullptr && !is_content_item(p); p = p->next_sibling) {
            if (!has(p, XD_ITEM_PI))
                continue;
            xd_node *x = stop;
            while (x != nullptr && x->kind != XD_PI && x->kind != XD_TEXT)
                x = x->next;
            if (x != nullptr && x->kind == XD_PI) {
                store_instruction(rec, x, p, dm);
                stop = x->next;
            } else {
                stop = x;
            }
        }
        s = stop;
        while (s != nullptr && s->kind != XD_TEXT)
            s = s->next;
    }
}

// Stores attribute a into its target item s; holders below s receive the
// attribute's name and namespace only when s is an any-name item.
void store_attribute(xd_record *rec, const xd_node *a, xd_item *s, bool any_name, int32_t dm) {
    const DocText value(a, a->value);
    const char *v = value.text();
    int32_t length = value.length();
    if (s->first_child == nullptr) {
        xd_store_value(rec, v, length, s, dm);
        return;
    }
    int32_t off = 0;
    for (xd_item *k = s->first_child; k != nullptr; k = k->next_sibling) {
        if (has(k, kHolders)) {
            if (!any_name)
                continue;
            if (has(k, XD_ITEM_NAME_HOLDER)) {
                const DocText name(a, a->name);
                xd_store_name(rec, k, name.text(), name.length());
            } else {
                const DocText ns(a, a->ns_uri);
                xd_store_ns(rec, k, ns.text(), ns.length());
            }
            continue;
        }
        int32_t n = xd_text_piece(v + off, length - off, k);
        bool rest = is_number(k) && last_value_item(k);
        xd_store_value(rec, v + off, rest ? length - off : n, k, dm);
        off += n;
    }
}

// The named attribute item that takes a (NULL when none).
xd_item *named_target(const xd_node *a, xd_item *first, const xd_record *rec) {
    for (xd_item *s = first; s != nullptr; s = s->next_sibling)
        if (has(s, XD_ITEM_ATTRIBUTE) && !has(s, XD_ITEM_NO_NAME) && xd_match_item(a, s, rec))
            return s;
    return nullptr;
}

// True while the named attribute item s has an occurrence left to fill in
// the current occurrence of its element. An element has one attribute of a
// name, but an item without a namespace matches that name in every
// namespace; once the item is filled the others are ignored, as an element
// item ignores children past its occurrences, so the first one stays and
// the counter never passes the occurrences.
bool has_room(xd_record *rec, xd_item *s) {
    const int32_t *c = qZt_xe_xml_itm_countadd_get(rec, s);
    return c == nullptr || *c < occurrences_of(s);
}

// The any-name item whose occurrence is the u-th slot counted across the
// any-name items that match a; *occurrence receives the occurrence.
xd_item *any_name_target(const xd_node *a, xd_item *first, const xd_record *rec, int32_t u,
                         int32_t *occurrence) {
    int32_t rest = u;
    for (xd_item *s = first; s != nullptr; s = s->next_sibling) {
        if (!has(s, XD_ITEM_ATTRIBUTE) || !has(s, XD_ITEM_NO_NAME) || !xd_match_item(a, s, rec))
            continue;
        int32_t n = occurrences_of(s);
        if (rest <= n) {
            *occurrence = rest;
            return s;
        }
        rest -= n;
    }
    return nullptr;
}

void child_walk(xd_record *rec, xd_node *e, xd_item *it, int32_t dm);

// Occurrences of element item s from e's children, in one pass.
void map_occurrences(xd_record *rec, xd_node *e, xd_item *s, int32_t dm) {
    int32_t n = occurrences_of(s);
    int32_t k = 0;
    for (xd_node *x = e->first_child; x != nullptr && k < n; x = x->next) {
        if (x->kind != XD_ELEMENT || !xd_match_item(x, s, rec))
            continue;
        s->cur_occurrence = ++k;
        child_walk(rec, x, s, dm);
        xd_map_content(x, rec, s, dm);
    }
    s->cur_occurrence = k + 1;
}

// The element items below it take e's child elements; holders take e's
// name and namespace URI. The walk descends only together with the item
// tree (at most 49 levels), taking the occurrences of each element item in
// one pass over the element's children. The document mapping and
// read-next both fill a record through it.
void child_walk(xd_record *rec, xd_node *e, xd_item *it, int32_t dm) {
    for (xd_item *s = it->first_child; s != nullptr; s = s->next_sibling) {
        if (is_element_item(s))
            map_occurrences(rec, e, s, dm);
        else if (has(s, XD_ITEM_NAME_HOLDER) && e->name != nullptr) {
            const DocText name(e, e->name);
            xd_store_name(rec, s, name.text(), name.length());
        } else if (has(s, XD_ITEM_NS_HOLDER) && e->ns_uri != nullptr) {
            const DocText ns(e, e->ns_uri);
            xd_store_ns(rec, s, ns.text(), ns.length());
        }
    }
}

// Element e into item it: its children's items, then its own content.
void map_whole(xd_record *rec, xd_node *e, xd_item *it, int32_t dm) {
    child_walk(rec, e, it, dm);
    xd_map_content(e, rec, it, dm);
}

// Read-next of an attribute into its item: the value itself, or, over the
// item's value children, consecutive pieces of whole characters
// (xd_text_piece), with holders receiving the attribute's name and
// namespace URI.
void read_attribute(xd_record *rec, xd_item *item, const xd_node *a, int32_t dm) {
    const DocText value(a, a->value);
    const char *v = value.text();
    int32_t length = value.length();
    if (item->first_child == nullptr) {
        xd_store_value(rec, v, length, item, dm);
        return;
    }
    int32_t off = 0;
    for (xd_item *k = item->first_child; k != nullptr; k = k->next_sibling) {
        if (has(k, kHolders)) {
            if (has(k, XD_ITEM_NAME_HOLDER)) {
                if (a->name != nullptr) {
                    const DocText name(a, a->name);
                    xd_store_name(rec, k, name.text(), name.length());
                }
            } else if (a->ns_uri != nullptr) {
                const DocText ns(a, a->ns_uri);
                xd_store_ns(rec, k, ns.text(), ns.length());
            }
            continue;
        }
        int32_t n = xd_text_piece(v + off, length - off, k);
        bool rest = is_number(k) && last_value_item(k);
        xd_store_value(rec, v + off, rest ? length - off : n, k, dm);
        off += n;
    }
}

// A record is read into the first occurrence of every enclosing table, as
// the stores addressed by counters (reset to 0 for the read) place it, so
// the stores addressed by current occurrence must see occurrence 1 on
// every level above the item too.
void first_occurrence_above(xd_item *item) {
    for (xd_item *p = item->parent; p != nullptr; p = p->parent)
        p->cur_occurrence = 1;
}

void map_root(xd_map_context *ctx, xd_node *node) {
    for (int32_t i = 0; i < ctx->record_count; ++i) {
        xd_record *r = &ctx->records[i];
        if (!xd_match_item(node, r->top_item, r))
            continue;
        ctx->selected = r;
        ctx->selected_no = i + 1;
        qZt_xe_xml_rec_reset_zeroes(ctx->records, ctx->record_count);
        r->top_item->cur_occurrence = 1;
        map_whole(r, node, r->top_item, ctx->dm_handle);
        return;
    }
}

} // namespace

int32_t xd_is_blank_text(const char *text) {
    if (text == nullptr)
        return 1;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p != ' ' && *p != '\n' && *p != '\t')
            return 0;
    return 1;
}

// A piece of document text for one of several items that share it: the
// longest run of whole characters, from the start of the text, whose stored
// form fits the item's size. The stored form is measured in the program's
// code set after conversion (bytes), in UTF-16 units of 2 bytes for
// national items, and as the document bytes themselves when the run-time
// system offers no conversion (the bytes are then copied). The next item's
// piece starts where this one ended, so no piece starts or ends inside a
// character; for ASCII text every piece is exactly `size` bytes, as a cut
// by byte offsets gives.
int32_t xd_text_piece(const char *text, int32_t length, const xd_item *item) {
    if (item == nullptr)
        return 0;
    int32_t used = 0;
    return piece_of(text, length, item, &used);
}

void xd_map_element(xd_map_context *ctx, xd_node *node, xd_item *item) {
    if (ctx == nullptr || node == nullptr || node->kind != XD_ELEMENT)
        return;
    if (ctx->selected == nullptr) {
        map_root(ctx, node);
        return;
    }
    if (item == nullptr)
        return;
    // The item's occurrence cur_occurrence among the matching children.
    int32_t k = 0;
    for (xd_node *x = node->first_child; x != nullptr; x = x->next) {
        if (x->kind != XD_ELEMENT || !xd_match_item(x, item, ctx->selected))
            continue;
        if (++k == item->cur_occurrence) {
            map_whole(ctx->selected, x, item, ctx->dm_handle);
            return;
        }
    }
}

void xd_map_content(xd_node *e, xd_record *rec, xd_item *it, int32_t dm) {
    if (e == nullptr || rec == nullptr || it == nullptr)
        return;
    if (it->first_child != nullptr) {
        bool attributes = false, content = false;
        for (xd_item *s = it->first_child; s != nullptr; s = s->next_sibling) {
            if (has(s, XD_ITEM_ATTRIBUTE)) {
                if (!attributes)
                    xd_map_attributes(e, rec, s, dm);
                attributes = true;
            } else if (s->name_len == 0 && !has(s, kHolders) && !content) {
                content = true;
                s->cur_occurrence = 0;
                xd_map_text(e, rec, s, dm);
            }
        }
    } else {
        // An item without subordinate items receives the whole content,
        // also when it has no name of its own.
        map_text(e, rec, it, dm, true);
    }
    qZt_xe_xml_itm_count_add(rec, it, 1);
}

void xd_map_text(xd_node *e, xd_record *rec, xd_item *it, int32_t dm) {
    if (e == nullptr || rec == nullptr || it == nullptr)
        return;
    map_text(e, rec, it, dm, it->name_len != 0);
}

// Every attribute item of the element item takes part, wherever it stands
// among the element item's children: an attribute goes to the first named
// item that matches it; the u-th attribute that no named item took goes to
// the u-th occurrence counted across the matching any-name items.
void xd_map_attributes(xd_node *e, xd_record *rec, xd_item *q, int32_t dm) {
    if (e == nullptr || rec == nullptr || q == nullptr)
        return;
    xd_item *first = q->parent != nullptr ? q->parent->first_child : q;
    int32_t u = 0;
    for (xd_node *a = e->first_attr; a != nullptr; a = a->next) {
        int32_t occurrence = 1;
        bool any_name = false;
        xd_item *s = named_target(a, first, rec);
        if (s != nullptr && !has_room(rec, s))
            continue;
        if (s == nullptr) {
            ++u;
            s = any_name_target(a, first, rec, u, &occurrence);
            any_name = s != nullptr;
        }
        if (s == nullptr)
            continue;
        s->cur_occurrence = occurrence;
        store_attribute(rec, a, s, any_name, dm);
        qZt_xe_xml_itm_count_add(rec, s, 1);
    }
}

void xd_store_value(xd_record *rec, const char *text, int32_t length, xd_item *item, int32_t dm) {
    if (rec == nullptr || item == nullptr || item->size < 0)
        return;
    if (text == nullptr || length < 0)
        length = 0;
    unsigned char *addr =
        static_cast<unsigned char *>(qZt_xe_xml_itm_addr_get(rec, item, value_by_current(item)));
    if (addr == nullptr)
        return;
    if (!conversion_available())
        copy_value(addr, text, length, item);
    else
        convert_and_set(addr, text, length, item, dm);
}

void xd_store_name(xd_record *rec, xd_item *holder, const char *text, int32_t length) {
    if (holder == nullptr || holder->parent == nullptr)
        return;
    store_holder(rec, holder, text, length, holder->parent->name_len);
}

void xd_store_ns(xd_record *rec, xd_item *holder, const char *text, int32_t length) {
    if (holder == nullptr || holder->parent == nullptr)
        return;
    store_holder(rec, holder, text, length, holder->parent->ns_len);
}

extern "C" void qZt_xe_xml_dom_readnext(xd_record *rec, xd_item *item, xd_node *node, int32_t dm,
                                       int32_t top) {
    if (rec == nullptr || item == nullptr || node == nullptr)
        return;
    if (top == 0) {
        // One occurrence of a subordinate item: the cur_occurrence-th
        // matching child element of node.
        int32_t k = 0;
        for (xd_node *x = node->first_child; x != nullptr; x = x->next)
            if (x->kind == XD_ELEMENT && xd_match_item(x, item, rec) && ++k == item->cur_occurrence) {
                map_whole(rec, x, item, dm);
                return;
            }
        return;
    }
    if (node->kind == XD_ELEMENT) {
        if (has(item, XD_ITEM_ATTRIBUTE) || !xd_match_item(node, item, rec))
            return;
        first_occurrence_above(item);
        item->cur_occurrence = 1;
        map_whole(rec, node, item, dm);
    } else if (node->kind == XD_ATTRIBUTE) {
        // Occurrence 1, also for an attribute item that is a table or an
        // attribute of a table element: occurrence 0 would address nothing.
        first_occurrence_above(item);
        item->cur_occurrence = 1;
        read_attribute(rec, item, node, dm);
    }
}
