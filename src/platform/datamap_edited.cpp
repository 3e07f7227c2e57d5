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

// The picture's symbols and what editing needs to know about them.
struct Plan {
    std::string syms;
    char floating = 0;                      // '$', '+' or '-' when a string floats
    size_t first_float = std::string::npos; // its first symbol: not a digit position
    int int_pos = 0, frac_pos = 0;          // digit positions before and after the point
    bool any_nine = false, any_star = false;
    long first_digit_pos = -1;

    bool is_digit_pos(size_t i) const {
        char s = syms[i];
        return s == kNine || s == kZ || s == kStar || (s == floating && i != first_float);
    }
};

bool plan_picture(const char *picture, char point, Plan &plan) {
    std::string pic;
    if (!expand_picture(picture, pic) || !tokenize(pic, point, plan.syms)) return false;
    for (char f : {'$', '+', '-'}) {
        if (std::count(plan.syms.begin(), plan.syms.end(), f) > 1) {
            if (plan.floating != 0) return false;
            plan.floating = f;
        }
    }
    if (plan.floating != 0) plan.first_float = plan.syms.find(plan.floating);
    bool after_point = false;
    for (size_t i = 0; i < plan.syms.size(); ++i) {
        char s = plan.syms[i];
        if (s == kPoint || s == kV) {
            if (after_point) return false;
            after_point = true;
        } else if (plan.is_digit_pos(i)) {
            (after_point ? plan.frac_pos : plan.int_pos) += 1;
            if (plan.first_digit_pos < 0) plan.first_digit_pos = static_cast<long>(i);
        }
        plan.any_nine = plan.any_nine || s == kNine;
        plan.any_star = plan.any_star || s == kStar;
    }
    return plan.int_pos + plan.frac_pos > 0;
}

// Walks the symbols once, suppressing leading zeros and placing a floating
// symbol immediately left of the first significant position.
class Editor {
public:
    Editor(const Plan &plan, const std::string &digits, bool negative, char point)
        : plan_(plan), digits_(digits), negative_(negative), point_(point),
          group_(point == ',' ? '.' : ','), fill_(plan.any_star ? '*' : ' '),
          placed_(plan.floating == 0) {
        significant_ = plan.first_digit_pos >= 0 &&
                       plan.syms[static_cast<size_t>(plan.first_digit_pos)] == kNine;
    }

    bool run(std::string &out) {
        for (size_t i = 0; i < plan_.syms.size(); ++i) {
            if (!symbol(i)) return false;
        }
        out.swap(out_);
        return true;
    }

private:
    char sign_char(char s) const {
        if (s == '+') return negative_ ? '-' : '+';
        return negative_ ? '-' : ' ';
    }
    char float_char() const { return plan_.floating == '$' ? '$' : sign_char(plan_.floating); }
    void suppressed(char c) {
        out_.push_back(c);
        last_fill_ = static_cast<long>(out_.size() - 1);
    }
    void start() {
        if (significant_) return;
        significant_ = true;
        if (float_seen_ && !placed_ && last_fill_ >= 0) {
            out_[static_cast<size_t>(last_fill_)] = float_char();
            placed_ = true;
        }
    }

    bool symbol(size_t i) {
        char s = plan_.syms[i];
        if (plan_.is_digit_pos(i)) {
            char d = digits_[k_++];
            if (s == kNine || significant_ || d != '0') {
                start();
                out_.push_back(d);
            } else {
                suppressed(s == kStar ? '*' : ' ');
            }
            return true;
        }
        if (i == plan_.first_float) {
            float_seen_ = true;
            if (significant_) {
                out_.push_back(float_char());
                placed_ = true;
            } else {
                suppressed(' ');
            }
            return true;
        }
        switch (s) {
        case kPoint: start(); out_.push_back(point_); return true;
        case kV: start(); return true;
        case kP: return true;
        case kGroup: case kB: case kZero: case kSlash: {
            char c = s == kGroup ? group_ : s == kB ? ' ' : s;
            if (significant_) out_.push_back(c);
            else suppressed(float_seen_ ? ' ' : fill_);
            return true;
        }
        case kCurrency: out_.push_back('$'); return true;
        case kPlus: case kMinus: out_.push_back(sign_char(s)); return true;
        case kCR: out_.append(negative_ ? "CR" : "  "); return true;
        case kDB: out_.append(negative_ ? "DB" : "  "); return true;
        default: return false;
        }
    }

