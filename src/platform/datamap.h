// Stand-in for the data-map library: conversion between COBOL data items
// and text. Handles are small positive integers naming slots of a table.
//
// Text coding. A mode 0 handle keeps alphanumeric and number text in the
// program code set (rt_get_codeset); a mode 1 handle converts it to and
// from UTF-8. National text is UTF-8 with both modes (UTF-16LE units with
// options 129/130). Under the "none" code set program text is copied.
//
// Item kinds, by category (and usage where the category is 16 or missing):
// - numeric 16: usage 8 zoned decimal, 5 packed decimal (sign nibble C/D,
//   F when unsigned; reading takes A/C/E/F as plus, B/D as minus), 3
//   big-endian binary, 6 native (little-endian) binary, 7 COMP-X unsigned
//   big-endian binary (1..8 bytes), 0 IEEE float of 4 or 8 bytes, 1/2/9
//   national decimal (UTF-16 units of zoned ASCII digits).
//   The picture bounds packed decimal and big-endian binary both ways: a
//   larger value in the field reads cut to the picture's digits, as storing
//   cuts it. Native binary and COMP-X are bounded by the field: they read
//   whole, and storing keeps a value the field holds whole (a value it
//   cannot hold is cut to the picture, then refused when it still does not
//   fit).
//   Zoned decimal in an ASCII code set writes a negative embedded sign as
//   'p'..'y' and reads also '{' 'A'..'I' (plus) and '}' 'J'..'R' (minus);
//   in an EBCDIC code set the embedded sign is the zone C (plus), D (minus),
//   F (unsigned, read as plus). Spaces in a zoned item read as zeros.
// - 17 numeric-edited by `picture`: reading gives the edited characters
//   without surrounding spaces; storing edits the number (a plain number or
//   an edited text such as "$1,234.50CR"). A text in the picture's edited
//   form is read by its digit positions, so its inserted zeros are no
//   digits and it is stored as it stands.
// - 18 boolean: bytes copied, padded with '0', cut on a character
//   boundary; an empty text leaves the item unchanged.
// - 19 alphanumeric, 20 alphanumeric-edited (X A 9 B 0 / by `picture`):
//   left-justified, padded with spaces or cut (on a character boundary in a
//   UTF-8 code set). A character that an EBCDIC code set lacks becomes its
//   substitute byte 0x3F.
// - 21 national, 22 national-edited (N B 0 /): UTF-16LE, padded with UTF-16
//   spaces; a surrogate pair that does not fit whole is left out.
// - Edited text (20, 22): storing places each character whole in the
//   positions before the next inserted character, or cuts the text there;
//   a text that already has the edited form (every inserted position holds
//   its character) is stored as it stands, and a text of spaces only leaves
//   the item all spaces, so what reading gives stores the same bytes.
// Storing a number follows a COBOL MOVE: integer digits are cut on the
// left and fraction digits on the right to the item's digits and scale; an
// unsigned item takes the absolute value; negative zero is stored as zero;
// a binary value outside the field's range (or, with `digits` 0, outside
// what the bytes hold) is refused. Floats read as the shortest text that
// reads back to the same value ("1.5", "1E+300").
#ifndef XD_PLATFORM_DATAMAP_H
#define XD_PLATFORM_DATAMAP_H

#include <stdint.h>

#include "cobxml.h"

XD_BEGIN_DECLS

// Item description handed to the data-map library (eight words).
typedef struct xd_dm_item {
    int32_t length;    // byte length of the item
    int32_t category;  // 16 numeric, 17 numeric-edited, 18 boolean, 19 alphanumeric,
                       // 20 alphanumeric-edited, 21 national, 22 national-edited
    int32_t usage;     // 0 float, 1/2/9 national, 3 big-endian binary, 5 packed,
                       // 6 native binary, 7 COMP-X, 8 display
    int32_t is_signed; // 1 signed
    int32_t sign;      // 0 none/trailing embedded, 1 leading embedded, 2 trailing
                       // embedded, 3 leading separate, 4 trailing separate
    int32_t digits;
    int32_t scale;
    char *picture;     // NUL-terminated picture text or NULL
} xd_dm_item;

// Item categories and usages the run-time names (xd_dm_item above).
#define XD_DM_CAT_ALPHANUMERIC 19
#define XD_DM_CAT_NATIONAL 21
#define XD_DM_USAGE_NATIONAL 9 // national text (UTF-16LE units)
#define XD_DM_USAGE_DISPLAY 8  // one byte a character

// Conversion options.
#define XD_DM_OPT_TEXT 64      // text in document code; the count includes a NUL
#define XD_DM_OPT_NATIONAL1 129 // national item of usage 2: text is UTF-16LE
#define XD_DM_OPT_NATIONAL2 130 // national item of usage 3: text is UTF-16LE

// Handle modes.
#define XD_DM_MODE_FILE 0  // alphanumeric text stays in the program code set
#define XD_DM_MODE_PARSE 1 // alphanumeric text converts to and from UTF-8

// Starts a handle. decimal ',' (44) makes comma the decimal point (other is
// then '.'); 0 keeps '.'. Returns the handle, 0 on failure.
XD_EXPORT int32_t DMInit(int32_t mode, int32_t a, int32_t b, int32_t decimal, int32_t other);
// Ends a handle. 0, or -1 for an unknown handle.
XD_EXPORT int32_t DMTerm(int32_t handle);
// Item to text. *count on entry: the buffer's capacity in bytes (0: the
// mapping's 16 * length + 1). On return the bytes produced (with option 64
// the terminating NUL is counted). 0 on success; non-zero (and *count 0) for
// an unknown handle, a NULL argument, data that does not convert (a bad
// digit or sign, a lone surrogate, a float that is not finite) or an
// output that does not fit. EBCDIC to UTF-8 may triple the length.
XD_EXPORT int32_t DMGetCblData(int32_t handle, const xd_dm_item *item, const void *data,
                               int32_t option, char *buffer, int32_t *count);
// Text to item. With option 64 the text ends at its first NUL byte or after
// text_len bytes (callers hand over zero-filled buffers). 0 on success;
// non-zero, and the item unchanged, when the text is not a valid value for
// the item (for a number: not a number, or out of a binary field's range;
// malformed UTF-8).
XD_EXPORT int32_t DMSetCblData(int32_t handle, const xd_dm_item *item, void *data,
                               int32_t option, const char *text, int32_t text_len);

// Translates a compiled descriptor into a data-map description. The picture
// is a malloc'd NUL-terminated copy of the picture_len bytes (NULL when
// none) that the caller frees. A national usage (2, 3) adds 16 to the
// category word, which every mapped category already carries; an unknown
// category gives 0 (21 with a national usage) and an unknown usage 8. Returns 0, or 1 for a NULL
// argument or when memory runs out (nothing allocated).
XD_EXPORT int32_t xd_dm_item_from(const xd_item *item, xd_dm_item *out);

XD_END_DECLS

#endif
