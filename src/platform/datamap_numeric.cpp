// Numeric items: zoned and packed decimal, binary, floating point and
// national decimal, and the number text rules.
#include <float.h>
#include <math.h>
#include <string.h>

#include <charconv>
#include <string>
#include <system_error>

#include "platform/codeset.h"
#include "platform/datamap_internal.h"
#include "platform/runtime.h"

namespace xd_dm {
namespace {

// Converts numeric record items between their stored bytes and plain number text. On reading,
// get_numeric picks a reader by kind; it fills a Decimal, which format_number turns into text. On
// writing, set_numeric parses the text into a ParsedNumber, and the writer for the kind has
// fit_digits size it to the field before storing digits and sign. Floating point skips both
// structures and goes straight between text and bytes, while national decimal reuses the zoned
// code through an ASCII copy. Numeric-edited items pass through the picture helpers instead. The
// setters check before they store, so a refused value leaves the item's bytes unchanged.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Narrows the caller's pointer and length in place; the text itself is not changed. Text of blanks
// only ends with n at 0, so callers must test n before looking at s[0].
void trim(const char *&s, size_t &n) {
    while (n > 0 && is_blank(s[0])) {
        ++s;
        --n;
    }
    while (n > 0 && is_blank(s[n - 1])) --n;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Also true for an empty string. The writers use it to drop the sign of a zero.
bool all_zero(const std::string &digits) {
    return digits.find_first_not_of('0') == std::string::npos;
}

// ---- zoned decimal -------------------------------------------------------

// Byte forms of zoned decimal in the program code set (ASCII or EBCDIC).
struct Zone {
    bool ebcdic;

    unsigned char space() const { return ebcdic ? 0x40 : 0x20; }
    unsigned char plus() const { return ebcdic ? 0x4E : '+'; }
    unsigned char minus() const { return ebcdic ? 0x60 : '-'; }

    // Value of an unsigned digit byte in d. On false, d is not set.
    bool digit(unsigned char b, int &d) const {
        unsigned char zero = ebcdic ? 0xF0 : '0';
        if (b >= zero && b <= zero + 9) {
            d = b - zero;
            return true;
        }
        // A space counts as the digit zero, so a partly blank field such as "  12" still reads as
        // 12. A wholly blank field would read as 0 too, which is why blank_number exists as a
        // separate test.
        if (b == space()) {
            d = 0;
            return true;
        }
        return false;
    }

    // A digit that may carry the sign.
    bool signed_digit(unsigned char b, int &d, bool &negative) const {
        negative = false;
        // Plain digits and spaces are tried first and are positive; only bytes that fail here are
        // looked at as sign-carrying forms.
        if (digit(b, d)) return true;
        // The high nibble gives the sign and the low nibble the digit: 0xC5 is +5 and 0xD5 is -5.
        if (ebcdic) {
            unsigned zone = b >> 4, low = b & 0x0F;
            if (low > 9 || (zone != 0xC && zone != 0xD)) return false;
            d = static_cast<int>(low);
            negative = zone == 0xD;
            return true;
        }
        // ASCII accepts two families of signed digits. '{' and 'A' to 'I' are +0 to +9, '}' and
        // 'J' to 'R' are -0 to -9, and 'p' to 'y' are also -0 to -9. For example 'C' is +3, while
        // 'L' and 's' are both -3.
        if (b == '{') { d = 0; return true; }
        if (b >= 'A' && b <= 'I') { d = b - 'A' + 1; return true; }
        negative = true;
        if (b == '}') { d = 0; return true; }
        if (b >= 'J' && b <= 'R') { d = b - 'J' + 1; return true; }
        if (b >= 'p' && b <= 'y') { d = b - 'p'; return true; }
        return false;
    }

    unsigned char unsigned_byte(int d) const {
        return static_cast<unsigned char>((ebcdic ? 0xF0 : '0') + d);
    }
    // Writes just one of the forms that signed_digit reads: in ASCII a positive digit stays plain
    // and a negative one starts at 'p', so -3 gives 's'.
    unsigned char signed_byte(int d, bool negative) const {
        if (ebcdic) return static_cast<unsigned char>((negative ? 0xD0 : 0xC0) + d);
        return static_cast<unsigned char>((negative ? 'p' : '0') + d);
    }
};

// Layout of a zoned item: where the digits and the sign are.
struct ZonedLayout {
    size_t first = 0;     // first digit byte
    size_t count = 0;     // digit bytes
    long sign_at = -1;    // separate sign byte, or -1
    long embedded = -1;   // digit byte carrying the sign, or -1
};

// Works out the positions from the sign kind: 3 is a separate leading byte, 4 a separate trailing
// byte, 1 a sign in the first digit, and other values put it in the last digit. With 5 bytes and
// kind 3, the sign is at 0 and the digits are at 1 to 4. Fails when no byte is left for a digit,
// and then z keeps its defaults.
bool zoned_layout(const xd_dm_item &item, size_t length, ZonedLayout &z) {
    bool separate = item.is_signed && (item.sign == 3 || item.sign == 4);
    if (length < (separate ? 2u : 1u)) return false;
    z.count = length - (separate ? 1 : 0);
    z.first = separate && item.sign == 3 ? 1 : 0;
    if (separate) z.sign_at = item.sign == 3 ? 0 : static_cast<long>(length - 1);
    if (item.is_signed && !separate)
        z.embedded = item.sign == 1 ? static_cast<long>(z.first)
                                    : static_cast<long>(z.first + z.count - 1);
    return true;
}

// Collects the digits as ASCII characters, leading zeros included, and takes the sign from the
// embedded digit or the separate byte. A byte of no known form fails the read and can leave d
// partly filled, so d counts only on true.
bool read_zoned(const Zone &zone, const xd_dm_item &item, const unsigned char *data, size_t length,
                Decimal &d) {
    ZonedLayout z;
    if (!zoned_layout(item, length, z)) return false;
    d.digits.clear();
    d.negative = false;
    for (size_t i = z.first; i < z.first + z.count; ++i) {
        int v;
        bool neg = false;
        bool ok = static_cast<long>(i) == z.embedded ? zone.signed_digit(data[i], v, neg)
                                                     : zone.digit(data[i], v);
        if (!ok) return false;
        d.negative = d.negative || neg;
        d.digits.push_back(static_cast<char>('0' + v));
    }
    // A separate sign byte may be plus, minus or space; a space means positive.
    if (z.sign_at >= 0) {
        unsigned char s = data[z.sign_at];
        if (s == zone.minus()) d.negative = true;
        else if (s != zone.plus() && s != zone.space()) return false;
    }
    // The scale is held within the digit count, so the point cannot fall outside the digits read.
    d.scale = clamp(item.scale, 0, static_cast<int>(z.count));
    return true;
}

// The caller must have checked zoned_layout for this length, because its result is ignored here.
void write_zoned(const Zone &zone, const xd_dm_item &item, const ParsedNumber &p, size_t length,
                 unsigned char *out) {
    ZonedLayout z;
    zoned_layout(item, length, z);
    int count = static_cast<int>(z.count);
    std::string digits = fit_digits(p, count, clamp(item.scale, 0, count));
    // The sign is decided after the cut: -100 in a two-digit item becomes "00" and is stored as
    // positive zero. An unsigned item drops the minus and keeps the digits.
    bool negative = item.is_signed && p.negative && !all_zero(digits);
    for (size_t k = 0; k < z.count; ++k) {
        int v = digits[k] - '0';
        size_t i = z.first + k;
        out[i] = static_cast<long>(i) == z.embedded ? zone.signed_byte(v, negative)
                                                    : zone.unsigned_byte(v);
    }
    if (z.sign_at >= 0) out[z.sign_at] = negative ? zone.minus() : zone.plus();
}

// ---- packed decimal ------------------------------------------------------

bool read_packed(const xd_dm_item &item, const unsigned char *data, size_t length, Decimal &d) {
    // The last byte must exist, as its low nibble is the sign; the other nibbles are digits. Bytes
    // 12 34 5C give the digits 12345 and a plus.
    if (length == 0) return false;
    d.digits.clear();
    for (size_t i = 0; i < length; ++i) {
        unsigned hi = data[i] >> 4, lo = data[i] & 0x0F;
        if (hi > 9) return false;
        d.digits.push_back(static_cast<char>('0' + hi));
        if (i + 1 < length) {
            if (lo > 9) return false;
            d.digits.push_back(static_cast<char>('0' + lo));
        } else {
            // Nibbles A to F are accepted as signs. B and D are negative, the other four positive.
            if (lo < 0xA) return false;
            d.negative = lo == 0xB || lo == 0xD;
        }
    }
    // The value is what the picture holds: a digit in the spare high nibble
    // of an even picture is not part of it, as storing cuts it away.
    size_t digits = static_cast<size_t>(item.digits);
    // With a picture of 4 digits in 3 bytes, 92 34 5C yields 92345 and is cut to 2345.
    if (digits > 0 && digits < d.digits.size()) d.digits.erase(0, d.digits.size() - digits);
    d.scale = clamp(item.scale, 0, static_cast<int>(d.digits.size()));
    return true;
}

void write_packed(const xd_dm_item &item, const ParsedNumber &p, size_t length,
                  unsigned char *out) {
    // Digit nibbles in the field: two per byte, less the one taken by the sign. Length must be at
    // least 1, which set_numeric checks.
    int room = static_cast<int>(2 * length - 1);
    int digits = item.digits > 0 && item.digits < room ? item.digits : room;
    std::string v = fit_digits(p, digits, clamp(item.scale, 0, digits));
    // Fills up to the full nibble count, so that the loop below can index v by byte. Four digits
    // in 3 bytes: 12345 is cut to "2345", padded to "02345" and stored as 02 34 5C when positive.
    v.insert(0, static_cast<size_t>(room - digits), '0');
    bool negative = item.is_signed && p.negative && !all_zero(v);
    // An unsigned item gets sign nibble F, a signed one D for negative and C otherwise, zero
    // included.
    unsigned sign = !item.is_signed ? 0xF : negative ? 0xD : 0xC;
    for (size_t i = 0; i < length; ++i) {
        unsigned hi = static_cast<unsigned>(v[2 * i] - '0');
        unsigned lo = i + 1 < length ? static_cast<unsigned>(v[2 * i + 1] - '0') : sign;
        out[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
}

// ---- binary --------------------------------------------------------------

// Most decimal digits a binary field of n bytes can hold in full.
int binary_digits(size_t n) {
    // Each entry is the digit count of the largest unsigned value of that size: one byte reaches
    // 255, so 3, and two reach 65535, so 5. Not every number of that many digits fits, so
    // binary_value still checks the range. The index must be 0 to 8.
    static const int table[9] = {0, 3, 5, 8, 10, 13, 15, 17, 20};
    return table[n];
}

// Usage 7 is treated as unsigned even when the item is marked signed.
bool binary_signed(const xd_dm_item &item) { return item.is_signed && item.usage != 7; }

// COMP-5 (native binary) and COMP-X hold any value their bytes hold; the
// picture bounds BINARY.
bool bounded_by_field(const xd_dm_item &item) { return item.usage == 6 || item.usage == 7; }

// Usage 6 is stored with the low byte first, the others with the high byte first. write_raw must
// keep to the same order.
uint64_t read_raw(const xd_dm_item &item, const unsigned char *data, size_t n) {
    uint64_t v = 0;
    if (item.usage == 6) {
        for (size_t i = n; i > 0; --i) v = (v << 8) | data[i - 1];
    } else {
        for (size_t i = 0; i < n; ++i) v = (v << 8) | data[i];
    }
    return v;
}

void write_raw(const xd_dm_item &item, uint64_t v, size_t n, unsigned char *out) {
    for (size_t k = 0; k < n; ++k) {
        unsigned char b = static_cast<unsigned char>(v >> (8 * k));
        out[item.usage == 6 ? k : n - 1 - k] = b;
    }
}

bool read_binary(const xd_dm_item &item, const unsigned char *data, size_t n, Decimal &d) {
    if (n < 1 || n > 8) return false;
    uint64_t raw = read_raw(item, data, n);
    // The 8-byte case is separate because shifting a 64-bit value by 64 is undefined.
    uint64_t mask = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    uint64_t top = uint64_t{1} << (8 * n - 1);
    d.negative = binary_signed(item) && (raw & top) != 0;
    // Undoes two's complement within the field's width. For two bytes FFFE, inverting and adding 1
    // gives 2 in the low 16 bits, and the mask clears the bits above, so the value is -2.
    uint64_t magnitude = d.negative ? ((~raw + 1) & mask) : raw;
    d.digits = std::to_string(magnitude);
    // BINARY holds what its picture holds (storing cuts to the picture), so
    // a larger value in the field is written cut the same way; COMP-5 and
    // COMP-X are bounded by the field and are written whole.
    size_t digits = static_cast<size_t>(item.digits);
    if (!bounded_by_field(item) && digits > 0 && digits < d.digits.size())
        d.digits.erase(0, d.digits.size() - digits);
    // The scale may exceed the number of digits here, as to_string gives no leading zeros;
    // format_number pads for that.
    d.scale = clamp(item.scale, 0, 40);
    return true;
}

// The field's bytes for the value cut to `digits` digits, or false when
// that value does not fit the field.
bool binary_value(const xd_dm_item &item, const ParsedNumber &p, size_t n, int digits,
                  uint64_t &raw) {
    // fit_digits cuts extra leading digits without reporting it, so a caller that must not lose
    // any has to check beforehand.
    std::string v = fit_digits(p, digits, clamp(item.scale, 0, digits));
    uint64_t magnitude = 0;
    for (char c : v) {
        uint64_t dv = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying, since 20 digits can exceed 64 bits.
        if (magnitude > (~uint64_t{0} - dv) / 10) return false;
        magnitude = magnitude * 10 + dv;
    }
    bool negative = binary_signed(item) && p.negative && magnitude != 0;
    // The negative side reaches one further than the positive: a signed byte takes -128 to 127. An
    // unsigned item stores the magnitude and loses the minus.
    uint64_t limit = binary_signed(item) ? (uint64_t{1} << (8 * n - 1)) - (negative ? 0 : 1)
                     : n == 8            ? ~uint64_t{0}
                                         : (uint64_t{1} << (8 * n)) - 1;
    if (magnitude > limit) return false;
    // A two's complement of 64 bits; write_raw then stores just its low n bytes, which is correct
    // because the range was checked.
    raw = negative ? ~magnitude + 1 : magnitude;
    return true;
}

// Integer digits of the number without its leading zeros.
size_t significant_int_digits(const ParsedNumber &p) {
    size_t lead = p.int_digits.find_first_not_of('0');
    return lead == std::string::npos ? 0 : p.int_digits.size() - lead;
}

bool write_binary(const xd_dm_item &item, const ParsedNumber &p, size_t n, unsigned char *out) {
    if (n < 1 || n > 8) return false;
    int room = binary_digits(n);
    int digits = item.digits > 0 && item.digits < room ? item.digits : room;
    uint64_t raw = 0;
    // COMP-5 and COMP-X keep a value the field holds whole, also when it has
    // more digits than the picture (reading back what writing emitted);
    // other values are cut to the picture as a MOVE cuts them.
    int int_room = room - clamp(item.scale, 0, room);
    bool whole = bounded_by_field(item) && digits < room &&
                 significant_int_digits(p) <= static_cast<size_t>(int_room) &&
                 binary_value(item, p, n, room, raw);
    // Take a two-byte signed item with a 4-digit picture. For usage 6, 12345 is stored whole, but
    // 54321 exceeds 32767 and falls back to the picture cut, 4321. For BINARY, 12345 is cut to
    // 2345 at once.
    if (!whole && !binary_value(item, p, n, digits, raw)) return false;
    write_raw(item, raw, n, out);
    return true;
}

// ---- floating point ------------------------------------------------------

bool read_float(const xd_dm_item &item, const unsigned char *data, size_t n, char point,
                std::string &text) {
    (void)item;
    double v;
    char buf[64];
    std::to_chars_result r;
    if (n == 4) {
        // Formatting as float, not double, gives the shortest text that reads back to the same
        // float: 0.1 stays "0.1" and does not show the digits of its double form.
        float f;
        memcpy(&f, data, 4);
        // Infinities and NaN have no number text here, so the read fails.
        if (!isfinite(f)) return false;
        if (f == 0) f = 0; // no negative zero
        r = std::to_chars(buf, buf + sizeof buf, f);
    } else if (n == 8) {
        memcpy(&v, data, 8);
        if (!isfinite(v)) return false;
        if (v == 0) v = 0;
        r = std::to_chars(buf, buf + sizeof buf, v);
    } else {
        return false;
    }
    if (r.ec != std::errc()) return false;
    text.assign(buf, r.ptr);
    // to_chars writes '.' and 'e' whatever the locale; the item's text uses the program's decimal
    // point and 'E'.
    for (char &c : text) {
        if (c == 'e') c = 'E';
        else if (c == '.') c = point;
    }
    return true;
}

// Float text: sign, digits with one point, an optional exponent.
bool write_float(const xd_dm_item &item, const std::string &in, char point, size_t n,
                 unsigned char *out) {
    (void)item;
    if (n != 4 && n != 8) return false;
    const char *s = in.data();
    size_t len = in.size();
    trim(s, len);
    bool negative = false;
    // The sign may lead or trail, but not both: "1.5-" is -1.5, while "-1.5-" is refused in the
    // loop below. It is taken off here because from_chars does not accept a leading plus.
    if (len > 0 && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        ++s;
        --len;
    } else if (len > 0 && (s[len - 1] == '+' || s[len - 1] == '-')) {
        negative = s[len - 1] == '-';
        --len;
    }
    // Rebuilds the number in the form from_chars expects, with '.' for the program's point. An
    // exponent needs a digit before it, and no point may follow it.
    std::string t;
    bool seen_digit = false, seen_point = false, seen_exp = false;
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            seen_digit = true;
            t.push_back(c);
        } else if (c == point && !seen_point && !seen_exp) {
            seen_point = true;
            t.push_back('.');
        } else if ((c == 'e' || c == 'E') && seen_digit && !seen_exp) {
            seen_exp = true;
            t.push_back('e');
            if (i + 1 < len && (s[i + 1] == '+' || s[i + 1] == '-')) t.push_back(s[++i]);
            if (i + 1 >= len) return false; // exponent without digits
        } else {
            return false;
        }
    }
    if (!seen_digit) return false;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up. A value out of double range, such as 1E400, is refused.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !isfinite(v)) return false;
    if (negative) v = -v;
    if (n == 4) {
        // Checked before narrowing, because converting a double beyond the float range is
        // undefined.
        if (fabs(v) > FLT_MAX) return false;
        float f = static_cast<float>(v);
        memcpy(out, &f, 4);
    } else {
        memcpy(out, &v, 8);
    }
    return true;
}

// ---- national decimal ----------------------------------------------------

// National digits are UTF-16 units of the ASCII characters of zoned decimal.
bool national_to_ascii(const unsigned char *data, size_t length, std::string &out) {
    for (size_t i = 0; i + 1 < length; i += 2) {
        // Units have the low byte first, so '1' is 31 00. A unit outside ASCII fails the read; an
        // odd last byte is ignored.
        if (data[i + 1] != 0 || data[i] >= 0x80) return false;
        out.push_back(static_cast<char>(data[i]));
    }
    return true;
}

bool parse_for_item(const std::string &in, char point, ParsedNumber &p) {
    return parse_number(in.data(), in.size(), point, p);
}

} // namespace

// Expects plain ASCII digits in d. The scale counts the digits after the point, and a negative one
// is taken as 0.
std::string format_number(const Decimal &d, char point) {
    std::string digits = d.digits;
    size_t scale = static_cast<size_t>(d.scale < 0 ? 0 : d.scale);
    // Ensures one digit before the point: "5" with scale 2 becomes "005" and is written as 0.05.
    if (digits.size() < scale + 1) digits.insert(0, scale + 1 - digits.size(), '0');
    size_t int_len = digits.size() - scale;
    size_t lead = 0;
    while (lead + 1 < int_len && digits[lead] == '0') ++lead;
    std::string out;
    // A zero is written without a minus even when the stored sign is negative.
    if (d.negative && !all_zero(digits)) out.push_back('-');
    out.append(digits, lead, int_len - lead);
    if (scale > 0) {
        out.push_back(point);
        out.append(digits, int_len, scale);
    }
    return out;
}

// Takes one digit into the integer or fraction part, or the first decimal
// point; false for any other character.
static bool take_digit_or_point(char c, char point, bool &in_fraction, ParsedNumber &p) {
    // in_fraction belongs to the caller and is kept between characters. Once it is set, a second
    // point is refused here.
    if (c >= '0' && c <= '9') {
        (in_fraction ? p.frac_digits : p.int_digits).push_back(c);
        return true;
    }
    if (c == point && !in_fraction) {
        in_fraction = true;
        return true;
    }
    return false;
}

// Strict form: blanks around the number, one sign in front or behind, digits and at most one
// point. Blanks inside, as in "- 5", are refused. Out is assigned only on success.
bool parse_number(const char *s, size_t n, char point, ParsedNumber &out) {
    trim(s, n);
    if (n == 0) return false;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        ++s;
        --n;
    } else if (s[n - 1] == '+' || s[n - 1] == '-') {
        negative = s[n - 1] == '-';
        --n;
    }
    ParsedNumber p;
    bool in_fraction = false;
    for (size_t i = 0; i < n; ++i)
        if (!take_digit_or_point(s[i], point, in_fraction, p))
            return false;
    // Refuses a lone sign or point, but ".5" and "5." pass.
    if (p.int_digits.empty() && p.frac_digits.empty()) return false;
    p.negative = negative;
    out = p;
    return true;
}

