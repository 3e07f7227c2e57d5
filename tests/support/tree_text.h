// Helpers of the update tests: a compact text of a tree, a check of its
// links, and record areas filled item by item.
#ifndef XD_TEST_UPDATE_TREE_TEXT_H
#define XD_TEST_UPDATE_TREE_TEXT_H

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cobxml.h"
#include "support/descriptors.h"

namespace xd_update_test {

// Element <{ns}name a="v" {ns}b="w">content</name>, text as it stands
// (verbatim text in [[ ]]), <?target data?>. Children of a document node
// one after the other. Iterative, like the trees it reads.
inline std::string tree_text(const xd_node *root) {
    std::string out;
    struct Step {
        const xd_node *n;
        bool closing;
    };
    std::vector<Step> stack;
    auto push_children = [&](const xd_node *n) {
        std::vector<const xd_node *> kids;
        for (const xd_node *c = n->first_child; c != nullptr; c = c->next)
            kids.push_back(c);
        for (size_t i = kids.size(); i-- > 0;)
            stack.push_back({kids[i], false});
    };
    auto qual = [](const xd_node *n) {
        std::string s;
        if (n->ns_uri != nullptr)
            s += std::string("{") + n->ns_uri + "}";
        s += n->name != nullptr ? n->name : "(none)";
        return s;
    };
    if (root == nullptr)
        return "(null)";
    if (root->kind == XD_DOCUMENT)
        push_children(root);
    else
        stack.push_back({root, false});
    while (!stack.empty()) {
        Step s = stack.back();
        stack.pop_back();
        const xd_node *n = s.n;
        if (s.closing) {
            out += "</" + qual(n) + ">";
            continue;
        }
        switch (n->kind) {
        case XD_ELEMENT:
            out += "<" + qual(n);
            for (const xd_node *a = n->first_attr; a != nullptr; a = a->next)
                out += " " + qual(a) + "=\"" + (a->value != nullptr ? a->value : "") + "\"";
            if (n->first_child == nullptr) {
                out += "/>";
            } else {
                out += ">";
                stack.push_back({n, true});
                push_children(n);
            }
            break;
        case XD_TEXT: {
            std::string v = n->value != nullptr ? n->value : "";
            out += n->verbatim == 1 ? "[[" + v + "]]" : v;
            break;
        }
        case XD_PI:
            out += std::string("<?") + (n->name != nullptr ? n->name : "") +
                   (n->value != nullptr ? std::string(" ") + n->value : std::string()) + "?>";
            break;
        default:
            out += "(kind " + std::to_string(n->kind) + ")";
        }
    }
    return out;
}

// Every list below root doubly linked with correct ends and parents, and
// every node owned by doc.
inline void expect_sound(const xd_node *root, const xd_node *doc) {
    std::vector<const xd_node *> stack{root};
    while (!stack.empty()) {
        const xd_node *n = stack.back();
        stack.pop_back();
        for (int list = 0; list < 2; ++list) {
            const xd_node *first = list == 0 ? n->first_child : n->first_attr;
            const xd_node *last = list == 0 ? n->last_child : n->last_attr;
            const xd_node *prev = nullptr;
            for (const xd_node *c = first; c != nullptr; c = c->next) {
                EXPECT_EQ(c->parent, n);
                EXPECT_EQ(c->prev, prev);
                EXPECT_EQ(c->kind == XD_ATTRIBUTE, list == 1);
                if (doc != nullptr) {
                    EXPECT_EQ(c->owner_doc, doc);
                }
                prev = c;
                stack.push_back(c);
            }
            EXPECT_EQ(last, prev);
        }
    }
}

// Stores bytes at the item's first occurrence (plus `at` bytes).
inline void put(xd_test::Block &b, const xd_item *item, const std::string &bytes, size_t at = 0,
                size_t r = 0) {
    size_t off = static_cast<size_t>(item->offset) + at;
    ASSERT_LE(off + bytes.size(), b.data_size(r));
    std::memcpy(b.data(r) + off, bytes.data(), bytes.size());
}

// UTF-16LE units of an ASCII or Latin-1 text.
inline std::string u16(const std::string &latin1) {
    std::string s;
    for (unsigned char c : latin1) {
        s.push_back(static_cast<char>(c));
        s.push_back('\0');
    }
    return s;
}

// Item kinds of the compiled descriptors (usage and category codes).
inline xd_test::ItemDesc alnum(uint8_t depth, const std::string &name, int32_t size,
                               uint32_t flags = 0) {
    xd_test::ItemDesc d;
    d.depth = depth;
    d.name = name;
    d.size = size;
    d.item_flags = flags;
    d.category = 2;
    d.usage = 1;
    return d;
}

inline xd_test::ItemDesc group(uint8_t depth, const std::string &name, int32_t occurs = 0,
                               uint32_t flags = 0) {
    xd_test::ItemDesc d;
    d.depth = depth;
    d.name = name;
    d.occurs = occurs;
    d.item_flags = flags;
    return d;
}

} // namespace xd_update_test

#endif
