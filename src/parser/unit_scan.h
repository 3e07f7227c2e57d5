// Scans over UTF-16 units that the event-mode handler makes for every
// event: narrowing a short ASCII text to its bytes, and matching a run of
// character data against the raw document text. Eight units at a time with
// SSE2 (a last block of eight may overlap the one before it, whose units
// are already known to pass), four at a time otherwise, then unit by unit.
// Nothing is read before a text's first unit or past its last.
#ifndef XD_PARSER_UNIT_SCAN_H
#define XD_PARSER_UNIT_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The scans are made for every event: always inlined into their callers.
#define XD_UNIT_SCAN_INLINE inline __attribute__((always_inline))

namespace xd_unit_scan_detail {
// True when each of the two units in w lies in 1..0x7F (taking 1 from a
// unit below 0x80 sets its top bit only when it is 0).
inline bool ascii2(uint32_t w) {
    return (w & 0xFF80FF80u) == 0 && ((w - 0x00010001u) & 0x80008000u) == 0;
}
// The same for four units.
inline bool ascii4(uint64_t w) {
    return (w & 0xFF80FF80FF80FF80ull) == 0 &&
           ((w - 0x0001000100010001ull) & 0x8000800080008000ull) == 0;
}
// The low bytes of the four units in w (low unit first), as 4 bytes.
inline uint32_t low_bytes4(uint64_t w) {
    w = (w | (w >> 8)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(w | (w >> 16));
}
} // namespace xd_unit_scan_detail

// When each of the n units at t lies in 1..0x7F, writes them as n bytes at
// out (nothing past out[n - 1]) and returns true: the UTF-8 form without
// a NUL. Otherwise returns false, having written some of out[0..n) or none.
// Texts of fewer than 16 units take two blocks that may overlap (of 2, 4
// or 8 units) without a loop.
XD_UNIT_SCAN_INLINE bool xd_narrow_ascii(const char16_t *t, size_t n, char *out) {
    using namespace xd_unit_scan_detail;
    if (n < 4) {
        if (n >= 2) {
            uint32_t a, b;
            std::memcpy(&a, t, 4);
            std::memcpy(&b, t + n - 2, 4);
            if (!ascii2(a) || !ascii2(b))
                return false;
            out[0] = static_cast<char>(a);
            out[1] = static_cast<char>(a >> 16);
            out[n - 2] = static_cast<char>(b);
            out[n - 1] = static_cast<char>(b >> 16);
            return true;
        }
        if (n == 1) {
            if (static_cast<unsigned>(t[0]) - 1u >= 0x7Fu)
                return false;
            out[0] = static_cast<char>(t[0]);
        }
        return true;
    }
#if defined(__SSE2__)
    // Saturating to bytes keeps 1..0x7F as they are and makes every other
    // unit 0 (above 0x7FFF) or a byte with its top bit set.
    const __m128i zero = _mm_setzero_si128();
    if (n < 8) {
        // The first four units and the last four, as eight bytes.
        __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t));
        __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t + n - 4));
        __m128i p = _mm_packus_epi16(_mm_unpacklo_epi64(a, b), zero);
        if ((_mm_movemask_epi8(_mm_or_si128(p, _mm_cmpeq_epi8(p, zero))) & 0xFF) != 0)
            return false;
        const uint32_t la = static_cast<uint32_t>(_mm_cvtsi128_si32(p));
        const uint32_t lb = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(p, 4)));
        std::memcpy(out + n - 4, &lb, 4);
        std::memcpy(out, &la, 4);
        return true;
    }
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i + 8));
        __m128i p = _mm_packus_epi16(a, b);
        if (_mm_movemask_epi8(_mm_or_si128(p, _mm_cmpeq_epi8(p, zero))) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), p);
    }
    while (i < n) {
        const size_t at = i + 8 <= n ? i : n - 8;
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + at));
        __m128i p = _mm_packus_epi16(a, a);
        if (_mm_movemask_epi8(_mm_or_si128(p, _mm_cmpeq_epi8(p, zero))) != 0)
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + at), p);
        i = at + 8;
    }
#else
    if (n < 8) {
        uint64_t a, b;
        std::memcpy(&a, t, 8);
        std::memcpy(&b, t + n - 4, 8);
        if (!ascii4(a) || !ascii4(b))
            return false;
        const uint32_t la = low_bytes4(a), lb = low_bytes4(b);
        std::memcpy(out + n - 4, &lb, 4);
        std::memcpy(out, &la, 4);
        return true;
    }
    for (size_t i = 0; i < n;) {
        const size_t at = i + 4 <= n ? i : n - 4;
        uint64_t w;
        std::memcpy(&w, t + at, 8);
        if (!ascii4(w))
            return false;
        const uint32_t l = low_bytes4(w);
        std::memcpy(out + at, &l, 4);
        i = at + 4;
    }
#endif
    return true;
}

