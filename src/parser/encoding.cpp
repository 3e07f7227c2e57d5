// Conversion of the caller's document to UTF-16, the line index, and the
// quoted-value reader shared by the declaration and attribute scans.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <typeinfo>
#include <vector>

#include <xercesc/util/XMLUTF8Transcoder.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/encoding.h"

#include "platform/alloc.h"
#include "platform/utf.h"

static_assert(sizeof(XMLCh) == sizeof(uint16_t), "XMLCh is a UTF-16 unit");

namespace {

// Units converted per transcoder call when the document becomes UTF-16.
const size_t kSizesBlock = 65536;

// Widens the leading ASCII bytes of b (at most n) to units at out and
// returns how many it took: sixteen at a time with SSE2, eight at a time
// otherwise, then byte by byte up to the first byte above 0x7F. Every
// block of bytes is read before its units are stored, and the units of a
// block end no later than 16 bytes past the block's end measured from out,
// so the in-place conversion (units written at twice the offset of bytes
// that lie n bytes further on) never overwrites a byte it has not read.
size_t widen_ascii_run(const unsigned char *b, size_t n, XMLCh *out) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (k + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        if (_mm_movemask_epi8(v) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k + 8), _mm_unpackhi_epi8(v, zero));
        k += 16;
    }
#endif
    while (k + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, b + k, 8);
        if ((w & 0x8080808080808080ull) != 0)
            break;
        XMLCh wide[8];
        for (size_t j = 0; j < 8; ++j)
            wide[j] = static_cast<XMLCh>((w >> (8 * j)) & 0xFF);
        std::memcpy(out + k, wide, sizeof wide);
        k += 8;
    }
    while (k < n && b[k] < 0x80) {
        out[k] = b[k];
        ++k;
    }
    return k;
}

// Copies the ASCII bytes from bytes[at] as units to out[*produced]; returns
// the index of the first other byte, or n.
size_t widen_ascii(const unsigned char *bytes, size_t at, size_t n, XMLCh *out,
                   XMLSize_t *produced) {
    size_t k = widen_ascii_run(bytes + at, n - at, out + *produced);
    *produced += static_cast<XMLSize_t>(k);
    return at + k;
}

// Locale multibyte conversion. A wchar_t above the 16-bit range becomes a
// surrogate pair.
XMLCh *locale_to_utf16(const unsigned char *bytes, size_t n, uint32_t *len) {
    *len = 0;
    std::vector<char> copy(bytes, bytes + n);
    copy.push_back('\0');
    size_t count = std::mbstowcs(nullptr, copy.data(), 0);
    std::vector<wchar_t> wide;
    if (count != static_cast<size_t>(-1) && count > 0) {
        wide.assign(count + 1, L'\0');
        std::mbstowcs(wide.data(), copy.data(), count + 1);
    } else {
        // Byte by byte, "?" for every byte that does not convert.
        wide.reserve(n + 1);
        std::mbtowc(nullptr, nullptr, 0);
        for (size_t i = 0; i < n; ++i) {
            wchar_t w = 0;
            int r = std::mbtowc(&w, copy.data() + i, 1);
            if (r < 0) {
                std::mbtowc(nullptr, nullptr, 0);
                w = L'?';
            }
            wide.push_back(w);
        }
        wide.push_back(L'\0');
    }
    size_t units = 0;
    for (size_t i = 0; wide[i] != 0; ++i)
        units += static_cast<uint32_t>(wide[i]) > 0xFFFF ? 2 : 1;
    XMLCh *out = static_cast<XMLCh *>(xd_calloc(units + 1, sizeof(XMLCh)));
    if (out == nullptr)
        return nullptr;
    size_t k = 0;
    for (size_t i = 0; wide[i] != 0; ++i) {
        uint32_t c = static_cast<uint32_t>(wide[i]);
        if (c > 0xFFFF && c <= 0x10FFFF) {
            c -= 0x10000;
            out[k++] = static_cast<XMLCh>(0xD800 + (c >> 10));
            out[k++] = static_cast<XMLCh>(0xDC00 + (c & 0x3FF));
        } else {
            out[k++] = static_cast<XMLCh>(c > 0xFFFF ? '?' : c);
        }
    }
    *len = static_cast<uint32_t>(k);
    return out;
}

} // namespace

