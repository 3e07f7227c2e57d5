// Encoding services of the parse handler: conversion of the caller's
// document to UTF-16, the line index and small scanning helpers.
#ifndef XD_PARSER_ENCODING_H
#define XD_PARSER_ENCODING_H

#include <cstddef>
#include <cstdint>

#include <xercesc/util/TransService.hpp>

// Converts n bytes to a malloc'd, zero-terminated UTF-16 text and stores its
// length in *len. With a transcoder that eats all n bytes its output is used;
// otherwise (no transcoder, an exception, bytes left over) the locale's
// multibyte conversion, with "?" for bytes that do not convert. NULL (and
// *len 0) only when memory runs out.
XMLCh *xd_to_utf16(xercesc::XMLTranscoder *transcoder, const unsigned char *bytes, size_t n,
                   uint32_t *len);

// The reverse through a transcoder: writes count units into dest (room
// bytes), the transcoder's replacement for units it cannot represent, and
// stores the bytes written in *written. True when every unit was written;
// false when the room ran out, the transcoder stopped or threw.
bool xd_from_utf16(xercesc::XMLTranscoder *transcoder, const XMLCh *src, size_t count, char *dest,
                   size_t room, size_t *written);

// True when the n bytes are well-formed UTF-8 (shortest forms only, no
// surrogate code points, nothing past U+10FFFF) and hold no NUL byte: text
// that every UTF-8 decoder turns into the same units, and that those units
// turn back into byte for byte.
bool xd_plain_utf8(const unsigned char *bytes, size_t n);

// xd_plain_utf8 while copying the n bytes to dst (all of them, whatever
// the answer): one pass over the caller's document. When true, *units is
// the number of UTF-16 units the bytes decode to.
bool xd_plain_utf8_copy(const unsigned char *bytes, size_t n, unsigned char *dst, size_t *units);

// Decodes n bytes of plain UTF-8 (xd_plain_utf8) lying `offset` bytes into
// the malloc'd block `block` into UTF-16 in the same memory: the block is
// resized to hold the units and a terminating 0 and the text starts at its
// first byte. `units` is the number of units the bytes decode to
// (xd_plain_utf8_copy), or SIZE_MAX to have them counted. Returns the block
// (now the zero-terminated text, *len units), or NULL when memory runs out
// (the block is then freed). The units are the ones xd_to_utf16 gives with
// the UTF-8 transcoder; bytes that are not plain UTF-8 give unspecified
// units, never a write outside the block.
XMLCh *xd_plain_utf8_to_utf16(void *block, size_t offset, size_t n, size_t units, uint32_t *len);

// The UTF-8 form of count units exactly as the parser library's UTF-8
// transcoder writes it with replacement characters: a high surrogate takes
// the next unit as its partner whatever it is (a value beyond U+10FFFF
// becomes a space), a high surrogate in the last unit is dropped, and a lone
// low surrogate is written like any other BMP unit. malloc'd to the exact
// size: *n bytes followed by two NULs, three when *n is odd (so that a scan
// for a 16-bit NUL stops there too). NULL when memory runs out.
char *xd_utf16_to_utf8(const XMLCh *src, uint32_t count, size_t *n);

// The two steps of xd_utf16_to_utf8: the number of bytes (SIZE_MAX when it
// does not fit), and the bytes written to out, which has room for them and
// their two or three NULs; returns the number of bytes before the NULs.
size_t xd_utf8_length(const XMLCh *src, uint32_t count);
size_t xd_utf8_write(const XMLCh *src, uint32_t count, char *out);

// Index of the first unit of every line of a text, built as far as the
// lines asked for: entry 0 is 0; CR, LF and CR LF end a line. `next` is
// the first unit not yet scanned. A parse asks for a line only when it
// reports a position, so most documents index a few lines or none.
struct XdLineIndex {
    int32_t *starts = nullptr; // malloc'd, `used` entries
    size_t used = 0;
    size_t capacity = 0;
    uint32_t next = 0;
    bool complete = false; // the whole text has been scanned
    bool failed = false;   // memory ran out: no line is known
};

// Extends ix over text (n units, the same text at every call) until it
// holds `lines` entries or the text ends. False when memory ran out.
bool xd_line_index_reach(XdLineIndex *ix, const XMLCh *text, uint32_t n, size_t lines);
void xd_line_index_free(XdLineIndex *ix);

// The whole index at once: malloc'd; *count entries (at least 1). NULL
// when memory runs out (*count 0).
int32_t *xd_build_line_starts(const XMLCh *text, uint32_t n, int32_t *count);

// Reads a quoted value at *pos of a zero-terminated text: skips XML white
// space, takes a double or single quote and copies units into dest (at
// least as long as the text) up to the same quote, followed by a 0.
// 0 on success with *pos after the closing quote; 1 when no quote starts the
// value or the text ends first (what was copied stays in dest).
int xd_read_quoted(XMLCh *dest, const XMLCh *text, size_t *pos);

// Tab, line feed, carriage return and space.
inline bool xd_is_xml_space(XMLCh u) { return u == 0x09 || u == 0x0A || u == 0x0D || u == 0x20; }

#endif
