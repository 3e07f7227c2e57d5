// Document output: qZt_xe_xmlio_write_stream.
//
// Either writes the document as a whole (opcode 3), held or built from the
// record area, or starts an empty document with the branch of a record
// write (opcodes 7 and 8), as the branch rule of the update operations
// decides it.
//
// A whole-document write produces the complete text and checks it before
// anything is sent: the file of an update is replaced, the POST is made or
// the program's storage is filled only then, and the document is released
// only once its text has reached the target. Every failure leaves the
// document held.
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "platform/alloc.h"
#include "platform/http.h"
#include "platform/utf.h"

namespace {

bool stream_failed(const xd_file_info *block) {
    const rt_stream *s = static_cast<const rt_stream *>(block->stream);
    return s != nullptr && (s->state == RT_STATE_READ_ERROR || s->state == RT_STATE_WRITE_ERROR);
}

// Status of memory running out: the write failed, or no place was made
// for the record.
int32_t no_memory(const xd_file_info *block) {
    return block->opcode == XD_OP_WRITE_DOCUMENT ? XD_STATUS_WRITE_ERROR : XD_STATUS_NO_PLACE;
}

const xd_node *first_element(const xd_node *doc_node) {
    for (const xd_node *c = doc_node != nullptr ? doc_node->first_child : nullptr; c != nullptr;
         c = c->next)
        if (c->kind == XD_ELEMENT)
            return c;
    return nullptr;
}

void release_document(xd_file_info *block) {
    if (block->doc == nullptr)
        return;
    qZt_xe_xml_dom_free_node(block->doc->doc_node, 1);
    xd_free(block->doc);
    block->doc = nullptr;
}

// Step 3: the document built from the record. On success the block holds
// it with `current` on the document node's first child; on failure the
// block is as it was and the status says why.
bool build_from_record(xd_file_info *block, xd_record *rec, bool replace_held) {
    unsigned long failures = xd_alloc_failures();
    xd_node *doc_node = nullptr;
    xd_node *last_before = nullptr; // nodes after it were built here
    bool into_held = block->doc != nullptr && !replace_held;
    if (into_held) {
        doc_node = block->doc->doc_node;
        last_before = doc_node->last_child;
    } else if (qZt_xe_xml_dom_doc_node(&doc_node) != 0) {
        block->status = no_memory(block);
        return false;
    }
    xd_build_context ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.doc_node = doc_node;
    ctx.parent = doc_node;
    ctx.dm_handle = block->dm_handle;
    xd_build_element(&ctx, rec, rec->top_item, 0);

    int32_t refusal = ctx.error;
    if (xd_alloc_failures() != failures)
        refusal = no_memory(block); // a node or a value is missing
    if (refusal == 0 && first_element(doc_node) == nullptr)
        // The record gave no element: nothing to write, no place for it.
        refusal = block->opcode == XD_OP_WRITE_DOCUMENT ? XD_STATUS_NOT_XML : XD_STATUS_NO_PLACE;
    xd_document *doc = block->doc;
    if (refusal == 0 && !into_held && (doc == nullptr || replace_held)) {
        if (doc == nullptr) {
            doc = static_cast<xd_document *>(xd_calloc(1, sizeof *doc));
            if (doc == nullptr)
                refusal = no_memory(block);
        }
    }
    if (refusal != 0) {
        if (into_held) {
            xd_node *n = last_before != nullptr ? last_before->next : doc_node->first_child;
            while (n != nullptr) {
                xd_node *next = n->next;
                qZt_xe_xml_dom_delete(block, n);
                n = next;
            }
        } else {
            qZt_xe_xml_dom_free_node(doc_node, 1);
        }
        block->status = refusal;
        return false;
    }
    if (!into_held) {
        if (block->doc != nullptr)
            qZt_xe_xml_dom_free_node(block->doc->doc_node, 1); // the unchanged document read
        block->doc = doc;
        doc->doc_node = doc_node;
    }
    block->doc->current = doc_node->first_child;
    block->doc->read_state = 0;
    return true;
}

// Step 11: a record write into an empty document (opcodes 7 and 8) keeps
// the record's branch down to op_item's node, which becomes current. The
// branch rule decides what is built; the document node gets the branch
// after any instructions or pass-through text it already holds. A document
// that has a root element is not empty: the file handler inserts into it.
void write_branch(xd_file_info *block, xd_record *rec, int32_t keep_children) {
    xd_document *doc = block->doc;
    if (doc != nullptr) {
        const xd_node *root = first_element(doc->doc_node);
        if (root != nullptr) {
            bool other = xd_match_item(root, rec->top_item, rec) == 0;
            block->status = other ? XD_STATUS_NO_MATCH : XD_STATUS_NO_PLACE;
            return;
        }
    }
    xd_node *doc_node = doc != nullptr ? doc->doc_node : nullptr;
    if (doc_node == nullptr && qZt_xe_xml_dom_doc_node(&doc_node) != 0) {
        block->status = XD_STATUS_NO_PLACE;
        return;
    }
    xd_build_context ctx{doc_node, doc_node, block->dm_handle, 0};
    xd_item *item = block->op_item != nullptr ? block->op_item : rec->top_item;
    xd_node *first = nullptr;
    xd_node *found = nullptr;
    int32_t rc = xd_build_branch(&ctx, rec, rec->top_item, item, keep_children,
                                 XD_BRANCH_START, &first, &found);
    if (rc == 0 && (first == nullptr || first->kind != XD_ELEMENT))
        rc = XD_STATUS_NO_PLACE; // the record gave no element: no place for it
    if (rc == 0 && doc == nullptr) {
        doc = static_cast<xd_document *>(xd_calloc(1, sizeof *doc));
        if (doc == nullptr)
            rc = XD_STATUS_NO_PLACE;
    }
    if (rc != 0) {
        if (first != nullptr)
            qZt_xe_xml_dom_delete(nullptr, first);
        if (block->doc == nullptr)
            qZt_xe_xml_dom_free_node(doc_node, 1);
        block->status = rc;
        return;
    }
    if (block->doc == nullptr) {
        block->doc = doc;
        doc->doc_node = doc_node;
    }
    doc->current = found;
    doc->read_state = 0;
}

// ------------------------------------------------------------------
// The whole-document text
// ------------------------------------------------------------------

struct Prolog {
    xd_file_info *block;
    const xd_node *root;
};

// The schema text without its trailing padding: spaces and zero bytes.
size_t schema_length(const xd_file_info *file) {
    if (file->schema_text == nullptr || file->schema_text_len <= 0)
        return 0;
    size_t n = static_cast<size_t>(file->schema_text_len);
    while (n > 0 && (file->schema_text[n - 1] == ' ' || file->schema_text[n - 1] == '\0'))
        --n;
    return n;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Well-formed UTF-8 without control characters other than white space.
bool plain_utf8(const char *text, size_t n) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < n;) {
        uint32_t c = 0;
        size_t k = xd_utf::utf8_decode(s + i, n - i, &c);
        if (k == 0 || (c < 0x20 && !is_space(text[i])))
            return false;
        i += k;
    }
    return true;
}

