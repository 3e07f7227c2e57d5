// The library's one text codec: UTF-8 and UTF-16 reading and writing.
//
// Each direction is one decoder (bytes or units to code points) combined
// with a sink: a counter that adds up the bytes a code point takes, or a
// writer that stores them. Measuring a text and writing it run through the
// same decoder, so the size can never differ from what is written.
//
// Lone surrogates. A high surrogate (D800..DBFF) pairs only with a low
// surrogate (DC00..DFFF) right after it; every other surrogate unit is lone.
// The strict decoder reports a lone unit as kLone, one unit at a time; a
// conversion either fails there or writes its replacement character in its
// place (xd_utf::kFail or a replacement code point), nothing else.
//
// The parser variant (decode_utf16_parser) is the exception kept for the
// texts of XML PARSE events: it reproduces byte for byte what the parser
// library's UTF-8 transcoder writes, see its comment.
#ifndef XD_PLATFORM_UTF_H
#define XD_PLATFORM_UTF_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace xd_utf {

// Decoder result for a lone surrogate unit.
const uint32_t kLone = 0xFFFFFFFFu;
// Conversion setting: a lone surrogate makes the conversion fail.
const uint32_t kFail = 0xFFFFFFFFu;

// ---- UTF-8 -------------------------------------------------------------

