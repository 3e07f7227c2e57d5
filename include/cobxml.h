/*
 * libcobxml: run-time support for compiled COBOL programs that work with XML.
 *
 * Compiled code calls the entries below by name and hands them records whose
 * byte layout the compiler fixes. Every record here is a plain struct of
 * fixed-width integers and pointers. In the i386 build pointers are 32 bits
 * and every offset and size is the compiled contract (checked by
 * static_assert in src/interface/layout_checks.cpp); the x86_64 build keeps
 * the field order with 8-byte pointers and natural alignment, and its
 * offsets and sizes are checked there too. Sizes below are i386 / x86_64.
 *
 * This header includes no C++ or parser headers and can be read by C.
 */
#ifndef COBXML_H
#define COBXML_H

#include <stddef.h>
#include <stdint.h>

#include "cobxml_export.h"

XD_BEGIN_DECLS

struct xd_node;
struct xd_item;

/* ------------------------------------------------------------------ */
/* Control block of one XML-enabled file                               */
/* ------------------------------------------------------------------ */

/* The document a control block holds in memory (12 bytes in i386, 24 in
   x86_64). malloc'd and zero-filled by the library (document input, a
   record or instruction written into an empty document); freed with its
   tree by close, by open and by the next document input. */
typedef struct xd_document {
    struct xd_node *doc_node; /* the document node (kind XD_DOCUMENT) of the tree,
                                 owned through this record */
    struct xd_node *current;  /* node record operations are positioned on, inside
                                 doc_node's tree; NULL when there is none */
    int32_t read_state;       /* 0: current has been read, the next read-next (opcode 6)
                                 moves on (also after opcode 5 with occurrence 0);
                                 any other value: the next read-next returns current
                                 itself: > 0 positioned by opcode 5 (the block's
                                 occurrence), -1 current followed a deleted node.
                                 > 0 also makes record writes insert before current
                                 instead of after it */
} xd_document;

/* Record link block, one per record description (48 bytes in i386, 64 in
   x86_64), in an array owned by compiled code. Linking writes last_item and
   the link bit; nothing else here is written by the library. */
typedef struct xd_record {
    struct xd_item *top_item;  /* compiled: first descriptor of the block, the record's
                                  top item; NULL: the description is skipped */
    struct xd_item *last_item; /* linking: last descriptor of the block (top_item for a
                                  block of one) */
    int32_t *counters;         /* compiled: counter vector, top_item->span + 1 i32
                                  entries; -1 in an entry means not set */
    unsigned char *data;       /* compiled: the record area the items address */
    uint32_t reserved16;       /* not used by the library */
    int32_t item_count;        /* compiled: descriptors in the block, top item included */
    uint32_t link_flags;       /* library: XD_RECORD_LINKED in the array's first element
                                  once the whole array is linked; other elements and bits
                                  are not used */
    unsigned char reserved28[20]; /* not used by the library */
} xd_record;

#define XD_RECORD_LINKED 0x1u /* link_flags bit: the array has been linked */

/* Control block of one XML-enabled file (92 bytes in i386, 136 in x86_64).
   Allocated and initialised by compiled code; the library never allocates
   or frees it. "compiled" fields are set by the program and only read by
   the library; "library" fields are written by the library, and what they
   point at is owned by the block from open to close. Lengths are bytes. */