bool xd_from_utf16(xercesc::XMLTranscoder *transcoder, const XMLCh *src, size_t count, char *dest,
                   size_t room, size_t *written) {
    XMLSize_t done = 0, out = 0;
    try {
        // Transcoders work in blocks: keep going until the units are used.
        while (done < count && out < room) {
            XMLSize_t eaten = 0;
            XMLSize_t got = transcoder->transcodeTo(src + done, count - done,
                                                    reinterpret_cast<XMLByte *>(dest) + out,
                                                    room - out, eaten,
                                                    xercesc::XMLTranscoder::UnRep_RepChar);
            if (eaten == 0)
                break;
            done += eaten;
            out += got;
        }
    } catch (...) {
        *written = out;
        return false;
    }
    *written = out;
    return done == count;
}

XMLCh *xd_to_utf16(xercesc::XMLTranscoder *transcoder, const unsigned char *bytes, size_t n,
                   uint32_t *len) {
    *len = 0;
    if (transcoder != nullptr && n < UINT32_MAX) {
        // The transcoder reports the bytes of every unit: a block's worth at a time.
        const size_t block = n < kSizesBlock ? n : kSizesBlock;
        XMLCh *out = static_cast<XMLCh *>(xd_calloc(n + 1, sizeof(XMLCh)));
        unsigned char *sizes = static_cast<unsigned char *>(xd_malloc(block + 1));
        if (out == nullptr || sizes == nullptr) {
            xd_free(out);
            xd_free(sizes);
            return nullptr;
        }
        bool ok = true;
        XMLSize_t produced = 0;
        // The UTF-8 transcoder turns every ASCII byte into the same unit: ASCII
        // runs are widened here, and the transcoder gets each run of other
        // bytes (which ends where a character ends, or is invalid either way).
        const bool utf8 = typeid(*transcoder) == typeid(xercesc::XMLUTF8Transcoder);
        try {
            // Transcoders work in blocks: keep going until the input is used.
            XMLSize_t done = 0;
            while (done < n) {
                XMLSize_t count = n - done;
                if (utf8) {
                    done = widen_ascii(bytes, done, n, out, &produced);
                    if (done == n)
                        break;
                    size_t end = done + 1;
                    while (end < n && bytes[end] >= 0x80)
                        ++end;
                    count = end - done;
                }
                XMLSize_t eaten = 0;
                XMLSize_t room = n - produced < block ? n - produced : block;
                XMLSize_t got = transcoder->transcodeFrom(bytes + done, count, out + produced,
                                                          room, eaten, sizes);
                if (eaten == 0)
                    break;
                done += eaten;
                produced += got;
            }
            ok = done == n;
        } catch (...) {
            ok = false;
        }
        xd_free(sizes);
        if (ok) {
            out[produced] = 0;
            *len = static_cast<uint32_t>(produced);
            return out;
        }
        xd_free(out);
    }
    return locale_to_utf16(bytes, n, len);
}

bool xd_plain_utf8(const unsigned char *b, size_t n) {
    size_t i = 0;
    while (i < n) {
        // ASCII sixteen (with SSE2) or eight bytes at a time; a block with a
        // zero byte goes the slow way.
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
            if ((_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) != 0)
                break;
            i += 16;
        }
#endif
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, b + i, 8);
            if (((w | ((w - 0x0101010101010101ull) & ~w)) & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        unsigned char c = b[i];
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        size_t k = xd_utf::utf8_decode(b + i, n - i, &cp);
        if (k == 0)
            return false;
        i += k;
    }
    return true;
}