// Decodes the UTF-8 sequence at s (n >= 1 bytes left). Returns its length
// (1..4) with the code point in *cp, or 0 when the bytes are not a
// well-formed sequence: a stray continuation byte, a lead byte C0, C1 or
// F5..FF, an overlong form, a surrogate code point, a value above U+10FFFF
// or a sequence cut short by the end of the text.
inline size_t utf8_decode(const unsigned char *s, size_t n, uint32_t *cp) {
    unsigned char c = s[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t len;
    uint32_t v, min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, v = c & 0x1Fu, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, v = c & 0x0Fu, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, v = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (size_t j = 1; j < len; ++j) {
        unsigned char d = s[j];
        if ((d & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (d & 0x3Fu);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

// Bytes of the UTF-8 form of a code point (at most U+10FFFF).
inline size_t utf8_size(uint32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of a code point (at most U+10FFFF) at out; returns
// the number of bytes, utf8_size(cp).
inline size_t utf8_encode(uint32_t cp, unsigned char *out) {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

// Appends the UTF-8 form of a code point (at most U+10FFFF).
inline void utf8_append(std::string &out, uint32_t cp) {
    unsigned char b[4];
    out.append(reinterpret_cast<const char *>(b), utf8_encode(cp, b));
}

// Bytes of the well-formed UTF-8 (utf8_decode's rules) that the n bytes
// start with: n when they all are.
size_t utf8_valid_prefix(const unsigned char *s, size_t n);

// True when the n bytes are well-formed UTF-8.
bool utf8_valid(const unsigned char *s, size_t n);

// ---- UTF-16 ------------------------------------------------------------

// Units of a UTF-16 text: native 16-bit units, or little-endian byte pairs.
struct Units16 {
    const uint16_t *p;
    uint32_t at(size_t i) const { return p[i]; }
};
struct UnitsLE {
    const unsigned char *p;
    uint32_t at(size_t i) const {
        return static_cast<uint32_t>(p[2 * i]) | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
    }
};

// The strict decoder: the code point at unit i (i < count) in *cp and the
// units it takes (1 or 2); a lone surrogate is kLone taking one unit.
template <class Src> inline size_t decode_utf16(const Src &s, size_t i, size_t count, uint32_t *cp) {
    uint32_t u = s.at(i);
    if (u < 0xD800 || u > 0xDFFF) {
        *cp = u;
        return 1;
    }
    if (u <= 0xDBFF && i + 1 < count) {
        uint32_t l = s.at(i + 1);
        if (l >= 0xDC00 && l <= 0xDFFF) {
            *cp = 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00);
            return 2;
        }
    }
    *cp = kLone;
    return 1;
}

// The parser variant, for XML PARSE event texts: what the parser library's
// UTF-8 transcoder writes with replacement characters. A high surrogate
// takes the next unit as its partner whatever it is (a value beyond
// U+10FFFF becomes a space), a high surrogate in the last unit ends the text
// (returns 0) and a lone low surrogate is written like any other BMP unit.
template <class Src>
inline size_t decode_utf16_parser(const Src &s, size_t i, size_t count, uint32_t *cp) {
    uint32_t u = s.at(i);
    if (u < 0xD800 || u > 0xDBFF) {
        *cp = u;
        return 1;
    }
    if (i + 1 >= count)
        return 0;
    uint32_t v = ((u - 0xD800) << 10) + (s.at(i + 1) - 0xDC00u + 0x10000u);
    *cp = v < 0x110000 ? v : ' ';
    return 2;
}

// Writes the UTF-16 form of a code point (at most U+10FFFF) at out; returns
// the number of units (1 or 2).
inline size_t utf16_encode(uint32_t cp, uint16_t *out) {
    if (cp < 0x10000) {
        out[0] = static_cast<uint16_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = static_cast<uint16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

// ---- Sinks -------------------------------------------------------------

// Adds up the UTF-8 bytes; wide enough for any count in a 32-bit build.
struct Utf8Counter {
    uint64_t bytes = 0;
    void ascii4(const uint16_t *) { bytes += 4; }
    void put(uint32_t cp) { bytes += utf8_size(cp); }
};

// Stores UTF-8 bytes at o (which has room for them).
struct Utf8Writer {
    unsigned char *o;
    void ascii4(const uint16_t *u) {
        o[0] = static_cast<unsigned char>(u[0]);
        o[1] = static_cast<unsigned char>(u[1]);
        o[2] = static_cast<unsigned char>(u[2]);
        o[3] = static_cast<unsigned char>(u[3]);
        o += 4;
    }
    void put(uint32_t cp) { o += utf8_encode(cp, o); }
};

// Appends UTF-8 bytes to a string.
struct Utf8Appender {
    std::string &out;
    void ascii4(const uint16_t *u) {
        for (size_t j = 0; j < 4; ++j)
            out.push_back(static_cast<char>(u[j]));
    }
    void put(uint32_t cp) { utf8_append(out, cp); }
};

// Runs count units through a decoder into a sink. `lone` is kFail or the
// code point written for a lone surrogate. Returns false when a lone
// surrogate makes it fail (the sink then holds what came before). Native
// units go four at a time while they are ASCII.
template <class Sink> struct Utf16ToUtf8 {
    template <class Decode>
    static bool run(Decode decode, const uint16_t *src, size_t count, uint32_t lone, Sink &sink) {
        Units16 s{src};
        size_t i = 0;
        while (i < count) {
            while (i + 4 <= count) {
                uint64_t w;
                memcpy(&w, src + i, 8);
                if ((w & 0xFF80FF80FF80FF80ull) != 0)
                    break;
                sink.ascii4(src + i);
                i += 4;
            }
            if (i >= count)
                break;
            if (src[i] < 0x80) {
                sink.put(src[i++]);
                continue;
            }
            if (!step(decode, s, &i, count, lone, sink))
                return i >= count; // the parser variant stops at a last high surrogate
        }
        return true;
    }
    template <class Decode, class Src>
    static bool run_units(Decode decode, const Src &s, size_t count, uint32_t lone, Sink &sink) {
        size_t i = 0;
        while (i < count)
            if (!step(decode, s, &i, count, lone, sink))
                return i >= count;
        return true;
    }
    template <class Decode, class Src>
    static bool step(Decode decode, const Src &s, size_t *i, size_t count, uint32_t lone,
                     Sink &sink) {
        uint32_t cp = 0;
        size_t used = decode(s, *i, count, &cp);
        if (used == 0) {
            *i = count;
            return false;
        }
        if (cp == kLone) {
            if (lone == kFail)
                return false;
            cp = lone;
        }
        sink.put(cp);
        *i += used;
        return true;
    }
};

// ---- Whole conversions -------------------------------------------------

// Native units to UTF-8 with the strict decoder: the number of bytes
// (SIZE_MAX when it does not fit or a lone surrogate fails) and the bytes
// written to out (room for utf8_length's count). `lone` as above.
size_t utf16_utf8_length(const uint16_t *src, size_t count, uint32_t lone);
size_t utf16_utf8_write(const uint16_t *src, size_t count, uint32_t lone, char *out);

// The same two steps with the parser variant; neither can fail but by size.
size_t utf16_utf8_length_parser(const uint16_t *src, size_t count);
size_t utf16_utf8_write_parser(const uint16_t *src, size_t count, char *out);

// UTF-16LE bytes (n, even) appended to out as UTF-8; false for an odd n or
// a lone surrogate when lone is kFail.
bool utf16le_to_utf8(const unsigned char *s, size_t n, uint32_t lone, std::string &out);
// UTF-8 appended to out as UTF-16LE bytes; false for malformed UTF-8.
bool utf8_to_utf16le(const unsigned char *s, size_t n, std::string &out);

} // namespace xd_utf

#endif