typedef struct xd_file_info {
    xd_document *doc;            /* library: the document in memory; NULL when none */
    xd_record *records;          /* compiled: record_count link blocks; description n
                                    (1-based) is records[n - 1] */
    struct xd_item *op_item;     /* compiled: the descriptor a record operation addresses
                                    (record, group or attribute item of record_no); a write
                                    of an attribute item away from an attribute of its
                                    element replaces it by the element's item */
    void *reserved12;            /* not used by the library */
    const char *file_name;       /* compiled: file name, URL ("http://", "https://", after
                                    leading spaces) or ":CGI:" name, file_name_len bytes,
                                    space padded, not NUL-terminated. With XD_FILE_MEMORY:
                                    the data item that holds the document text (input)
                                    or receives it (output) */
    const char *schema_text;     /* compiled: space-padded text of schema_text_len bytes;
                                    NULL or length 0 when absent. Its meaning follows the
                                    flags: without XD_FILE_SCHEMA the name written after
                                    "<!DOCTYPE " by a whole-document write (blank: the root
                                    element's name); with XD_FILE_SCHEMA the schema location
                                    written into the root element; with
                                    XD_FILE_VALIDATE_INPUT (input) or
                                    XD_FILE_VALIDATE_OUTPUT (output check) the
                                    space-separated list of grammar locations the parser
                                    loads. The DOCTYPE text is written as given, up to any
                                    zero-byte padding; the other meanings drop trailing
                                    spaces */
    char *doc_text;              /* library: malloc'd, NUL-terminated text pending for the
                                    next document input: the text read (data item, stream,
                                    CGI input, HTTP GET or POST reply) or what followed the
                                    first document of it. With XD_FILE_LOCAL it holds the
                                    local file's name instead, which the parser opens.
                                    Freed once parsed, by open and by close; NULL when none */
    void *reserved28;            /* not used by the library */
    int32_t dm_handle;           /* library: data-map handle started at open and ended at
                                    close; 0 when none, which document input takes for a
                                    block that is not open (status -1) */
    void *op_text;               /* library: for opcodes 9 and 10 the second argument of
                                    CBL_XMLIO_INTERFACE, the address of the text to insert
                                    (op_text_len bytes, the caller's storage); other opcodes
                                    leave it as it was */
    void *stream;                /* library: the file's run-time byte stream (named files
                                    other than a local input file, CGI); NULL for a local
                                    input file read by name, a URL, a data item and a block
                                    not open. Set to NULL by the first call */
    int32_t op_text_len;         /* compiled: bytes at op_text (opcodes 9 and 10) */
    int32_t occurrence;          /* compiled: opcode 5 positions on the first node of the
                                    record (0) or on the n-th of the run of corresponding
                                    siblings (n); the value then becomes doc->read_state */
    int32_t record_no;           /* compiled: 1-based record description of the operation */
    int32_t doc_record_no;       /* library: 1-based record description of the document's
                                    records, set by document input (0 when none matches the
                                    root element) and by the first write (record or whole
                                    document) into an empty document */
    int32_t file_name_len;       /* compiled: bytes at file_name */
    int32_t schema_text_len;     /* compiled: bytes at schema_text; 0 when absent */
    int32_t doc_text_len;        /* library: bytes at doc_text without the NUL (with
                                    XD_FILE_LOCAL: of the name). Once a text has become the
                                    document, doc_text is NULL and the length stays: a data
                                    item or URL is then not read again until the next open.
                                    0 after close, and after open but for a local file */
    int32_t record_count;        /* compiled: elements of records */
    int32_t reserved76;          /* not used by the library */
    int32_t status;              /* library: result of the last operation, XD_STATUS_* or a
                                    positive record number or byte count */
    uint32_t flags;              /* XD_FILE_* bits; both sides write it, see each bit */
    uint8_t reserved88;          /* not used by the library */
    uint8_t open_mode;           /* compiled: XD_MODE_* */
    uint8_t opcode;              /* compiled: XD_OP_* */
    uint8_t reserved91;          /* not used by the library */
} xd_file_info;

/* Opcodes (opcode). */
#define XD_OP_OPEN 1            /* open the file, URL, CGI stream or data item */
#define XD_OP_CLOSE 2           /* close, discarding the document */
#define XD_OP_WRITE_DOCUMENT 3  /* write the whole document to its target */
#define XD_OP_READ_DOCUMENT 4   /* read the whole document from its source */
#define XD_OP_POSITION 5        /* position on the node of op_item (occurrence) */
#define XD_OP_READ_NEXT 6       /* read the next record into the record area */
#define XD_OP_WRITE 7           /* write the record's element without sub-elements */
#define XD_OP_WRITE_TREE 8      /* write the record's element with its sub-elements */
#define XD_OP_INSERT_PI 9       /* insert the processing instruction at op_text */
#define XD_OP_INSERT_TEXT 10    /* insert the pass-through text at op_text */
#define XD_OP_DELETE 11         /* delete the record's node */
#define XD_OP_REPLACE 12        /* replace the record's node by the record */
#define XD_OP_COUNT 13 /* entries of the operation table, entry 0 empty */

/* Open modes (open_mode). */
#define XD_MODE_INPUT 1
#define XD_MODE_OUTPUT 2
#define XD_MODE_UPDATE 3 /* input-output */
#define XD_MODE_EXTEND 4 /* output at the end; not for URLs and data items */

/* Control block flag bits (flags). Bits marked library are set and cleared by
   the library only; the others are set by compiled code before open and
   only read. All are clear by default; no other bit is read or written. */
