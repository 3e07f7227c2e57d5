/*
 * libcobxml: run-time support for compiled COBOL programs that work with XML.
 *
 * Compiled code calls the entries below by name and hands them records whose
 * byte layout the compiler fixes. Every record here is a plain struct of
 * fixed-width integers and pointers. In the i386 build pointers are 32 bits
 * and every offset and size is the compiled contract (checked by
 * static_assert in src/interface/layout_checks.cpp); the x86_64 build keeps
 * the field order with 8-byte pointers and natural alignment.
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

/* The document held in memory by a control block. malloc'd and zero-filled
   by the library; freed with its tree by close and by document input. */
typedef struct xd_document {
    struct xd_node *doc_node; /* the document node (kind 9) of the tree */
    struct xd_node *current;  /* node record operations are positioned on; NULL when none */
    int32_t read_state;       /* 0 read; >0 positioned by opcode 5, not yet read;
                                 -1 node after a deleted one, not yet read */
} xd_document;

/* Record link block, one per record description (48 bytes in i386).
   Owned by compiled code; `last_item` and `link_flags` are written by linking. */
typedef struct xd_record {
    struct xd_item *top_item;  /* first descriptor of the block: the record's top item */
    struct xd_item *last_item; /* last descriptor of the block (linking) */
    int32_t *counters;         /* counter vector: top_item->span + 1 entries */
    unsigned char *data;       /* the record area */
    uint32_t reserved16;       /* not used by the library */
    int32_t item_count;        /* descriptors in the block, top item included */
    uint32_t link_flags;       /* bit XD_RECORD_LINKED of element 0: array linked */
    unsigned char reserved28[20];
} xd_record;

#define XD_RECORD_LINKED 0x1u

/* Control block of one XML-enabled file (92 bytes in i386). Allocated and
   initialised by compiled code; the library never allocates or frees it. */
typedef struct xd_file_info {
    xd_document *doc;            /* document in memory; NULL when none (library) */
    xd_record *records;          /* record_count link blocks */
    struct xd_item *op_item;     /* descriptor a record operation addresses */
    void *reserved12;
    const char *file_name;       /* name, URL or CGI name, file_name_len bytes, not
                                    NUL-terminated; with XD_FILE_MEMORY the data item */
    const char *schema_text;     /* space padded, schema_text_len bytes; NULL when absent */
    char *doc_text;              /* malloc'd, NUL-terminated document text (library) */
    void *build_ref;             /* copied into the record-to-document context, never read */
    int32_t dm_handle;           /* data-map handle from DMInit at open; 0 when none */
    void *op_text;               /* opcodes 9 and 10: the text to insert (library) */
    void *stream;                /* run-time byte stream; NULL when none (library) */
    int32_t op_text_len;         /* bytes at op_text */
    int32_t occurrence;          /* occurrence used by opcode 5 */
    int32_t record_no;           /* 1-based record description of the operation */
    int32_t doc_record_no;       /* record description of the document (library) */
    int32_t file_name_len;
    int32_t schema_text_len;
    int32_t doc_text_len;        /* bytes at doc_text without the NUL (library) */
    int32_t record_count;        /* elements of records */
    int32_t reserved76;
    int32_t status;              /* result of the last operation (library) */
    uint32_t flags;              /* XD_FILE_* bits */
    uint8_t reserved88;
    uint8_t open_mode;           /* XD_MODE_* */
    uint8_t opcode;              /* XD_OP_* */
    uint8_t reserved91;
} xd_file_info;

/* Opcodes. */
#define XD_OP_OPEN 1
#define XD_OP_CLOSE 2
#define XD_OP_WRITE_DOCUMENT 3
#define XD_OP_READ_DOCUMENT 4
#define XD_OP_POSITION 5
#define XD_OP_READ_NEXT 6
#define XD_OP_WRITE 7
#define XD_OP_WRITE_TREE 8
#define XD_OP_INSERT_PI 9
#define XD_OP_INSERT_TEXT 10
#define XD_OP_DELETE 11
#define XD_OP_REPLACE 12
#define XD_OP_COUNT 13 /* entries of the operation table, entry 0 empty */

