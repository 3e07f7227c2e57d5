// Text items: alphanumeric, alphanumeric-edited, boolean, national and
// national-edited.
#include <string.h>

#include <string>
#include <vector>

#include "platform/codeset.h"
#include "platform/datamap_internal.h"
#include "platform/runtime.h"

namespace xd_dm {
namespace {

bool raw_national(int32_t option) {
    return option == XD_DM_OPT_NATIONAL1 || option == XD_DM_OPT_NATIONAL2;
}

void put_unit(std::string &out, uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
}

bool is_high_surrogate(const std::string &s, size_t unit) {
    unsigned v = static_cast<unsigned char>(s[2 * unit]) |
                 (static_cast<unsigned>(static_cast<unsigned char>(s[2 * unit + 1])) << 8);
    return v >= 0xD800 && v <= 0xDBFF;
}

// Alphanumeric: left-justified, padded with the code set's space. A longer
// text is cut; in a UTF-8 code set the cut falls on a character boundary.
bool set_alphanumeric(const Context &cx, const xd_dm_item &item, unsigned char *data,
                      const std::string &text) {
    size_t len = static_cast<size_t>(item.length);
    size_t take = text.size() < len ? text.size() : len;
    if (!xd_cs::is_ebcdic(cx.codeset) && take < text.size())
        take = xd_cs::utf8_boundary(text.data(), text.size(), take);
    memcpy(data, text.data(), take);
    memset(data + take, xd_cs::from_ascii(cx.codeset, ' '), len - take);
    return true;
}

// Bytes of the character that starts at text[i]: a whole UTF-8 sequence in
// an ASCII-based code set (a byte that starts none counts alone), one byte
// in an EBCDIC code set.
size_t char_bytes(const Context &cx, const std::string &text, size_t i) {
    if (xd_cs::is_ebcdic(cx.codeset))
        return 1;
    size_t j = i;
    uint32_t cp = 0;
    if (!xd_cs::utf8_next(reinterpret_cast<const unsigned char *>(text.data()), text.size(), &j,
                          &cp))
        return 1;
    return j - i;
}

// Positions of an edited item: 0 for a position that takes a character of
// the text, else the character (byte or UTF-16 unit) the picture inserts.
// free_run[i] counts the positions from i on that take text before the next
// inserted one (or the end of the item), so a character of several bytes
// or units is placed only where it fits whole. Expanded pictures are
// short, and this is one pass over them.
struct EditedLayout {
    std::vector<uint32_t> fixed;
    std::vector<size_t> free_run;