// Accepts edited-looking text: currency sign, grouping, fill characters, and a sign anywhere or a
// trailing CR or DB. With '.' as the point, "$**1,234.56CR" gives -1234.56.
bool parse_number_lenient(const char *s, size_t n, char point, ParsedNumber &out) {
    trim(s, n);
    bool negative = false, signed_ = false;
    if (n >= 2) {
        char a = s[n - 2], b = s[n - 1];
        bool cr = (a == 'C' || a == 'c') && (b == 'R' || b == 'r');
        bool db = (a == 'D' || a == 'd') && (b == 'B' || b == 'b');
        if (cr || db) {
            // CR or DB counts as the sign, so a further plus or minus is refused.
            negative = signed_ = true;
            n -= 2;
        }
    }
    // The grouping character is the counterpart of the point, so "1.234,56" is read correctly when
    // the point is a comma.
    char group = point == ',' ? '.' : ',';
    ParsedNumber p;
    bool in_fraction = false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (take_digit_or_point(c, point, in_fraction, p)) {
            continue;
        } else if (c == '+' || c == '-') {
            if (signed_) return false;
            signed_ = true;
            negative = c == '-';
        } else if (c != '$' && c != group && c != '*' && c != '/' && c != ' ') {
            return false;
        }
    }
    if (p.int_digits.empty() && p.frac_digits.empty()) return false;
    p.negative = negative;
    out = p;
    return true;
}

