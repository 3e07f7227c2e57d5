// Helpers of the exception-table tests: UTF-8/UTF-16 text, the escapes of
// the case file, event names, and Xerces initialisation.
#ifndef XD_TESTS_PERR_SUPPORT_H
#define XD_TESTS_PERR_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "support/escapes.h"
#include "events/perr_rules.h"

namespace perr_test {

// UTF-8 bytes to UTF-16 units (invalid bytes become U+FFFD).
std::u16string u16(const std::string &utf8);

// UTF-16 units to UTF-8 bytes (a lone surrogate unit becomes U+FFFD).
std::string utf8(const std::u16string &units);

// Undoes the escapes of the case file: \n \r \t \\ \xHH.
using xd_test::unescape;

// The event name field for a name: 30 bytes, space padded.
std::string name_field(const std::string &name);

// t[first..last] of a decision, clamped to the text, as UTF-8.
std::string decided(const std::u16string &t, int32_t first, int32_t last);

// Index of a parser line and column in t, clamped as the handler does:
// past the last line or outside the text gives the text's length.
int32_t doc_offset(const std::u16string &t, int32_t line, int32_t column);

// One document of xerces_cases.tsv (see the file's head for the columns).
struct CaseRow {
    int line_no;
    int32_t index;
    std::string document; // unescaped
    std::string error;
    int32_t line, column;
    std::string prev; // "-": not read
    int32_t code;
    std::string text; // unescaped
    std::string rename;
    std::string name;
};

// The rows of xerces_cases.tsv, read once.
const std::vector<CaseRow> &cases();

// Starts Xerces once for the test program.
void init_xerces();

} // namespace perr_test

#endif
