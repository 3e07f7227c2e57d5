// Runs XML PARSE over a document through CBL_XMLPARSE_INTERFACE and lists
// the delivered events, one "NAME CODE <<text>>" line each.
#ifndef XD_TEST_XMLPARSE_LISTING_H
#define XD_TEST_XMLPARSE_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

struct Delivered {
    std::string name;   // trimmed
    unsigned char code[4];
    std::string text;   // exactly text_length bytes
    bool has_text;      // the text handle was not null
};

// Every event of one XML PARSE, then the cleanup call.
std::vector<Delivered> run_xmlparse(const std::string &doc, int32_t options);

// The listing lines of the events.
std::vector<std::string> list_events(const std::string &doc, int32_t options);

std::string join_lines(const std::vector<std::string> &lines);

#endif