/* Open modes. */
#define XD_MODE_INPUT 1
#define XD_MODE_OUTPUT 2
#define XD_MODE_UPDATE 3
#define XD_MODE_EXTEND 4

/* Control block flag bits. "library" bits are set by the library only. */
#define XD_FILE_LINKED 0x0001u            /* library: descriptions linked; never cleared */
#define XD_FILE_SCHEMA 0x0008u            /* document described by an XML schema */
#define XD_FILE_MEMORY 0x0020u            /* file is the data item at file_name */
#define XD_FILE_MODIFIED 0x0040u          /* library: changed since last whole read/write */
#define XD_FILE_URL 0x0080u               /* library: http:// or https:// name */
#define XD_FILE_CGI 0x0100u               /* library: :CGI: name */
#define XD_FILE_DECIMAL_COMMA 0x0200u     /* comma is the decimal point */
#define XD_FILE_NO_SCHEMA_LOCATION 0x0400u /* with XD_FILE_SCHEMA: no location attributes */
#define XD_FILE_NO_LINE_BREAKS 0x0800u    /* output carries no line ends */
#define XD_FILE_VALIDATE_INPUT 0x1000u    /* validate document input */
#define XD_FILE_VALIDATE_OUTPUT 0x2000u   /* validate a serialised document before sending */
#define XD_FILE_LOCAL 0x4000u             /* library: parser reads the local file by name */

/* Status codes left in xd_file_info.status. Positive values are successful
   whole-document reads (record number) and writes (bytes). */
#define XD_STATUS_OK 0
#define XD_STATUS_NOT_OPEN (-1)
#define XD_STATUS_BAD_OPCODE (-2)
#define XD_STATUS_BAD_MODE (-3)
#define XD_STATUS_OPEN_FAILED (-4)
#define XD_STATUS_NO_DOCUMENT (-5)
#define XD_STATUS_NO_MATCH (-6)
#define XD_STATUS_NOTHING_TO_READ (-7)
#define XD_STATUS_NO_PLACE (-8)
#define XD_STATUS_PARSE_ERROR (-9)
#define XD_STATUS_DISCARDED (-10)
#define XD_STATUS_HTTP_GET_FAILED (-11)
#define XD_STATUS_HTTP_POST_FAILED (-12)
#define XD_STATUS_READ_ERROR (-13)
#define XD_STATUS_WRITE_ERROR (-14)
#define XD_STATUS_CLOSE_ERROR (-15)
/* A name, processing-instruction target or value from the program cannot be
   written as XML 1.0 (not an XML name, "?>" in instruction data, a control
   character, bytes that are not UTF-8): the operation is refused and
   nothing is written or changed. */
#define XD_STATUS_NOT_XML (-16)

/* ------------------------------------------------------------------ */
/* Compiled item descriptors                                           */
/* ------------------------------------------------------------------ */

/* One item descriptor: the fixed part (92 bytes in i386), followed by the
   extension word when item_flags & XD_ITEM_EXTENSION is non-zero, followed by
   the name, namespace and picture texts, each rounded up to 16 bytes.
   Owned by compiled code; linking fills the fields marked (linking). */
typedef struct xd_item {
    struct xd_item *parent;        /* (linking) enclosing item; NULL for the top item */
    struct xd_item *prev_sibling;  /* (linking) */
    struct xd_item *next_sibling;  /* (linking) */
    struct xd_item *first_child;   /* (linking) */
    struct xd_item *last_child;    /* (linking) */
    struct xd_item *prev_in_block; /* (linking) preceding descriptor of the block */
    struct xd_item *next_in_block; /* (linking) following descriptor; 0 as compiled */
    const char *xml_name;          /* (linking) name text inside the block */
    const char *xml_ns;            /* (linking) namespace URI text inside the block */
    const char *picture;           /* (linking) picture text inside the block */
    int32_t level;                 /* 1 marks the record's top item */
    int32_t offset;                /* byte offset of the first occurrence in the record */
    int32_t size;                  /* bytes of one occurrence */
    int32_t occurs;                /* maximum occurrences; 0 when not a table */
    int32_t slot;                  /* (linking) index of the item's counter */
    int32_t span;                  /* (linking) counter slots of the descendants */
    uint32_t item_flags;           /* XD_ITEM_* bits */
    int32_t cur_occurrence;        /* scratch: 1-based occurrence being processed */
    int32_t ns_len;
    int32_t name_len;
    int32_t picture_len;
    uint8_t depth;                 /* nesting depth, greater for subordinate items */
    uint8_t digits;
    uint8_t scale;
    uint8_t sign;                  /* sign kind 0..5 */
    uint8_t category;              /* data category 1..8 */
    uint8_t usage;                 /* usage 0..12; 2 and 3 are national */
    uint8_t reserved90[2];
} xd_item;