bool xd_plain_utf8_copy(const unsigned char *b, size_t n, unsigned char *dst, size_t *units) {
    size_t i = 0;
    size_t fewer = 0; // bytes beyond the units of the characters so far
    while (i < n) {
        // ASCII sixteen bytes at a time (stored before they are looked at:
        // every byte is copied anyway), then one character.
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
            if ((_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) != 0)
                break;
            i += 16;
        }
#endif
        if (i >= n)
            break;
        const unsigned char c = b[i];
        if (c != 0 && c < 0x80) {
            dst[i++] = c;
            continue;
        }
        uint32_t cp = 0;
        const size_t k = c == 0 ? 0 : xd_utf::utf8_decode(b + i, n - i, &cp);
        if (k == 0) {
            std::memcpy(dst + i, b + i, n - i);
            return false;
        }
        std::memcpy(dst + i, b + i, k);
        i += k;
        fewer += k - (cp >= 0x10000 ? 2 : 1);
    }
    *units = n - fewer;
    return true;
}

namespace {

// UTF-16 units of n bytes of plain UTF-8: every byte but a continuation
// byte starts one, a four-byte sequence two.
size_t count_units(const unsigned char *b, size_t n) {
    size_t units = 0;
    for (size_t i = 0; i < n; ++i)
        units += ((b[i] & 0xC0) != 0x80 ? 1 : 0) + (b[i] >= 0xF0 ? 1 : 0);
    return units;
}

// Decodes n bytes of UTF-8 at b into at most `room` units at out, going
// forward; a byte that does not decode stands for itself. Returns the units.
size_t decode_forward(const unsigned char *b, size_t n, XMLCh *out, size_t room) {
    size_t i = 0, u = 0;
    while (i < n && u < room) {
        const size_t ascii = widen_ascii_run(b + i, std::min(n - i, room - u), out + u);
        u += ascii;
        i += ascii;
        if (i >= n || u >= room)
            break;
        uint32_t cp = 0;
        size_t k = xd_utf::utf8_decode(b + i, n - i, &cp);
        if (k == 0) // not plain after all: the byte stands for itself
            cp = b[i], k = 1;
        uint16_t units[2];
        const size_t m = xd_utf::utf16_encode(cp, units);
        if (u + m > room)
            break;
        i += k;
        std::memcpy(out + u, units, m * sizeof(XMLCh));
        u += m;
    }
    return u;
}

} // namespace

XMLCh *xd_plain_utf8_to_utf16(void *block, size_t offset, size_t n, size_t units,
                              uint32_t *len) {
    *len = 0;
    if (n >= UINT32_MAX || n > (SIZE_MAX - 2) / 2 || offset > SIZE_MAX - n) {
        xd_free(block);
        return nullptr;
    }
    if (units == SIZE_MAX || units > n)
        units = count_units(static_cast<const unsigned char *>(block) + offset, n);
    // The units are written from the end backwards, over the bytes already
    // read: the unit u of a character goes to [2u, ...) once its bytes
    // (from offset + i on) are read, which is safe while 2u >= offset + i
    // (no byte still to be read lies there). Mostly ASCII text keeps to
    // that almost to its start; from where it does not, the bytes left
    // are decoded forwards from a copy.
    const size_t units_room = 2 * units + 2;
    const size_t need = units_room > offset + n ? units_room : offset + n;
    unsigned char *base = static_cast<unsigned char *>(xd_realloc(block, need));
    if (base == nullptr) {
        xd_free(block);
        return nullptr;
    }
    const unsigned char *b = base + offset;
    XMLCh *out = reinterpret_cast<XMLCh *>(base);
    size_t i = n, u = units;
    while (i > 0) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (i >= 16 && u >= 16 && 2 * (u - 16) >= offset + (i - 16)) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i - 16));
            if (_mm_movemask_epi8(v) != 0)
                break;
            i -= 16;
            u -= 16;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + u), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + u + 8), _mm_unpackhi_epi8(v, zero));
        }
        if (i == 0)
            break;