    void finish(size_t room) {
        if (fixed.size() > room)
            fixed.resize(room);
        free_run.assign(fixed.size() + 1, 0);
        for (size_t i = fixed.size(); i-- > 0;)
            free_run[i] = fixed[i] == 0 ? free_run[i + 1] + 1 : 0;
    }
    // The value already has the edited form: every inserted position within
    // the item holds its character (positions past the value count as
    // spaces). unit(i) gives the value's i-th byte or unit.
    template <class Unit>
    bool matches(size_t value_len, uint32_t space, Unit unit) const {
        for (size_t i = 0; i < fixed.size(); ++i)
            if (fixed[i] != 0 && (i < value_len ? unit(i) : space) != fixed[i])
                return false;
        return true;
    }
};

// Alphanumeric-edited: X, A and 9 take the next character of the text (a
// space when it has run out); B, 0 and / insert a space, a zero, a slash.
// Characters are taken whole: the text is cut before the first character
// that does not fit into the positions left before the next inserted one,
// as a plain item cuts before the character that does not fit. A value that
// already has the edited form (what reading the item gives) is stored as
// it stands, so reading it back does not insert the characters twice; a
// value of spaces only leaves the item all spaces, as a record cleared
// with spaces holds it.
bool set_alphanumeric_edited(const Context &cx, const xd_dm_item &item, unsigned char *data,
                             const std::string &text) {
    std::string pic;
    if (item.picture == nullptr || !expand_picture(item.picture, pic) || pic.empty())
        return set_alphanumeric(cx, item, data, text);
    const unsigned char space = xd_cs::from_ascii(cx.codeset, ' ');
    size_t len = static_cast<size_t>(item.length);
    EditedLayout lay;
    lay.fixed.reserve(pic.size());
    for (char p : pic) {
        switch (p) {
        case 'X': case 'x': case 'A': case 'a': case '9': lay.fixed.push_back(0); break;
        case 'B': case 'b': lay.fixed.push_back(space); break;
        case '0': lay.fixed.push_back(xd_cs::from_ascii(cx.codeset, '0')); break;
        case '/': lay.fixed.push_back(xd_cs::from_ascii(cx.codeset, '/')); break;
        default: return false;
        }
    }
    lay.finish(len);
    if (text.find_first_not_of(static_cast<char>(space)) == std::string::npos) {
        memset(data, space, len);
        return true;
    }
    auto byte_at = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(text[i]));
    };
    if (lay.matches(text.size(), space, byte_at))
        return set_alphanumeric(cx, item, data, text);
    std::string out;
    size_t next = 0;
    bool cut = false;
    for (size_t i = 0; i < lay.fixed.size(); ++i) {
        if (lay.fixed[i] != 0) {
            out.push_back(static_cast<char>(lay.fixed[i]));
            continue;
        }
        if (!cut && next < text.size()) {
            size_t k = char_bytes(cx, text, next);
            if (k <= lay.free_run[i]) {
                out.append(text, next, k);
                next += k;
                i += k - 1;
                continue;
            }
            cut = true;
        }
        out.push_back(static_cast<char>(space));
    }
    out.resize(len, static_cast<char>(space));
    memcpy(data, out.data(), len);
    return true;
}

// Boolean: the bytes of the text, padded with '0'; a longer text is cut on
// a character boundary (outside EBCDIC). An empty text is no boolean value
// and leaves the item as it is (a blank item is written as empty content).
bool set_boolean(const Context &cx, const xd_dm_item &item, unsigned char *data,
                 const std::string &text) {
    if (text.empty())
        return false;
    size_t len = static_cast<size_t>(item.length);
    size_t take = text.size() < len ? text.size() : len;
    if (!xd_cs::is_ebcdic(cx.codeset) && take < text.size())
        take = xd_cs::utf8_boundary(text.data(), text.size(), take);
    memcpy(data, text.data(), take);
    memset(data + take, xd_cs::from_ascii(cx.codeset, '0'), len - take);
    return true;
}

// Units of national text from the setter's input.
bool national_units(const std::string &text, int32_t option, std::string &units) {
    if (raw_national(option)) {
        if (text.size() % 2 != 0) return false;
        units = text;
        return true;
    }
    return xd_cs::utf8_to_utf16le(text.data(), text.size(), units);
}

// National: left-justified units padded with UTF-16 spaces; a surrogate pair
// that does not fit whole is left out. An odd last byte is not touched.
bool set_national(const xd_dm_item &item, unsigned char *data, int32_t option,
                  const std::string &text) {
    std::string units;
    if (!national_units(text, option, units)) return false;
    size_t room = static_cast<size_t>(item.length) / 2;
    size_t take = units.size() / 2 < room ? units.size() / 2 : room;
    if (take < units.size() / 2 && take > 0 && is_high_surrogate(units, take - 1)) --take;
    units.resize(2 * take);
    while (units.size() < 2 * room) put_unit(units, 0x20);
    memcpy(data, units.data(), units.size());
    return true;
}

uint32_t unit_at(const std::string &units, size_t i) {
    return static_cast<unsigned char>(units[2 * i]) |
           (static_cast<uint32_t>(static_cast<unsigned char>(units[2 * i + 1])) << 8);
}

