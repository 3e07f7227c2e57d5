// Program code set setting, UTF-8/UTF-16 coding, EBCDIC tables and
// cobstringconvert.
//
// The EBCDIC code sets are single-byte: each of the 256 bytes stands for
// one Unicode character. The tables are taken once from the C library's
// iconv ("IBM037", "IBM1140"), byte by byte, so they are exactly the
// platform's definition of the code sets; the reverse direction is a sorted
// table of (code point, byte) pairs.
#include "platform/codeset.h"

#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime.h"
#include "platform/utf.h"

namespace {

std::atomic<int32_t> g_codeset{-1}; // -1: not read from the environment yet

// Only a to z are folded, by hand, so the locale has no say in the comparison. The loop stops at
// the end of the shorter text, and the last test is true only when both end there: "ibm037" equals
// "IBM037", while "IBM03" does not.
bool equal_nocase(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return *a == *b;
}

// XD_CODESET value to a code set; unknown or unset values give UTF-8.
int32_t codeset_from_env() {
    const char *v = getenv("XD_CODESET");
    if (v == nullptr) return XD_CODESET_UTF8;
    if (equal_nocase(v, "IBM-037") || equal_nocase(v, "IBM037")) return XD_CODESET_IBM037;
    if (equal_nocase(v, "IBM-1140") || equal_nocase(v, "IBM1140")) return XD_CODESET_IBM1140;
    if (equal_nocase(v, "none")) return XD_CODESET_NONE;
    return XD_CODESET_UTF8;
}

// The ok flag is set last, when all three tables are filled. table_for hands out a table only with
// ok set, so code that gets one from it may index the arrays without further checks.
struct SbcsTable {
    bool ok = false;
    uint32_t to_unicode[256];
    int32_t ascii_to_byte[128];                     // -1 when missing
    std::vector<std::pair<uint32_t, uint8_t>> from; // sorted by code point
};

// Decodes every byte of a single-byte code set through iconv.
void build_table(const char *iconv_name, SbcsTable &t) {
    iconv_t cd = iconv_open("UTF-32LE", iconv_name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    bool ok = true;
    for (int b = 0; b < 256 && ok; ++b) {
        char in = static_cast<char>(b);
        unsigned char outb[8];
        char *ip = &in;
        char *op = reinterpret_cast<char *>(outb);
        size_t il = 1, ol = sizeof outb;
        // A call without buffers puts the converter back in its initial state, so that each byte
        // is decoded on its own and not as a continuation of the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Eight bytes of room and four left over mean exactly one UTF-32 unit was written. A byte
        // that decodes to nothing, or to more than one character, fails the whole table.
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 4) {
            ok = false;
            break;
        }
        // The bytes are put together by hand as little-endian, to match the requested UTF-32LE
        // whatever the host's byte order: 41 00 00 00 gives 0x41.
        t.to_unicode[b] = static_cast<uint32_t>(outb[0]) | (static_cast<uint32_t>(outb[1]) << 8) |
                          (static_cast<uint32_t>(outb[2]) << 16) |
                          (static_cast<uint32_t>(outb[3]) << 24);
    }
    iconv_close(cd);
    if (!ok) return;
    for (int c = 0; c < 128; ++c) t.ascii_to_byte[c] = -1;
    t.from.reserve(256);
    for (int b = 0; b < 256; ++b) {
        uint32_t u = t.to_unicode[b];
        t.from.emplace_back(u, static_cast<uint8_t>(b));
        // The first byte found for an ASCII character stays, so if two bytes decode to the same
        // one, the lower byte is used for encoding.
        if (u < 128 && t.ascii_to_byte[u] < 0) t.ascii_to_byte[u] = b;
    }
    // Pairs order by code point and then by byte, which sbcs_byte_for's binary search depends on.
    std::sort(t.from.begin(), t.from.end());
    t.ok = true;
}

SbcsTable g_tables[2];
std::once_flag g_table_once[2];

const SbcsTable *table_for(int32_t codeset) {
    int k;
    const char *name;
    if (codeset == XD_CODESET_IBM037) {
        k = 0;
        name = "IBM037";
    } else if (codeset == XD_CODESET_IBM1140) {
        k = 1;
        name = "IBM1140";
    } else {
        return nullptr;
    }
    try {
        // Threads that arrive during the build wait for it, and after that the table is only read.
        // When iconv does not know the name, build_table returns normally, so the flag is spent
        // and the code set stays unavailable for the life of the process. An exception leaves the
        // flag unset, and the next call tries again.
        std::call_once(g_table_once[k], [k, name] { build_table(name, g_tables[k]); });
    } catch (...) {
        return nullptr;
    }
    return g_tables[k].ok ? &g_tables[k] : nullptr;
}

// Gives the byte for a code point, or -1 when the code set has none; the caller puts in the
// substitute.
int sbcs_byte_for(const SbcsTable &t, uint32_t cp) {
    if (cp < 128) return t.ascii_to_byte[cp];
    // Byte 0 makes this the smallest possible pair for cp, so the search lands on the first entry
    // of that code point if there is one, and otherwise on a larger one, which the next test
    // rejects.
    auto it = std::lower_bound(t.from.begin(), t.from.end(), std::make_pair(cp, uint8_t{0}));
    if (it != t.from.end() && it->first == cp) return it->second;
    return -1;
}

const unsigned char kEbcdicSubstitute = 0x3F;

// Conversion by cobstringconvert's codes; RT_CONVERT_* result.
int32_t convert_codes(const char *src, size_t n, int32_t from, int32_t to, std::string &out) {
    int32_t cs = rt_get_codeset();
    // This comes before the codes are looked at, so with the code set "none" even unknown codes
    // give RT_CONVERT_UNAVAILABLE.
    if (cs == XD_CODESET_NONE) return RT_CONVERT_UNAVAILABLE;
    bool known_from = from == XD_CODE_PROGRAM || from == XD_CODE_DOCUMENT;
    bool known_to = to == XD_CODE_PROGRAM || to == XD_CODE_DOCUMENT;
    if (!known_from || !known_to) return RT_CONVERT_BAD_ARGUMENT;
    // The table is required even when from equals to, where the bytes are only copied. It also
    // means that a failed conversion further down can only be due to the input.
    if (xd_cs::is_ebcdic(cs) && table_for(cs) == nullptr) return RT_CONVERT_UNAVAILABLE;
    if (from == to) {
        // Any byte sequence is a text in a single-byte code set, so only UTF-8 has something to
        // check here.
        bool valid = (from == XD_CODE_DOCUMENT || !xd_cs::is_ebcdic(cs)) ? xd_cs::utf8_valid(src, n)
                                                                       : true;
        if (!valid) return RT_CONVERT_INVALID;
        out.assign(src, n);
        return RT_CONVERT_OK;
    }
    bool ok = from == XD_CODE_PROGRAM ? xd_cs::program_to_utf8(cs, src, n, true, out)
                                      : xd_cs::utf8_to_program(cs, src, n, out);
    return ok ? RT_CONVERT_OK : RT_CONVERT_INVALID;
}

// Both codes are UTF-8 (a UTF-8 program code set): the text is checked and
// copied as it stands, as much of it as fits on a character boundary.
int32_t copy_utf8(const char *src, int32_t src_len, char *dest, int32_t *dest_len) {
    size_t n = static_cast<size_t>(src_len);
    // The check comes before the length query, so a query on malformed text fails too; it then
    // leaves *dest_len as it was.
    if (!xd_cs::utf8_valid(src, n)) {
        if (dest != nullptr) *dest_len = 0;
        return RT_CONVERT_INVALID;
    }
    if (dest == nullptr) {
        *dest_len = src_len;
        return RT_CONVERT_OK;
    }
    int32_t cap = *dest_len < 0 ? 0 : *dest_len;
    if (src_len <= cap) {
        if (n > 0) memcpy(dest, src, n);
        *dest_len = src_len;
        return RT_CONVERT_OK;
    }
    // With the four bytes 61 E2 82 AC and room for three, the cut falls on AC, steps back over 82
    // to E2, and one byte is copied.
    size_t part = xd_cs::utf8_boundary(src, n, static_cast<size_t>(cap));
    if (part > 0) memcpy(dest, src, part);
    *dest_len = static_cast<int32_t>(part);
    return RT_CONVERT_NO_ROOM;
}

} // namespace