// The number of leading units at which the raw text (raw_n units) and a
// run (run_n units) are equal and the raw unit is neither "&" nor a
// carriage return: what matching the run against the raw text takes as
// plain text before it has to look closer. At most the smaller length.
XD_UNIT_SCAN_INLINE size_t xd_same_plain_units(const char16_t *raw, size_t raw_n,
                                               const char16_t *run, size_t run_n) {
    const size_t m = raw_n < run_n ? raw_n : run_n;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi16(u'&');
    const __m128i cr = _mm_set1_epi16(0x0D);
    if (m >= 4 && m < 8) {
        // The first four units in the low half, the last four in the high
        // half: the first unit that stops the match is the first in the
        // low half, or else in the high half (the halves overlap).
        __m128i a =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(raw)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i *>(raw + m - 4)));
        __m128i b =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(run)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i *>(run + m - 4)));
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi16(a, amp), _mm_cmpeq_epi16(a, cr));
        unsigned good =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(stop, _mm_cmpeq_epi16(a, b))));
        if ((good & 0xFFu) != 0xFFu)
            return static_cast<size_t>(__builtin_ctz(~good)) / 2;
        if (good != 0xFFFFu)
            return m - 4 + static_cast<size_t>(__builtin_ctz(~good >> 8)) / 2;
        return m;
    }
    if (m >= 8) {
        // Sixteen units a round while they last.
        for (; k + 16 <= m; k += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(raw + k));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run + k));
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(raw + k + 8));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run + k + 8));
            __m128i good_ab =
                _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi16(a, amp), _mm_cmpeq_epi16(a, cr)),
                                 _mm_cmpeq_epi16(a, b));
            __m128i good_cd =
                _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi16(c, amp), _mm_cmpeq_epi16(c, cr)),
                                 _mm_cmpeq_epi16(c, d));
            if (_mm_movemask_epi8(_mm_and_si128(good_ab, good_cd)) != 0xFFFF) {
                const uint32_t good = static_cast<uint32_t>(_mm_movemask_epi8(good_ab)) |
                                      static_cast<uint32_t>(_mm_movemask_epi8(good_cd)) << 16;
                return k + static_cast<size_t>(__builtin_ctz(~good)) / 2;
            }
        }
        while (k < m) {
            const size_t at = k + 8 <= m ? k : m - 8;
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(raw + at));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run + at));
            __m128i stop = _mm_or_si128(_mm_cmpeq_epi16(a, amp), _mm_cmpeq_epi16(a, cr));
            unsigned good = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_andnot_si128(stop, _mm_cmpeq_epi16(a, b))));
            if (good != 0xFFFFu)
                return at + static_cast<size_t>(__builtin_ctz(~good)) / 2;
            k = at + 8;
        }
        return m;
    }
#else
    for (; k + 4 <= m; k += 4) {
        uint64_t a, b;
        std::memcpy(&a, raw + k, 8);
        std::memcpy(&b, run + k, 8);
        if (a != b)
            break;
        // A unit of a equal to "&" or CR: xor makes it 0, found as in
        // xd_narrow_ascii (with the other units' top bits kept out).
        const uint64_t x = a ^ 0x0026002600260026ull, y = a ^ 0x000D000D000D000Dull;
        if ((((x - 0x0001000100010001ull) & ~x) | ((y - 0x0001000100010001ull) & ~y)) &
            0x8000800080008000ull)
            break;
    }
#endif
    while (k < m && raw[k] == run[k] && raw[k] != u'&' && raw[k] != 0x0D)
        ++k;
    return k;
}

// ---- Searches ---------------------------------------------------------

// Index of the first unit in t[from, to) that is a, b or c (the same unit
// may be given twice), or to when there is none. Reads no unit at or past
// to.
inline size_t xd_find_units(const char16_t *t, size_t from, size_t to, char16_t a, char16_t b,
                            char16_t c) {
#if defined(__SSE2__)
    const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
    const __m128i wb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i wc = _mm_set1_epi16(static_cast<short>(c));
    while (from < to && to - from >= 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + from));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, wa), _mm_cmpeq_epi16(u, wb)),
                                         _mm_cmpeq_epi16(u, wc));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (bits != 0)
            return from + (static_cast<unsigned>(__builtin_ctz(bits)) >> 1);
        from += 8;
    }
#endif
    for (; from < to; ++from) {
        const char16_t u = t[from];
        if (u == a || u == b || u == c)
            return from;
    }
    return to;
}

// Index of the first "&", "<" or ">" among the n units at t; n when there
// is none.
XD_UNIT_SCAN_INLINE size_t xd_find_ref_or_markup(const char16_t *t, size_t n) {
    return xd_find_units(t, 0, n, u'&', u'<', u'>');
}

// Index of the first ">" in t[from, to) outside quotes (a quote, " or ',
// opens at from or later and closes at the next unit the same), or to when
// there is none. Reads no unit at or past to.
inline size_t xd_tag_end(const char16_t *t, size_t from, size_t to) {
    for (;;) {
        from = xd_find_units(t, from, to, u'"', u'\'', u'>');
        if (from >= to || t[from] == u'>')
            return from;
        const char16_t quote = t[from];
        from = xd_find_units(t, from + 1, to, quote, quote, quote);
        if (from >= to)
            return to;
        ++from;
    }
}

#endif
