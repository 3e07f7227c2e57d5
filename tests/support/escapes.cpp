/*
 * Decodes backslash escapes in one left-to-right pass, so a character produced by an escape is
 * never read again as the start of another.
 */
#include "escapes.h"

#include <cstdlib>

namespace xd_test {

std::string unescape(const std::string &f) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept.
        if (f[i] != '\\' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        char c = f[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < f.size()) {
            out += static_cast<char>(std::strtol(f.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

} // namespace xd_test
