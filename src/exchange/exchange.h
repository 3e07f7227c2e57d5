// Internal services of document exchange: mapping documents into records
// and records into documents, document input and output, serialisation,
// DTD generation and the output text buffer.
#ifndef XD_EXCHANGE_H
#define XD_EXCHANGE_H

#include <stddef.h>
#include <stdint.h>

#include "cobxml.h"
#include "platform/runtime.h"
#include "tree/tree.h"

// ------------------------------------------------------------------
// Text tests (map_in.cpp)
// ------------------------------------------------------------------

// 1 when every byte of the NUL-terminated text is a space, a line feed or
// a tab (also for the empty text and NULL).
int32_t xd_is_blank_text(const char *text);

// ------------------------------------------------------------------
// Document-to-record mapping (map_in.cpp)
// ------------------------------------------------------------------

typedef struct xd_map_context {
    xd_record *records;
    int32_t record_count;
    int32_t dm_handle;
    xd_record *selected;  // NULL until a top item matched the root
    int32_t selected_no;  // 1-based number of selected; 0 before
} xd_map_context;

// Root mapping (selected NULL; item unused) or nested mapping of the
// item's occurrence item->cur_occurrence among node's matching children.
void xd_map_element(xd_map_context *ctx, xd_node *node, xd_item *item);
// Attributes and character content of element e into it's subordinate
// items, then one more occurrence of it is counted.
void xd_map_content(xd_node *e, xd_record *rec, xd_item *it, int32_t dm);
// Character content and processing instructions of e into the text item
// it (and the items after it) or into the elementary item it.
void xd_map_text(xd_node *e, xd_record *rec, xd_item *it, int32_t dm);
// e's attributes into the attribute items starting at q.
void xd_map_attributes(xd_node *e, xd_record *rec, xd_item *q, int32_t dm);
// One value (length bytes, text may be NULL) into the item's occurrence.
void xd_store_value(xd_record *rec, const char *text, int32_t length, xd_item *item, int32_t dm);
// A name or namespace URI into a holder item, never past the holder.
void xd_store_name(xd_record *rec, xd_item *holder, const char *text, int32_t length);
void xd_store_ns(xd_record *rec, xd_item *holder, const char *text, int32_t length);
// Bytes of the document text (length bytes) that make the piece for item
// when one text is shared out over several items: the longest run of whole
// characters whose stored form fits the item's size (map_in.cpp).
int32_t xd_text_piece(const char *text, int32_t length, const xd_item *item);

// ------------------------------------------------------------------
// Record-to-document mapping (map_out.cpp, item_text.cpp, map_update.cpp)
// ------------------------------------------------------------------

typedef struct xd_build_context {
    xd_node *doc_node;  // owner of every node built
    xd_node *parent;    // where the next node is linked
    int32_t dm_handle;
    // 0, or the first refusal (XD_STATUS_NOT_XML) met while building; a
    // caller that sees it releases what was built and reports it.
    int32_t error;
} xd_build_context;

// Builds the nodes of item p (each occurrence) under ctx->parent.
void xd_build_element(xd_build_context *ctx, xd_record *rec, xd_item *p, int32_t force);
// The item's text at its current occurrence; *text receives a new block
// unless it already holds one (then its room is at least item->size + 1).
// Returns the length.
int32_t xd_item_text(char **text, xd_record *rec, xd_item *item, int32_t dm);
// Length without trailing spaces.
int32_t xd_trim_length(const char *text, int32_t length);

// Pieces of the build that the update operations use (map_update.cpp). Each
// returns 0 or XD_STATUS_NOT_XML (a name, target or value that cannot be
// written as XML; then nothing is left built) and sets *out to NULL when
// it builds nothing.
//
// The two record writes whose branch the rule below decides: an insertion
// into a document, and a write that starts a document. They differ in two
// things. When no element of the branch corresponds to the target, an
// insertion keeps the whole node, a start the branch of the nearest
// ancestor item that has an element, that element without its element
// children. And the processing instructions beside the target stay in a
// start; an insertion keeps only the path.
typedef enum xd_branch_kind {
    XD_BRANCH_INSERT,
    XD_BRANCH_START,
} xd_branch_kind;