/* A descriptor that carries the extension word; its size is where the texts
   start for such a descriptor. */
typedef struct xd_item_ext {
    xd_item fixed;
    uint32_t extension;
} xd_item_ext;

#define XD_ITEM_FIXED_SIZE (sizeof(xd_item))
#define XD_ITEM_EXT_SIZE (sizeof(xd_item_ext))

#define XD_ITEM_ATTRIBUTE 0x00001u       /* an attribute of the parent's element */
#define XD_ITEM_SIGNED 0x00002u          /* value is signed */
#define XD_ITEM_NO_NAME 0x00008u         /* no name text; comparisons accept any name */
#define XD_ITEM_NO_NS 0x00010u           /* no namespace text; comparisons ignore it */
#define XD_ITEM_NAME_HOLDER 0x00020u     /* value is the parent's element/attribute name */
#define XD_ITEM_NS_HOLDER 0x00040u       /* value is the parent's namespace URI */
#define XD_ITEM_PI 0x00080u              /* value is a processing instruction */
#define XD_ITEM_EXTENSION 0x0ff00u       /* any bit: the extension word is present */
#define XD_ITEM_ALL_OCCURRENCES 0x10000u /* always process `occurs` occurrences */

/* ------------------------------------------------------------------ */
/* Document tree                                                        */
/* ------------------------------------------------------------------ */

/* One node of the document tree (13 words in i386). malloc'd and zero-filled;
   a node owns its strings and, through its lists, every node below it. */
typedef struct xd_node {
    uint32_t kind;                /* XD_ELEMENT ... XD_DOCUMENT */
    char *name;                   /* local name; "text"; "Document"; PI target */
    char *ns_uri;                 /* namespace URI; NULL when absent or empty */
    char *value;                  /* attribute value, text, PI data; NULL otherwise */
    struct xd_node *parent;       /* holder; an attribute's element */
    struct xd_node *first_child;
    struct xd_node *next;         /* next sibling in the child or attribute list */
    struct xd_node *prev;
    struct xd_node *first_attr;
    struct xd_node *owner_doc;    /* the tree's document node; NULL for the document */
    struct xd_node *last_child;
    struct xd_node *last_attr;
    int32_t verbatim;             /* text nodes: 1 written without escaping */
} xd_node;

#define XD_ELEMENT 1u
#define XD_ATTRIBUTE 2u
#define XD_TEXT 3u
#define XD_PI 7u
#define XD_DOCUMENT 9u

/* ------------------------------------------------------------------ */
/* Parsing                                                              */
/* ------------------------------------------------------------------ */

/* Flags word of the parse driver. */
#define XD_PARSE_NATIONAL 0x1u      /* document and event texts are UTF-16 */
#define XD_PARSE_EBCDIC 0x2u        /* the caller's alphanumeric text is EBCDIC */
#define XD_PARSE_TREE 0x4u          /* build a tree instead of queuing events */
#define XD_PARSE_VALIDATE 0x8u      /* validating parse, grammars from the list */
#define XD_PARSE_VALIDATE_ONLY 0x10u /* validation without content callbacks */
#define XD_PARSE_SYSTEM_ID 0x20u    /* source is a system identifier */

/* The bits of a program's option word that XML PARSE takes (national and
   EBCDIC data, validation against the document's own declarations); it
   ignores every other bit and always parses the document text it is given,
   never a name the text holds. */
#define XD_XMLPARSE_OPTIONS (XD_PARSE_NATIONAL | XD_PARSE_EBCDIC | XD_PARSE_VALIDATE)

/* Tree-mode error record (20 bytes in i386). Allocated by the driver's
   caller; zeroed by the handler before the parse; the caller frees message. */