#define XD_FILE_LINKED 0x0001u            /* library: descriptions linked by the first
                                             call; never cleared */
#define XD_FILE_SCHEMA 0x0008u            /* document described by an XML schema: a
                                             whole-document write emits no DOCTYPE and
                                             gives the root element the schema location
                                             from schema_text */
#define XD_FILE_MEMORY 0x0020u            /* the file is the data item at file_name */
#define XD_FILE_MODIFIED 0x0040u          /* library: changed since last whole read/write;
                                             cleared by open, by opcode 3 and by a read of
                                             the document (which reports -10) */
#define XD_FILE_URL 0x0080u               /* library (open): http:// or https:// name */
#define XD_FILE_CGI 0x0100u               /* library (open): :CGI: name */
#define XD_FILE_DECIMAL_COMMA 0x0200u     /* comma is the decimal point of numbers */
#define XD_FILE_NO_SCHEMA_LOCATION 0x0400u /* with XD_FILE_SCHEMA: no schema-instance
                                              namespace or location attributes */
#define XD_FILE_NO_LINE_BREAKS 0x0800u    /* output carries no line ends (else nlch) */
#define XD_FILE_VALIDATE_INPUT 0x1000u    /* validate document input against the
                                             grammars listed in schema_text */
#define XD_FILE_VALIDATE_OUTPUT 0x2000u   /* validate a serialised document before
                                             sending it; failure is status -9 */
#define XD_FILE_LOCAL 0x4000u             /* library (open): input file the parser reads
                                             by the name in doc_text; cleared when the
                                             text after its first document is kept */

/* Status codes left in xd_file_info.status. Positive values are successful
   whole-document reads (record number) and writes (bytes). */
#define XD_STATUS_OK 0
#define XD_STATUS_NOT_OPEN (-1)         /* not open; no source or target for the transfer */
#define XD_STATUS_BAD_OPCODE (-2)       /* opcode outside 1..12; write of an input file */
#define XD_STATUS_BAD_MODE (-3)         /* open mode outside 1..4; extend not possible */
#define XD_STATUS_OPEN_FAILED (-4)      /* target, stream or data-map handle not opened */
#define XD_STATUS_NO_DOCUMENT (-5)      /* no document in memory */
#define XD_STATUS_NO_MATCH (-6)         /* record_no is not the document's, or no node
                                           matches the record */
#define XD_STATUS_NOTHING_TO_READ (-7)  /* no current node, no further node, no text */
#define XD_STATUS_NO_PLACE (-8)         /* no place in the tree for the record */
#define XD_STATUS_PARSE_ERROR (-9)      /* the parser reported an error; output check */
#define XD_STATUS_DISCARDED (-10)       /* a changed document was never written */
#define XD_STATUS_HTTP_GET_FAILED (-11) /* GET failed or did not answer 200 */
#define XD_STATUS_HTTP_POST_FAILED (-12) /* POST failed or did not answer 200 */
#define XD_STATUS_READ_ERROR (-13)      /* the stream failed while reading; text too long */
#define XD_STATUS_WRITE_ERROR (-14)     /* the stream failed after writing */
#define XD_STATUS_CLOSE_ERROR (-15)     /* the stream failed when closed */
/* A name, processing-instruction target or value from the program cannot be
   written as XML 1.0 (not an XML name, "?>" in instruction data, a control
   character, bytes that are not UTF-8): the operation is refused and
   nothing is written or changed. */
#define XD_STATUS_NOT_XML (-16)

/* ------------------------------------------------------------------ */
/* Compiled item descriptors                                           */
/* ------------------------------------------------------------------ */

/* One item descriptor: the fixed part (92 bytes in i386, 136 in x86_64),
   followed by the extension word when item_flags & XD_ITEM_EXTENSION is
   non-zero, followed by the name, namespace and picture texts, each rounded
   up to a multiple of 16 bytes and none NUL-terminated. The descriptors of a
   record follow each other in one block owned by compiled code. Fields
   marked (linking) are compiled as 0 and written once by
   qZt_xe_xml_rec_link (a field it has nothing for keeps its 0); the others
   are compiled and only read, except the scratch cur_occurrence. Offsets
   and sizes are bytes. */