// A document type name, optionally followed by an external identifier:
// Name (S ('SYSTEM' S literal | 'PUBLIC' S literal S literal))? S?
// The name is checked as element names are (a qualified name of XML
// characters), since it names the root element and a reader that keeps
// namespaces refuses anything else.
bool doctype_text(const char *s, size_t n) {
    if (!plain_utf8(s, n))
        return false;
    size_t i = 0;
    while (i < n && is_space(s[i]))
        ++i;
    size_t start = i;
    while (i < n && !is_space(s[i]))
        ++i;
    size_t colon;
    if (!xd_is_qname(s + start, i - start, false, &colon))
        return false;
    size_t end = n;
    while (end > i && is_space(s[end - 1]))
        --end;
    if (i == end)
        return true;
    auto spaces = [&](bool required) {
        size_t k = i;
        while (i < end && is_space(s[i]))
            ++i;
        return !required || i > k;
    };
    auto literal = [&](bool pubid) {
        if (i >= end || (s[i] != '"' && s[i] != '\''))
            return false;
        char q = s[i++];
        while (i < end && s[i] != q) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 && !is_space(s[i]))
                return false;
            if (pubid && (c >= 0x80 || std::strchr("<>&\"", c) != nullptr ||
                          (c == '\'' && q == '\'')))
                return false;
            ++i;
        }
        if (i >= end)
            return false;
        ++i;
        return true;
    };
    if (!spaces(true))
        return false;
    if (end - i >= 6 && std::memcmp(s + i, "SYSTEM", 6) == 0) {
        i += 6;
        if (!spaces(true) || !literal(false))
            return false;
    } else if (end - i >= 6 && std::memcmp(s + i, "PUBLIC", 6) == 0) {
        i += 6;
        if (!spaces(true) || !literal(true) || !spaces(true) || !literal(false))
            return false;
    } else {
        return false;
    }
    return i == end;
}