namespace xd_cs {

// The end of the text gives false just like a malformed sequence, so a caller has to compare *i
// with n first, as utf8_to_program does.
bool utf8_next(const unsigned char *s, size_t n, size_t *i, uint32_t *cp) {
    if (*i >= n) return false;
    size_t k = xd_utf::utf8_decode(s + *i, n - *i, cp);
    *i += k;
    return k != 0;
}

void utf8_put(std::string &out, uint32_t cp) { xd_utf::utf8_append(out, cp); }

bool utf8_valid(const char *s, size_t n) {
    return xd_utf::utf8_valid(reinterpret_cast<const unsigned char *>(s), n);
}

size_t utf8_boundary(const char *s, size_t n, size_t m) {
    // Returning here also keeps the loop from reading s[n], which is past the text.
    if (m >= n) return n;
    // s[m] is the first byte cut off: step back while it continues a sequence.
    while (m > 0 && (static_cast<unsigned char>(s[m]) & 0xC0) == 0x80) --m;
    return m;
}

bool utf16le_to_utf8(const unsigned char *s, size_t n, std::string &out) {
    return xd_utf::utf16le_to_utf8(s, n, xd_utf::kFail, out);
}

bool utf8_to_utf16le(const char *s, size_t n, std::string &out) {
    return xd_utf::utf8_to_utf16le(reinterpret_cast<const unsigned char *>(s), n, out);
}

bool is_ebcdic(int32_t codeset) {
    return codeset == XD_CODESET_IBM037 || codeset == XD_CODESET_IBM1140;
}

// An unavailable table gives the substitute as well, so the result alone does not tell a missing
// character from a missing table.
unsigned char from_ascii(int32_t codeset, unsigned char c) {
    if (!is_ebcdic(codeset)) return c;
    const SbcsTable *t = table_for(codeset);
    if (t == nullptr || c >= 128 || t->ascii_to_byte[c] < 0) return kEbcdicSubstitute;
    return static_cast<unsigned char>(t->ascii_to_byte[c]);
}

int to_ascii(int32_t codeset, unsigned char b) {
    if (!is_ebcdic(codeset)) return b < 128 ? b : -1;
    const SbcsTable *t = table_for(codeset);
    if (t == nullptr) return -1;
    uint32_t u = t->to_unicode[b];
    return u < 128 ? static_cast<int>(u) : -1;
}

// The result is appended to out, not put in its place; utf8_to_program does the same.
bool program_to_utf8(int32_t codeset, const char *s, size_t n, bool strict, std::string &out) {
    if (!is_ebcdic(codeset)) {
        if (strict && !utf8_valid(s, n)) return false;
        out.append(s, n);
        return true;
    }
    const SbcsTable *t = table_for(codeset);
    if (t == nullptr) return false;
    // A character takes one byte in UTF-8 up to U+007F and two up to U+07FF. Half as much again is
    // an estimate for mixed text, and the string still grows when it falls short.
    out.reserve(out.size() + n + n / 2);
    // The cast matters where char is signed: byte 0xC1 would otherwise be a negative index.
    for (size_t i = 0; i < n; ++i) utf8_put(out, t->to_unicode[static_cast<unsigned char>(s[i])]);
    return true;
}

bool utf8_to_program(int32_t codeset, const char *s, size_t n, std::string &out) {
    if (!is_ebcdic(codeset)) {
        if (!utf8_valid(s, n)) return false;
        out.append(s, n);
        return true;
    }
    const SbcsTable *t = table_for(codeset);
    if (t == nullptr) return false;
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    out.reserve(out.size() + n);
    size_t i = 0;
    uint32_t cp;
    while (i < n) {
        // Malformed input is noticed only on reaching it, so out may already hold the characters
        // before it. A caller must drop out when the result is false.
        if (!utf8_next(u, n, &i, &cp)) return false;
        int b = sbcs_byte_for(*t, cp);
        out.push_back(static_cast<char>(b < 0 ? kEbcdicSubstitute : b));
    }
    return true;
}

} // namespace xd_cs