typedef struct xd_item {
    struct xd_item *parent;        /* (linking) enclosing item; NULL for the top item */
    struct xd_item *prev_sibling;  /* (linking) previous item of the same parent */
    struct xd_item *next_sibling;  /* (linking) next item of the same parent */
    struct xd_item *first_child;   /* (linking) first subordinate item; NULL when none */
    struct xd_item *last_child;    /* (linking) last subordinate item */
    struct xd_item *prev_in_block; /* (linking) preceding descriptor of the block */
    struct xd_item *next_in_block; /* (linking) following descriptor; must be 0 as
                                      compiled (non-zero is taken as already linked) */
    const char *xml_name;          /* (linking) name text inside the block; NULL when
                                      the block holds none */
    const char *xml_ns;            /* (linking) namespace URI text; NULL when none */
    const char *picture;           /* (linking) picture text; NULL when none */
    int32_t level;                 /* 1 marks the record's top item */
    int32_t offset;                /* first occurrence's offset in the record area, every
                                      enclosing table at its first occurrence */
    int32_t size;                  /* bytes of one occurrence */
    int32_t occurs;                /* maximum occurrences; 0 when not a table */
    int32_t slot;                  /* (linking; 0 as compiled for the top item) index of
                                      the item's counter in the counter vector */
    int32_t span;                  /* (linking, from a compiled 0) counter slots of the
                                      descendants for one occurrence */
    uint32_t item_flags;           /* XD_ITEM_* bits */
    int32_t cur_occurrence;        /* scratch of the mappings and record operations:
                                      1-based occurrence being processed */
    int32_t ns_len;                /* bytes of the namespace URI; 0 when none. With
                                      XD_ITEM_NO_NS no text is in the block whatever the
                                      value, and comparisons ignore the namespace */
    int32_t name_len;              /* bytes of the name; 0 for an item without an element
                                      or attribute of its own. With XD_ITEM_NO_NAME a
                                      non-zero value still marks one (of any name) but no
                                      text is in the block */
    int32_t picture_len;           /* bytes of the picture text; 0 when none */
    uint8_t depth;                 /* nesting depth, greater for subordinate items */
    uint8_t digits;                /* numeric items: digits a packed or binary item keeps
                                      when a value is stored (0: as many as its bytes
                                      hold); display items take theirs from size, and
                                      other categories do not use it */
    uint8_t scale;                 /* numeric items: decimal places among the digits;
                                      float, edited (picture) and text items do not use it */
    uint8_t sign;                  /* sign kind 0..5 (0 with XD_ITEM_SIGNED: trailing
                                      embedded) */
    uint8_t category;              /* data category 1..8 */
    uint8_t usage;                 /* usage 0..12; 2 and 3 are national */
    uint8_t reserved90[2];         /* not used by the library */
} xd_item;

/* A descriptor that carries the extension word (96 bytes in i386, 144 in
   x86_64); its size is where the texts start for such a descriptor. */
typedef struct xd_item_ext {
    xd_item fixed;
    uint32_t extension; /* compiled; not used by the library */
} xd_item_ext;

#define XD_ITEM_FIXED_SIZE (sizeof(xd_item))   /* texts start here without extension */
#define XD_ITEM_EXT_SIZE (sizeof(xd_item_ext)) /* and here with it */

/* item_flags bits, set by compiled code; all clear by default. */
#define XD_ITEM_ATTRIBUTE 0x00001u       /* an attribute of the parent's element */
#define XD_ITEM_SIGNED 0x00002u          /* value is signed */
#define XD_ITEM_NO_NAME 0x00008u         /* no name text; comparisons accept any name */
#define XD_ITEM_NO_NS 0x00010u           /* no namespace text; comparisons ignore it */
#define XD_ITEM_NAME_HOLDER 0x00020u     /* value is the parent's element/attribute name */
#define XD_ITEM_NS_HOLDER 0x00040u       /* value is the parent's namespace URI */
#define XD_ITEM_PI 0x00080u              /* value is a processing instruction: target,
                                            one space, data */
#define XD_ITEM_EXTENSION 0x0ff00u       /* any bit: the extension word is present */
#define XD_ITEM_ALL_OCCURRENCES 0x10000u /* always process `occurs` occurrences (at
                                            least 1), whatever the counter says */

/* ------------------------------------------------------------------ */
/* Document tree                                                        */
/* ------------------------------------------------------------------ */

/* One node of the document tree (13 words, 52 bytes, in i386; 104 bytes in
   x86_64). malloc'd and zero-filled by the node builders; a node owns its
   strings (malloc'd, NUL-terminated bytes in the program's representation)
   and, through its lists, every node below it. NULL links mean none. */