// "<!DOCTYPE " name " [" line end, the internal DTD, "]>" line end. The
// name is the file's schema text as given; without one (blank), the root
// element's name.
int32_t write_doctype(void *context, xd_out_buffer *buf, int32_t *count) {
    Prolog *p = static_cast<Prolog *>(context);
    const xd_file_info *file = p->block;
    // The text as given, spaces included; padding with zero bytes
    // (LOW-VALUES) goes.
    const char *text = file->schema_text;
    size_t n = text != nullptr && file->schema_text_len > 0
                   ? static_cast<size_t>(file->schema_text_len)
                   : 0;
    size_t kept = schema_length(file);
    if (n > kept && std::memchr(text + kept, '\0', n - kept) != nullptr)
        n = kept;
    bool blank = true;
    for (size_t i = 0; i < n && blank; ++i)
        blank = is_space(text[i]);
    if (!blank && !doctype_text(text, n))
        return XD_STATUS_NOT_XML;
    auto put = [&](const char *s, size_t k) {
        if (k > static_cast<size_t>(INT32_MAX - *count)) {
            buf->failed = 1;
            return;
        }
        xd_out_append(buf, s, static_cast<int32_t>(k));
        *count += static_cast<int32_t>(k);
    };
    put("<!DOCTYPE ", 10);
    if (blank)
        put(p->root->name, std::strlen(p->root->name));
    else
        put(text, n);
    put(" [", 2);
    *count += xd_out_line_end(file, buf);
    xd_dtd_element(file, p->root, buf, count);
    put("]>", 2);
    *count += xd_out_line_end(file, buf);
    return 0;
}

// Steps 5 and 6: the text in buf and its length as the status.
bool produce(xd_file_info *block, xd_out_buffer *buf) {
    const xd_node *doc_node = block->doc->doc_node;
    Prolog prolog{block, first_element(doc_node)};
    int32_t count = 0;
    bool doctype = (block->flags & XD_FILE_SCHEMA) == 0;
    int32_t rc = xd_serialise_document(block, doc_node, buf, &count,
                                       doctype ? write_doctype : nullptr, &prolog);
    if (rc != 0) {
        block->status = rc;
        return false;
    }
    if ((block->flags & XD_FILE_NO_LINE_BREAKS) == 0 && xd_out_at_line_end(block, buf) == 0)
        count += xd_out_line_end(block, buf);
    if (buf->failed != 0) {
        block->status = no_memory(block);
        return false;
    }
    block->status = count;
    return true;
}

// Step 7: the output check. False (status -9) when the parser refused the
// text.
bool output_check(xd_file_info *block, const xd_out_buffer *buf) {
    char *grammars = nullptr;
    if (block->schema_text != nullptr && block->schema_text_len > 0) {
        size_t n = schema_length(block);
        grammars = static_cast<char *>(xd_malloc(n + 1));
        if (grammars == nullptr) {
            block->status = no_memory(block);
            return false;
        }
        std::memcpy(grammars, block->schema_text, n);
        grammars[n] = '\0';
    }
    xd_parse_error *error = static_cast<xd_parse_error *>(xd_calloc(1, sizeof *error));
    if (error == nullptr) {
        xd_free(grammars);
        block->status = no_memory(block);
        return false;
    }
    int32_t result = qZt_xe_xml_dom_parse(grammars, buf->data, buf->length, nullptr, &error,
                                          XD_PARSE_TREE | XD_PARSE_VALIDATE_ONLY);
    xd_free(error->message);
    xd_free(error);
    xd_free(grammars);
    if (result == 3) {
        block->status = XD_STATUS_PARSE_ERROR;
        return false;
    }
    return true;
}

// Step 9 for a URL: POST; the reply becomes the pending document text.
bool post(xd_file_info *block, const xd_out_buffer *buf) {
    if (block->doc_text != nullptr) {
        xd_free(block->doc_text);
        block->doc_text = nullptr;
    }
    block->doc_text_len = 0;
    char *url = xd_url_of(block);
    if (url == nullptr) {
        block->status = XD_STATUS_HTTP_POST_FAILED;
        return false;
    }
    void *context = nullptr;
    char *reply = nullptr;
    int32_t length = 0;
    int32_t http_status = 0;
    // The reply is the next document to read: one larger than any document
    // accepted ends the transfer as soon as its length or bytes pass it.
    const int32_t max = xd_max_document_bytes();
    bool ok = WbxCreateContext(&context) == 0 &&
              xd_http_post_bounded(context, url, buf->data, buf->length, max, &reply, &length,
                                   &http_status) == 0 &&
              length >= 0 && length <= max;
    xd_free(url);
    if (ok && http_status == 200) {
        block->doc_text = reply;
        block->doc_text_len = length;
        return true;
    }
    xd_free(reply); // a body that came with another status is not used
    block->doc_text_len = 0;
    block->status = XD_STATUS_HTTP_POST_FAILED;
    return false;
}