// Returns exactly `digits` characters, aligned on the decimal point: too many integer digits lose
// their leading ones, and too many fraction digits are cut without rounding. With 4 digits and
// scale 2, 123.456 gives "2345" and 7.5 gives "0750". The scale must be between 0 and digits, or
// the subtraction below turns into a huge size.
std::string fit_digits(const ParsedNumber &p, int digits, int scale) {
    size_t int_room = static_cast<size_t>(digits - scale);
    size_t frac_room = static_cast<size_t>(scale);
    std::string out;
    const std::string &ip = p.int_digits;
    if (ip.size() >= int_room) out.append(ip, ip.size() - int_room, int_room);
    else out.append(int_room - ip.size(), '0').append(ip);
    const std::string &fp = p.frac_digits;
    if (fp.size() >= frac_room) out.append(fp, 0, frac_room);
    else out.append(fp).append(frac_room - fp.size(), '0');
    return out;
}

// Tells a field of spaces only from a real zero, which the zoned reader would otherwise report for
// both. Other kinds return false.
bool blank_number(const xd_dm_item &item, Kind kind, const unsigned char *data, int32_t codeset) {
    size_t length = item.length > 0 ? static_cast<size_t>(item.length) : 0;
    if (length == 0 || data == nullptr) return false;
    if (kind == Kind::Zoned) {
        unsigned char space = Zone{xd_cs::is_ebcdic(codeset)}.space();
        for (size_t i = 0; i < length; ++i)
            if (data[i] != space) return false;
        return true;
    }
    if (kind == Kind::NationalNumeric) {
        if (length < 2) return false;
        for (size_t i = 0; i + 1 < length; i += 2)
            if (data[i] != 0x20 || data[i + 1] != 0) return false;
        return true;
    }
    return false;
}

