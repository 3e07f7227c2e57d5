// Stand-in for the COBOL run-time system services the library calls:
// the process-wide lock, environment lookup, code-set conversion and byte
// streams. A real run-time system can replace this layer: the entry names
// and arguments are the ones the callers use.
#ifndef XD_PLATFORM_RUNTIME_H
#define XD_PLATFORM_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#include "cobxml_export.h"

XD_BEGIN_DECLS

// One process-wide recursive mutex. Return 0.
XD_EXPORT int32_t CBL_THREAD_LOCK(void);
XD_EXPORT int32_t CBL_THREAD_UNLOCK(void);

// Value of an environment variable, or NULL when unset or name is NULL.
XD_EXPORT const char *rt_env_lookup(const char *name);

// The one reading of a numeric setting's text: a positive decimal number,
// digits only (no sign), with any spaces and tabs before and after it. A
// number above max counts as max. Returns 1 and stores the number in
// *value; 0 (and *value untouched) for NULL, empty or blank text, 0, or
// anything else.
int rt_number_text(const char *text, uint64_t max, uint64_t *value);

// A numeric setting: the environment variable read by rt_number_text;
// fallback when it is unset or not such a number.
uint64_t rt_env_number(const char *name, uint64_t fallback, uint64_t max);

// Code numbers of cobstringconvert.
#define XD_CODE_PROGRAM 0  // the program's alphanumeric code set
#define XD_CODE_DOCUMENT 3 // document text (UTF-8)

// Program code sets of the stand-in.
#define XD_CODESET_UTF8 0
#define XD_CODESET_IBM037 1
#define XD_CODESET_IBM1140 2
#define XD_CODESET_NONE 3 // no conversion available: the probe fails

// Sets the program's code set; -1 goes back to the environment setting
// XD_CODESET ("UTF-8", "IBM-037", "IBM-1140", "none"; default UTF-8).
// Returns 0, or -1 for an unknown value.
XD_EXPORT int32_t rt_set_codeset(int32_t codeset);
// The code set in force (reads XD_CODESET on first use).
XD_EXPORT int32_t rt_get_codeset(void);

// Converts src_len bytes from code `from` to code `to` (XD_CODE_*).
// dest NULL: stores the bytes needed in *dest_len and returns 0.
// Otherwise *dest_len is the capacity on entry and the bytes produced on
// return. Returns 0 on success; non-zero when no conversion is available
// (code set "none"), the codes are unknown, the input is not valid in its
// code set, or the output does not fit (then *dest_len holds what was
// written, ending on a whole character). `reserved` is 0; `state` may be
// NULL and is set to 0 otherwise.
// UTF-8 text (document text, and program text under the UTF-8 code set)
// must be well-formed. A character that an EBCDIC code set lacks becomes
// its substitute byte 0x3F. Conversion between equal codes copies.
#define RT_CONVERT_OK 0
#define RT_CONVERT_UNAVAILABLE 1  // code set "none", or its tables are missing
#define RT_CONVERT_BAD_ARGUMENT 2 // unknown code, NULL length word, negative length
#define RT_CONVERT_INVALID 3      // malformed input text
#define RT_CONVERT_NO_ROOM 4      // the output does not fit *dest_len
#define RT_CONVERT_NO_MEMORY 5
XD_EXPORT int32_t cobstringconvert(const char *src, int32_t src_len, int32_t from, char *dest,
                                   int32_t *dest_len, int32_t to, int32_t reserved,
                                   int32_t *state);

// Stream modes.
#define RT_STREAM_INPUT 1
#define RT_STREAM_OUTPUT 10
#define RT_STREAM_UPDATE 3

// Stream state words. The state starts at 0 and keeps the last error:
// 18 after a failed read or seek, 31 after a failed write, truncate, flush
// or close. A successful operation does not clear it.
#define RT_STATE_OK 0
#define RT_STATE_READ_ERROR 18  // a read or seek failed
#define RT_STATE_WRITE_ERROR 31 // a write, truncate, flush or close failed

typedef struct rt_stream rt_stream;

// Operation table of a stream, in the run-time system's order.
// close: releases the stream (always, also when it returns -1); 0 or -1.
// read: up to `maximum` bytes; the bytes read, 0 at the end, -1 on error.
// write: all `length` bytes; `length`, or -1 on error.
// seek: to the byte offset a (low 32 bits) + b (high 32 bits) from the
//   origin (0 start, 1 current position, 2 end); c is 0. 0, or -1 on
//   failure (also for standard input and output, which cannot seek).
// truncate: cuts the file to the length a (low) + b (high); 0 or -1.
// flush: pushes written bytes to the file's storage; 0 or -1.
typedef struct rt_stream_ops {
    int32_t (*close)(rt_stream *s);
    int32_t (*read)(rt_stream *s, void *buffer, int32_t maximum); // bytes, 0 at end, -1 error
    int32_t (*write)(rt_stream *s, const void *buffer, int32_t length); // bytes or -1
    int32_t (*seek)(rt_stream *s, int32_t a, int32_t b, int32_t c, int32_t origin); // -1 fail
    int32_t (*truncate)(rt_stream *s, int32_t a, int32_t b);                       // -1 fail
    int32_t (*flush)(rt_stream *s);                                                 // -1 fail
} rt_stream_ops;

struct rt_stream {
    const rt_stream_ops *ops;
    int32_t state; // RT_STATE_*
    int fd;
    int owns_fd;   // 0 for standard input and output
};

// Name object: a copy of the name without trailing spaces. `word` (may be
// NULL) is set to 0; `limit` (1024) is the longest name accepted, after the
// trailing spaces are dropped. NULL for a NULL or empty name, a negative
// length, a name longer than the limit or a name holding a zero byte.
XD_EXPORT void *rt_file_name_open(const char *name, int32_t name_len, int32_t *word,
                                  int32_t limit);
// Opens the named stream. ":CI:" is standard input, ":CO:" standard output.
// Mode 1 input (file must exist), 10 output (create or truncate), 3
// input-output (create if missing, keep contents). NULL on failure (NULL
// name object, unknown mode, the file does not open); `word` (may be NULL)
// is set to 0 on success and to the system error number on failure. The
// stream is malloc'd and released by its close.
XD_EXPORT rt_stream *rt_stream_open(void *name_object, int32_t mode, int32_t *word);
// Releases a name object; NULL is ignored.
XD_EXPORT void rt_file_name_release(void *name_object);

XD_END_DECLS

#endif