typedef struct xd_node {
    uint32_t kind;                /* XD_ELEMENT ... XD_DOCUMENT */
    char *name;                   /* element or attribute local name (an attribute built
                                     with an empty name has none); "text" for text;
                                     "Document" for the document; the PI target */
    char *ns_uri;                 /* element or attribute namespace URI; NULL when absent
                                     or empty, and for other kinds */
    char *value;                  /* attribute value (NULL when empty), text, PI data;
                                     NULL for elements and the document */
    struct xd_node *parent;       /* the element or document holding the node; an
                                     attribute's element */
    struct xd_node *first_child;  /* first node of the child list */
    struct xd_node *next;         /* next sibling in the child or attribute list */
    struct xd_node *prev;         /* previous sibling in the same list */
    struct xd_node *first_attr;   /* first node of an element's attribute list */
    struct xd_node *owner_doc;    /* the document node given to the builder; NULL for the
                                     document itself */
    struct xd_node *last_child;   /* last node of the child list */
    struct xd_node *last_attr;    /* last node of the attribute list */
    int32_t verbatim;             /* text nodes: 1 written without escaping (inserted
                                     pass-through text and instructions); 0 otherwise */
} xd_node;

/* Node kinds (the DOM node-type numbers). */
#define XD_ELEMENT 1u
#define XD_ATTRIBUTE 2u
#define XD_TEXT 3u
#define XD_PI 7u
#define XD_DOCUMENT 9u

/* ------------------------------------------------------------------ */
/* Parsing                                                              */
/* ------------------------------------------------------------------ */

/* Flags word of the parse driver (qZt_xe_xml_dom_parse) and the option word of
   XML PARSE. All clear by default: an event-mode parse of document text. */
#define XD_PARSE_NATIONAL 0x1u      /* document and event texts are UTF-16 */
#define XD_PARSE_EBCDIC 0x2u        /* the caller's alphanumeric text is EBCDIC */
#define XD_PARSE_TREE 0x4u          /* build a tree instead of queuing events */
#define XD_PARSE_VALIDATE 0x8u      /* validating parse, grammars from the list */
#define XD_PARSE_VALIDATE_ONLY 0x10u /* validation without content callbacks */
#define XD_PARSE_SYSTEM_ID 0x20u    /* source is a system identifier (file name or
                                       URL) that the parser opens itself */

/* The bits of a program's option word that XML PARSE takes (national and
   EBCDIC data, validation against the document's own declarations); it
   ignores every other bit and always parses the document text it is given,
   never a name the text holds. */
#define XD_XMLPARSE_OPTIONS (XD_PARSE_NATIONAL | XD_PARSE_EBCDIC | XD_PARSE_VALIDATE)

/* Tree-mode error record (five words: 20 bytes in i386, 24 in x86_64).
   Allocated by the driver's caller, who passes the address of its pointer;
   zeroed by a tree-mode parse before it starts and filled by each warning
   or error report, so all fields are 0 after a parse without one. */
typedef struct xd_parse_error {
    int32_t column;     /* column of the last report */
    int32_t line;       /* line of the last report */
    uint32_t code;      /* parser message number of the last report */
    int32_t xml_domain; /* 1 once a fatal error of the XML error domain was seen */
    char *message;      /* malloc'd message text of the last report (a later report
                           frees and replaces it); the caller frees the last one;
                           NULL when none */
} xd_parse_error;

/* One queued XML PARSE event (five words: 20 bytes in i386, 40 in x86_64).
   The record owns name and text: qZt_xe_xmlparse_delete_info frees both and
   the record. The library's records keep the name (and often the text) in
   the record's own allocation, so only that entry may free them. A head
   record (zero-filled, no event) starts each queue. */
typedef struct xd_parse_info {
    char *name;                 /* XD_EVENT_NAME_LEN bytes: the event name padded with
                                   spaces, no NUL */
    char *text;                 /* NUL-terminated event text (a 16-bit NUL for national
                                   texts); NULL for START-OF-DOCUMENT and END-OF-DOCUMENT,
                                   and for a text memory ran out for */
    int32_t code;               /* 0, or the exception code of an EXCEPTION */
    struct xd_parse_info *prev; /* record queued before this one: the head for the
                                   first, NULL once the head is gone */
    struct xd_parse_info *next; /* record queued after this one; NULL at the tail */
} xd_parse_info;

#define XD_EVENT_NAME_LEN 30 /* bytes of an event name field */

/* General exception code. */
#define XD_EXCEPTION_GENERAL 201

