// The call-by-name entry table published through qZdllinfo: its byte format,
// its order, and name lookup with and without the leading underscore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cobxml.h"

namespace {

// One decoded table entry, holding copies, so it stays usable apart from the table bytes.
struct Parsed {
    unsigned char type;
    void *address;
    std::string name; // as stored, with its leading underscore
};

// Reads the table byte by byte: type, pointer-width address, NUL-terminated
// name; a zero type byte ends it. Fails the test on a malformed table.
std::vector<Parsed> parse_table(size_t *bytes_used) {
    std::vector<Parsed> out;
    const unsigned char *p = qZdllinfo.entries;
    // table_size bounds every read below, so a table without its end byte stops the loop instead
    // of running on.
    const unsigned char *end = p + qZdllinfo.table_size;
    while (p < end && *p != 0) {
        Parsed e;
        e.type = *p++;
        // The type byte is already consumed, so a whole pointer must still fit in what is left.
        if (end - p < static_cast<ptrdiff_t>(sizeof(void *)))
            break;
        // The address follows a single byte and a name of any length, so it may be unaligned and
        // has to be copied, not read through a pointer.
        std::memcpy(&e.address, p, sizeof(void *));
        p += sizeof(void *);
        // The search is limited to the table, and the name is taken as a C string only once its
        // NUL is known to be there.
        const void *nul = std::memchr(p, 0, static_cast<size_t>(end - p));
        if (nul == nullptr)
            break;
        e.name.assign(reinterpret_cast<const char *>(p));
        p = static_cast<const unsigned char *>(nul) + 1;
        out.push_back(e);
    }
    // A well-formed table leaves p on the end byte, which is inside the table. These are EXPECT
    // checks because ASSERT cannot be used in a function that returns a value.
    EXPECT_LT(p, end) << "table runs past table_size";
    if (p < end) {
        EXPECT_EQ(*p, 0) << "end byte";
        // The end byte counts as used. With 8-byte pointers, a table holding only "_nlch" takes 1
        // + 8 + 6 bytes plus the end byte, 16 in all.
        ++p;
    }
    *bytes_used = static_cast<size_t>(p - qZdllinfo.entries);
    return out;
}

// Removes all leading underscores, not just the one the table adds, so a name that has one of its
// own compares equal in both forms. A name made only of underscores becomes empty.
std::string bare(const std::string &name) {
    size_t i = name.find_first_not_of('_');
    return i == std::string::npos ? std::string() : name.substr(i);
}

// Every entry the run-time system may resolve, in table order, named
// without the table's leading underscore. Entries built by later parts of
// the library appear here already; the table must keep this order.
const char *const kOrder[] = {
    "CBL_XMLIO",
    "CBL_XMLPARSE_EXCEPTION",
    "CBL_XMLIO_INTERFACE",
    "CBL_XMLPARSE_INTERFACE",
    "qZt_put4ws",
    "_CBL_XMLPARSE_INTERFACE_WRAP@40",
    "CBL_XMLPARSE_EXCEPTION2",
    "nlch",
    "nlchsize",
    "qZt_xe_xmlio_parse_stream",
    "qZt_xe_xmlio_write_stream",
    "qZt_xe_xml_rec_link",
    "qZt_xe_xml_itm_countadd_get",
    "qZt_xe_xml_itm_count_get",
    "qZt_xe_xml_itm_count_add",
    "qZt_xe_xml_rec_count_reset_zeroes",
    "qZt_xe_xml_rec_count_reset_maximum",
    "qZt_xe_xml_itm_count_max",
    "qZt_xe_xml_itm_addr_get",
    "qZt_xe_xml_rec_reset_zeroes",
    "qZt_xe_xml_rec_reset_maximum",
    "qZt_xe_xml_dom_delete",
    "qZt_xe_xml_dom_search",
    "qZt_xe_xml_dom_readnext",
    "qZt_xe_xml_dom_insert",
    "qZt_xe_xml_dom_modify",
    "qZt_xe_xml_dom_insertPIPT",
    "qZt_xe_xmlparse",
    "qZt_xe_xmlparse_delete_info",
    "qZt_xe_xml_dom_parse",
    "qZt_xe_xml_dom_doc_node",
    "qZt_xe_xml_dom_element_node",
    "qZt_xe_xml_dom_attr_node",
    "qZt_xe_xml_dom_text_node",
    "qZt_xe_xml_dom_pi_node",
    "qZt_xe_xml_dom_free_node",
    "xml_perr_op_table",
    "qZdllinfo",
    "qZldhandle",
    "qZprdata",
};

} // namespace

TEST(EntryTable, ByteFormat) {
    ASSERT_NE(qZdllinfo.entries, nullptr);
    EXPECT_EQ(qZdllinfo.version, 1u);
    size_t used = 0;
    std::vector<Parsed> entries = parse_table(&used);
    // The walk never uses entry_count, so this compares two independent counts; the next check
    // shows that no bytes follow the end byte.
    EXPECT_EQ(entries.size(), qZdllinfo.entry_count);
    EXPECT_EQ(used, qZdllinfo.table_size);
    std::set<std::string> seen;
    for (const Parsed &e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(e.type == XD_ENTRY_FUNCTION || e.type == XD_ENTRY_DATA ||
                    e.type == XD_ENTRY_RESERVED);
        EXPECT_NE(e.address, nullptr);
        ASSERT_FALSE(e.name.empty());
        EXPECT_EQ(e.name[0], '_');
        // insert reports false in second when the name was already in the set.
        EXPECT_TRUE(seen.insert(e.name).second) << "duplicate";
    }
}

