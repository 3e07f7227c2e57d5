// PICTURE strings: repeat-count expansion and numeric editing.
#include <algorithm>
#include <string>

#include "platform/datamap_internal.h"

namespace xd_dm {

bool expand_picture(const char *picture, std::string &out) {
    out.clear();
    // Longest expanded picture accepted; items are far shorter.
    const size_t kMax = 1u << 16;
    for (const char *p = picture; *p != 0; ++p) {
        if (*p != '(') {
            out.push_back(*p);
            continue;
        }
        if (out.empty()) return false;
        size_t count = 0;
        const char *q = p + 1;
        for (; *q >= '0' && *q <= '9'; ++q) {
            count = count * 10 + static_cast<size_t>(*q - '0');
            if (count > kMax) return false;
        }
        if (*q != ')' || q == p + 1 || count == 0) return false;
        out.append(count - 1, out.back());
        if (out.size() > kMax) return false;
        p = q;
    }
    return true;
}

} // namespace xd_dm

namespace xd_dm {
namespace {

// One symbol of an expanded picture; CR and DB are single symbols.
enum Sym : char {
    kNine = '9', kZ = 'Z', kStar = '*', kPoint = 'p', kGroup = 'g', kB = 'B', kZero = '0',
    kSlash = '/', kPlus = '+', kMinus = '-', kCurrency = '$', kCR = 'c', kDB = 'd', kV = 'V',
    kP = 'P'
};

bool tokenize(const std::string &pic, char point, std::string &syms) {
    for (size_t i = 0; i < pic.size(); ++i) {
        char c = pic[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        char next = i + 1 < pic.size() ? pic[i + 1] : 0;
        if (next >= 'a' && next <= 'z') next = static_cast<char>(next - 'a' + 'A');
        switch (c) {
        case '9': case 'Z': case '*': case 'B': case '0': case '/': case '+': case '-':
        case '$': case 'V': case 'P':
            syms.push_back(c);
            break;
        case '.': case ',': syms.push_back(c == point ? kPoint : kGroup); break;
        case 'C':
        case 'D':
            if (next != (c == 'C' ? 'R' : 'B')) return false;
            syms.push_back(c == 'C' ? kCR : kDB);
            ++i;
            break;
        default: return false;
        }
    }
    return true;
}

} // namespace

bool edit_number(const char *picture, const ParsedNumber &p, char point, std::string &out) {
    std::string pic, syms;
    if (!expand_picture(picture, pic) || !tokenize(pic, point, syms)) return false;
    // A symbol that occurs more than once among $ + - floats.
    char floating = 0;
    for (char f : {'$', '+', '-'}) {
        if (std::count(syms.begin(), syms.end(), f) > 1) {
            if (floating != 0) return false;
            floating = f;
        }
    }
    size_t first_float = floating ? syms.find(floating) : std::string::npos;
    auto is_digit_pos = [&](size_t i) {
        char s = syms[i];
        return s == kNine || s == kZ || s == kStar || (s == floating && i != first_float);
    };
    int int_pos = 0, frac_pos = 0;
    bool after_point = false, any_nine = false, any_star = false;
    long first_digit_pos = -1;
    for (size_t i = 0; i < syms.size(); ++i) {
        if (syms[i] == kPoint || syms[i] == kV) {
            if (after_point) return false;
            after_point = true;
        } else if (is_digit_pos(i)) {
            (after_point ? frac_pos : int_pos) += 1;
            if (first_digit_pos < 0) first_digit_pos = static_cast<long>(i);
        }
        any_nine = any_nine || syms[i] == kNine;
        any_star = any_star || syms[i] == kStar;
    }
    if (int_pos + frac_pos == 0) return false;
    std::string digits = fit_digits(p, int_pos + frac_pos, frac_pos);
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    bool negative = p.negative && !zero;
    const char fill = any_star ? '*' : ' ';
    const char group = point == ',' ? '.' : ',';
    auto sign_char = [negative](char s) { return s == '+' ? (negative ? '-' : '+') : (negative ? '-' : ' '); };

    out.clear();
    if (zero && !any_nine) {
        // Every digit position suppresses: the item is blank (or stars).
        for (char s : syms) {
            if (s == kV || s == kP) continue;
            size_t w = (s == kCR || s == kDB) ? 2 : 1;
            if (fill == '*' && s == kPoint) out.push_back(point);
            else out.append(w, fill);
        }
        return true;
    }
    bool significant = first_digit_pos >= 0 && syms[static_cast<size_t>(first_digit_pos)] == kNine;
    bool float_seen = false, placed = floating == 0;
    long last_fill = -1;
    size_t k = 0;
    auto start = [&] {
        if (significant) return;
        significant = true;
        if (float_seen && !placed && last_fill >= 0) {
            out[static_cast<size_t>(last_fill)] = floating == '$' ? '$' : sign_char(floating);
            placed = true;
        }
    };
    for (size_t i = 0; i < syms.size(); ++i) {
        char s = syms[i];
        if (is_digit_pos(i)) {
            char d = digits[k++];
            if (s == kNine || significant || d != '0') {
                start();
                out.push_back(d);
            } else {
                out.push_back(s == kStar ? '*' : ' ');
                last_fill = static_cast<long>(out.size() - 1);
            }
            continue;
        }
        if (floating != 0 && i == first_float) {
            float_seen = true;
            out.push_back(significant ? (floating == '$' ? '$' : sign_char(floating)) : ' ');
            if (significant) placed = true;
            last_fill = static_cast<long>(out.size() - 1);
            continue;
        }
        switch (s) {
        case kPoint:
            start();
            out.push_back(point);
            break;
        case kV: start(); break;
        case kP: break;
        case kGroup: case kB: case kZero: case kSlash: {
            char c = s == kGroup ? group : s == kB ? ' ' : s;
            if (significant) {
                out.push_back(c);
            } else {
                out.push_back(float_seen ? ' ' : fill);
                last_fill = static_cast<long>(out.size() - 1);
            }
            break;
        }
        case kCurrency: out.push_back('$'); break;
        case kPlus: case kMinus: out.push_back(sign_char(s)); break;
        case kCR: out.append(negative ? "CR" : "  "); break;
        case kDB: out.append(negative ? "DB" : "  "); break;
        default: return false;
        }
    }
    return true;
}

} // namespace xd_dm
