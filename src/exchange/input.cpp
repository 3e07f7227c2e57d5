// Document input: the text of an open XML-enabled file from its source (a
// local file that the parser reads by name, a document in the program's
// storage, an HTTP or HTTPS GET, a run-time byte stream, CGI input), parsed
// in tree mode, installed as the file's document and mapped into the record
// description whose top item matches its root element. Text after a
// complete document stays pending for the next read.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xercesc/framework/XMLErrorCodes.hpp>

#include "exchange/exchange.h"
#include "parser/driver.h"
#include "platform/alloc.h"
#include "platform/http.h"
#include "platform/runtime.h"
#include "platform/utf.h"

namespace {

const int32_t kDefaultMaxDocument = 1 << 30;
const size_t kFirstCapacity = 4096;
// Free bytes a stream text may keep at its end before it is moved into a
// block of its own size.
const size_t kSlack = 4096;

struct FreeDeleter {
    void operator()(void *p) const { xd_free(p); }
};
using Bytes = std::unique_ptr<char, FreeDeleter>;
using ErrorRecord = std::unique_ptr<xd_parse_error, FreeDeleter>;

// A decimal number with optional blanks around it; -1 for anything else
// (a sign, other characters, more than 18 digits). Empty or blank text is 0.
int64_t decimal(const char *text) {
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    int64_t value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 18)
            return -1;
        value = value * 10 + (*p - '0');
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0' ? value : -1;
}

bool stream_failed(const rt_stream *s) {
    return s->state == RT_STATE_READ_ERROR || s->state == RT_STATE_WRITE_ERROR;
}

// A NUL-terminated copy of n bytes; NULL when memory runs out.
char *copy_bytes(const char *bytes, size_t n) {
    char *copy = static_cast<char *>(xd_malloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    if (n > 0)
        std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    return copy;
}

} // namespace

char *xd_url_of(const xd_file_info *block) {
    const char *name = block->file_name;
    int32_t n = block->file_name_len;
    if (name == nullptr || n <= 0)
        return nullptr;
    while (n > 0 && *name == ' ') {
        ++name;
        --n;
    }
    while (n > 0 && name[n - 1] == ' ')
        --n;
    if (n == 0 || std::memchr(name, '\0', static_cast<size_t>(n)) != nullptr)
        return nullptr;
    return copy_bytes(name, static_cast<size_t>(n));
}