TEST(EntryTable, KnownEntries) {
    // Addresses are taken straight from the linked symbols, so this catches an entry whose name is
    // paired with the wrong function or object, which parsing the table alone could not show.
    const struct {
        const char *name;
        const void *address;
        unsigned char type;
    } cases[] = {
        {"CBL_XMLIO", reinterpret_cast<const void *>(&CBL_XMLIO), XD_ENTRY_FUNCTION},
        {"CBL_XMLIO_INTERFACE", reinterpret_cast<const void *>(&CBL_XMLIO_INTERFACE),
         XD_ENTRY_FUNCTION},
        {"CBL_XMLPARSE_EXCEPTION2", reinterpret_cast<const void *>(&CBL_XMLPARSE_EXCEPTION2),
         XD_ENTRY_FUNCTION},
        {"nlch", &nlch, XD_ENTRY_DATA},
        {"nlchsize", &nlchsize, XD_ENTRY_DATA},
        {"qZt_xe_xml_rec_link", reinterpret_cast<const void *>(&qZt_xe_xml_rec_link),
         XD_ENTRY_FUNCTION},
        {"qZt_xe_xml_itm_addr_get", reinterpret_cast<const void *>(&qZt_xe_xml_itm_addr_get),
         XD_ENTRY_FUNCTION},
        {"qZt_xe_xml_dom_free_node", reinterpret_cast<const void *>(&qZt_xe_xml_dom_free_node),
         XD_ENTRY_FUNCTION},
        {"qZt_xe_xmlparse_delete_info",
         reinterpret_cast<const void *>(&qZt_xe_xmlparse_delete_info), XD_ENTRY_FUNCTION},
        {"qZdllinfo", &qZdllinfo, XD_ENTRY_DATA},
        {"qZldhandle", &qZldhandle, XD_ENTRY_RESERVED},
        {"qZprdata", &qZprdata, XD_ENTRY_DATA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for "nlch" and then "_nlch", for example; both must give the same address and type.
        for (const std::string &asked : {std::string(c.name), "_" + std::string(c.name)}) {
            unsigned char type = 0;
            EXPECT_EQ(xd_entry_lookup(asked.c_str(), &type), c.address) << asked;
            EXPECT_EQ(type, c.type) << asked;
        }
    }
}

// Every entry is found by its name with and without the underscore.
TEST(EntryTable, LookupOfEveryEntry) {
    size_t used = 0;
    for (const Parsed &e : parse_table(&used)) {
        SCOPED_TRACE(e.name);
        unsigned char type = 0;
        EXPECT_EQ(xd_entry_lookup(e.name.c_str(), &type), e.address);
        EXPECT_EQ(type, e.type);
        // Cleared so that the second lookup has to store the type itself and cannot pass on the
        // first one's result.
        type = 0;
        // Stepping one character on drops the underscore, which ByteFormat checks is the first
        // character of each stored name.
        EXPECT_EQ(xd_entry_lookup(e.name.c_str() + 1, &type), e.address);
        EXPECT_EQ(type, e.type);
        // The type pointer is optional; a null one still gets the address.
        EXPECT_NE(xd_entry_lookup(e.name.c_str(), nullptr), nullptr);
    }
}

TEST(EntryTable, UnknownNames) {
    // Near misses show that the match is exact: one underscore too many, lower case, a trailing
    // space, and names one character short. xd_entry_lookup can be called directly but has no
    // entry in the table.
    const char *names[] = {"", "_", "no_such_entry", "__CBL_XMLIO", "cbl_xmlio", "CBL_XMLIO ",
                           "CBL_XMLI", "xd_entry_lookup", "qZt_xe_xml_rec_lin"};
    for (const char *n : names) {
        SCOPED_TRACE(n);
        // Preset to a non-zero value so that a failed lookup which wrote to it would be noticed.
        unsigned char type = 0x55;
        EXPECT_EQ(xd_entry_lookup(n, &type), nullptr);
        EXPECT_EQ(type, 0x55); // untouched
    }
    EXPECT_EQ(xd_entry_lookup(nullptr, nullptr), nullptr);
}

// The entries present keep the run-time system's order, and none is
// outside the known set.
TEST(EntryTable, Order) {
    // kOrder may list names the table does not have yet; those are simply passed over. What counts
    // is that the positions of the entries present rise, such as CBL_XMLIO at 0 followed by nlch
    // at 7.
    std::vector<std::string> order;
    for (const char *n : kOrder)
        order.push_back(bare(n));
    size_t used = 0;
    size_t last = 0;
    bool first = true;
    for (const Parsed &e : parse_table(&used)) {
        SCOPED_TRACE(e.name);
        auto it = std::find(order.begin(), order.end(), bare(e.name));
        // Has to stop the test, since the position computed next means nothing for a name that was
        // not found.
        ASSERT_NE(it, order.end()) << "entry not in the known order";
        size_t at = static_cast<size_t>(it - order.begin());
        // The first entry has no predecessor; compared with the initial 0, an entry at position 0
        // would fail. The strict comparison afterwards also rejects a repeated name.
        if (!first) {
            EXPECT_GT(at, last) << "out of order";
        }
        last = at;
        first = false;
    }
}