bool get_numeric(const Context &cx, const xd_dm_item &item, Kind kind, const unsigned char *data,
                 std::string &text) {
    size_t length = static_cast<size_t>(item.length);
    Decimal d;
    bool ok;
    switch (kind) {
    case Kind::Zoned: ok = read_zoned(Zone{xd_cs::is_ebcdic(cx.codeset)}, item, data, length, d); break;
    case Kind::Packed: ok = read_packed(item, data, length, d); break;
    case Kind::Binary: ok = read_binary(item, data, length, d); break;
    case Kind::Float: return read_float(item, data, length, cx.point, text);
    case Kind::NationalNumeric: {
        std::string ascii;
        ok = national_to_ascii(data, length, ascii) &&
             read_zoned(Zone{false}, item, reinterpret_cast<const unsigned char *>(ascii.data()),
                        ascii.size(), d);
        break;
    }
    default: return false;
    }
    // The text is left alone on failure, as d may be half filled.
    if (!ok) return false;
    text = format_number(d, cx.point);
    return true;
}

bool set_numeric(const Context &cx, const xd_dm_item &item, Kind kind, unsigned char *data,
                 const std::string &text) {
    size_t length = static_cast<size_t>(item.length);
    if (kind == Kind::Float) return write_float(item, text, cx.point, length, data);
    ParsedNumber p;
    if (!parse_for_item(text, cx.point, p)) return false;
    switch (kind) {
    case Kind::Zoned: {
        ZonedLayout z;
        // Checked here because write_zoned cannot report a field that is too short.
        if (!zoned_layout(item, length, z)) return false;
        write_zoned(Zone{xd_cs::is_ebcdic(cx.codeset)}, item, p, length, data);
        return true;
    }
    case Kind::Packed:
        if (length == 0) return false;
        write_packed(item, p, length, data);
        return true;
    case Kind::Binary: return write_binary(item, p, length, data);
    case Kind::NationalNumeric: {
        // An odd last byte belongs to no unit and is not written.
        size_t chars = length / 2;
        ZonedLayout z;
        if (!zoned_layout(item, chars, z)) return false;
        std::string ascii(chars, '0');
        // The digits are laid out in ASCII whatever the program's code set, then widened to units
        // with the low byte first.
        write_zoned(Zone{false}, item, p, chars,
                    reinterpret_cast<unsigned char *>(&ascii[0]));
        for (size_t i = 0; i < chars; ++i) {
            data[2 * i] = static_cast<unsigned char>(ascii[i]);
            data[2 * i + 1] = 0;
        }
        return true;
    }
    default: return false;
    }
}

