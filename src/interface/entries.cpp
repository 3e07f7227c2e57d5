// The call-by-name entry table published through qZdllinfo, and a lookup
// over it. The table is laid out when the library is loaded: each entry is
// one type byte, the address (pointer width, not aligned) and the name with
// its leading underscore and a terminating NUL; a zero type byte ends it.
#include <cstring>
#include <string>
#include <vector>

#include "cobxml.h"
#include "parser/perr_table.h"

extern "C" {
void *qZldhandle = nullptr;
uint32_t qZprdata[4] = {0, 0, 0, 0};
xd_dllinfo qZdllinfo = {1, 0, nullptr, 0};
}

namespace {

struct Entry {
    unsigned char type;
    const char *name; // without the leading underscore
    const void *address;
};

#define XD_FN(f) {XD_ENTRY_FUNCTION, #f, reinterpret_cast<const void *>(&f)}
#define XD_DATA(d) {XD_ENTRY_DATA, #d, static_cast<const void *>(&d)}

// In the order the run-time system expects.
const Entry kEntries[] = {
    XD_FN(CBL_XMLIO),
    XD_FN(CBL_XMLPARSE_EXCEPTION),
    XD_FN(CBL_XMLIO_INTERFACE),
    XD_FN(CBL_XMLPARSE_INTERFACE),
    XD_FN(qZt_put4ws),
    // Published under its decorated stdcall name.
    {XD_ENTRY_FUNCTION, "_CBL_XMLPARSE_INTERFACE_WRAP@40",
     reinterpret_cast<const void *>(&CBL_XMLPARSE_INTERFACE_WRAP)},
    XD_FN(CBL_XMLPARSE_EXCEPTION2),
    XD_DATA(nlch),
    XD_DATA(nlchsize),
    XD_FN(qZt_xe_xmlio_parse_stream),
    XD_FN(qZt_xe_xmlio_write_stream),
    XD_FN(qZt_xe_xml_rec_link),
    XD_FN(qZt_xe_xml_itm_countadd_get),
    XD_FN(qZt_xe_xml_itm_count_get),
    XD_FN(qZt_xe_xml_itm_count_add),
    XD_FN(qZt_xe_xml_rec_count_reset_zeroes),
    XD_FN(qZt_xe_xml_rec_count_reset_maximum),
    XD_FN(qZt_xe_xml_itm_count_max),
    XD_FN(qZt_xe_xml_itm_addr_get),
    XD_FN(qZt_xe_xml_rec_reset_zeroes),
    XD_FN(qZt_xe_xml_rec_reset_maximum),
    XD_FN(qZt_xe_xml_dom_delete),
    XD_FN(qZt_xe_xml_dom_search),
    XD_FN(qZt_xe_xml_dom_readnext),
    XD_FN(qZt_xe_xml_dom_insert),
    XD_FN(qZt_xe_xml_dom_modify),
    XD_FN(qZt_xe_xml_dom_insertPIPT),
    XD_FN(qZt_xe_xmlparse),
    XD_FN(qZt_xe_xmlparse_delete_info),
    XD_FN(qZt_xe_xml_dom_parse),
    XD_FN(qZt_xe_xml_dom_doc_node),
    XD_FN(qZt_xe_xml_dom_element_node),
    XD_FN(qZt_xe_xml_dom_attr_node),
    XD_FN(qZt_xe_xml_dom_text_node),
    XD_FN(qZt_xe_xml_dom_pi_node),
    XD_FN(qZt_xe_xml_dom_free_node),
    XD_DATA(xml_perr_op_table),
    XD_DATA(qZdllinfo),
    {XD_ENTRY_RESERVED, "qZldhandle", static_cast<const void *>(&qZldhandle)},
    XD_DATA(qZprdata),
};

std::vector<unsigned char> &table_bytes() {
    static std::vector<unsigned char> bytes;
    return bytes;
}

// Lays the table out and points qZdllinfo at it; runs at load.
struct TableInit {
    TableInit() {
        std::vector<unsigned char> &out = table_bytes();
        for (const Entry &e : kEntries) {
            out.push_back(e.type);
            const unsigned char *addr = reinterpret_cast<const unsigned char *>(&e.address);
            out.insert(out.end(), addr, addr + sizeof(e.address));
            out.push_back('_');
            out.insert(out.end(), e.name, e.name + std::strlen(e.name) + 1);
        }
        out.push_back(0);
        qZdllinfo.entry_count = sizeof(kEntries) / sizeof(kEntries[0]);
        qZdllinfo.entries = out.data();
        qZdllinfo.table_size = static_cast<uint32_t>(out.size());
    }
};
const TableInit table_init;

} // namespace

extern "C" void *xd_entry_lookup(const char *name, unsigned char *type) {
    if (name == nullptr || qZdllinfo.entries == nullptr)
        return nullptr;
    const unsigned char *p = qZdllinfo.entries;
    while (*p != 0) {
        unsigned char t = *p++;
        void *addr;
        std::memcpy(&addr, p, sizeof(addr));
        p += sizeof(addr);
        const char *entry_name = reinterpret_cast<const char *>(p);
        p += std::strlen(entry_name) + 1;
        if (std::strcmp(entry_name, name) == 0 || std::strcmp(entry_name + 1, name) == 0) {
            if (type != nullptr)
                *type = t;
            return addr;
        }
    }
    return nullptr;
}
