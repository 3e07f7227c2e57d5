// Scans of UTF-16 text for the first of a few units (the raw start-tag and
// attribute-value scans of event mode): eight units at a time where SSE2
// is there, one at a time otherwise and for the last units.
#ifndef XD_PARSER_UNIT_SCAN_H
#define XD_PARSER_UNIT_SCAN_H

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