bool get_numeric_edited(const Context &cx, const xd_dm_item &item, const unsigned char *data,
                        std::string &text, Coding &coding) {
    // The spaces are trimmed in the program's code set, and the text is returned untranslated in
    // that set, as coding tells the caller. An item of spaces gives an empty text.
    const char space = static_cast<char>(xd_cs::from_ascii(cx.codeset, ' '));
    size_t b = 0, e = static_cast<size_t>(item.length);
    const char *s = reinterpret_cast<const char *>(data);
    while (b < e && s[b] == space) ++b;
    while (e > b && s[e - 1] == space) --e;
    text.assign(s + b, e - b);
    coding = Coding::Program;
    return true;
}

bool set_numeric_edited(const Context &cx, const xd_dm_item &item, unsigned char *data,
                        const std::string &text) {
    if (item.picture == nullptr) return false;
    ParsedNumber p;
    // The picture's own form is tried first, then a plain number, then the lenient form, which
    // ignores the most characters.
    if (!deedit_number(item.picture, text, cx.point, p) &&
        !parse_number(text.data(), text.size(), cx.point, p) &&
        !parse_number_lenient(text.data(), text.size(), cx.point, p))
        return false;
    std::string edited;
    if (!edit_number(item.picture, p, cx.point, edited)) return false;
    size_t length = static_cast<size_t>(item.length);
    // Makes the edited text exactly as long as the item, so the loop below stays within both
    // buffers.
    edited.resize(length, ' ');
    for (size_t i = 0; i < length; ++i)
        data[i] = xd_cs::from_ascii(cx.codeset, static_cast<unsigned char>(edited[i]));
    return true;
}

} // namespace xd_dm