#endif
        // The character that ends at i.
        size_t start = i - 1;
        while (start > 0 && i - start < 4 && (b[start] & 0xC0) == 0x80)
            --start;
        uint32_t cp = 0;
        if (xd_utf::utf8_decode(b + start, i - start, &cp) != i - start)
            break;
        uint16_t pair[2];
        const size_t m = xd_utf::utf16_encode(cp, pair);
        if (m > u || 2 * (u - m) < offset + start)
            break;
        i = start;
        u -= m;
        std::memcpy(out + u, pair, m * sizeof(XMLCh));
    }
    if (i > 0) {
        unsigned char *rest = static_cast<unsigned char *>(xd_malloc(i));
        if (rest == nullptr) {
            xd_free(base);
            return nullptr;
        }
        std::memcpy(rest, b, i);
        const size_t got = decode_forward(rest, i, out, u);
        xd_free(rest);
        for (size_t k = got; k < u; ++k)
            out[k] = u'?'; // only for bytes that were not plain after all
    }
    out[units] = 0;
    // Fewer units than bytes: give back the rest.
    if (units_room < need) {
        if (void *smaller = xd_realloc(base, units_room))
            out = static_cast<XMLCh *>(smaller);
    }
    *len = static_cast<uint32_t>(units);
    return out;
}

namespace {

// The number of leading ASCII units of src (at most n), sixteen at a time
// with SSE2, then four at a time and one by one; with Store, their bytes
// are stored at out too.
template <bool Store>
inline size_t ascii_units(const uint16_t *src, size_t n, unsigned char *out) {
    size_t k = 0;
    if (n < 16) {
        // Short texts, most names and values: one by one.
        while (k < n && src[k] < 0x80) {
            if (Store)
                out[k] = static_cast<unsigned char>(src[k]);
            ++k;
        }
        return k;
    }
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (k + 16 <= n) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k + 8));
        __m128i ab = _mm_or_si128(a, b);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(ab, high), _mm_setzero_si128())) !=
            0xFFFF)
            break;
        if (Store)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_packus_epi16(a, b));
        k += 16;
    }
#endif
    while (k + 4 <= n) {
        uint64_t w;
        std::memcpy(&w, src + k, 8);
        if ((w & 0xFF80FF80FF80FF80ull) != 0)
            break;
        if (Store)
            for (size_t j = 0; j < 4; ++j)
                out[k + j] = static_cast<unsigned char>(w >> (16 * j));
        k += 4;
    }
    while (k < n && src[k] < 0x80) {
        if (Store)
            out[k] = static_cast<unsigned char>(src[k]);
        ++k;
    }
    return k;
}

// The units of the character at src[i] as the parser variant reads it: two
// for a high surrogate with a unit after it, none for one in the last unit
// (the text ends there), one otherwise.
size_t character_units(const uint16_t *src, size_t i, size_t n) {
    if (src[i] < 0xD800 || src[i] > 0xDBFF)
        return 1;
    return i + 1 < n ? 2 : 0;
}

} // namespace

// The parser variant of the text codec: the same decoder counts and writes,
// here one character at a time between runs of ASCII units (which every
// variant writes as their own bytes).
size_t xd_utf8_length(const XMLCh *text, uint32_t count) {
    if (text == nullptr)
        return 0;
    const uint16_t *src = reinterpret_cast<const uint16_t *>(text);
    uint64_t bytes = 0;
    size_t i = 0;
    while (i < count) {
        const size_t k = ascii_units<false>(src + i, count - i, nullptr);
        bytes += k;
        i += k;
        if (i >= count)
            break;
        const size_t units = character_units(src, i, count);
        if (units == 0)
            break;
        bytes += xd_utf::utf16_utf8_length_parser(src + i, units);
        i += units;
    }
    return bytes > SIZE_MAX - 4 ? SIZE_MAX : static_cast<size_t>(bytes);
}

size_t xd_utf8_write(const XMLCh *text, uint32_t count, char *out) {
    size_t bytes = 0;
    if (text != nullptr) {
        const uint16_t *src = reinterpret_cast<const uint16_t *>(text);
        unsigned char *o = reinterpret_cast<unsigned char *>(out);
        size_t i = 0;
        while (i < count) {
            const size_t k = ascii_units<true>(src + i, count - i, o + bytes);
            bytes += k;
            i += k;
            if (i >= count)
                break;
            const size_t units = character_units(src, i, count);
            if (units == 0)
                break;
            bytes += xd_utf::utf16_utf8_write_parser(src + i, units, out + bytes);
            i += units;
        }
    }
    out[bytes] = out[bytes + 1] = 0;
    if ((bytes & 1) != 0)
        out[bytes + 2] = 0;
    return bytes;
}

