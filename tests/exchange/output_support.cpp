/*
 * Wraps the parser, the node builders and the output routines so that a test can make a tree,
 * write it and compare the text in a few calls. Trees come from parse_tree, or grow from
 * new_document through the add_ functions, which reach the document node through owner. The
 * writing helpers work on their own copy of the caller's file block, write into a fresh buffer and
 * hand it to finish, which takes the text out before ending the buffer. The line end lives in two
 * globals, so ScopedLineEnd swaps them and puts them back.
 */
#include "output_support.h"

#include <cstdlib>
#include <cstring>

#include "platform/datamap.h"
#include "support/descriptors.h"
#include "tree/tree.h"

namespace xd_test {

ScopedLineEnd::ScopedLineEnd(const char *line_end)
    : saved_(nlch), saved_size_(nlchsize), text_(line_end) {
    // The globals point into text_ from here on, so the object must outlive the writes that use
    // them, and nested objects must end in reverse order to restore the right values.
    nlch = text_.data();
    nlchsize = static_cast<int32_t>(text_.size());
}

ScopedLineEnd::~ScopedLineEnd() {
    nlch = saved_;
    nlchsize = saved_size_;
}

xd_node *parse_tree(const std::string &text) {
    xd_parse_error *error = static_cast<xd_parse_error *>(std::calloc(1, sizeof *error));
    xd_node *doc = nullptr;
    int32_t rc = qZt_xe_xml_dom_parse(nullptr, text.data(), static_cast<int32_t>(text.size()),
                                      &doc, &error, XD_PARSE_TREE);
    std::free(error->message);
    std::free(error);
    // A failed parse may still have set doc; that tree is freed here so that the caller gets
    // either a complete tree or null.
    if (rc != 0 && doc != nullptr) {
        qZt_xe_xml_dom_free_node(doc, 1);
        doc = nullptr;
    }
    return doc;
}

int32_t parse_text(const std::string &text, bool validate, std::string *why) {
    xd_parse_error *error = static_cast<xd_parse_error *>(std::calloc(1, sizeof *error));
    xd_node *doc = nullptr;
    uint32_t flags = XD_PARSE_TREE | (validate ? XD_PARSE_VALIDATE_ONLY : 0);
    int32_t rc = qZt_xe_xml_dom_parse(nullptr, text.data(), static_cast<int32_t>(text.size()),
                                      validate ? nullptr : &doc, &error, flags);
    // The message is copied before the error is freed. Without a message *why becomes empty, so no
    // text of an earlier call stays in it.
    if (why != nullptr)
        *why = error->message != nullptr ? error->message : "";
    std::free(error->message);
    std::free(error);
    if (doc != nullptr)
        qZt_xe_xml_dom_free_node(doc, 1);
    return rc;
}

xd_node *new_document() {
    xd_node *doc = nullptr;
    qZt_xe_xml_dom_doc_node(&doc);
    return doc;
}

static xd_node *owner(xd_node *n) { return n->kind == XD_DOCUMENT ? n : n->owner_doc; }

xd_node *add_element(xd_node *parent, const char *name, const char *uri) {
    xd_node *n = nullptr;
    qZt_xe_xml_dom_element_node(owner(parent), &n, name, uri);
    xd_append_child(parent, n);
    return n;
}

xd_node *add_attr(xd_node *element, const char *name, const char *value, const char *uri) {
    xd_node *n = nullptr;
    qZt_xe_xml_dom_attr_node(owner(element), &n, name, uri, value);
    xd_append_child(element, n);
    return n;
}

xd_node *add_text(xd_node *parent, const std::string &text, int32_t verbatim) {
    xd_node *n = nullptr;
    qZt_xe_xml_dom_text_node(owner(parent), &n, text.data(), static_cast<int32_t>(text.size()),
                             1);
    n->verbatim = verbatim;
    if (parent->kind == XD_DOCUMENT) {
        // Pass-through text may sit beside the root: linked by hand, as
        // the insertion of such text does.
        n->parent = parent;
        // prev is taken before last_child moves on. In an empty document it is null, and the new
        // node becomes first_child as well.
        n->prev = parent->last_child;
        if (parent->last_child != nullptr)
            parent->last_child->next = n;
        else
            parent->first_child = n;
        parent->last_child = n;
        return n;
    }
    xd_append_child(parent, n);
    return n;
}

static char *copy(const char *s) {
    if (s == nullptr)
        return nullptr;
    char *c = static_cast<char *>(std::malloc(std::strlen(s) + 1));
    std::strcpy(c, s);
    return c;
}

xd_node *add_pi(xd_node *parent, const char *target, const char *data) {
    xd_node *n = nullptr;
    qZt_xe_xml_dom_pi_node(owner(parent), &n, copy(target), copy(data));
    xd_append_child(parent, n);
    return n;
}

static Written finish(xd_out_buffer *buf, int32_t rc, int32_t count) {
    Written w;
    w.rc = rc;
    w.count = count;
    // The text is taken by length, and before xd_out_finish ends the buffer it is read from.
    w.text.assign(buf->data, static_cast<size_t>(buf->length));
    xd_out_finish(buf, -9);
    return w;
}

Written serialise(const xd_file_info &file, const xd_node *node, int32_t depth) {
    xd_file_info f = file;
    // The copy loses its stream and its memory flag, so the text stays in the buffer until finish
    // reads it, and the caller's block is left unchanged.
    f.stream = nullptr;
    f.flags &= ~XD_FILE_MEMORY;
    xd_out_buffer *buf = xd_out_create(&f);
    int32_t count = 0;
    int32_t rc = xd_serialise(&f, node, buf, depth, &count);
    return finish(buf, rc, count);
}

Written dtd(const xd_file_info &file, const xd_node *element) {
    xd_file_info f = file;
    f.stream = nullptr;
    f.flags &= ~XD_FILE_MEMORY;
    xd_out_buffer *buf = xd_out_create(&f);
    int32_t count = 0;
    xd_dtd_element(&f, element, buf, &count);
    return finish(buf, 0, count);
}

namespace {
struct DoctypeContext {
    const xd_file_info *file;
    const xd_node *root;
};

// Called back by xd_serialise_document. Each piece appended is also added to *count: for a root
// named rec the first piece adds 15, which is 10 for the opening, 3 for the name and 2 for the
// bracket.
int32_t doctype(void *context, xd_out_buffer *buf, int32_t *count) {
    auto *c = static_cast<DoctypeContext *>(context);
    std::string head = std::string("<!DOCTYPE ") + c->root->name + " [";
    xd_out_append(buf, head.data(), static_cast<int32_t>(head.size()));
    *count += static_cast<int32_t>(head.size());
    *count += xd_out_line_end(c->file, buf);
    xd_dtd_element(c->file, c->root, buf, count);
    xd_out_append(buf, "]>", 2);
    *count += 2;
    *count += xd_out_line_end(c->file, buf);
    return 0;
}
} // namespace

Written document_with_dtd(const xd_file_info &file, const xd_node *doc) {
    xd_file_info f = file;
    f.stream = nullptr;
    f.flags &= ~XD_FILE_MEMORY;
    xd_out_buffer *buf = xd_out_create(&f);
    // Other nodes may stand before the root element. The document needs an element child, because
    // doctype reads its name.
    const xd_node *root = doc->first_child;
    while (root != nullptr && root->kind != XD_ELEMENT)
        root = root->next;
    DoctypeContext context{&f, root};
    int32_t count = 0;
    int32_t rc = xd_serialise_document(&f, doc, buf, &count, doctype, &context);
    return finish(buf, rc, count);
}

} // namespace xd_test