namespace {

void set_text(xd_file_info *block, char *text, int32_t length) {
    block->doc_text = text;
    block->doc_text_len = length;
}

// URL file: a GET of the name, without the spaces that pad it. Every
// failure leaves doc_text_len 0, so that the next read asks again; a body
// that comes with another status than 200 is released and never parsed. A
// body larger than any document accepted ends the transfer as soon as its
// length or its bytes pass that size, so it never costs more memory.
void fetch_url(xd_file_info *block) {
    block->doc_text_len = 0;
    Bytes url(xd_url_of(block));
    const int32_t max = xd_max_document_bytes();
    void *context = nullptr;
    char *body = nullptr;
    int32_t length = 0, http_status = 0;
    if (url == nullptr || WbxCreateContext(&context) != 0 ||
        xd_http_get_bounded(context, url.get(), max, &body, &length, &http_status) != 0) {
        block->status = XD_STATUS_HTTP_GET_FAILED;
        return;
    }
    Bytes reply(body);
    if (http_status != 200 || length < 0 || length > max ||
        (reply == nullptr && length > 0)) {
        block->status = XD_STATUS_HTTP_GET_FAILED;
        return;
    }
    if (reply == nullptr)
        reply.reset(copy_bytes("", 0));
    if (reply == nullptr) {
        block->status = XD_STATUS_HTTP_GET_FAILED;
        return;
    }
    set_text(block, reply.release(), length);
}

// Memory document: a copy of the program's data item, which is never
// parsed in place.
void copy_memory(xd_file_info *block) {
    int32_t n = block->file_name_len;
    if (n < 0 || (block->file_name == nullptr && n > 0)) {
        block->status = XD_STATUS_NOTHING_TO_READ;
        return;
    }
    if (n > xd_max_document_bytes()) {
        block->status = XD_STATUS_READ_ERROR;
        return;
    }
    char *copy = copy_bytes(block->file_name, static_cast<size_t>(n));
    if (copy == nullptr) {
        block->status = XD_STATUS_READ_ERROR;
        return;
    }
    set_text(block, copy, n);
}

// The most a stream read may deliver: CGI input stops at CONTENT_LENGTH
// (*exact set), anything else at the largest document accepted. -1 for a
// CONTENT_LENGTH that is not a number or is too large.
int64_t stream_limit(const xd_file_info *block, bool *exact) {
    int64_t max = xd_max_document_bytes();
    *exact = false;
    if ((block->flags & XD_FILE_CGI) == 0)
        return max;
    const char *value = rt_env_lookup("CONTENT_LENGTH");
    if (value == nullptr)
        return max;
    int64_t n = decimal(value);
    if (n < 0 || n > max)
        return -1;
    if (n == 0)
        return max; // no length given: to the end of the input
    *exact = true;
    return n;
}

// Any other file: its byte stream to the end (or to CONTENT_LENGTH). The
// block starts at 4096 bytes and doubles, never past the limit.
void read_stream(xd_file_info *block) {
    rt_stream *s = static_cast<rt_stream *>(block->stream);
    bool exact = false;
    int64_t limit = stream_limit(block, &exact);
    if (limit < 0) {
        block->status = XD_STATUS_READ_ERROR;
        return;
    }
    Bytes text;
    size_t capacity = kFirstCapacity, filled = 0;
    bool ended = false;
    for (;;) {
        if (static_cast<int64_t>(capacity) > limit)
            capacity = static_cast<size_t>(limit);
        char *grown = static_cast<char *>(xd_realloc(text.get(), capacity + 1));
        if (grown == nullptr) {
            block->status = XD_STATUS_READ_ERROR;
            return;
        }
        text.release();
        text.reset(grown);
        while (filled < capacity) {
            int32_t want = static_cast<int32_t>(capacity - filled);
            int32_t got = s->ops->read(s, text.get() + filled, want);
            if (stream_failed(s) || got < 0 || got > want) {
                block->status = XD_STATUS_READ_ERROR;
                return;
            }
            if (got == 0) {
                ended = true;
                break;
            }
            filled += static_cast<size_t>(got);
        }
        if (ended || static_cast<int64_t>(filled) >= limit)
            break;
        capacity *= 2;
    }
    if (!ended && !exact) {
        // The largest document accepted has been read: one more byte means
        // the text is larger.
        char probe;
        int32_t got = s->ops->read(s, &probe, 1);
        if (stream_failed(s) || got != 0) {
            block->status = XD_STATUS_READ_ERROR;
            return;
        }
    }
    text.get()[filled] = '\0';
    if (capacity - filled > kSlack) {
        if (char *fitted = static_cast<char *>(xd_realloc(text.get(), filled + 1))) {
            text.release();
            text.reset(fitted);
        }
    }
    set_text(block, text.release(), static_cast<int32_t>(filled));
}

// Obtains the text when none is pending.
void obtain_text(xd_file_info *block) {
    if ((block->flags & XD_FILE_URL) != 0) {
        if (block->doc_text_len == 0)
            fetch_url(block);
    } else if ((block->flags & XD_FILE_MEMORY) != 0) {
        if (block->doc_text_len == 0)
            copy_memory(block);
    } else if (block->stream != nullptr) {
        // CGI input is the request body, read once: another read would take
        // bytes behind CONTENT_LENGTH, which are not the program's (and
        // which a server holding the pipe open never sends).
        if ((block->flags & XD_FILE_CGI) == 0 || block->doc_text_len == 0)
            read_stream(block);
    }
    // A local file whose document has been read, or a block without a
    // source: nothing to read.
}

// The first n bytes of a local file, at most the largest document
// accepted; NULL when it cannot be read.
char *read_local_file(const char *name, size_t *n) {
    FILE *f = std::fopen(name, "rb");
    if (f == nullptr)
        return nullptr;
    size_t max = static_cast<size_t>(xd_max_document_bytes());
    size_t capacity = kFirstCapacity, filled = 0;
    Bytes text;
    for (;;) {
        char *grown = static_cast<char *>(xd_realloc(text.get(), capacity + 1));
        if (grown == nullptr)
            break;
        text.release();
        text.reset(grown);
        filled += std::fread(text.get() + filled, 1, capacity - filled, f);
        if (filled < capacity || capacity >= max)
            break;
        capacity = capacity * 2 > max ? max : capacity * 2;
    }
    bool failed = text == nullptr || std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return nullptr;
    text.get()[filled] = '\0';
    *n = filled;
    return text.release();
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Start of the XML declaration that the parser refused after a complete
// document ("<?xml" and one white-space character, a CR LF pair for a line
// end, stand before the offset it reports); 0 when the bytes there are not
// that declaration (a document in an encoding that is not ASCII based).
size_t declaration_start(const unsigned char *t, size_t at) {
    if (at >= 2 && t[at - 2] == '\r' && t[at - 1] == '\n')
        at -= 2;
    else if (at >= 1 && is_blank(t[at - 1]))
        at -= 1;
    else
        return 0;
    return at >= 5 && std::memcmp(t + at - 5, "<?xml", 5) == 0 ? at - 5 : 0;
}

// The text of a read: the pending text itself, or for a local file the
// file's bytes (held in *file). NULL when the file cannot be read.
const char *read_text(const xd_file_info *block, Bytes *file, size_t *n) {
    *n = static_cast<size_t>(block->doc_text_len);
    if ((block->flags & XD_FILE_LOCAL) == 0)
        return block->doc_text;
    file->reset(read_local_file(block->doc_text, n));
    return file->get();
}

// Byte offset of the parser's stopping point in the text of n bytes: the
// first byte of what follows the first document (the start of the XML
// declaration the parser refused there). 0 when it is not known or not
// inside the text.
size_t rest_start(const char *bytes, size_t n, int64_t stop, bool declaration) {
    if (stop < 0)
        return 0;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(bytes);
    uint64_t at = static_cast<uint64_t>(stop) + xd_bom_length(t, n);
    if (at > n)
        return 0;
    size_t start = static_cast<size_t>(at);
    return declaration ? declaration_start(t, start) : start;
}

// The text from start on becomes the pending text (the block then holds
// text and no longer a file name). A start at the very beginning would
// keep the same text for ever.
bool keep_from(xd_file_info *block, const char *bytes, size_t n, size_t start) {
    if (start == 0 || start > n)
        return false;
    char *rest = copy_bytes(bytes + start, n - start);
    if (rest == nullptr)
        return false;
    xd_free(block->doc_text);
    set_text(block, rest, static_cast<int32_t>(n - start));
    block->flags &= ~XD_FILE_LOCAL;
    return true;
}

// Keeps the text after the first document pending: its first byte is the
// one the parser stopped at. The text is the pending text itself, or for a
// local file the file's bytes (doc_text holds its name; the block then
// holds text and no longer a name). False when the stopping point is not
// known or not inside the text; the text then stays as it was.
bool keep_rest(xd_file_info *block, int64_t stop, bool declaration) {
    Bytes file;
    size_t n = 0;
    const char *bytes = read_text(block, &file, &n);
    if (bytes == nullptr)
        return false;
    return keep_from(block, bytes, n, rest_start(bytes, n, stop, declaration));
}

// Offset of the first byte sequence that is not UTF-8 in a text the parser
// takes as an ASCII-based encoding (after a UTF-8 byte order mark, a '<'
// or a blank followed by a byte that is not zero: not UTF-16, UCS-4 or
// EBCDIC); 0 when there is none or the text is not such.
size_t first_bad_utf8(const char *bytes, size_t n) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(bytes);
    size_t i = n >= 3 && t[0] == 0xEF && t[1] == 0xBB && t[2] == 0xBF ? 3 : 0;
    if (n - i < 2 || (t[i] != '<' && !is_blank(t[i])) || t[i + 1] == 0)
        return 0;
    size_t valid = i + xd_utf::utf8_valid_prefix(t + i, n - i);
    return valid < n ? valid : 0;
}

bool has_element(const xd_node *doc) {
    for (const xd_node *n = doc != nullptr ? doc->first_child : nullptr; n != nullptr; n = n->next)
        if (n->kind == XD_ELEMENT)
            return true;
    return false;
}

// The grammar list of a validating read: schema_text without its padding.
// False for a length the program's field cannot have.
bool grammar_list(const xd_file_info *block, Bytes *out) {
    if ((block->flags & XD_FILE_VALIDATE_INPUT) == 0 || block->schema_text == nullptr ||
        block->schema_text_len == 0)
        return true;
    if (block->schema_text_len < 0)
        return false;
    int32_t n = block->schema_text_len;
    while (n > 0 && block->schema_text[n - 1] == ' ')
        --n;
    out->reset(copy_bytes(block->schema_text, static_cast<size_t>(n)));
    return *out != nullptr;
}

// Local files are opened by the parser by name. A relative name is given
// as ./name, so that a file called, say, "http:x" is never taken for a URL.
bool system_id(const char *name, Bytes *out) {
    if (name[0] == '/') {
        out->reset(copy_bytes(name, std::strlen(name)));
    } else {
        size_t n = std::strlen(name);
        out->reset(static_cast<char *>(xd_malloc(n + 3)));
        if (*out != nullptr) {
            std::memcpy(out->get(), "./", 2);
            std::memcpy(out->get() + 2, name, n + 1);
        }
    }
    return *out != nullptr;
}

// Releases a tree that was not installed.
struct TreeGuard {
    xd_node *tree = nullptr;
    ~TreeGuard() { qZt_xe_xml_dom_free_node(tree, 1); }
};

// A second document that begins with an XML declaration: the parser
// refuses the declaration after the first one's root element.
bool declaration_after(int32_t result, const xd_parse_error *error) {
    return result == 3 && error->xml_domain == 1 &&
           error->code == xercesc::XMLErrs::NotValidAfterContent;
}

// The parser decodes its input thousands of bytes ahead of the place it
// reads, and bytes that are not UTF-8 among them end the parse at once,
// even when they lie after a complete first document (whose read then
// failed or not by the distance). After a failed parse, the text before
// such bytes is parsed alone: when it holds a complete document, that is
// the document read, and the text from its end stays pending, so that the
// next read reports the bytes as a read of that text alone would. True
// when *tree is then that document's.
bool parse_before_bad_bytes(xd_file_info *block, uint32_t flags, xd_node **tree) {
    Bytes file;
    size_t n = 0;
    const char *bytes = read_text(block, &file, &n);
    size_t bad = bytes != nullptr ? first_bad_utf8(bytes, n) : 0;
    if (bad == 0)
        return false;
    Bytes before(copy_bytes(bytes, bad)), grammars;
    ErrorRecord error(static_cast<xd_parse_error *>(xd_calloc(1, sizeof(xd_parse_error))));
    if (before == nullptr || error == nullptr || !grammar_list(block, &grammars))
        return false;
    xd_parse_error *error_ptr = error.get();
    int64_t stop = -1;
    TreeGuard made;
    int32_t result = xd_dom_parse(grammars.get(), before.get(), static_cast<int32_t>(bad) + 1,
                                  &made.tree, &error_ptr, flags & ~XD_PARSE_SYSTEM_ID, &stop);
    xd_free(error->message);
    error->message = nullptr;
    bool declaration = declaration_after(result, error.get());
    // A text parsed to its end is a document followed by nothing but what
    // the parser takes with it (blanks, comments, instructions): the rest
    // starts at the bytes.
    size_t start = result == 0                    ? bad
                   : result == 1 || declaration ? rest_start(bytes, bad, stop, declaration)
                                                : 0;
    if (!has_element(made.tree) || start == 0 || !keep_from(block, bytes, n, start))
        return false;
    qZt_xe_xml_dom_free_node(*tree, 1);
    *tree = made.tree;
    made.tree = nullptr;
    return true;
}

// Parses the pending text into *tree.
void parse_text(xd_file_info *block, xd_node **tree) {
    bool local = (block->flags & XD_FILE_LOCAL) != 0;
    if (local) {
        struct stat st;
        if (stat(block->doc_text, &st) == 0 && st.st_size > xd_max_document_bytes()) {
            block->status = XD_STATUS_READ_ERROR;
            return;
        }
    }
    uint32_t flags = XD_PARSE_TREE;
    if ((block->flags & XD_FILE_VALIDATE_INPUT) != 0)
        flags |= XD_PARSE_VALIDATE;
    if (local)
        flags |= XD_PARSE_SYSTEM_ID;
    Bytes grammars, name;
    ErrorRecord error(static_cast<xd_parse_error *>(xd_calloc(1, sizeof(xd_parse_error))));
    if (!grammar_list(block, &grammars) || error == nullptr ||
        (local && !system_id(block->doc_text, &name))) {
        block->status = XD_STATUS_PARSE_ERROR;
        return;
    }
    xd_parse_error *error_ptr = error.get();
    int64_t stop = -1;
    int32_t result =
        xd_dom_parse(grammars.get(), local ? name.get() : block->doc_text,
                     block->doc_text_len + 1, tree, &error_ptr, flags, &stop);
    xd_free(error->message);
    error->message = nullptr;
    bool declaration = declaration_after(result, error.get());
    if ((result == 1 || declaration) && has_element(*tree) &&
        keep_rest(block, stop, declaration))
        return;
    if (result == 0) {
        xd_free(block->doc_text);
        block->doc_text = nullptr;
        return;
    }
    if (result == 3 && !declaration && parse_before_bad_bytes(block, flags, tree))
        return;
    block->status = result == 2 ? XD_STATUS_NOTHING_TO_READ : XD_STATUS_PARSE_ERROR;
    qZt_xe_xml_dom_free_node(*tree, 1);
    *tree = nullptr;
}

void discard_document(xd_file_info *block) {
    if (block->doc == nullptr)
        return;
    qZt_xe_xml_dom_free_node(block->doc->doc_node, 1);
    xd_free(block->doc);
    block->doc = nullptr;
}

// Installs the tree and maps its root element. When no record description
// matches the root, doc_record_no becomes 0: the document is held, but no
// record operation applies to it (the read reports -6).
void install(xd_file_info *block, xd_node *tree) {
    if (tree == nullptr)
        return;
    if (tree->first_child == nullptr) {
        qZt_xe_xml_dom_free_node(tree, 1);
        return;
    }
    xd_document *doc = static_cast<xd_document *>(xd_calloc(1, sizeof(xd_document)));
    if (doc == nullptr) {
        qZt_xe_xml_dom_free_node(tree, 1);
        block->status = XD_STATUS_READ_ERROR;
        return;
    }
    doc->doc_node = tree;
    block->doc = doc;
    xd_node *root = tree->first_child;
    while (root != nullptr && root->kind == XD_PI)
        root = root->next;
    if (root == nullptr)
        return;
    xd_map_context ctx = {block->records, block->record_count, block->dm_handle, nullptr, 0};
    unsigned long failures = xd_alloc_failures();
    if (block->records != nullptr && block->record_count > 0)
        xd_map_element(&ctx, root, nullptr);
    if (xd_alloc_failures() != failures) {
        // A value could not be stored: the read fails, no document is held.
        discard_document(block);
        block->status = XD_STATUS_READ_ERROR;
        return;
    }
    doc->current = root;
    block->doc_record_no = ctx.selected_no;
}

void parse_stream(xd_file_info *block) {
    if (block->doc_text == nullptr)
        obtain_text(block);
    TreeGuard guard;
    xd_node *&tree = guard.tree;
    if (block->doc_text == nullptr) {
        if (block->status == 0)
            block->status = XD_STATUS_NOTHING_TO_READ;
    } else if (block->doc_text_len <= 0) {
        xd_free(block->doc_text);
        block->doc_text = nullptr;
        if (block->status == 0)
            block->status = XD_STATUS_NOTHING_TO_READ;
    } else {
        parse_text(block, &tree);
    }
    discard_document(block);
    xd_node *made = tree;
    tree = nullptr;
    install(block, made);
}

} // namespace

int32_t xd_max_document_bytes(void) {
    return static_cast<int32_t>(
        rt_env_number("XD_MAX_DOCUMENT_BYTES", kDefaultMaxDocument, INT32_MAX - 1));
}

extern "C" int32_t qZt_xe_xmlio_parse_stream(xd_file_info *block) {
    if (block == nullptr)
        return 0;
    // Everything this call holds is owned by a guard or by the block, so an
    // exception (memory exhaustion inside a library) leaves nothing behind.
    try {
        parse_stream(block);
    } catch (...) {
        block->status = XD_STATUS_PARSE_ERROR;
    }
    return block->status;
}
