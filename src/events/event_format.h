// One-line listing of a delivered XML PARSE event, as the event-dump tool
// and the tests print it.
#ifndef XD_EVENTS_EVENT_FORMAT_H
#define XD_EVENTS_EVENT_FORMAT_H

#include <cstdint>
#include <string>

// "NAME CODE <<text>>" without a line end, for an event as delivered by
// CBL_XMLPARSE_INTERFACE:
// - name: the 30-byte, space-padded name field (trailing spaces dropped);
// - code: the 4 code bytes, most significant first (printed as a signed
//   decimal number);
// - text, text_length: the delivered text and its length in bytes (text may
//   be NULL when text_length is 0);
// - national_text: the texts are UTF-16LE (the national option of the
//   parse). Texts of CONTENT-NATIONAL-CHARACTER and
//   ATTRIBUTE-NATIONAL-CHARACTER events are always read as UTF-16LE.
// UTF-16 texts are shown as UTF-8. Control characters are shown as \n, \r,
// \t or \xHH, a backslash as \\, bytes that are not valid UTF-8 as \xHH and
// unpaired surrogates as \uHHHH.
std::string xd_format_event(const char name[30], const unsigned char code[4], const char *text,
                            int32_t text_length, bool national_text);

#endif
