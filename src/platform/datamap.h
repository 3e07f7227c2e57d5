// Stand-in for the data-map library: conversion between COBOL data items
// and text. Handles are small positive integers naming slots of a table.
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
// an unknown handle, a NULL argument, data that does not convert or an
// output that does not fit.
XD_EXPORT int32_t DMGetCblData(int32_t handle, const xd_dm_item *item, const void *data,
                               int32_t option, char *buffer, int32_t *count);
// Text to item. 0 on success; non-zero, and the item unchanged, when the
// text is not a valid value for the item.
XD_EXPORT int32_t DMSetCblData(int32_t handle, const xd_dm_item *item, void *data,
                               int32_t option, const char *text, int32_t text_len);

// Translates a compiled descriptor into a data-map description. The picture
// is a malloc'd NUL-terminated copy (NULL when none) that the caller frees.
// Returns 0, or 1 when memory runs out (nothing allocated).
XD_EXPORT int32_t xd_dm_item_from(const xd_item *item, xd_dm_item *out);

XD_END_DECLS

#endif