// The branch rule of every record write: what it keeps of the nodes of
// item p (built with force 1) under ctx->parent: the first node built and
// no further one (*first). Without a target it keeps its subtree
// (keep_children 1) or only its text children and attributes (0). With a
// target, ctx->parent is an element of the document or the document node
// (then p is the record's top item), the node becomes its last child, and
// when an element in it corresponds to the target (name and path rules)
// only the path down to the first such element t (*found) remains: t with
// its subtree or only its text and attributes as keep_children says (and,
// for a start, the processing instructions beside t). For an attribute
// item t is its element and *found the attribute (t without its element
// children when the element has no such attribute). When none corresponds,
// `kind` says what stays. Only what is kept is built, and only that is
// checked.
int32_t xd_build_branch(xd_build_context *ctx, xd_record *rec, xd_item *p, xd_item *target,
                        int32_t keep_children, xd_branch_kind kind, xd_node **first,
                        xd_node **found);
// One attribute of attribute item s at its current occurrence (not linked).
int32_t xd_build_attribute(xd_build_context *ctx, xd_record *rec, xd_item *s, xd_node **out);
// The processing instruction of a processing-instruction item at its
// current occurrence (nothing for a blank value; not linked).
int32_t xd_build_pi_item(xd_build_context *ctx, xd_record *rec, xd_item *r, xd_node **out);
// A processing instruction from length bytes of text: the target up to the
// first space, the data after it (none when only blanks follow); trailing
// zero bytes are padding. allow_xml admits the target "xml" (an XML
// declaration at the start of a document).
int32_t xd_build_pi_text(xd_node *doc, const char *text, int32_t length, int32_t allow_xml,
                         xd_node **out);

// The block's record description numbered no (from 1), or NULL when no
// names none of them (update.cpp).
xd_record *xd_block_record(const xd_file_info *b, int32_t no);
// 1 when item belongs to rec's item tree: its chain of parents ends at
// rec's top item.
bool xd_item_in_record(const xd_item *item, const xd_record *rec);
// The ancestor items of item by level: chain[0] the top item ... chain[n-1]
// the item; returns n, or 0 when the chain is longer than room.
size_t xd_item_chain(xd_item *item, xd_item **chain, size_t room);

// ------------------------------------------------------------------
// Output text buffer (out_buffer.cpp)
// ------------------------------------------------------------------

typedef struct xd_out_buffer {
    char *data;        // the text so far; fresh room is filled with spaces
    int32_t length;    // bytes of text
    rt_stream *stream; // receives the text when finished; NULL when none
    int32_t capacity;  // fixed size for a memory file; else -(4096-byte blocks accounted)
    size_t room;       // bytes allocated at data (growable: may exceed the blocks)
    int32_t failed;    // 1 when memory ran out or the text outgrew 32 bits
} xd_out_buffer;

// NULL when memory runs out.
xd_out_buffer *xd_out_create(const xd_file_info *file);
void xd_out_append(xd_out_buffer *buf, const char *bytes, int32_t n);
// Writes the text to the stream (unless status is -9 or negative for a
// refusal) and flushes; releases the buffer.
void xd_out_finish(xd_out_buffer *buf, int32_t status);
// The line end of all output (nlch/nlchsize, nothing with
// XD_FILE_NO_LINE_BREAKS) appended; returns the bytes appended.
int32_t xd_out_line_end(const xd_file_info *file, xd_out_buffer *buf);
// 1 when the text held ends with the line end (always 1 when the line end
// is empty), else 0.
int32_t xd_out_at_line_end(const xd_file_info *file, const xd_out_buffer *buf);

// ------------------------------------------------------------------
// Serialisation and DTD generation (serialise.cpp, dtd.cpp)
// ------------------------------------------------------------------

// Appends the node and its subtree; *count grows by the bytes appended.
// Returns 0, or XD_STATUS_NOT_XML when a name, target or value of the
// tree cannot be written as XML (the text is then incomplete).
int32_t xd_serialise(const xd_file_info *file, const xd_node *node, xd_out_buffer *buf,
                     int32_t depth, int32_t *count);
// Declarations for the element and its descendants.
void xd_dtd_element(const xd_file_info *file, const xd_node *element, xd_out_buffer *buf,
                    int32_t *count);

// Appends text between the XML declaration and the rest of a document
// (the document type declaration); returns 0 or a refusal status.
typedef int32_t (*xd_prolog_fn)(void *context, xd_out_buffer *buf, int32_t *count);

// A document node: its XML declaration (the first processing-instruction
// child with target "xml") first, then what prolog appends (prolog may be
// NULL), then the other children. A document that does not have exactly
// one element child is refused. Returns 0 or XD_STATUS_NOT_XML.
int32_t xd_serialise_document(const xd_file_info *file, const xd_node *doc, xd_out_buffer *buf,
                              int32_t *count, xd_prolog_fn prolog, void *context);

