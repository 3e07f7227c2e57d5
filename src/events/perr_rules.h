// Decisions of the XML PARSE exception table: which exception code a parser's
// fatal error becomes, and how much of the document its event text holds.
// Everything here is pure: it reads the UTF-16 document text and the name of
// the previous event and touches nothing else. Every function accepts any
// position (negative, at or past the end) and an empty or NULL text: a unit
// outside the text reads as 0, which matches no character looked for and is
// not an XML character.
#ifndef XD_EVENTS_PERR_RULES_H
#define XD_EVENTS_PERR_RULES_H

#include <cstdint>

#include <xercesc/util/XercesDefs.hpp>

#include "events/perr_classify.h"

// ---- Predicates -------------------------------------------------------
// Backward scans include their starting index and stop at index 0; forward
// scans stop at `length`.

// The unit is a 16-bit XML 1.0 Char: tab, LF, CR, U+0020..U+D7FF,
// U+E000..U+FFFD (not NUL, not a surrogate unit). A table lookup.
bool perr_is_xml_char(XMLCh u);

// Every unit from i to the end is a space, LF or tab (CR is not); true when
// i is at or past the end. A negative i starts at 0.
bool perr_blank_rest(const XMLCh *t, uint32_t length, int32_t i);

// Going back from i, a "<" not followed by "?" or "!" comes before any ">".
bool perr_tag_before(const XMLCh *t, uint32_t length, int32_t i);

// Going back from i, an index where "<!--" begins comes before any index
// where "-->" begins.
bool perr_in_comment(const XMLCh *t, uint32_t length, int32_t i);

// Going back from i, an index where "<?" begins comes before any "?>".
bool perr_in_pi(const XMLCh *t, uint32_t length, int32_t i);

// Not in a comment, and going back from i a ">" comes before any "<".
bool perr_in_content(const XMLCh *t, uint32_t length, int32_t i);

// Going forward from a, a double quote or "<" comes before any ";", or the
// end is reached; true for a below 0 (no "&" found).
bool perr_ref_open(const XMLCh *t, uint32_t length, int32_t a);

// Going back from i there is a "<", and over the units after it through i
// the "=" count e and the quote count q (double and single) give 2e - q = 1.
bool perr_in_attr_value(const XMLCh *t, uint32_t length, int32_t i);

// Exactly one "<" at or before i is not followed by "?" or "!".
bool perr_one_tag_open(const XMLCh *t, uint32_t length, int32_t i);

// Going back from i, a "/" comes before any "<".
bool perr_slash_in_tag(const XMLCh *t, uint32_t length, int32_t i);

// Going back from i, no "=" comes before the first "<" (or the start).
bool perr_no_equals_in_tag(const XMLCh *t, uint32_t length, int32_t i);

// ---- Decisions ----------------------------------------------------------

// What an operation does with its event. The event gets `code` and the
// text t[first..last] (empty when last < first; units outside the text are
// not copied). With `rename` set (index 37 only) the event is renamed, and a
// second EXCEPTION record with `second_code` and the text t[0..second_last]
// follows it.
struct perr_decision {
    int32_t code;
    int32_t first;
    int32_t last;
    const char *rename;
    int32_t second_code;
    int32_t second_last;
};

// The decision of table index 1..39; other indexes give code 201 with the
// text through pos. `prev_name` is the previous event's 30-byte,
// space-padded name field (no NUL needed), or NULL when there is none.
perr_decision perr_decide(int32_t index, const XMLCh *t, uint32_t length, int32_t pos,
                          const char *prev_name);

#endif