typedef struct xd_parse_error {
    int32_t column;     /* column of the last report */
    int32_t line;       /* line of the last report */
    uint32_t code;      /* parser message number of the last report */
    int32_t xml_domain; /* 1 once a fatal error of the XML error domain was seen */
    char *message;      /* owned message text; NULL when none */
} xd_parse_error;

/* One queued XML PARSE event. The record owns name (30 bytes, space padded,
   no NUL) and text (NUL-terminated, a 16-bit NUL for national texts). */
typedef struct xd_parse_info {
    char *name;
    char *text;
    int32_t code; /* 0, or the exception code of an EXCEPTION */
    struct xd_parse_info *prev;
    struct xd_parse_info *next;
} xd_parse_info;

#define XD_EVENT_NAME_LEN 30

/* General exception code. */
#define XD_EXCEPTION_GENERAL 201

/* ------------------------------------------------------------------ */
/* Exported functions                                                   */
/* ------------------------------------------------------------------ */

/* Does nothing. */
XD_EXPORT void CBL_XMLIO(void);

/* The file handler. Links the block's descriptions on the first call (which
   must be an open), rejects opcodes outside 1..12 with -2, stores `value` in
   op_text for opcodes 9 and 10 and runs the operation. The outcome is in
   block->status; the return value is 0 and carries no information. A NULL
   block does nothing. */
XD_EXPORT int32_t CBL_XMLIO_INTERFACE(xd_file_info *block, void *value);

/* Passes code to CBL_XMLPARSE_EXCEPTION2, which does nothing. */
XD_EXPORT void CBL_XMLPARSE_EXCEPTION(int32_t code);
XD_EXPORT void CBL_XMLPARSE_EXCEPTION2(int32_t code);

/* XML PARSE event delivery: see the README. All arguments by address; the
   cleanup call passes NULL code and event_name. Of *options only the bits of
   XD_XMLPARSE_OPTIONS count; no byte past *doc_length is read. */
XD_EXPORT void CBL_XMLPARSE_INTERFACE(xd_parse_info **queue, const char **document,
                                      char **text, const int32_t *doc_length,
                                      int32_t *text_length, unsigned char *code,
                                      char *event_name, const int32_t *options);

/* Wrapper of CBL_XMLPARSE_INTERFACE with ten word arguments; stdcall in i386.
   Published in the entry table as "_CBL_XMLPARSE_INTERFACE_WRAP@40". */
XD_EXPORT void XD_STDCALL CBL_XMLPARSE_INTERFACE_WRAP(
    xd_parse_info **queue, const char *doc_base, intptr_t doc_offset, int32_t doc_length,
    char *text_area, int32_t *text_length, unsigned char *code, char *name_base,
    intptr_t name_offset, int32_t options);

/* Line end of all output: nlchsize characters at nlch (initially CR LF). */
XD_EXPORT extern char *nlch;
XD_EXPORT extern int32_t nlchsize;

/* ------------------------------------------------------------------ */
/* Call-by-name entry table                                             */
/* ------------------------------------------------------------------ */

#define XD_ENTRY_FUNCTION 0x20u
#define XD_ENTRY_DATA 0x40u
#define XD_ENTRY_RESERVED 0x80u

/* The library information record. `entries` points at the entry table:
   repeated {type byte, address (pointer width, unaligned), NUL-terminated name
   with its leading underscore}, ended by a zero type byte. */