extern "C" {

int32_t rt_set_codeset(int32_t codeset) {
    if (codeset == -1) {
        g_codeset.store(codeset_from_env());
        return 0;
    }
    // The range test relies on the XD_CODESET_* values being contiguous, with UTF8 the lowest and
    // NONE the highest.
    if (codeset < XD_CODESET_UTF8 || codeset > XD_CODESET_NONE) return -1;
    g_codeset.store(codeset);
    return 0;
}

int32_t rt_get_codeset(void) {
    int32_t cs = g_codeset.load();
    if (cs >= 0) return cs;
    int32_t expected = -1;
    // The value from the environment is stored only if the setting is still -1, so a concurrent
    // rt_set_codeset is not overwritten. The load after it returns whichever value won.
    g_codeset.compare_exchange_strong(expected, codeset_from_env());
    return g_codeset.load();
}

// On entry *dest_len is the room at dest, on return the bytes written. A null dest asks only for
// the length needed.
int32_t cobstringconvert(const char *src, int32_t src_len, int32_t from, char *dest,
                         int32_t *dest_len, int32_t to, int32_t reserved, int32_t *state) {
    (void)reserved;
    if (state != nullptr) *state = 0;
    if (dest_len == nullptr || src_len < 0 || (src == nullptr && src_len > 0))
        return RT_CONVERT_BAD_ARGUMENT;
    if (src == nullptr) src = "";
    int32_t cs = rt_get_codeset();
    // With a UTF-8 program code set and two known codes nothing needs converting, so no
    // intermediate string is built. Unknown codes go on to convert_codes, which reports them.
    if (cs != XD_CODESET_NONE && !xd_cs::is_ebcdic(cs) &&
        (from == XD_CODE_PROGRAM || from == XD_CODE_DOCUMENT) &&
        (to == XD_CODE_PROGRAM || to == XD_CODE_DOCUMENT))
        return copy_utf8(src, src_len, dest, dest_len);
    try {
        std::string out;
        int32_t rc = convert_codes(src == nullptr ? "" : src, static_cast<size_t>(src_len), from,
                                   to, out);
        if (rc != RT_CONVERT_OK) {
            if (dest != nullptr) *dest_len = 0;
            return rc;
        }
        // The length has to fit an int32_t, and decoding EBCDIC to UTF-8 can make a text longer
        // than src_len.
        if (out.size() > 0x7FFFFFFFu) return RT_CONVERT_NO_ROOM;
        int32_t need = static_cast<int32_t>(out.size());
        if (dest == nullptr) {
            *dest_len = need;
            return RT_CONVERT_OK;
        }
        int32_t cap = *dest_len < 0 ? 0 : *dest_len;
        if (need <= cap) {
            memcpy(dest, out.data(), out.size());
            *dest_len = need;
            return RT_CONVERT_OK;
        }
        // Write the part that fits, ending on a whole character.
        size_t part = static_cast<size_t>(cap);
        // EBCDIC output may be cut anywhere, one byte being one character; UTF-8 output has to be
        // cut back to a boundary.
        bool utf8_out = to == XD_CODE_DOCUMENT || !xd_cs::is_ebcdic(rt_get_codeset());
        if (utf8_out) part = xd_cs::utf8_boundary(out.data(), out.size(), part);
        memcpy(dest, out.data(), part);
        *dest_len = static_cast<int32_t>(part);
        return RT_CONVERT_NO_ROOM;
    } catch (...) {
        // No exception may leave through the C interface; running out of memory for the string
        // ends here.
        return RT_CONVERT_NO_MEMORY;
    }
}

} // extern "C"
