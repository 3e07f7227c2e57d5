// PICTURE strings: repeat-count expansion and numeric editing.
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
