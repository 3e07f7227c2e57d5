// Event records of XML PARSE: appending to and withdrawing from the queue.
#ifndef XD_XMLPARSE_EVENT_H
#define XD_XMLPARSE_EVENT_H

#include "cobxml.h"

// A zero-filled record with name (30 bytes: the name copied over 30 spaces)
// and the given code and text (taken over, may be NULL); not linked.
// NULL when memory runs out (text is then freed).
xd_parse_info *xd_event_new(const char *name, int32_t code, char *text);

// Links ev after *tail and makes it the tail.
void xd_event_link(xd_parse_info **tail, xd_parse_info *ev);

// xd_event_new + xd_event_link; returns the record or NULL.
xd_parse_info *xd_event_append(xd_parse_info **tail, const char *name, int32_t code,
                               char *text);

// Takes the record at *tail off the queue (the tail moves back to its prev,
// whose next becomes NULL) and frees it.
void xd_event_withdraw(xd_parse_info **tail);

// Copies a name over the first bytes of a 30-byte name field.
void xd_event_set_name(xd_parse_info *ev, const char *name);

// True when the record's name field begins with the given name.
bool xd_event_is(const xd_parse_info *ev, const char *name);

#endif
