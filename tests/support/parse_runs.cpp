// Shared parser test pieces (parse_runs.h).
#include "support/parse_runs.h"

#include <cstdlib>

#include "cobxml.h"

namespace xd_test {

std::string repeat(const std::string &s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

int32_t tree_parse(const std::string &doc, std::string *message, uint32_t flags) {
    xd_node *tree = nullptr;
    xd_parse_error record{};
    xd_parse_error *rp = &record;
    int32_t result = qZt_xe_xml_dom_parse(nullptr, doc.data(), static_cast<int32_t>(doc.size()),
                                          &tree, &rp, XD_PARSE_TREE | flags);
    *message = record.message != nullptr ? record.message : "";
    // The text has been copied into *message by now. The record itself is on the stack, so only
    // its message is freed.
    std::free(record.message);
    qZt_xe_xml_dom_free_node(tree, 0);
    return result;
}

// Empty when the parse yields no events. The head is a local, so only the nodes linked after it
// are deleted.
std::string last_event(const std::string &doc, uint32_t flags) {
    xd_parse_info head{};
    qZt_xe_xmlparse(&head, doc.data(), static_cast<int32_t>(doc.size()), flags);
    std::string last;
    for (xd_parse_info *ev = head.next; ev != nullptr;) {
        std::string n(ev->name, XD_EVENT_NAME_LEN);
        // Event names are padded with blanks to a fixed width. For an all-blank name npos + 1
        // wraps to 0, which gives an empty string.
        last = n.substr(0, n.find_last_not_of(' ') + 1);
        // The link is read before the node that holds it is deleted.
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
    return last;
}

} // namespace xd_test