// National-edited: N takes the next unit; B, 0 and / insert units. As for
// alphanumeric-edited items, a surrogate pair is placed only where both its
// units fit before the next inserted unit (the text is cut before it
// otherwise), a value already in the edited form is stored as it stands,
// and a value of spaces only leaves the item all spaces.
bool set_national_edited(const xd_dm_item &item, unsigned char *data, int32_t option,
                         const std::string &text) {
    std::string pic;
    if (item.picture == nullptr || !expand_picture(item.picture, pic) || pic.empty())
        return set_national(item, data, option, text);
    std::string units;
    if (!national_units(text, option, units)) return false;
    size_t room = static_cast<size_t>(item.length) / 2;
    EditedLayout lay;
    lay.fixed.reserve(pic.size());
    for (char p : pic) {
        switch (p) {
        case 'N': case 'n': case 'G': case 'g': lay.fixed.push_back(0); break;
        case 'B': case 'b': lay.fixed.push_back(0x20); break;
        case '0': lay.fixed.push_back(0x30); break;
        case '/': lay.fixed.push_back(0x2F); break;
        default: return false;
        }
    }
    lay.finish(room);
    size_t count = units.size() / 2;
    bool blank = true;
    for (size_t i = 0; i < count && blank; ++i)
        blank = unit_at(units, i) == 0x20;
    std::string out;
    if (blank) {
        // All spaces.
    } else if (lay.matches(count, 0x20, [&](size_t i) { return unit_at(units, i); })) {
        return set_national(item, data, option, text);
    } else {
        size_t next = 0;
        bool cut = false;
        for (size_t i = 0; i < lay.fixed.size(); ++i) {
            if (lay.fixed[i] != 0) {
                put_unit(out, lay.fixed[i]);
                continue;
            }
            if (!cut && next < count) {
                size_t k = is_high_surrogate(units, next) && next + 1 < count ? 2 : 1;
                if (k <= lay.free_run[i]) {
                    out.append(units, 2 * next, 2 * k);
                    next += k;
                    i += k - 1;
                    continue;
                }
                cut = true;
            }
            put_unit(out, 0x20);
        }
    }
    while (out.size() < 2 * room) put_unit(out, 0x20);
    memcpy(data, out.data(), out.size());
    return true;
}

} // namespace

Coding set_coding(Kind kind, int32_t option) {
    switch (kind) {
    case Kind::Alphanumeric:
    case Kind::AlphanumericEdited: return Coding::Program;
    case Kind::Boolean: return Coding::Raw;
    case Kind::National:
    case Kind::NationalEdited: return raw_national(option) ? Coding::Raw : Coding::Utf8;
    default: return Coding::Ascii;
    }
}

bool get_text(const Context &cx, const xd_dm_item &item, Kind kind, const unsigned char *data,
              int32_t option, std::string &text, Coding &coding) {
    (void)cx;
    size_t len = static_cast<size_t>(item.length);
    switch (kind) {
    case Kind::Alphanumeric:
    case Kind::AlphanumericEdited:
        text.assign(reinterpret_cast<const char *>(data), len);
        coding = Coding::Program;
        return true;
    case Kind::Boolean:
        text.assign(reinterpret_cast<const char *>(data), len);
        coding = Coding::Raw;
        return true;
    case Kind::National:
    case Kind::NationalEdited:
        if (raw_national(option)) {
            text.assign(reinterpret_cast<const char *>(data), len & ~static_cast<size_t>(1));
            coding = Coding::Raw;
            return true;
        }
        coding = Coding::Utf8;
        return xd_cs::utf16le_to_utf8(data, len & ~static_cast<size_t>(1), text);
    default: return false;
    }
}

bool set_text(const Context &cx, const xd_dm_item &item, Kind kind, unsigned char *data,
              int32_t option, const std::string &text) {
    switch (kind) {
    case Kind::Alphanumeric: return set_alphanumeric(cx, item, data, text);
    case Kind::AlphanumericEdited: return set_alphanumeric_edited(cx, item, data, text);
    case Kind::Boolean: return set_boolean(cx, item, data, text);
    case Kind::National: return set_national(item, data, option, text);
    case Kind::NationalEdited: return set_national_edited(item, data, option, text);
    default: return false;
    }
}

} // namespace xd_dm
