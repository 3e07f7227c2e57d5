// Small pieces the parser tests share: repeated text, a tree-mode parse that
// keeps its result and message, and the name of an XML PARSE queue's last
// event.
#ifndef XD_TEST_PARSE_RUNS_H
#define XD_TEST_PARSE_RUNS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace xd_test {

// s, n times.
std::string repeat(const std::string &s, size_t n);

// The driver's result for a tree-mode parse of doc (flags beside
// XD_PARSE_TREE), and the error record's message ("" for none).
int32_t tree_parse(const std::string &doc, std::string *message, uint32_t flags = 0);

// XML PARSE of doc in one call (qZt_xe_xmlparse): the last event's name
// without its padding.
std::string last_event(const std::string &doc, uint32_t flags = 0);

} // namespace xd_test

#endif