char *xd_utf16_to_utf8(const XMLCh *src, uint32_t count, size_t *n) {
    *n = 0;
    if (src != nullptr && count < 16) {
        // Most names and short values: all ASCII, one pass that finds out
        // and one that copies (what the two steps below make of them).
        uint16_t any = 0;
        for (uint32_t i = 0; i < count; ++i)
            any |= src[i];
        if (any < 0x80) {
            char *out = static_cast<char *>(xd_malloc(count + 2 + (count & 1)));
            if (out == nullptr)
                return nullptr;
            for (uint32_t i = 0; i < count; ++i)
                out[i] = static_cast<char>(src[i]);
            out[count] = out[count + 1] = 0;
            if ((count & 1) != 0)
                out[count + 2] = 0;
            *n = count;
            return out;
        }
    }
    const size_t bytes = xd_utf8_length(src, count);
    if (bytes == SIZE_MAX)
        return nullptr;
    char *out = static_cast<char *>(xd_malloc(bytes + 2 + (bytes & 1)));
    if (out == nullptr)
        return nullptr;
    *n = xd_utf8_write(src, count, out);
    return out;
}

bool xd_line_index_reach(XdLineIndex *ix, const XMLCh *text, uint32_t n, size_t lines) {
    if (ix->failed)
        return false;
    if (ix->starts == nullptr) {
        // A line every 64 units to start with; the table grows geometrically.
        ix->capacity = 64;
        ix->starts = static_cast<int32_t *>(xd_malloc(ix->capacity * sizeof(int32_t)));
        if (ix->starts == nullptr) {
            ix->failed = true;
            return false;
        }
        ix->starts[ix->used++] = 0;
    }
    uint32_t i = ix->next;
    if (text == nullptr)
        ix->complete = true;
    while (ix->used < lines && !ix->complete) {
        // Four units at a time while none is below 0x0E (no CR or LF).
        while (i + 4 <= n) {
            uint64_t w;
            std::memcpy(&w, text + i, 8);
            if (((w - 0x000E000E000E000Eull) & ~w & 0x8000800080008000ull) != 0)
                break;
            i += 4;
        }
        if (i >= n) {
            ix->complete = true;
            break;
        }
        XMLCh u = text[i++];
        if (u > 0x0D || (u != 0x0D && u != 0x0A))
            continue;
        if (u == 0x0D && i < n && text[i] == 0x0A)
            ++i;
        if (ix->used == ix->capacity) {
            size_t capacity = ix->capacity * 2;
            int32_t *grown =
                static_cast<int32_t *>(xd_realloc(ix->starts, capacity * sizeof(int32_t)));
            if (grown == nullptr) {
                xd_line_index_free(ix);
                ix->failed = true;
                return false;
            }
            ix->starts = grown;
            ix->capacity = capacity;
        }
        ix->starts[ix->used++] = static_cast<int32_t>(i);
    }
    ix->next = i;
    return true;
}

void xd_line_index_free(XdLineIndex *ix) {
    xd_free(ix->starts);
    *ix = XdLineIndex();
}

int32_t *xd_build_line_starts(const XMLCh *text, uint32_t n, int32_t *count) {
    *count = 0;
    XdLineIndex ix;
    if (!xd_line_index_reach(&ix, text, n, SIZE_MAX))
        return nullptr;
    *count = static_cast<int32_t>(ix.used);
    return ix.starts;
}

int xd_read_quoted(XMLCh *dest, const XMLCh *text, size_t *pos) {
    size_t p = *pos;
    while (text[p] != 0 && xd_is_xml_space(text[p]))
        ++p;
    XMLCh quote = text[p];
    if (quote != u'"' && quote != u'\'') {
        *pos = p;
        return 1;
    }
    ++p;
    size_t k = 0;
    while (text[p] != 0 && text[p] != quote)
        dest[k++] = text[p++];
    dest[k] = 0;
    if (text[p] == 0) {
        *pos = p;
        return 1;
    }
    *pos = p + 1;
    return 0;
}