typedef struct xd_dllinfo {
    uint32_t version;            /* layout version of this record: 1 */
    uint32_t entry_count;        /* entries in the table */
    const unsigned char *entries;
    uint32_t table_size;         /* bytes of the table, end byte included */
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

/* Descriptor linking: links every record of the array once per process. */
XD_EXPORT void qZt_xe_xml_rec_link(xd_record *records, int32_t count);

/* Counters and addressing. */
XD_EXPORT int32_t *qZt_xe_xml_itm_countadd_get(xd_record *rec, xd_item *item);
XD_EXPORT int32_t qZt_xe_xml_itm_count_get(xd_record *rec, xd_item *item);
XD_EXPORT void qZt_xe_xml_itm_count_add(xd_record *rec, xd_item *item, int32_t n);
XD_EXPORT void qZt_xe_xml_rec_count_reset_zeroes(xd_record *rec);
XD_EXPORT void qZt_xe_xml_rec_count_reset_maximum(xd_record *rec);
XD_EXPORT uint32_t qZt_xe_xml_itm_count_max(xd_record *rec, xd_item *item);
XD_EXPORT void *qZt_xe_xml_itm_addr_get(xd_record *rec, xd_item *item, int32_t by_current);
XD_EXPORT void qZt_xe_xml_rec_reset_zeroes(xd_record *records, int32_t count);
XD_EXPORT void qZt_xe_xml_rec_reset_maximum(xd_record *records, int32_t count);

/* Node builders: 0 on success, 1 on failure (out set to NULL, nothing left
   allocated). */
XD_EXPORT int32_t qZt_xe_xml_dom_doc_node(xd_node **out);
XD_EXPORT int32_t qZt_xe_xml_dom_element_node(xd_node *doc, xd_node **out, const char *name,
                                              const char *uri);
XD_EXPORT int32_t qZt_xe_xml_dom_attr_node(xd_node *doc, xd_node **out, const char *name,
                                           const char *uri, const char *value);
XD_EXPORT int32_t qZt_xe_xml_dom_text_node(xd_node *doc, xd_node **out, const char *text,
                                           int32_t length, int32_t keep_blank);
/* Takes over target and data (no copy) on success. */
XD_EXPORT int32_t qZt_xe_xml_dom_pi_node(xd_node *doc, xd_node **out, char *target,
                                         char *data);
/* Releases node and everything below it; unlink 1 advances the parent's first
   link. Iterative: depth of the tree does not matter. */
XD_EXPORT void qZt_xe_xml_dom_free_node(xd_node *node, int32_t unlink);
/* Unlinks node from its list and releases it; block is not used. */
XD_EXPORT void qZt_xe_xml_dom_delete(xd_file_info *block, xd_node *node);

/* Search: the node corresponding to item at or around start (count 0: the
   first; n: the n-th of the run of corresponding siblings), or NULL. */
XD_EXPORT xd_node *qZt_xe_xml_dom_search(xd_node *start, xd_item *item, xd_record *rec,
                                         uint32_t count);
/* Read walk: moves node's content into the record through item (top 1 for
   the outermost call). */
XD_EXPORT void qZt_xe_xml_dom_readnext(xd_record *rec, xd_item *item, xd_node *node,
                                       int32_t dm, int32_t top);
/* Update operations at the block's current node; status -8 when no place. */
XD_EXPORT void qZt_xe_xml_dom_insert(xd_file_info *block, int32_t keep_children);
XD_EXPORT void qZt_xe_xml_dom_modify(xd_file_info *block, xd_node *node);
XD_EXPORT void qZt_xe_xml_dom_insertPIPT(xd_file_info *block);

/* Document input: a new tree from the block's source, mapped into the
   matching record description. Returns block->status. */
XD_EXPORT int32_t qZt_xe_xmlio_parse_stream(xd_file_info *block);
/* Document output (keep_children 1 from opcodes 3 and 8, 0 from opcode 7).
   Returns block->status. */
XD_EXPORT int32_t qZt_xe_xmlio_write_stream(xd_file_info *block, int32_t keep_children);

/* Parse driver: one complete parse; result 0 no error, 1 initialisation
   failure or complete document followed by more text (tree mode), 2 empty
   document (tree mode), 3 other errors. */
XD_EXPORT int32_t qZt_xe_xml_dom_parse(char *grammars, const char *source, int32_t size,
                                       void *anchor, xd_parse_error **error_ref,
                                       uint32_t flags);

/* XML PARSE: runs the driver in event mode behind head with the bits of
   options that XD_XMLPARSE_OPTIONS names; returns its result. */
XD_EXPORT int32_t qZt_xe_xmlparse(xd_parse_info *head, const char *document, int32_t length,
                                  uint32_t options);
/* Stores value most significant byte first into the 4 bytes at dest. */
XD_EXPORT void qZt_put4ws(unsigned char *dest, int32_t value);
/* Frees an event record, its name and its text. NULL does nothing. */
XD_EXPORT void qZt_xe_xmlparse_delete_info(xd_parse_info *info);

XD_END_DECLS

#endif