/* ------------------------------------------------------------------ */
/* Exported functions                                                   */
/* ------------------------------------------------------------------ */

/* No entry lets an exception reach its caller: every failure is a status, a
   result code or an EXCEPTION event. Each entry below says what it does
   with a NULL argument. */

/* Does nothing. */
XD_EXPORT void CBL_XMLIO(void);

/* The file handler. Links the block's descriptions on the first call (which
   must be an open: otherwise status -1), rejects opcodes outside 1..12 with
   -2, stores `value` in op_text for opcodes 9 and 10 and runs the
   operation. The outcome is in block->status; the return value is always 0
   and carries no information. A NULL block does nothing; a NULL value with
   opcode 9 or 10 and an op_text_len above 0 gives -16. */
XD_EXPORT int32_t CBL_XMLIO_INTERFACE(xd_file_info *block, void *value);

/* Passes code to CBL_XMLPARSE_EXCEPTION2, which does nothing. */
XD_EXPORT void CBL_XMLPARSE_EXCEPTION(int32_t code);
XD_EXPORT void CBL_XMLPARSE_EXCEPTION2(int32_t code);

/* XML PARSE event delivery, one event per call (see the README). All
   arguments by address: queue and text are the statement's two handles
   (NULL before the first call; the library owns what they point at and
   frees it on the next call or the cleanup call); *document and *doc_length
   are read when a parse starts; the event's text length, code (4 bytes,
   most significant first) and name (XD_EVENT_NAME_LEN bytes) are stored
   in text_length, code and event_name. The cleanup call passes NULL code
   and event_name: it frees the rest of the queue and the last text. NULL
   arguments: queue does nothing; document, *document or doc_length make the
   parse a call starts one of an empty document (one EXCEPTION 201); text
   hands no text out;
   text_length, code or event_name alone is not stored; options is 0. Of
   *options only the bits of XD_XMLPARSE_OPTIONS count; no byte past
   *doc_length is read. */
XD_EXPORT void CBL_XMLPARSE_INTERFACE(xd_parse_info **queue, const char **document,
                                      char **text, const int32_t *doc_length,
                                      int32_t *text_length, unsigned char *code,
                                      char *event_name, const int32_t *options);

/* Wrapper of CBL_XMLPARSE_INTERFACE with ten word arguments; stdcall in i386.
   Published in the entry table as "_CBL_XMLPARSE_INTERFACE_WRAP@40". The
   document is doc_base + doc_offset and the name area name_base +
   name_offset; the text is copied into text_area (*text_length bytes) and
   freed at once. NULL arguments: queue does nothing; doc_base parses an
   empty document; text_area copies nothing; text_length stores no length
   (the text is still copied);
   code and name_base as for CBL_XMLPARSE_INTERFACE (both NULL: cleanup). */
XD_EXPORT void XD_STDCALL CBL_XMLPARSE_INTERFACE_WRAP(
    xd_parse_info **queue, const char *doc_base, intptr_t doc_offset, int32_t doc_length,
    char *text_area, int32_t *text_length, unsigned char *code, char *name_base,
    intptr_t name_offset, int32_t options);

/* Line end of all output: nlchsize characters at nlch (initially CR LF, 2).
   A program may point them elsewhere; NULL or a size of 0 writes no line
   ends. */
XD_EXPORT extern char *nlch;
XD_EXPORT extern int32_t nlchsize;

/* ------------------------------------------------------------------ */
/* Call-by-name entry table                                             */
/* ------------------------------------------------------------------ */

/* Type bytes of the entry table. */
#define XD_ENTRY_FUNCTION 0x20u
#define XD_ENTRY_DATA 0x40u
#define XD_ENTRY_RESERVED 0x80u /* a word reserved for the run-time system */

/* The library information record (16 bytes in i386, 24 in x86_64), filled
   when the library is loaded; the table is the library's and is never
   freed. `entries` points at the entry table: repeated {type byte, address
   (pointer width, unaligned), NUL-terminated name with its leading
   underscore}, ended by a zero type byte. */
typedef struct xd_dllinfo {
    uint32_t version;             /* layout version of this record: 1 */
    uint32_t entry_count;         /* entries in the table */
    const unsigned char *entries; /* the table; NULL before the library is loaded */
    uint32_t table_size;          /* bytes of the table, end byte included */
} xd_dllinfo;

XD_EXPORT extern xd_dllinfo qZdllinfo; /* filled when the library is loaded */
XD_EXPORT extern void *qZldhandle; /* word reserved for the run-time system */
XD_EXPORT extern uint32_t qZprdata[4]; /* data record for the run-time system */

