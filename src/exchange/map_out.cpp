// Record-to-document mapping: the nodes of a record's items built from the
// record area, and the pieces of that build the update operations use.
//
// What the program supplies is checked before it becomes a node: element,
// attribute and processing-instruction names must be XML names, values must
// be UTF-8 text of characters XML 1.0 can carry, instruction data must not
// hold "?>". A refusal (XD_STATUS_NOT_XML) leaves nothing half built.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "platform/alloc.h"
#include "platform/codeset.h"
#include "platform/datamap.h"
#include "platform/datamap_internal.h"
#include "platform/utf.h"
#include "records/records.h"
#include "tree/tree.h"

namespace {

// ------------------------------------------------------------------
// Byte texts
// ------------------------------------------------------------------

// A NUL-terminated text once it holds a block: short texts live in the
// object itself, longer ones in a malloc'd block. No exceptions: a failed
// allocation sets `failed` and leaves the text as it was.
struct Text {
    static constexpr size_t kInline = 200;
    char *data = nullptr;
    size_t len = 0;
    size_t cap = 0; // bytes available (the NUL included)
    bool failed = false;
    char local[kInline];

    Text() = default;
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() {
        if (data != local)
            xd_free(data);
    }

    // Room for n bytes of text and the NUL; grows geometrically.
    bool reserve(size_t n) {
        if (n + 1 <= cap)
            return true;
        if (data == nullptr && n + 1 <= kInline) {
            data = local;
            cap = kInline;
            return true;
        }
        size_t want = cap < 32 ? 32 : cap;
        while (want < n + 1)
            want = want > SIZE_MAX / 2 ? n + 1 : want * 2;
        char *d;
        if (data == local) {
            d = static_cast<char *>(xd_malloc(want));
            if (d != nullptr)
                std::memcpy(d, local, len + 1);
        } else {
            d = static_cast<char *>(xd_realloc(data, want));
        }
        if (d == nullptr) {
            failed = true;
            return false;
        }
        data = d;
        cap = want;
        return true;
    }
    bool append(const char *s, size_t n) {
        if (n > SIZE_MAX - len - 1 || !reserve(len + n))
            return false;
        if (n > 0)
            std::memcpy(data + len, s, n);
        len += n;
        data[len] = '\0';
        return true;
    }
    // Appends spaces until the text holds at least n bytes.
    bool pad(size_t n) {
        if (len >= n)
            return true;
        if (!reserve(n))
            return false;
        std::memset(data + len, ' ', n - len);
        len = n;
        data[len] = '\0';
        return true;
    }
    void clear() {
        len = 0;
        if (data != nullptr)
            data[0] = '\0';
    }
    const char *c_str() const { return data != nullptr ? data : ""; }
    // The text as a malloc'd block the caller owns; NULL when it holds
    // none or no memory is left.
    char *take() {
        char *d = data;
        if (d == local) {
            d = static_cast<char *>(xd_malloc(len + 1));
            if (d != nullptr)
                std::memcpy(d, local, len + 1);
        }
        data = nullptr;
        len = cap = 0;
        return d;
    }
};

// ------------------------------------------------------------------
// What XML 1.0 can carry
// ------------------------------------------------------------------

bool xml_char(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A name without colons (what the namespaces recommendation calls NCName).
bool ncname(const char *s, size_t n) { return xd_is_ncname(s, n, false); }

// A qualified name: an NCName, or prefix ':' NCName. *prefix is the length
// of the prefix (0 without one).
bool qname(const char *s, size_t n, size_t *prefix) {
    size_t colon = n;
    bool ok = xd_is_qname(s, n, false, &colon);
    *prefix = colon < n ? colon : 0;
    return ok;
}

bool same(const char *s, size_t n, const char *lit) {
    return n == std::strlen(lit) && std::memcmp(s, lit, n) == 0;
}

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

// Every byte sequence is a character XML 1.0 can carry, in UTF-8.
bool xml_text(const char *s, size_t n) {
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    size_t i = 0;
    uint32_t c;
    while (i < n) {
        // Eight printable ASCII bytes at a time: no byte has its high bit
        // set, before or after taking 0x20 from it.
        while (n - i >= 8) {
            uint64_t w;
            std::memcpy(&w, u + i, 8);
            if (((w | (w - 0x2020202020202020ull)) & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        if (i == n)
            break;
        if (u[i] >= 0x20 && u[i] < 0x80) {
            ++i;
            continue;
        }
        if (!xd_cs::utf8_next(u, n, &i, &c) || !xml_char(c))
            return false;
    }
    return true;
}

// Length without the trailing bytes output trims anyway: spaces, tabs and
// zero bytes (LOW-VALUES padding), and line feeds when `lf`.
size_t value_length(const char *s, size_t n, bool lf) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\0' ||
                     (lf && s[n - 1] == '\n')))
        --n;
    return n;
}

// A value (attribute value, text, namespace URI) that can be written.
bool value_ok(const Text &t) { return xml_text(t.data, value_length(t.data, t.len, false)); }

// Element names: a qualified name whose prefix is bound by the element's
// own namespace (or is "xml"); never the reserved prefix xmlns.
bool element_name_ok(const Text &name, const Text &ns) {
    size_t p;
    if (!qname(name.data, name.len, &p))
        return false;
    if (p == 0)
        return true;
    if (same(name.data, p, "xmlns"))
        return false;
    if (same(name.data, p, "xml"))
        return ns.len == 0 || same(ns.data, ns.len, kXmlNamespace);
    return ns.len > 0;
}

// Attribute names: output writes a generated prefix before the name of an
// attribute in a namespace, so such a name carries none of its own; without
// a namespace only the always-bound prefix xml is possible. Namespace
// declarations are not attributes here.
bool attribute_name_ok(const Text &name, const Text &ns) {
    size_t p;
    if (!qname(name.data, name.len, &p) || same(name.data, name.len, "xmlns"))
        return false;
    if (p == 0)
        return true;
    return ns.len == 0 && same(name.data, p, "xml");
}

// ------------------------------------------------------------------
// Item texts
// ------------------------------------------------------------------

bool has_name_text(const xd_item *it) {
    return (it->item_flags & XD_ITEM_NO_NAME) == 0 && it->name_len > 0;
}

const char *name_text(xd_item *it) {
    return reinterpret_cast<const char *>(xd_item_text_area(it));
}

const char *ns_text(xd_item *it) {
    const char *p = name_text(it);
    if (has_name_text(it))
        p += xd_round16(static_cast<uint32_t>(it->name_len));
    return p;
}

// The item's own name and namespace texts (NO_NAME / NO_NS clear).
bool own_name(xd_item *it, Text &name) {
    name.clear();
    return !has_name_text(it) || name.append(name_text(it), static_cast<size_t>(it->name_len));
}

bool own_ns(xd_item *it, Text &ns) {
    ns.clear();
    bool present = (it->item_flags & XD_ITEM_NO_NS) == 0 && it->ns_len > 0;
    return !present || ns.append(ns_text(it), static_cast<size_t>(it->ns_len));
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

bool national_usage(const xd_item *it) { return it->usage == 2 || it->usage == 3; }

// UTF-16LE units to UTF-8; false for a lone surrogate or no memory.
bool utf16le_to_utf8(const unsigned char *s, size_t n, Text &out) {
    if (!out.reserve(out.len + n / 2 * 3))
        return false;
    const xd_utf::UnitsLE units{s};
    const size_t count = n / 2; // an odd last byte is no unit
    for (size_t i = 0; i < count;) {
        uint32_t cp = 0;
        i += xd_utf::decode_utf16(units, i, count, &cp);
        unsigned char b[4];
        if (cp == xd_utf::kLone)
            return false;
        if (!out.append(reinterpret_cast<char *>(b), xd_utf::utf8_encode(cp, b)))
            return false;
    }
    return true;
}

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
                     : utf16le_to_utf8(reinterpret_cast<const unsigned char *>(work),
                                       static_cast<size_t>(count), out);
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

bool is_holder(const xd_item *it) {
    return (it->item_flags & (XD_ITEM_NAME_HOLDER | XD_ITEM_NS_HOLDER)) != 0;
}

// Would xd_build_element make elements of this child item?
bool element_item(const xd_item *it) {
    if ((it->item_flags & (XD_ITEM_ATTRIBUTE | XD_ITEM_PI)) != 0 || is_holder(it))
        return false;
    return it->name_len != 0 || (it->item_flags & XD_ITEM_NO_NAME) != 0;
}

// An element of p gets p's own text when none of p's child items makes
// content (only holders below it).
bool own_text_applies(const xd_item *p) {
    for (const xd_item *r = p->first_child; r != nullptr; r = r->next_sibling)
        if (!is_holder(r))
            return false;
    return true;
}

// ------------------------------------------------------------------
// The build
// ------------------------------------------------------------------

// One element being built, as the walk for an update's target sees it.
struct Frame {
    Frame *up;
    xd_node *element; // NULL for a plain build's outer frame
    xd_item *item;
    int32_t depth;   // element ancestors below the document node
    bool bad;        // its name or namespace was refused
    bool pending;    // attributes not built yet (kept only if on the path)
    bool content;    // its text, instructions and children are kept
};

constexpr size_t kMaxChain = 256; // depth is one byte: a linked item chain is shorter

struct Build {
    xd_build_context *ctx;
    xd_record *rec;
    int32_t error = 0;
    bool done = false;
    // Keep only the first node built under `top`.
    xd_node *top = nullptr;
    bool first_only = false;
    xd_node *first = nullptr;
    // The node whose element and instruction children are left out
    // (keep_children 0): the first node, or the target's node.
    bool keep_children = true;
    xd_node *kept = nullptr;
    // Walk for the first node that corresponds to `target`.
    xd_item *target = nullptr;
    xd_item *chain[kMaxChain];
    int32_t target_depth = -1;
    bool searching = false;
    bool give_up = false;
    xd_node *found = nullptr;
    long budget = 0;
};

bool stopped(const Build &b) {
    return b.done || b.error != 0 || b.give_up ||
           (b.first_only && b.first != nullptr && b.ctx->parent == b.top);
}

// The target's element is built and cf is the element that holds it.
bool after_target(const Build &b, const Frame *cf) {
    return b.done && b.error == 0 && b.found != nullptr && b.found != b.first &&
           cf->element != nullptr && b.found->parent == cf->element;
}

// Processing instructions beside the target stay with it: those of the
// element that holds it, written before and after it. While the walk
// searches, every element that may hold it gets them; the elements that do
// not hold it go afterwards.
bool pi_beside_target(const Build &b, const Frame *cf) {
    return (b.searching && cf->depth == b.target_depth - 1) || after_target(b, cf);
}

void refuse(Build &b) { b.error = XD_STATUS_NOT_XML; }

// Could an element built from q satisfy the name rule with item i? Exact
// where q's name and namespace are its own texts; a holder's may be anything.
bool may_match(xd_item *q, xd_item *i) {
    if ((i->item_flags & XD_ITEM_NO_NAME) == 0 && (q->item_flags & XD_ITEM_NO_NAME) == 0) {
        size_t qn = has_name_text(q) ? strnlen(name_text(q), static_cast<size_t>(q->name_len)) : 0;
        size_t in = i->name_len > 0 ? static_cast<size_t>(i->name_len) : 0;
        if (qn != in || (in > 0 && std::memcmp(name_text(q), name_text(i), in) != 0))
            return false;
    }
    if ((i->item_flags & XD_ITEM_NO_NS) != 0 || i->ns_len <= 0)
        return true;
    if ((q->item_flags & XD_ITEM_NO_NS) != 0)
        return true;
    size_t qn = q->ns_len > 0 ? strnlen(ns_text(q), static_cast<size_t>(q->ns_len)) : 0;
    size_t in = static_cast<size_t>(i->ns_len);
    return qn >= in && std::memcmp(ns_text(q), ns_text(i), in) == 0;
}

// Can the nodes of item q, whose elements would sit at depth j below an
// element that corresponds to the target's chain so far, hold an element
// that corresponds to the target? False only when none can; the walk then
// leaves q out, as everything of it would be released afterwards.
bool can_hold(Build &b, xd_item *q, int32_t j) {
    if (--b.budget < 0)
        return true;
    if (!element_item(q) || j > b.target_depth)
        return false;
    bool dynamic = (q->item_flags & XD_ITEM_NO_NAME) != 0;
    if (may_match(q, b.chain[j])) {
        if (j == b.target_depth)
            return true;
        for (xd_item *c = q->first_child; c != nullptr; c = c->next_sibling)
            if (can_hold(b, c, j + 1))
                return true;
    }
    if (dynamic) // a blank name builds no element: q's children sit at j
        for (xd_item *c = q->first_child; c != nullptr; c = c->next_sibling)
            if (can_hold(b, c, j))
                return true;
    return false;
}

bool build_attributes(Build &b, xd_item *p, xd_node *el) {
    for (xd_item *s = p->first_child; s != nullptr; s = s->next_sibling) {
        if ((s->item_flags & XD_ITEM_ATTRIBUTE) == 0)
            continue;
        if (s->occurs < 0) { // as in build_item
            refuse(b);
            return false;
        }
        uint64_t m = qZt_xe_xml_itm_count_max(b.rec, s);
        for (uint64_t o = 1; o <= m; ++o) {
            s->cur_occurrence = static_cast<int32_t>(o);
            xd_node *a = nullptr;
            int32_t rc = xd_build_attribute(b.ctx, b.rec, s, &a);
            if (rc != 0) {
                b.error = rc;
                s->cur_occurrence = 1;
                return false;
            }
            if (a != nullptr)
                xd_append_child(el, a);
        }
        s->cur_occurrence = 1;
    }
    return true;
}

// The target was found at frame f: the elements of the path down to it are
// kept, so their refusals count and their attributes are built now.
bool adopt_path(Build &b, Frame *f) {
    for (Frame *x = f; x != nullptr && x->element != b.top; x = x->up)
        if (x->bad) {
            refuse(b);
            return false;
        }
    for (Frame *x = f->up; x != nullptr && x->element != b.top; x = x->up)
        if (x->pending) {
            x->pending = false;
            if (!build_attributes(b, x->item, x->element))
                return false;
        }
    return true;
}

bool add_text(Build &b, const Text &t) {
    if (t.len == 0 || t.len > INT32_MAX)
        return true;
    if (!value_ok(t)) {
        refuse(b);
        return false;
    }
    xd_node *n = nullptr;
    if (qZt_xe_xml_dom_text_node(b.ctx->doc_node, &n, t.data, static_cast<int32_t>(t.len), 0) == 0)
        xd_append_child(b.ctx->parent, n);
    return true;
}

void build_item(Build &b, xd_item *p, int32_t force, Frame *pf);

// Step 6 for one occurrence: p's child items in order.
void build_children(Build &b, xd_item *p, xd_node *el, Frame *cf) {
    bool restricted = el != nullptr && el == b.kept && !b.keep_children;
    bool content = cf->content;
    for (xd_item *r = p->first_child; r != nullptr; r = r->next_sibling) {
        uint32_t fl = r->item_flags;
        if (stopped(b)) {
            // After the target only the instructions beside it are built.
            if (!after_target(b, cf))
                break;
            if ((fl & XD_ITEM_PI) == 0)
                continue;
        }
        if ((fl & XD_ITEM_PI) != 0) {
            if (el == nullptr || restricted || (!content && !pi_beside_target(b, cf)))
                continue;
            xd_node *pi = nullptr;
            int32_t rc = xd_build_pi_item(b.ctx, b.rec, r, &pi);
            if (rc != 0) {
                b.error = rc;
                return;
            }
            if (pi != nullptr)
                xd_append_child(b.ctx->parent, pi);
        } else if ((fl & XD_ITEM_ATTRIBUTE) != 0 || is_holder(r)) {
            continue;
        } else if (el == nullptr || r->name_len != 0 || (fl & XD_ITEM_NO_NAME) != 0) {
            if (restricted)
                continue;
            if (b.searching && !can_hold(b, r, cf->depth + 1))
                continue;
            build_item(b, r, 0, cf);
        } else {
            // A text item of the element: only its first occurrence.
            if (!content)
                continue;
            r->cur_occurrence = 1;
            Text t;
            if (piece_text(b.rec, r, b.ctx->dm_handle, t) != 0) {
                refuse(b);
                return;
            }
            if (!add_text(b, t))
                return;
        }
    }
}

// Steps 3 to 8 for p's current occurrence.
void build_occurrence(Build &b, xd_item *p, Frame *pf) {
    Text name, ns;
    uint32_t fl = p->item_flags;
    if ((fl & (XD_ITEM_NO_NAME | XD_ITEM_NO_NS)) != 0)
        for (xd_item *h = p->first_child; h != nullptr; h = h->next_sibling) {
            if ((h->item_flags & XD_ITEM_NAME_HOLDER) != 0)
                holder_value(b.rec, h, p->name_len, name);
            else if ((h->item_flags & XD_ITEM_NS_HOLDER) != 0)
                holder_value(b.rec, h, p->ns_len, ns);
        }
    if ((fl & XD_ITEM_NO_NAME) == 0)
        own_name(p, name);
    if ((fl & XD_ITEM_NO_NS) == 0)
        own_ns(p, ns);

    xd_node *el = nullptr;
    bool bad = false;
    if (name.len > 0) {
        bad = !element_name_ok(name, ns) || !value_ok(ns);
        if (bad && !b.searching) {
            refuse(b);
            return;
        }
        if (qZt_xe_xml_dom_element_node(b.ctx->doc_node, &el, name.c_str(),
                                        ns.len > 0 ? ns.c_str() : nullptr) != 0)
            el = nullptr;
    }

    Frame f{pf, el, p, pf->depth + 1, bad, false, !b.searching};
    Frame *cf = pf;
    xd_node *outer = b.ctx->parent;
    if (el != nullptr) {
        if (b.searching) {
            // An element off the target's chain is released afterwards with
            // everything in it: it is not built at all.
            bool alive = f.depth <= b.target_depth && xd_match_item(el, b.chain[f.depth], b.rec);
            if (!alive) {
                qZt_xe_xml_dom_free_node(el, 0);
                if (outer == b.top)
                    b.give_up = true; // it would be the first node itself
                return;
            }
        }
        xd_append_child(outer, el);
        if (outer == b.top && b.first == nullptr) {
            b.first = el;
            if (b.target == nullptr)
                b.kept = el;
        }
        if (b.searching && f.depth == b.target_depth && xd_match_item(el, b.target, b.rec) &&
            xd_path_match(el, b.target)) {
            b.found = el;
            b.kept = el;
            b.searching = false;
            f.content = true;
            if (!adopt_path(b, &f))
                return;
        }
        if (b.searching)
            f.pending = true;
        else if (!build_attributes(b, p, el))
            return;
        b.ctx->parent = el;
        cf = &f;
    }

    build_children(b, p, el, cf);

    if (el != nullptr && b.error == 0 && f.content && own_text_applies(p)) {
        Text t;
        if (item_text(b.rec, p, b.ctx->dm_handle, t) != 0)
            refuse(b);
        else
            add_text(b, t);
    }
    b.ctx->parent = outer;
    if (el != nullptr && el == b.found)
        b.done = true;
}

void build_item(Build &b, xd_item *p, int32_t force, Frame *pf) {
    // A negative table size is no description compiled code can give: its
    // count would be taken as some four thousand million occurrences, which
    // a zero or negative item size never leaves the record to end.
    if (p->occurs < 0) {
        refuse(b);
        return;
    }
    uint64_t n = qZt_xe_xml_itm_count_max(b.rec, p);
    if (n == 0 && force != 0)
        n = 1;
    for (uint64_t occ = 1; occ <= n && !stopped(b); ++occ) {
        p->cur_occurrence = static_cast<int32_t>(occ);
        build_occurrence(b, p, pf);
    }
    p->cur_occurrence = 1;
}

// Unlinks and releases a node the build made.
void release_built(xd_node *n) {
    if (n != nullptr)
        qZt_xe_xml_dom_delete(nullptr, n);
}

// The target walk of xd_build_branch: the first node built from p under the
// element e, holding the path down to the first element that corresponds to
// the target. Returns 1 when the walk decided (found, refusal or nothing
// built), 0 when the whole node has to be built instead.
int decide_by_walk(xd_build_context *ctx, xd_record *rec, xd_item *p, xd_item *target,
                   int32_t keep_children, xd_node **first, xd_node **found, int32_t *status) {
    xd_node *e = ctx->parent;
    int32_t k = e->kind == XD_DOCUMENT ? -1 : xd_node_depth(e);
    Build b;
    b.ctx = ctx;
    b.rec = rec;
    b.top = e;
    b.first_only = true;
    b.keep_children = keep_children != 0;
    b.target = target;
    size_t len = 0;
    for (xd_item *i = target; i != nullptr; i = i->parent) {
        if (len == kMaxChain)
            return 0;
        b.chain[len++] = i;
    }
    for (size_t i = 0; i < len / 2; ++i) {
        xd_item *t = b.chain[i];
        b.chain[i] = b.chain[len - 1 - i];
        b.chain[len - 1 - i] = t;
    }
    b.target_depth = static_cast<int32_t>(len) - 1;
    if (k < -1 || (k == -1 && e->kind != XD_DOCUMENT) || k >= b.target_depth)
        return 0;
    b.searching = true;
    b.budget = 100000;
    Frame top{nullptr, e, nullptr, k, false, false, false};
    build_item(b, p, 1, &top);
    ctx->parent = e;
    if (b.error != 0) {
        release_built(b.first);
        *status = b.error;
        return 1;
    }
    if (b.found == nullptr) {
        release_built(b.first);
        return 0;
    }
    // Only the path remains: what the walk built beside it goes, but for
    // the instructions beside the target.
    for (xd_node *x = b.found; x != b.first; x = x->parent) {
        xd_node *par = x->parent;
        for (xd_node *c = par->first_child; c != nullptr;) {
            xd_node *next = c->next;
            if (c != x && !(x == b.found && c->kind == XD_PI))
                qZt_xe_xml_dom_delete(nullptr, c);
            c = next;
        }
    }
    *first = b.first;
    *found = b.found;
    *status = 0;
    return 1;
}

// A processing-instruction text: the target up to the first space, the data
// after it (none when only blanks follow).
struct PiParts {
    const char *target;
    size_t target_len;
    const char *data; // NULL: no data
    size_t data_len;  // all of the rest
    size_t data_used; // without the trailing blanks output trims
};

PiParts split_pi(const char *text, size_t n) {
    PiParts r{text, n, nullptr, 0, 0};
    const void *sp = std::memchr(text, ' ', n);
    if (sp == nullptr)
        return r;
    size_t at = static_cast<size_t>(static_cast<const char *>(sp) - text);
    r.target_len = at;
    const char *d = text + at + 1;
    size_t used = value_length(d, n - at - 1, true);
    if (used > 0) {
        r.data = d;
        r.data_len = n - at - 1;
        r.data_used = used;
    }
    return r;
}

char *copy_bytes(const char *s, size_t n) {
    char *c = static_cast<char *>(xd_malloc(n + 1));
    if (c != nullptr) {
        if (n > 0)
            std::memcpy(c, s, n);
        c[n] = '\0';
    }
    return c;
}

bool reserved_target(const char *s, size_t n) {
    return n == 3 && (s[0] == 'x' || s[0] == 'X') && (s[1] == 'm' || s[1] == 'M') &&
           (s[2] == 'l' || s[2] == 'L');
}

} // namespace

// ------------------------------------------------------------------
// Entries
// ------------------------------------------------------------------

void xd_build_element(xd_build_context *ctx, xd_record *rec, xd_item *p, int32_t force) {
    if (ctx == nullptr || rec == nullptr || p == nullptr || ctx->parent == nullptr)
        return;
    Build b;
    b.ctx = ctx;
    b.rec = rec;
    xd_node *start = ctx->parent;
    Frame outer{nullptr, nullptr, nullptr, -1, false, false, true};
    build_item(b, p, force, &outer);
    ctx->parent = start;
    if (b.error != 0 && ctx->error == 0)
        ctx->error = b.error;
}

namespace {

// Element levels of the item's chain below the top item (0 for it).
int32_t item_depth(const xd_item *t) {
    int32_t d = -1;
    for (; t != nullptr; t = t->parent)
        ++d;
    return d;
}

// The branch of an attribute item's element was kept: the attribute of the
// element that corresponds to the item becomes what was found. Without
// one the element is the node written, its element children left out.
void attribute_of(xd_record *rec, xd_item *attribute, int32_t keep_children, xd_node **found) {
    xd_node *el = *found;
    for (xd_node *a = el->first_attr; a != nullptr; a = a->next)
        if (xd_corresponds(a, attribute, rec)) {
            *found = a;
            return;
        }
    if (keep_children == 0)
        return;
    for (xd_node *c = el->first_child; c != nullptr;) {
        xd_node *next = c->next;
        if (c->kind != XD_TEXT)
            qZt_xe_xml_dom_delete(nullptr, c);
        c = next;
    }
}

int32_t build_branch(xd_build_context *ctx, xd_record *rec, xd_item *p, xd_item *target,
                     int32_t keep_children, xd_branch_missing missing, xd_node **first,
                     xd_node **found) {
    if (first != nullptr)
        *first = nullptr;
    if (found != nullptr)
        *found = nullptr;
    if (ctx == nullptr || rec == nullptr || p == nullptr || ctx->parent == nullptr ||
        first == nullptr)
        return 0;
    xd_node *holder = ctx->parent;
    if (target != nullptr && found != nullptr) {
        // An attribute item: the branch of its element, the attribute found.
        xd_item *attribute = nullptr;
        if ((target->item_flags & XD_ITEM_ATTRIBUTE) != 0 && target->parent != nullptr) {
            attribute = target;
            target = target->parent;
        }
        // When no element corresponds to the target, either the whole node
        // stays or the nearest ancestor item that has one is the target,
        // without its element children.
        int32_t k = holder->kind == XD_DOCUMENT ? -1 : xd_node_depth(holder);
        for (xd_item *t = target; t != nullptr && item_depth(t) > k;
             t = missing == XD_MISSING_ANCESTOR ? t->parent : nullptr) {
            int32_t status = 0;
            if (decide_by_walk(ctx, rec, p, t, keep_children, first, found, &status)) {
                if (status == 0 && attribute != nullptr)
                    attribute_of(rec, attribute, keep_children, found);
                return status;
            }
            keep_children = 0;
            attribute = nullptr;
        }
        keep_children = 1; // no node corresponds: the whole node stays
    }
    Build b;
    b.ctx = ctx;
    b.rec = rec;
    b.top = holder;
    b.first_only = true;
    b.keep_children = keep_children != 0;
    Frame outer{nullptr, nullptr, nullptr, xd_node_depth(holder), false, false, true};
    build_item(b, p, 1, &outer);
    ctx->parent = holder;
    if (b.error != 0) {
        release_built(b.first);
        return b.error;
    }
    *first = b.first;
    return 0;
}

// What the update builders leave of a build that ran short of memory
// (failures: xd_alloc_failures() before it): nothing, and no place for the
// record; a node or value would be missing.
int32_t memory_checked(int32_t rc, unsigned long failures, xd_node **out, xd_node **found) {
    if (rc != 0 || xd_alloc_failures() == failures)
        return rc;
    if (out != nullptr) {
        release_built(*out);
        *out = nullptr;
    }
    if (found != nullptr)
        *found = nullptr;
    return XD_STATUS_NO_PLACE;
}

} // namespace

static int32_t build_attribute(xd_build_context *ctx, xd_record *rec, xd_item *s, xd_node **out);
static int32_t build_pi_item(xd_build_context *ctx, xd_record *rec, xd_item *r, xd_node **out);

int32_t xd_build_branch(xd_build_context *ctx, xd_record *rec, xd_item *p, xd_item *target,
                        int32_t keep_children, xd_branch_missing missing, xd_node **first,
                        xd_node **found) {
    unsigned long failures = xd_alloc_failures();
    int32_t rc = build_branch(ctx, rec, p, target, keep_children, missing, first, found);
    return memory_checked(rc, failures, first, found);
}

int32_t xd_build_attribute(xd_build_context *ctx, xd_record *rec, xd_item *s, xd_node **out) {
    unsigned long failures = xd_alloc_failures();
    return memory_checked(build_attribute(ctx, rec, s, out), failures, out, nullptr);
}

int32_t xd_build_pi_item(xd_build_context *ctx, xd_record *rec, xd_item *r, xd_node **out) {
    unsigned long failures = xd_alloc_failures();
    return memory_checked(build_pi_item(ctx, rec, r, out), failures, out, nullptr);
}

static int32_t build_attribute(xd_build_context *ctx, xd_record *rec, xd_item *s, xd_node **out) {
    if (out != nullptr)
        *out = nullptr;
    if (ctx == nullptr || rec == nullptr || s == nullptr || out == nullptr)
        return 0;
    Text name, ns, value, piece;
    if (s->first_child != nullptr) {
        for (xd_item *v = s->first_child; v != nullptr; v = v->next_sibling) {
            if ((v->item_flags & XD_ITEM_NAME_HOLDER) != 0) {
                holder_value(rec, v, s->name_len, name);
            } else if ((v->item_flags & XD_ITEM_NS_HOLDER) != 0) {
                holder_value(rec, v, s->ns_len, ns);
            } else {
                v->cur_occurrence = 1;
                if (piece_text(rec, v, ctx->dm_handle, piece) != 0)
                    return XD_STATUS_NOT_XML;
                value.append(piece.data, piece.len);
            }
        }
    } else if (item_text(rec, s, ctx->dm_handle, value) != 0) {
        return XD_STATUS_NOT_XML;
    }
    if ((s->item_flags & XD_ITEM_NO_NAME) == 0)
        own_name(s, name);
    if ((s->item_flags & XD_ITEM_NO_NS) == 0)
        own_ns(s, ns);
    if (name.len == 0)
        return 0;
    if (!attribute_name_ok(name, ns) || !value_ok(ns) || !value_ok(value))
        return XD_STATUS_NOT_XML;
    if (name.failed || ns.failed || value.failed)
        return 0; // no memory: the attribute is left out
    if (qZt_xe_xml_dom_attr_node(ctx->doc_node, out, name.c_str(), ns.len > 0 ? ns.c_str() : nullptr,
                                 value.c_str()) != 0)
        *out = nullptr;
    return 0;
}

int32_t xd_build_pi_text(xd_node *doc, const char *text, int32_t length, int32_t allow_xml,
                         xd_node **out) {
    if (out != nullptr)
        *out = nullptr;
    if (out == nullptr || length < 0 || (text == nullptr && length > 0))
        return XD_STATUS_NOT_XML;
    size_t n = static_cast<size_t>(length);
    while (n > 0 && text[n - 1] == '\0')
        --n; // LOW-VALUES padding
    if (n == 0)
        return XD_STATUS_NOT_XML; // no target (and text may be NULL)
    PiParts parts = split_pi(text, n);
    if (!ncname(parts.target, parts.target_len))
        return XD_STATUS_NOT_XML;
    if (reserved_target(parts.target, parts.target_len) &&
        !(allow_xml != 0 && same(parts.target, parts.target_len, "xml")))
        return XD_STATUS_NOT_XML;
    if (parts.data != nullptr) {
        if (!xml_text(parts.data, parts.data_used))
            return XD_STATUS_NOT_XML;
        for (size_t i = 0; i + 1 < parts.data_used; ++i)
            if (parts.data[i] == '?' && parts.data[i + 1] == '>')
                return XD_STATUS_NOT_XML;
    }
    char *target = copy_bytes(parts.target, parts.target_len);
    char *data = parts.data != nullptr ? copy_bytes(parts.data, parts.data_len) : nullptr;
    if (target == nullptr || (parts.data != nullptr && data == nullptr) ||
        qZt_xe_xml_dom_pi_node(doc, out, target, data) != 0) {
        xd_free(target);
        xd_free(data);
        *out = nullptr;
    }
    return 0;
}

static int32_t build_pi_item(xd_build_context *ctx, xd_record *rec, xd_item *r, xd_node **out) {
    if (out != nullptr)
        *out = nullptr;
    if (ctx == nullptr || rec == nullptr || r == nullptr || out == nullptr)
        return 0;
    first_occurrence(r);
    Text t;
    if (item_text(rec, r, ctx->dm_handle, t) != 0)
        return XD_STATUS_NOT_XML;
    // An empty or blank value is an instruction the record does not hold.
    if (value_length(t.data, t.len, true) == 0 || t.len > INT32_MAX)
        return 0;
    return xd_build_pi_text(ctx->doc_node, t.data, static_cast<int32_t>(t.len), 0, out);
}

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
