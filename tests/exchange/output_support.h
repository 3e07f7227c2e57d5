// Helpers of the output tests: trees from text or from the node builders,
// serialised and DTD texts, and the parser's verdict on a written text.
#ifndef XD_TEST_OUTPUT_SUPPORT_H
#define XD_TEST_OUTPUT_SUPPORT_H

#include <cstdint>
#include <string>

#include "exchange/exchange.h"

namespace xd_test {

// Sets the exported line end for the life of the object.
class ScopedLineEnd {
public:
    explicit ScopedLineEnd(const char *line_end);
    ~ScopedLineEnd();
    ScopedLineEnd(const ScopedLineEnd &) = delete;
    ScopedLineEnd &operator=(const ScopedLineEnd &) = delete;

private:
    char *saved_;
    int32_t saved_size_;
    std::string text_;
};

// A tree parsed from text in tree mode (NULL when the parse failed).
xd_node *parse_tree(const std::string &text);

// Result of the parse driver over a written text: 0 well-formed (and
// valid with validate), else the driver's result; the message in *why.
int32_t parse_text(const std::string &text, bool validate, std::string *why = nullptr);

// Tree pieces built with the node builders; each is linked under parent
// (attributes into its attribute list).
xd_node *add_element(xd_node *parent, const char *name, const char *uri = nullptr);
xd_node *add_attr(xd_node *element, const char *name, const char *value,
                  const char *uri = nullptr);
xd_node *add_text(xd_node *parent, const std::string &text, int32_t verbatim = 0);
xd_node *add_pi(xd_node *parent, const char *target, const char *data);
xd_node *new_document();

struct Written {
    int32_t rc = 0;     // xd_serialise's result
    int32_t count = 0;  // bytes counted
    std::string text;   // bytes in the buffer
};

// xd_serialise of node into a growable buffer of a block with these flags.
Written serialise(const xd_file_info &file, const xd_node *node, int32_t depth = 0);
// xd_dtd_element of element.
Written dtd(const xd_file_info &file, const xd_node *element);
// The text opcode 3 writes for a held document: document type declaration
// with the generated DTD (named after the root), then the tree.
Written document_with_dtd(const xd_file_info &file, const xd_node *doc);

} // namespace xd_test

#endif
