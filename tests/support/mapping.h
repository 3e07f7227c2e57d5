// Helpers of the mapping tests: documents parsed into trees, hand-built
// trees, data-map handles, the program code set, record bytes.
#ifndef XD_TEST_MAPPING_SUPPORT_H
#define XD_TEST_MAPPING_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "platform/datamap.h"
#include "platform/runtime.h"
#include "support/descriptors.h"
#include "tree/tree.h"

namespace mapping_test {

// A document parsed in tree mode; released with its tree.
struct Doc {
    xd_node *doc = nullptr;
    xd_parse_error record{};
    xd_parse_error *record_ptr = &record;
    int32_t result = -1;

    explicit Doc(const std::string &text) {
        result = qZt_xe_xml_dom_parse(nullptr, text.data(), static_cast<int32_t>(text.size()),
                                      &doc, &record_ptr, XD_PARSE_TREE);
    }
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;
    ~Doc() {
        if (doc != nullptr)
            qZt_xe_xml_dom_free_node(doc, 0);
        std::free(record.message);
    }
    xd_node *root() const {
        for (xd_node *x = doc != nullptr ? doc->first_child : nullptr; x != nullptr; x = x->next)
            if (x->kind == XD_ELEMENT)
                return x;
        return nullptr;
    }
};

// The n-th (from 1) child element of e named `name` (any name when empty).
inline xd_node *child(xd_node *e, const std::string &name = "", int n = 1) {
    for (xd_node *x = e != nullptr ? e->first_child : nullptr; x != nullptr; x = x->next)
        if (x->kind == XD_ELEMENT && (name.empty() || name == x->name) && --n == 0)
            return x;
    return nullptr;
}

inline xd_node *attribute(xd_node *e, const std::string &name) {
    for (xd_node *a = e != nullptr ? e->first_attr : nullptr; a != nullptr; a = a->next)
        if (a->name != nullptr && name == a->name)
            return a;
    return nullptr;
}

// A file-handler data-map handle (decimal comma on request).
struct Handle {
    int32_t h;
    explicit Handle(bool decimal_comma = false)
        : h(decimal_comma ? DMInit(0, 0, 0, 44, 46) : DMInit(0, 0, 0, 0, 0)) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { DMTerm(h); }
};

// Sets the program code set for a scope.
struct Codeset {
    explicit Codeset(int32_t cs) { rt_set_codeset(cs); }
    Codeset(const Codeset &) = delete;
    Codeset &operator=(const Codeset &) = delete;
    ~Codeset() { rt_set_codeset(-1); }
};

inline std::string bytes(const xd_test::Block &b, size_t at, size_t n, size_t r = 0) {
    EXPECT_LE(at + n, b.data_size(r));
    return std::string(reinterpret_cast<const char *>(b.data(r)) + at, n);
}

// The record area of record r as text.
inline std::string area(const xd_test::Block &b, size_t r = 0) {
    return bytes(b, 0, b.data_size(r), r);
}

inline void fill(xd_test::Block &b, char c, size_t r = 0) {
    std::memset(b.data(r), c, b.data_size(r));
}

// Document text in the program's code set.
inline std::string program(const std::string &utf8) {
    int32_t n = 0, st = 0;
    if (cobstringconvert(utf8.data(), static_cast<int32_t>(utf8.size()), XD_CODE_DOCUMENT,
                         nullptr, &n, XD_CODE_PROGRAM, 0, &st) != 0)
        return "(no conversion)";
    std::string out(static_cast<size_t>(n), '\0');
    cobstringconvert(utf8.data(), static_cast<int32_t>(utf8.size()), XD_CODE_DOCUMENT, &out[0], &n,
                     XD_CODE_PROGRAM, 0, &st);
    out.resize(static_cast<size_t>(n));
    return out;
}

// UTF-16LE bytes of ASCII text.
inline std::string utf16(const std::string &ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// The root mapping of a tree into a block's records.
inline xd_map_context map_root(xd_test::Block &b, xd_node *root, int32_t dm) {
    xd_map_context ctx{b.records(), b.record_count(), dm, nullptr, 0};
    xd_map_element(&ctx, root, nullptr);
    return ctx;
}

// Builds trees node by node.
struct Tree {
    xd_node *doc = nullptr;
    Tree() { qZt_xe_xml_dom_doc_node(&doc); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    ~Tree() { qZt_xe_xml_dom_free_node(doc, 0); }
    xd_node *element(xd_node *parent, const char *name, const char *ns = nullptr) {
        xd_node *e = nullptr;
        qZt_xe_xml_dom_element_node(doc, &e, name, ns);
        xd_append_child(parent, e);
        return e;
    }
    xd_node *attr(xd_node *e, const char *name, const char *value, const char *ns = nullptr) {
        xd_node *a = nullptr;
        qZt_xe_xml_dom_attr_node(doc, &a, name, ns, value);
        xd_append_child(e, a);
        return a;
    }
    xd_node *text(xd_node *e, const char *t) {
        xd_node *n = nullptr;
        qZt_xe_xml_dom_text_node(doc, &n, t, static_cast<int32_t>(std::strlen(t)), 1);
        xd_append_child(e, n);
        return n;
    }
};

} // namespace mapping_test

#endif