/* Resolves an entry name (with or without its leading underscore) through the
   table. Stores the type byte in *type when type is not NULL. NULL when the
   name is not in the table or name is NULL. */
XD_EXPORT void *xd_entry_lookup(const char *name, unsigned char *type);

/* ------------------------------------------------------------------ */
/* Call-by-name entries                                                 */
/* ------------------------------------------------------------------ */

/* Descriptor linking: links every record of the array once per process (the
   link bit of records[0]); records whose top_item is NULL are skipped. A
   NULL records or a count of 0 or less does nothing. */
XD_EXPORT void qZt_xe_xml_rec_link(xd_record *records, int32_t count);

/* Counters and addressing. rec is the record link of item's description.
   A NULL rec, a NULL item or a rec without counters locates no counter: the
   address is NULL, the count 0, an addition does nothing. */
/* Address of item's counter, located through its tables' counters. */
XD_EXPORT int32_t *qZt_xe_xml_itm_countadd_get(xd_record *rec, xd_item *item);
/* Value of item's counter, located through its tables' cur_occurrence. */
XD_EXPORT int32_t qZt_xe_xml_itm_count_get(xd_record *rec, xd_item *item);
/* The counter becomes n when it was -1 (not set), else counter + n. */
XD_EXPORT void qZt_xe_xml_itm_count_add(xd_record *rec, xd_item *item, int32_t n);
/* Every counter of rec to 0 / to -1. A NULL rec, a NULL counters vector or
   a NULL top_item does nothing. */
XD_EXPORT void qZt_xe_xml_rec_count_reset_zeroes(xd_record *rec);
XD_EXPORT void qZt_xe_xml_rec_count_reset_maximum(xd_record *rec);
/* Occurrences to process: occurs (1 when 0) with XD_ITEM_ALL_OCCURRENCES or
   an unset counter, else the count capped by occurs. 0 for a NULL item;
   with a NULL rec as for a count of 0. */
XD_EXPORT uint32_t qZt_xe_xml_itm_count_max(xd_record *rec, xd_item *item);
/* Address of item's occurrence in rec->data: by the counters (the next
   unfilled occurrence) or, by_current non-zero, by cur_occurrence at every
   level. NULL when an occurrence is out of range, and for a NULL rec, item
   or data (or, by counters, a NULL counters vector). */
XD_EXPORT void *qZt_xe_xml_itm_addr_get(xd_record *rec, xd_item *item, int32_t by_current);
/* The resets above over count records. NULL records does nothing. */
XD_EXPORT void qZt_xe_xml_rec_reset_zeroes(xd_record *records, int32_t count);
XD_EXPORT void qZt_xe_xml_rec_reset_maximum(xd_record *records, int32_t count);

/* Node builders: 0 on success, 1 on failure (*out set to NULL, nothing left
   allocated). The node is not linked into any tree. A NULL out fails and
   stores nothing. */
/* Document node; fails only when memory runs out. */
XD_EXPORT int32_t qZt_xe_xml_dom_doc_node(xd_node **out);
/* Element: copies of name and uri (NULL or "" uri: no ns_uri). A NULL doc or
   name fails. */
XD_EXPORT int32_t qZt_xe_xml_dom_element_node(xd_node *doc, xd_node **out, const char *name,
                                              const char *uri);
/* Attribute: copies; a NULL or "" name or uri and a "" value leave that
   field NULL. A NULL value fails; doc may be NULL (owner_doc NULL). */
XD_EXPORT int32_t qZt_xe_xml_dom_attr_node(xd_node *doc, xd_node **out, const char *name,
                                           const char *uri, const char *value);
/* Text: a copy of exactly length bytes plus a NUL. Fails for text made only
   of spaces, line feeds and zero bytes (length 0 included) unless keep_blank
   is 1. A NULL doc, a negative length or a NULL text with length > 0
   fails. */
XD_EXPORT int32_t qZt_xe_xml_dom_text_node(xd_node *doc, xd_node **out, const char *text,
                                           int32_t length, int32_t keep_blank);
/* Processing instruction: takes over target and data (malloc'd; no copy) on
   success; on failure the caller keeps both. A NULL target fails; data and
   doc may be NULL. */
XD_EXPORT int32_t qZt_xe_xml_dom_pi_node(xd_node *doc, xd_node **out, char *target,
                                         char *data);
