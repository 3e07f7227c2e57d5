// The document node model: builders, release and delete.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/alloc.h"
#include "tree/tree.h"

namespace {

std::atomic<uint64_t> tree_generation{0};

char *copy_string(const char *s) {
    size_t n = std::strlen(s) + 1;
    char *c = static_cast<char *>(xd_malloc(n));
    if (c != nullptr)
        std::memcpy(c, s, n);
    return c;
}

xd_node *new_node(uint32_t kind) {
    xd_node *n = static_cast<xd_node *>(xd_calloc(1, sizeof(xd_node)));
    if (n != nullptr)
        n->kind = kind;
    return n;
}

// Copies an optional string that is "none" when absent or empty. Returns
// false only when memory ran out.
bool copy_optional(const char *s, char **out) {
    *out = nullptr;
    if (s == nullptr || *s == '\0')
        return true;
    *out = copy_string(s);
    return *out != nullptr;
}

int32_t fail(xd_node **out, xd_node *n) {
    if (n != nullptr) {
        xd_free(n->name);
        xd_free(n->ns_uri);
        xd_free(n->value);
        xd_free(n);
    }
    if (out != nullptr)
        *out = nullptr;
    return 1;
}

bool known_kind(uint32_t k) {
    return k == XD_ELEMENT || k == XD_ATTRIBUTE || k == XD_TEXT || k == XD_PI ||
           k == XD_DOCUMENT;
}

void release_record(xd_node *n) {
    xd_free(n->name);
    xd_free(n->ns_uri);
    xd_free(n->value);
    xd_free(n);
}

// Releases root and everything below it without recursion: the walk goes
// down through the first attribute or child, detaching it from its holder's
// list as it descends, and frees a node once both of its lists are empty,
// climbing back to its holder. Every node is visited a bounded number of
// times, so the work is linear whatever the shape of the tree.
void release_subtree(xd_node *root) {
    xd_node *node = root;
    for (;;) {
        xd_node *next = nullptr;
        if (node->first_attr != nullptr) {
            next = node->first_attr;
            node->first_attr = next->next;
        } else if (node->first_child != nullptr) {
            next = node->first_child;
            node->first_child = next->next;
        }
        if (next != nullptr) {
            if (!known_kind(next->kind))
                continue; // not a node of ours: left alone, as a direct release would
            next->parent = node;
            node = next;
            continue;
        }
        xd_node *up = node->parent;
        bool done = node == root;
        release_record(node);
        if (done)
            return;
        node = up;
    }
}

} // namespace

uint64_t xd_tree_generation() { return tree_generation.load(std::memory_order_acquire); }

void xd_tree_changed() { tree_generation.fetch_add(1, std::memory_order_acq_rel); }

extern "C" int32_t qZt_xe_xml_dom_doc_node(xd_node **out) {
    if (out == nullptr)
        return 1;
    xd_node *n = new_node(XD_DOCUMENT);
    if (n == nullptr || (n->name = copy_string("Document")) == nullptr)
        return fail(out, n);
    *out = n;
    return 0;
}

extern "C" int32_t qZt_xe_xml_dom_element_node(xd_node *doc, xd_node **out, const char *name,
                                               const char *uri) {
    if (out == nullptr)
        return 1;
    if (doc == nullptr || name == nullptr)
        return fail(out, nullptr);
    xd_node *n = new_node(XD_ELEMENT);
    if (n == nullptr || (n->name = copy_string(name)) == nullptr || !copy_optional(uri, &n->ns_uri))
        return fail(out, n);
    n->owner_doc = doc;
    *out = n;
    return 0;
}

extern "C" int32_t qZt_xe_xml_dom_attr_node(xd_node *doc, xd_node **out, const char *name,
                                            const char *uri, const char *value) {
    if (out == nullptr)
        return 1;
    if (value == nullptr)
        return fail(out, nullptr);
    xd_node *n = new_node(XD_ATTRIBUTE);
    if (n == nullptr || !copy_optional(name, &n->name) || !copy_optional(uri, &n->ns_uri) ||
        !copy_optional(value, &n->value))
        return fail(out, n);
    n->owner_doc = doc;
    *out = n;
    return 0;
}

extern "C" int32_t qZt_xe_xml_dom_text_node(xd_node *doc, xd_node **out, const char *text,
                                            int32_t length, int32_t keep_blank) {
    if (out == nullptr)
        return 1;
    if (doc == nullptr || length < 0 || (text == nullptr && length > 0))
        return fail(out, nullptr);
    if (keep_blank != 1) {
        bool blank = true;
        for (int32_t i = 0; i < length && blank; ++i)
            blank = text[i] == ' ' || text[i] == '\n' || text[i] == '\0';
        if (blank)
            return fail(out, nullptr);
    }
    xd_node *n = new_node(XD_TEXT);
    if (n == nullptr || (n->name = copy_string("text")) == nullptr)
        return fail(out, n);
    n->value = static_cast<char *>(xd_malloc(static_cast<size_t>(length) + 1));
    if (n->value == nullptr)
        return fail(out, n);
    if (length > 0)
        std::memcpy(n->value, text, static_cast<size_t>(length));
    n->value[length] = '\0';
    n->owner_doc = doc;
    *out = n;
    return 0;
}

extern "C" int32_t qZt_xe_xml_dom_pi_node(xd_node *doc, xd_node **out, char *target,
                                          char *data) {
    if (out == nullptr)
        return 1;
    if (target == nullptr)
        return fail(out, nullptr);
    xd_node *n = new_node(XD_PI);
    if (n == nullptr)
        return fail(out, nullptr); // the caller keeps target and data
    n->name = target;
    n->value = data;
    n->owner_doc = doc;
    *out = n;
    return 0;
}

extern "C" void qZt_xe_xml_dom_free_node(xd_node *node, int32_t unlink) {
    if (node == nullptr || !known_kind(node->kind))
        return;
    xd_tree_changed();
    // unlink 1: node heads its holder's list, which moves on to node->next.
    if (unlink == 1 && node->parent != nullptr && node->kind != XD_DOCUMENT) {
        if (node->kind == XD_ATTRIBUTE)
            node->parent->first_attr = node->next;
        else
            node->parent->first_child = node->next;
    }
    release_subtree(node);
}

extern "C" void qZt_xe_xml_dom_delete(xd_file_info *, xd_node *node) {
    if (node == nullptr)
        return;
    if (node->kind == XD_DOCUMENT) {
        qZt_xe_xml_dom_free_node(node, 1);
        return;
    }
    xd_unlink(node);
    qZt_xe_xml_dom_free_node(node, 0);
}

int32_t xd_node_depth(const xd_node *n) {
    int32_t d = 0;
    for (const xd_node *a = n->parent; a != nullptr; a = a->parent) {
        if (a->kind == XD_DOCUMENT)
            return d;
        ++d;
    }
    return -1;
}
