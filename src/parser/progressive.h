// The progressive scan of XML PARSE: the same reader, handler and set-up as
// a complete event-mode parse (qZt_xe_xml_dom_parse), driven a piece at a
// time with the parser's parseFirst / parseNext, so that events are queued
// as the document is read instead of all at once.
#ifndef XD_PARSER_PROGRESSIVE_H
#define XD_PARSER_PROGRESSIVE_H

#include <cstddef>
#include <cstdint>

#include "cobxml.h"

class XdProgressiveScan;
struct xd_block_pool;

// Sets up a scan of the caller's document (source, size bytes; read only
// here) in event mode with the given flags; the handler appends events
// behind head. The reader reads `input`, a copy of the same bytes that
// outlives the scan, unless the handler converts the document through the
// data-map library (the scan then keeps the converted bytes itself). The
// flags may ask for validation (against the document's own declarations),
// never for a system identifier or a tree. NULL when memory runs out or the
// parser library cannot be started.
XdProgressiveScan *xd_scan_start(const char *source, int32_t size, xd_parse_info *head,
                                 uint32_t flags, const char *input);

// Copies the size bytes of source to copy (room for them; all of them,
// whatever the answer) and tells, in the same pass over the document,
// whether xd_scan_start_plain can take it: an event-mode parse with these
// flags reads its bytes as UTF-8 and they are plain UTF-8 (well formed, no
// NUL byte), so that their UTF-16 form gives them back exactly. When true,
// *units is the number of UTF-16 units they decode to.
bool xd_scan_copy_plain(const char *source, int32_t size, uint32_t flags, char *copy,
                        uint32_t *units);

// True when a reader set up as the scan's reaches the start of the
// document's content on these bytes without a report: the parse's first
// event is then START-OF-DOCUMENT. (Before that the reader decodes the start
// of the document and may give up, and the parse then begins otherwise.)
// Reads the bytes only during the call.
bool xd_scan_starts_document(const char *source, int32_t size, uint32_t flags);

// As xd_scan_start for a document that xd_scan_copy_plain accepted, whose
// size bytes are `copy`, a text block (xd_text_block) that the scan takes
// over: the block becomes the handler's UTF-16 text in place (`units` of
// them, as xd_scan_copy_plain counted, or 0: counted here) and the
// reader reads that text (XdDocumentInput), which stands for the document
// byte for byte, so no second copy is kept. NULL when memory runs out or the
// parser library cannot be started (the block is then freed).
XdProgressiveScan *xd_scan_start_plain(char *copy, int32_t size, uint32_t units,
                                       xd_parse_info *head, uint32_t flags);

// The document's bytes again for a scan started by xd_scan_start_plain
// (malloc'd, *n bytes); NULL for another scan or when memory runs out.
char *xd_scan_document(const XdProgressiveScan *scan, size_t *n);

// The text of a deferred record (xd_event_deferred) of this scan's queue:
// the first `units` units of the document text as the handler converts
// event texts (malloc'd, terminated as every event text). NULL when memory
// runs out.
char *xd_scan_prefix_text(const XdProgressiveScan *scan, uint32_t units);

// The handler's records of this scan take their blocks from pool (its
// kept blocks first; NULL: from the heap), which must outlive the scan or
// be set to NULL before it goes.
void xd_scan_set_pool(XdProgressiveScan *scan, xd_block_pool *pool);
// Deferred records the scan's handler has queued so far.
size_t xd_scan_deferred(const XdProgressiveScan *scan);

// A start tag of many attributes queues one record for its attribute
// events (its text is xd_planned_text). When head->next is such a record,
// xd_scan_expand appends the next few of those events between head and
// it, or takes the record off once they are all there, and returns true;
// otherwise it does nothing and returns false. xd_scan_planned: the tags
// whose records are still queued. The scan must be kept while any is.
bool xd_scan_expand(XdProgressiveScan *scan, xd_parse_info *head);
size_t xd_scan_planned(const XdProgressiveScan *scan);

// Reads the next piece of the document (the prolog first), queuing its
// events. False once the scan has ended (the document's end, a fatal error,
// a callback that stopped it); *broken is set when it ended with the very
// first piece in a way that a complete parse would have handled
// differently (the caller then parses the whole document instead).
bool xd_scan_step(XdProgressiveScan *scan, bool *broken);

// Releases the reader, the handler and the scan's buffers. The queued events
// stay. NULL does nothing.
void xd_scan_end(XdProgressiveScan *scan);

#endif
