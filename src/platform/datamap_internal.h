// Internal interface between the data-map entry points (datamap.cpp) and
// the converters of each item kind (datamap_text.cpp, datamap_numeric.cpp,
// datamap_edited.cpp).
#ifndef XD_PLATFORM_DATAMAP_INTERNAL_H
#define XD_PLATFORM_DATAMAP_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/datamap.h"

namespace xd_dm {

// Settings of one handle, copied out of the table for each call.
struct Context {
    int32_t mode;    // XD_DM_MODE_*
    char point;      // decimal point: '.' or ','
    int32_t codeset; // program code set in force for this call (XD_CODESET_*)
};

// What a text produced by a converter is coded in, and what a setter wants
// to receive. The entry points convert between this and the handle's text
// coding (program code set for mode 0, UTF-8 for mode 1; national text is
// UTF-8 in both modes).
enum class Coding {
    Ascii,   // number text: ASCII characters only
    Program, // bytes in the program code set
    Utf8,    // UTF-8 in both modes
    Raw      // bytes handed over unchanged
};

// Item kinds after looking at category and usage.
enum class Kind {
    Zoned,
    Packed,
    Binary,
    Float,
    NationalNumeric,
    NumericEdited,
    Boolean,
    Alphanumeric,
    AlphanumericEdited,
    National,
    NationalEdited,
    Unknown
};

Kind kind_of(const xd_dm_item &item);
bool is_national_usage(int32_t usage);

// A number: the digits as written, most significant first, with `scale` of
// them after the decimal point.
struct Decimal {
    bool negative = false;
    std::string digits;
    int scale = 0;
};

// Number text by the library's rule: optional '-', integer digits without
// leading zeros (at least one), then `point` and exactly `scale` digits when
// scale > 0. Negative zero is written as zero.
std::string format_number(const Decimal &d, char point);

// Parsed number text: sign, integer and fraction digits.
struct ParsedNumber {
    bool negative = false;
    std::string int_digits;
    std::string frac_digits;
};

// Number text: surrounding white space, one leading or trailing '+' or '-',
// digits with at most one `point`, at least one digit.
bool parse_number(const char *s, size_t n, char point, ParsedNumber &out);
// Like parse_number, and also accepts edited forms: currency '$', grouping
// characters, '*', '/', inner spaces, and a trailing "CR" or "DB" (negative).
bool parse_number_lenient(const char *s, size_t n, char point, ParsedNumber &out);
// Exactly `digits` digits of which `scale` are fraction digits: integer
// digits cut on the left, fraction digits cut on the right (a COBOL MOVE).
std::string fit_digits(const ParsedNumber &p, int digits, int scale);

// Item to text. `coding` tells what the text is coded in. False when the
// item's content does not convert.
bool get_numeric(const Context &cx, const xd_dm_item &item, Kind kind, const unsigned char *data,
                 std::string &text);
bool get_numeric_edited(const Context &cx, const xd_dm_item &item, const unsigned char *data,
                        std::string &text, Coding &coding);
bool get_text(const Context &cx, const xd_dm_item &item, Kind kind, const unsigned char *data,
              int32_t option, std::string &text, Coding &coding);

// A zoned or national decimal item made only of spaces (the program code
// set's space; UTF-16 spaces for national decimal), as a record cleared
// with spaces holds it. Reading it gives zero; the record-to-document
// mapping writes it as empty content instead, which storing leaves as it
// is, so the item keeps its bytes through a write and a read.
bool blank_number(const xd_dm_item &item, Kind kind, const unsigned char *data, int32_t codeset);

// The coding each setter wants its text in.
Coding set_coding(Kind kind, int32_t option);

// Text to item; the item is written only on success.
bool set_numeric(const Context &cx, const xd_dm_item &item, Kind kind, unsigned char *data,
                 const std::string &text);
bool set_numeric_edited(const Context &cx, const xd_dm_item &item, unsigned char *data,
                        const std::string &text);
bool set_text(const Context &cx, const xd_dm_item &item, Kind kind, unsigned char *data,
              int32_t option, const std::string &text);

// Numeric editing of a number by a PICTURE: the edited ASCII characters, or
// false when the picture is not a numeric-edited picture.
bool edit_number(const char *picture, const ParsedNumber &p, char point, std::string &out);
// The number whose edited form by a PICTURE is `text` (the edited item
// without the spaces around it, as reading gives it), or false when the
// text is not such a form. Inserted zeros are no digits of the number.
bool deedit_number(const char *picture, const std::string &text, char point, ParsedNumber &out);
// Expands repeat counts: "9(3)V99" -> "999V99". False for a malformed count.
bool expand_picture(const char *picture, std::string &out);

} // namespace xd_dm

#endif