#ifdef __cplusplus
// XML names and characters (xml_names.cpp). The characters XML 1.0 can
// carry: tab, line feed, carriage return, U+0020..U+D7FF, U+E000..U+FFFD
// and U+10000..U+10FFFF. Every check of document text uses this one.
bool xd_is_xml_char(uint32_t c);
// Length of the UTF-8 sequence
// at s (n bytes) that encodes an XML 1.0 character from U+0080 up, the
// character in *cp; 0 when the bytes are not such a sequence.
size_t xd_utf8_xml_char(const unsigned char *s, size_t n, uint32_t *cp);
// A name without colons (NCName). lenient: bytes from 0x80 up that are not
// UTF-8 count as name characters (text kept in a single-byte encoding).
bool xd_is_ncname(const char *s, size_t n, bool lenient);
// A qualified name: NCName, or NCName ':' NCName. *colon receives the
// position of the colon, or n.
bool xd_is_qname(const char *s, size_t n, bool lenient, size_t *colon);

// The encoding that the XML declaration of node's tree names when the tree
// keeps its texts in that encoding rather than in UTF-8: any name but the
// UTF-8, UTF-16 and UCS-4 forms (*name points into the declaration, *n
// bytes). False for a tree of UTF-8 texts.
bool xd_tree_declared_encoding(const xd_node *node, const char **name, size_t *n);

#include <string>
#include <unordered_map>
#include <vector>

// Namespace prefixes bound while an element tree is written: for each
// prefix ("" for the default namespace) its URIs, innermost last, and the
// prefixes in the order they were bound, so that an element's bindings can
// be dropped when it ends.
struct xd_ns_scope {
    std::unordered_map<std::string, std::vector<const char *>> bound;
    std::vector<std::string> pushed;
};

// Drops the bindings made since scope->pushed had `mark` entries.
void xd_scope_leave(xd_ns_scope *scope, size_t mark);

// One attribute of a start tag as written: its qualified name and where
// its value comes from.
enum xd_tag_value_kind {
    XD_TAG_URI,       // a namespace URI: escaped; nothing when blank
    XD_TAG_ATTRIBUTE, // an attribute value: trailing blanks removed, escaped
    XD_TAG_SCRATCH,   // the tag's schema location text: escaped
};
struct xd_tag_attr {
    std::string name;
    const char *value; // NULL: nothing between the quotes
    xd_tag_value_kind kind;
};

// The attributes of one start tag, namespace declarations first, in the
// order they are written. `count` entries of `attrs` are in use (the
// vector is reused from tag to tag).
struct xd_start_tag {
    std::vector<xd_tag_attr> attrs;
    size_t count = 0;
    std::string scratch;
};

// Plans the start tag of element at depth (0 for the root): its namespace
// declaration, the schema attributes, the declarations of its attribute
// namespaces with their generated prefixes, and its attributes with their
// prefixes. With a scope, the bindings the tag makes are pushed onto it
// and prefixes must be bound; without one the plan only looks at the
// element and its parent. `lenient` accepts any byte from 0x80 up inside
// names (documents declared in a single-byte encoding). Returns 0, or
// XD_STATUS_NOT_XML when the tag cannot be written as namespace-well-
// formed XML (the plan is then incomplete).
int32_t xd_plan_start_tag(const xd_file_info *file, const xd_node *element, int32_t depth,
                          xd_ns_scope *scope, int32_t lenient, xd_start_tag *tag);

// Pushes the bindings of element's ancestors (outermost first) onto scope,
// as a walk from the root down to element would have made them; returns
// element's depth below the root element.
int32_t xd_scope_enter_ancestors(const xd_file_info *file, const xd_node *element,
                                 xd_ns_scope *scope);
#endif

// ------------------------------------------------------------------
// Limits (input.cpp)
// ------------------------------------------------------------------

// Largest document text accepted from any source, in bytes: the setting
// XD_MAX_DOCUMENT_BYTES (read by rt_env_number), default 1 GiB, never more
// than INT32_MAX - 1.
int32_t xd_max_document_bytes(void);

// The URL a URL file's name stands for, for its GET and its POST alike: a
// malloc'd NUL-terminated copy of the name without the spaces that pad it.
// NULL for an empty name, one that holds a zero byte (the address sent
// would be only the part before it), or when memory runs out.
char *xd_url_of(const xd_file_info *block);

#endif
