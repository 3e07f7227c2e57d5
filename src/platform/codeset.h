// Internal code-set services shared by the run-time stand-in and the
// data-map library: UTF-8 and UTF-16 coding, and the single-byte EBCDIC
// tables of the program code sets.
#ifndef XD_PLATFORM_CODESET_H
#define XD_PLATFORM_CODESET_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace xd_cs {

// Decodes one UTF-8 sequence at s[*i] (n bytes in all). Rejects overlong
// forms, surrogates and values above U+10FFFF. On success advances *i.
bool utf8_next(const unsigned char *s, size_t n, size_t *i, uint32_t *cp);
// Appends the UTF-8 form of a scalar value.
void utf8_put(std::string &out, uint32_t cp);
// True when the n bytes are well-formed UTF-8.
bool utf8_valid(const char *s, size_t n);
// Largest m <= n such that s[0..m) ends on a UTF-8 character boundary.
size_t utf8_boundary(const char *s, size_t n, size_t m);

// UTF-16LE units (n bytes, even) to UTF-8; false for a lone surrogate.
bool utf16le_to_utf8(const unsigned char *s, size_t n, std::string &out);
// UTF-8 to UTF-16LE bytes; false for malformed UTF-8.
bool utf8_to_utf16le(const char *s, size_t n, std::string &out);

// True when the code set (XD_CODESET_*) is an EBCDIC one.
bool is_ebcdic(int32_t codeset);
// Byte of the program code set for an ASCII character (0..127); for an
// EBCDIC code set without that character, the EBCDIC substitute 0x3F.
unsigned char from_ascii(int32_t codeset, unsigned char c);
// ASCII character for a byte of the program code set, or -1 when the byte
// is not an ASCII character there.
int to_ascii(int32_t codeset, unsigned char b);

// Program code set bytes to UTF-8. UTF-8 and "none" check well-formedness
// only when `strict`; otherwise bytes are copied. EBCDIC decodes through
// the code set's table. False when the tables are not available or the
// input does not decode.
bool program_to_utf8(int32_t codeset, const char *s, size_t n, bool strict, std::string &out);
// UTF-8 to program code set bytes. Malformed UTF-8 fails. A character the
// EBCDIC code set lacks becomes its substitute byte 0x3F.
bool utf8_to_program(int32_t codeset, const char *s, size_t n, std::string &out);

} // namespace xd_cs

#endif
