// XML 1.0 (fifth edition) names and characters as the writers of
// document text check them: the one test of an XML character, UTF-8
// sequences of XML characters, names without colons (NCName) and qualified
// names, and the checks of the names and values a record supplies.
#include <cstring>

#include "exchange/exchange.h"
#include "exchange/map_out_internal.h"
#include "platform/codeset.h"
#include "platform/utf.h"

namespace {

// Length of the UTF-8 sequence at s (n bytes available) that encodes an
// XML 1.0 character from U+0080 up, with the character in *cp; 0 when the
// bytes are not such a sequence.
size_t utf8_char_impl(const unsigned char *s, size_t n, uint32_t *cp) {
    if (s[0] < 0x80)
        return 0;
    uint32_t v = 0;
    size_t k = xd_utf::utf8_decode(s, n, &v);
    if (k == 0 || !xd_is_xml_char(v))
        return 0;
    *cp = v;
    return k;
}

// XML 1.0 (fifth edition) name characters, colon excluded.
bool name_start(uint32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool name_char(uint32_t c) {
    if (name_start(c))
        return true;
    if (c < 0x80)
        return c == '-' || c == '.' || (c >= '0' && c <= '9');
    return c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// ASCII name characters: 1 may start a name, 2 may continue one.
struct AsciiNames {
    unsigned char cls[128];
    AsciiNames() {
        for (uint32_t c = 0; c < 128; ++c)
            cls[c] = static_cast<unsigned char>((name_start(c) ? 1 : 0) | (name_char(c) ? 2 : 0));
    }
};
const AsciiNames kAsciiNames;

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

// A qualified name: an NCName, or prefix ':' NCName. *prefix is the length
// of the prefix (0 without one).
bool qname(const char *s, size_t n, size_t *prefix) {
    size_t colon = n;
    bool ok = xd_is_qname(s, n, false, &colon);
    *prefix = colon < n ? colon : 0;
    return ok;
}

} // namespace

bool xd_is_xml_char(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

size_t xd_utf8_xml_char(const unsigned char *s, size_t n, uint32_t *cp) {
    return utf8_char_impl(s, n, cp);
}

// A name without colons (NCName). lenient: bytes from 0x80 up that are
// not UTF-8 count as name characters.
bool xd_is_ncname(const char *s, size_t n, bool lenient) {
    if (n == 0)
        return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    // An ASCII name is decided by the table alone.
    if (p[0] < 0x80 && (kAsciiNames.cls[p[0]] & 1) != 0) {
        size_t i = 1;
        while (i < n && p[i] < 0x80 && (kAsciiNames.cls[p[i]] & 2) != 0)
            ++i;
        if (i == n)
            return true;
        if (p[i] < 0x80)
            return false;
    }
    for (size_t i = 0; i < n;) {
        uint32_t c = p[i];
        size_t k = 1;
        if (c >= 0x80) {
            k = utf8_char_impl(p + i, n - i, &c);
            if (k == 0) {
                if (!lenient)
                    return false;
                i += 1;
                continue;
            }
        }
        if (i == 0 ? !name_start(c) : !name_char(c))
            return false;
        i += k;
    }
    return true;
}

// A qualified name: NCName, or NCName ':' NCName. *colon receives the
// position of the colon, or n.
bool xd_is_qname(const char *s, size_t n, bool lenient, size_t *colon) {
    const void *c = std::memchr(s, ':', n);
    if (c == nullptr) {
        *colon = n;
        return xd_is_ncname(s, n, lenient);
    }
    size_t at = static_cast<size_t>(static_cast<const char *>(c) - s);
    *colon = at;
    return xd_is_ncname(s, at, lenient) && xd_is_ncname(s + at + 1, n - at - 1, lenient);
}

// ------------------------------------------------------------------
// What the program supplies for a document
// ------------------------------------------------------------------

namespace xd_exchange {

bool ncname(const char *s, size_t n) { return xd_is_ncname(s, n, false); }

bool same(const char *s, size_t n, const char *lit) {
    return n == std::strlen(lit) && std::memcmp(s, lit, n) == 0;
}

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
        if (!xd_cs::utf8_next(u, n, &i, &c) || !xd_is_xml_char(c))
            return false;
    }
    return true;
}

size_t value_length(const char *s, size_t n, bool lf) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\0' ||
                     (lf && s[n - 1] == '\n')))
        --n;
    return n;
}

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

} // namespace xd_exchange