// Text read from the old content and kept for the next read (the documents
// after the first) is no longer in the target once that content is
// replaced: it goes, and the next read finds what follows the text written.
// doc_text_len stays, as after a text parsed to its end, so that the
// program's storage or CGI input is not taken again.
void drop_pending(xd_file_info *block) {
    xd_free(block->doc_text);
    block->doc_text = nullptr;
}

// Opcode 3 of an update: the file's old content goes only now.
bool replace_file_content(xd_file_info *block) {
    if (block->opcode != XD_OP_WRITE_DOCUMENT || block->open_mode != XD_MODE_UPDATE ||
        block->stream == nullptr)
        return true;
    rt_stream *s = static_cast<rt_stream *>(block->stream);
    if (s->ops->seek(s, 0, 0, 0, 0) != 0 || s->ops->truncate(s, 0, 0) != 0) {
        block->status = XD_STATUS_WRITE_ERROR;
        return false;
    }
    drop_pending(block);
    return true;
}

// Releases a buffer that an exception left unfinished.
struct BufferGuard {
    xd_out_buffer *buf;
    ~BufferGuard() {
        if (buf != nullptr)
            xd_out_finish(buf, XD_STATUS_PARSE_ERROR);
    }
};

// failures: xd_alloc_failures() when the write began; a text that misses
// anything for want of memory is not sent.
void write_document(xd_file_info *block, unsigned long failures) {
    xd_out_buffer *buf = xd_out_create(block);
    if (buf == nullptr) {
        block->status = no_memory(block);
        return;
    }
    BufferGuard guard{buf};
    bool ok = produce(block, buf);
    if (ok && (block->flags & XD_FILE_VALIDATE_OUTPUT) != 0)
        ok = output_check(block, buf);
    if (ok && xd_alloc_failures() != failures) {
        block->status = no_memory(block);
        ok = false;
    }
    if (ok) {
        if ((block->flags & XD_FILE_URL) != 0) {
            ok = post(block, buf);
        } else if ((block->flags & XD_FILE_MEMORY) != 0) {
            // The fixed buffer is the data item's size: the text, then the
            // spaces it was filled with.
            if (block->file_name_len > 0)
                std::memcpy(const_cast<char *>(block->file_name), buf->data,
                            static_cast<size_t>(block->file_name_len));
            drop_pending(block);
        } else {
            ok = replace_file_content(block);
        }
    }
    // The stream receives the text now, unless something failed.
    guard.buf = nullptr;
    xd_out_finish(buf, ok ? block->status : XD_STATUS_PARSE_ERROR);
    if (ok && stream_failed(block))
        ok = false;
    if (ok)
        release_document(block);
}

void write_stream(xd_file_info *block, int32_t keep_children) {
    bool whole = block->opcode == XD_OP_WRITE_DOCUMENT;
    unsigned long failures = xd_alloc_failures();
    // The record description of the document, and the program's storage.
    if (block->records == nullptr || block->doc_record_no < 1 ||
        block->doc_record_no > block->record_count ||
        block->records[block->doc_record_no - 1].top_item == nullptr) {
        block->status = XD_STATUS_NO_MATCH;
        return;
    }
    if (whole && (((block->flags & XD_FILE_MEMORY) != 0 &&
                   (block->file_name_len < 0 ||
                    (block->file_name == nullptr && block->file_name_len > 0))) ||
                  (block->schema_text != nullptr && block->schema_text_len < 0))) {
        block->status = XD_STATUS_NOT_OPEN;
        return;
    }
    xd_record *rec = &block->records[block->doc_record_no - 1];

    if (!whole) {
        write_branch(block, rec, keep_children);
        if (stream_failed(block))
            block->status = XD_STATUS_WRITE_ERROR;
        return;
    }

    // Steps 2 and 3: a document whose root matches the record.
    bool rebuild = block->doc != nullptr && (block->flags & XD_FILE_MODIFIED) == 0;
    if (block->doc != nullptr && !rebuild) {
        const xd_node *root = first_element(block->doc->doc_node);
        if (root != nullptr && xd_match_item(root, rec->top_item, rec) == 0) {
            // Another record's document: nothing is appended beside it.
            block->status = XD_STATUS_NO_MATCH;
            return;
        }
        if (root == nullptr && !build_from_record(block, rec, false))
            return;
    } else if (!build_from_record(block, rec, rebuild)) {
        return;
    }

    write_document(block, failures);
    if (stream_failed(block))
        block->status = XD_STATUS_WRITE_ERROR;
}

} // namespace

extern "C" int32_t qZt_xe_xmlio_write_stream(xd_file_info *block, int32_t keep_children) {
    if (block == nullptr)
        return 0;
    try {
        write_stream(block, keep_children);
    } catch (...) {
        block->status = no_memory(block);
    }
    return block->status;
}
