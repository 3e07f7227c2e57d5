// Text items: alphanumeric, alphanumeric-edited, boolean, national and
// national-edited.
#include <string.h>

#include <string>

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

// Alphanumeric-edited: X, A and 9 take the next character of the text (a
// space when it has run out); B, 0 and / insert a space, a zero, a slash.
bool set_alphanumeric_edited(const Context &cx, const xd_dm_item &item, unsigned char *data,
                             const std::string &text) {
    std::string pic;
    if (item.picture == nullptr || !expand_picture(item.picture, pic) || pic.empty())
        return set_alphanumeric(cx, item, data, text);
    const unsigned char space = xd_cs::from_ascii(cx.codeset, ' ');
    std::string out;
    size_t next = 0;
    for (char p : pic) {
        switch (p) {
        case 'X': case 'x': case 'A': case 'a': case '9':
            out.push_back(next < text.size() ? text[next++] : static_cast<char>(space));
            break;
        case 'B': case 'b': out.push_back(static_cast<char>(space)); break;
        case '0': out.push_back(static_cast<char>(xd_cs::from_ascii(cx.codeset, '0'))); break;
        case '/': out.push_back(static_cast<char>(xd_cs::from_ascii(cx.codeset, '/'))); break;
        default: return false;
        }
    }
    size_t len = static_cast<size_t>(item.length);
    out.resize(len, static_cast<char>(space));
    memcpy(data, out.data(), len);
    return true;
}

bool set_boolean(const Context &cx, const xd_dm_item &item, unsigned char *data,
                 const std::string &text) {
    size_t len = static_cast<size_t>(item.length);
    size_t take = text.size() < len ? text.size() : len;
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

// National-edited: N takes the next unit; B, 0 and / insert units.
bool set_national_edited(const xd_dm_item &item, unsigned char *data, int32_t option,
                         const std::string &text) {
    std::string pic;
    if (item.picture == nullptr || !expand_picture(item.picture, pic) || pic.empty())
        return set_national(item, data, option, text);
    std::string units;
    if (!national_units(text, option, units)) return false;
    std::string out;
    size_t next = 0;
    for (char p : pic) {
        switch (p) {
        case 'N': case 'n': case 'G': case 'g':
            if (next < units.size() / 2) {
                out.append(units, 2 * next, 2);
                ++next;
            } else {
                put_unit(out, 0x20);
            }
            break;
        case 'B': case 'b': put_unit(out, 0x20); break;
        case '0': put_unit(out, 0x30); break;
        case '/': put_unit(out, 0x2F); break;
        default: return false;
        }
    }
    size_t room = static_cast<size_t>(item.length) / 2;
    if (out.size() > 2 * room) out.resize(2 * room);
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