    const Plan &plan_;
    const std::string &digits_;
    bool negative_;
    char point_, group_, fill_;
    bool significant_ = false, float_seen_ = false, placed_;
    long last_fill_ = -1;
    size_t k_ = 0;
    std::string out_;
};

// A zero value where every digit position suppresses: all blank, or all
// stars except the decimal point.
void blank_edit(const Plan &plan, char point, std::string &out) {
    out.clear();
    char fill = plan.any_star ? '*' : ' ';
    for (char s : plan.syms) {
        if (s == kV || s == kP) continue;
        size_t w = (s == kCR || s == kDB) ? 2 : 1;
        if (fill == '*' && s == kPoint) out.push_back(point);
        else out.append(w, fill);
    }
}

size_t sym_width(char s) { return s == kCR || s == kDB ? 2 : s == kV || s == kP ? 0 : 1; }

bool edit_planned(const Plan &plan, const ParsedNumber &p, char point, std::string &out) {
    std::string digits = fit_digits(p, plan.int_pos + plan.frac_pos, plan.frac_pos);
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero && !plan.any_nine) {
        blank_edit(plan, point, out);
        return true;
    }
    return Editor(plan, digits, p.negative && !zero, point).run(out);
}

// The edited item that reading `text` came from, its spaces around put
// back: what the picture's last symbols print as spaces (B, and CR, DB or
// a trailing '-' of a positive value) was cut from the end, the rest of
// the room from the start. Empty when the text is longer than the item.
std::string untrimmed(const Plan &plan, const std::string &text, size_t width) {
    size_t tail = 0;
    size_t end = text.size();
    for (size_t i = plan.syms.size(); i-- > 0;) {
        char s = plan.syms[i];
        if (s == kB) {
            tail += 1;
        } else if (s == kCR || s == kDB) {
            const char *mark = s == kCR ? "CR" : "DB";
            if (end >= 2 && text.compare(end - 2, 2, mark) == 0) break;
            tail += 2;
        } else if (s == kMinus && i != plan.first_float) {
            if (end >= 1 && text[end - 1] == '-') break;
            tail += 1;
        } else if (s != kV && s != kP) {
            break;
        }
    }
    if (text.size() + tail > width) return std::string();
    std::string item(width - tail - text.size(), ' ');
    item.append(text).append(tail, ' ');
    return item;
}

} // namespace

bool edit_number(const char *picture, const ParsedNumber &p, char point, std::string &out) {
    Plan plan;
    if (!plan_picture(picture, point, plan)) return false;
    return edit_planned(plan, p, point, out);
}

bool deedit_number(const char *picture, const std::string &text, char point, ParsedNumber &out) {
    Plan plan;
    if (text.empty() || !plan_picture(picture, point, plan)) return false;
    size_t width = 0;
    for (char s : plan.syms) width += sym_width(s);
    std::string item = untrimmed(plan, text, width);
    if (item.empty()) return false;
    // The digits are those of the digit positions (a suppressed position
    // holds a zero); a '-' in a sign position or CR / DB makes it negative.
    ParsedNumber p;
    bool after_point = false;
    size_t at = 0;
    for (size_t i = 0; i < plan.syms.size(); ++i) {
        char s = plan.syms[i];
        size_t w = sym_width(s);
        if (s == kPoint || s == kV) {
            after_point = true;
        } else if (plan.is_digit_pos(i)) {
            char c = item[at];
            (after_point ? p.frac_digits : p.int_digits).push_back(c >= '0' && c <= '9' ? c : '0');
            if (c == '-') p.negative = true;
        } else if (s == kPlus || s == kMinus) {
            if (item[at] == '-') p.negative = true;
        } else if (s == kCR || s == kDB) {
            if (item[at] != ' ') p.negative = true;
        }
        at += w;
    }
    // It is the edited form only when editing the number gives it back.
    std::string again;
    if (!edit_planned(plan, p, point, again) || again != item) return false;
    out = p;
    return true;
}

} // namespace xd_dm
