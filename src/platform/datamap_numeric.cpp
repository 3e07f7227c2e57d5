// Numeric items: zoned and packed decimal, binary, floating point and
// national decimal, and the number text rules.
#include <string>

#include "platform/datamap_internal.h"

namespace xd_dm {

bool get_numeric(const Context &, const xd_dm_item &, Kind, const unsigned char *, std::string &) {
    return false;
}
bool set_numeric(const Context &, const xd_dm_item &, Kind, unsigned char *, const std::string &) {
    return false;
}
bool get_numeric_edited(const Context &, const xd_dm_item &, const unsigned char *, std::string &,
                        Coding &) {
    return false;
}
bool set_numeric_edited(const Context &, const xd_dm_item &, unsigned char *, const std::string &) {
    return false;
}

} // namespace xd_dm