/* Releases node and everything below it; unlink 1 states that node heads its
   holder's list and moves the holder's first link on to node->next.
   Iterative: depth of the tree does not matter. A NULL node, or one of an
   unknown kind, does nothing. */
XD_EXPORT void qZt_xe_xml_dom_free_node(xd_node *node, int32_t unlink);
/* Unlinks node from its list (keeping both neighbours and the holder's ends
   right) and releases it with its subtree; a document node releases the
   whole tree. block is not used and may be NULL; a NULL node does nothing. */
XD_EXPORT void qZt_xe_xml_dom_delete(xd_file_info *block, xd_node *node);

/* Search: the node corresponding to item at or around start (count 0: the
   first; n: the n-th of the run of corresponding siblings), or NULL. NULL
   for a NULL start or item; rec may be NULL (the name and path rules do not
   read it). */
XD_EXPORT xd_node *qZt_xe_xml_dom_search(xd_node *start, xd_item *item, xd_record *rec,
                                         uint32_t count);
/* Read walk: moves node's content into rec's record area through item, with
   the data-map handle dm: top non-zero for node itself (an element that
   matches item, or an attribute), top 0 for the cur_occurrence-th matching
   child element of node. A NULL rec, item or node does nothing. */
XD_EXPORT void qZt_xe_xml_dom_readnext(xd_record *rec, xd_item *item, xd_node *node,
                                       int32_t dm, int32_t top);
/* Update operations at the block's current node (op_item, record_no): the
   status stays as it was on success and becomes -6 (no match), -8 (no place;
   also for a NULL node to modify) or -16 (not XML) on failure. A NULL block
   does nothing. */
/* Inserts the nodes built from the record; keep_children 1 with sub-elements. */
XD_EXPORT void qZt_xe_xml_dom_insert(xd_file_info *block, int32_t keep_children);
/* Replaces node by nodes built from the record. */
XD_EXPORT void qZt_xe_xml_dom_modify(xd_file_info *block, xd_node *node);
/* Inserts the instruction (opcode 9) or pass-through text (opcode 10) at
   op_text; other opcodes do nothing. */
XD_EXPORT void qZt_xe_xml_dom_insertPIPT(xd_file_info *block);

/* Document input: a new tree from the block's source, mapped into the
   matching record description. Returns block->status; a NULL block does
   nothing and returns 0. */
XD_EXPORT int32_t qZt_xe_xmlio_parse_stream(xd_file_info *block);
/* Document output (keep_children 1 from opcodes 3 and 8, 0 from opcode 7).
   Returns block->status; a NULL block does nothing and returns 0. */
XD_EXPORT int32_t qZt_xe_xmlio_write_stream(xd_file_info *block, int32_t keep_children);

/* Parse driver: one complete parse of size bytes at source (or of the
   system identifier source, with XD_PARSE_SYSTEM_ID). Tree mode stores the
   new document node in *(xd_node **)anchor and reports in **error_ref;
   event mode queues the events after the head record anchor. Result 0 no
   error, 1 initialisation failure or complete document followed by more
   text (tree mode), 2 empty document (tree mode), 3 other errors. NULL
   arguments: grammars loads none; source parses as an empty text (3 without
   parsing with XD_PARSE_SYSTEM_ID); anchor in tree mode builds no tree,
   in event mode gives 3 without parsing; error_ref or *error_ref records
   no report. */
XD_EXPORT int32_t qZt_xe_xml_dom_parse(char *grammars, const char *source, int32_t size,
                                       void *anchor, xd_parse_error **error_ref,
                                       uint32_t flags);

/* XML PARSE: runs the driver in event mode (XD_PARSE_TREE is ignored) behind
   head, a zero-filled record the caller frees; on return head->next is the
   first event (each freed with qZt_xe_xmlparse_delete_info). Only the bits
   of options that XD_XMLPARSE_OPTIONS names are used. Returns the driver's
   result; 3 for a NULL head. A NULL document is an empty one. */
XD_EXPORT int32_t qZt_xe_xmlparse(xd_parse_info *head, const char *document, int32_t length,
                                  uint32_t options);
/* Stores value most significant byte first into the 4 bytes at dest. A NULL
   dest does nothing. */
XD_EXPORT void qZt_put4ws(unsigned char *dest, int32_t value);
/* Frees an event record, its name and its text. NULL does nothing. */
XD_EXPORT void qZt_xe_xmlparse_delete_info(xd_parse_info *info);

XD_END_DECLS

#endif
