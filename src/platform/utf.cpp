// The text codec's whole conversions: each is a decoder run into a sink.
#include "platform/utf.h"

namespace xd_utf {

namespace {

// SIZE_MAX doubles as the failure result, so a 64-bit count too large for size_t, as a 32-bit
// build can meet, becomes SIZE_MAX instead of being cut short by the cast.
size_t fitted(uint64_t bytes) {
    // Room is kept for a few terminating bytes after the text.
    return bytes > SIZE_MAX - 4 ? SIZE_MAX : static_cast<size_t>(bytes);
}

// The decoders as function objects, so that each run inlines its decoder.
struct ParserDecode {
    template <class Src>
    size_t operator()(const Src &s, size_t i, size_t count, uint32_t *cp) const {
        return decode_utf16_parser(s, i, count, cp);
    }
};
struct StrictDecode {
    template <class Src>
    size_t operator()(const Src &s, size_t i, size_t count, uint32_t *cp) const {
        return decode_utf16(s, i, count, cp);
    }
};

} // namespace

size_t utf8_valid_prefix(const unsigned char *s, size_t n) {
    size_t i = 0;
    uint32_t cp;
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (n - i >= 8) {
            uint64_t w;
            memcpy(&w, s + i, 8);
            // The mask tests the top bit of each byte, so the result does not depend on the
            // machine's byte order.
            if ((w & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        // The eight-byte steps can end exactly at n, and utf8_decode reads its first byte
        // unchecked.
        if (i >= n)
            break;
        size_t k = utf8_decode(s + i, n - i, &cp);
        if (k == 0)
            return i;
        i += k;
    }
    return n;
}

bool utf8_valid(const unsigned char *s, size_t n) { return utf8_valid_prefix(s, n) == n; }

size_t utf16_utf8_length(const uint16_t *src, size_t count, uint32_t lone) {
    Utf8Counter c;
    if (!Utf16ToUtf8<Utf8Counter>::run(StrictDecode(), src, count, lone, c))
        return SIZE_MAX;
    return fitted(c.bytes);
}

size_t utf16_utf8_write(const uint16_t *src, size_t count, uint32_t lone, char *out) {
    Utf8Writer w{reinterpret_cast<unsigned char *>(out)};
    // The result is dropped: with kFail a lone surrogate ends the output early, and only the
    // length call reports it.
    Utf16ToUtf8<Utf8Writer>::run(StrictDecode(), src, count, lone, w);
    return static_cast<size_t>(reinterpret_cast<char *>(w.o) - out);
}

size_t utf16_utf8_length_parser(const uint16_t *src, size_t count) {
    Utf8Counter c;
    // kFail never applies here, since the parser decoder never yields kLone; a high surrogate in
    // the last unit just ends the text.
    Utf16ToUtf8<Utf8Counter>::run(ParserDecode(), src, count, kFail, c);
    return fitted(c.bytes);
}

size_t utf16_utf8_write_parser(const uint16_t *src, size_t count, char *out) {
    Utf8Writer w{reinterpret_cast<unsigned char *>(out)};
    Utf16ToUtf8<Utf8Writer>::run(ParserDecode(), src, count, kFail, w);
    return static_cast<size_t>(reinterpret_cast<char *>(w.o) - out);
}

bool utf16le_to_utf8(const unsigned char *s, size_t n, uint32_t lone, std::string &out) {
    if (n % 2 != 0)
        return false;
    // A unit takes at most 3 bytes and a surrogate pair 4, so n = 4 (two units) needs at most 6.
    out.reserve(out.size() + n + n / 2);
    Utf8Appender a{out};
    return Utf16ToUtf8<Utf8Appender>::run_units(StrictDecode(), UnitsLE{s}, n / 2, lone,
                                                a);
}

bool utf8_to_utf16le(const unsigned char *s, size_t n, std::string &out) {
    out.reserve(out.size() + 2 * n);
    size_t i = 0;
    while (i < n) {
        uint32_t cp;
        size_t k = utf8_decode(s + i, n - i, &cp);
        // Text converted before the malformed sequence stays in out.
        if (k == 0)
            return false;
        i += k;
        uint16_t u[2];
        size_t m = utf16_encode(cp, u);
        for (size_t j = 0; j < m; ++j) {
            // Low byte first on every machine: U+1F600 becomes D83D DE00, stored as 3D D8 00 DE.
            out.push_back(static_cast<char>(u[j] & 0xFF));
            out.push_back(static_cast<char>(u[j] >> 8));
        }
    }
    return true;
}

} // namespace xd_utf
