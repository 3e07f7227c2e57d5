#include <gtest/gtest.h>

#include <cstring>

#include "cobxml.h"

TEST(Entries, TableResolvesNames) {
    unsigned char type = 0;
    EXPECT_EQ(xd_entry_lookup("CBL_XMLIO_INTERFACE", &type),
              reinterpret_cast<void *>(&CBL_XMLIO_INTERFACE));
    EXPECT_EQ(type, XD_ENTRY_FUNCTION);
    EXPECT_EQ(xd_entry_lookup("_nlch", &type), static_cast<void *>(&nlch));
    EXPECT_EQ(type, XD_ENTRY_DATA);
    EXPECT_EQ(xd_entry_lookup("no_such_entry", nullptr), nullptr);
}
