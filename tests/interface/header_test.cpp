// Each public header can be included twice, and the C view of the records
// matches the C++ one.
#include "cobxml.h"
#include "cobxml.h"
#include "cobxml_export.h"
#include "cobxml_export.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

extern "C" size_t xd_c_layout(size_t *out, size_t max);

TEST(PublicHeader, CAndCxxAgreeOnLayout) {
    const std::vector<size_t> cxx = {
        sizeof(xd_file_info),
        sizeof(xd_document),
        sizeof(xd_record),
        sizeof(xd_item),
        sizeof(xd_item_ext),
        sizeof(xd_node),
        sizeof(xd_parse_error),
        sizeof(xd_parse_info),
        sizeof(xd_dllinfo),
        offsetof(xd_file_info, opcode),
        offsetof(xd_file_info, flags),
        offsetof(xd_record, link_flags),
        offsetof(xd_item, depth),
        offsetof(xd_item, usage),
        offsetof(xd_item_ext, extension),
        offsetof(xd_node, verbatim),
        offsetof(xd_parse_info, next),
        XD_ITEM_FIXED_SIZE,
        XD_ITEM_EXT_SIZE,
    };
    std::vector<size_t> c(cxx.size() + 4, 0);
    ASSERT_EQ(xd_c_layout(c.data(), c.size()), cxx.size());
    c.resize(cxx.size());
    EXPECT_EQ(c, cxx);
}

// The extension word directly follows the fixed part; in the 32-bit build
// the sizes are the compiled ones.
TEST(PublicHeader, ExtensionFollowsFixedPart) {
    EXPECT_EQ(offsetof(xd_item_ext, extension), XD_ITEM_FIXED_SIZE);
    EXPECT_GE(XD_ITEM_EXT_SIZE, XD_ITEM_FIXED_SIZE + sizeof(uint32_t));
    if (sizeof(void *) == 4) {
        EXPECT_EQ(XD_ITEM_FIXED_SIZE, 92u);
        EXPECT_EQ(XD_ITEM_EXT_SIZE, 96u);
        EXPECT_EQ(sizeof(xd_file_info), 92u);
        EXPECT_EQ(sizeof(xd_record), 48u);
        EXPECT_EQ(sizeof(xd_node), 52u);
    }
}
