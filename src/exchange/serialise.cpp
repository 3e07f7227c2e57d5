// Document serialisation: a node tree written as XML text.
//
// The walk keeps its own stack of open elements, so the depth of the tree
// does not matter. Every name, target and character is checked as it is
// written: what cannot be carried by namespace-well-formed XML 1.0 makes
// the call return XD_STATUS_NOT_XML (pass-through text is the program's
// own markup and is written unchecked).
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "exchange/exchange.h"

namespace {

const char kXmlNs[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNs[] = "http://www.w3.org/2000/xmlns/";
const char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";

// ------------------------------------------------------------------
// Characters
// ------------------------------------------------------------------

bool is_blank(const char *s) {
    if (s == nullptr)
        return true;
    for (; *s != '\0'; ++s)
        if (*s != ' ' && *s != '\n' && *s != '\t')
            return false;
    return true;
}

bool is_xml_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equals(const char *s, size_t n, const char *lit) {
    return std::strlen(lit) == n && std::memcmp(s, lit, n) == 0;
}

bool equals_nocase(const char *s, size_t n, const char *lit) {
    if (std::strlen(lit) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(s[i]);
        if (a >= 'a' && a <= 'z')
            a = static_cast<unsigned char>(a - 'a' + 'A');
        if (a != static_cast<unsigned char>(lit[i]))
            return false;
    }
    return true;
}

bool starts_nocase(const char *s, const char *lit, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(s[i]);
        unsigned char b = static_cast<unsigned char>(lit[i]);
        if (a == 0)
            return false;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// ------------------------------------------------------------------
// The XML declaration
// ------------------------------------------------------------------

const xd_node *xml_declaration(const xd_node *doc) {
    if (doc == nullptr || doc->kind != XD_DOCUMENT)
        return nullptr;
    for (const xd_node *c = doc->first_child; c != nullptr; c = c->next)
        if (c->kind == XD_PI && c->name != nullptr && std::strcmp(c->name, "xml") == 0)
            return c;
    return nullptr;
}

size_t skip_spaces(const char *s, size_t n, size_t i) {
    while (i < n && is_xml_space(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

// The pseudo-attribute name at *i among those from index next on (0
// version, 1 encoding, 2 standalone, in the order they must come); moves *i
// past it. -1 when none of them is there.
int pseudo_attribute_name(const char *s, size_t n, size_t *i, int next) {
    const char *names[] = {"version", "encoding", "standalone"};
    for (int k = next; k < 3; ++k) {
        size_t len = std::strlen(names[k]);
        if (n - *i >= len && std::memcmp(s + *i, names[k], len) == 0) {
            *i += len;
            return k;
        }
    }
    return -1;
}

// The `= "value"` after a pseudo-attribute name (white space around the
// equals sign, either quote); stores the value and moves *i past the
// closing quote.
bool pseudo_attribute_value(const char *s, size_t n, size_t *i, const char **v, size_t *vn) {
    size_t at = skip_spaces(s, n, *i);
    if (at == n || s[at] != '=')
        return false;
    at = skip_spaces(s, n, at + 1);
    if (at == n || (s[at] != '"' && s[at] != '\''))
        return false;
    char quote = s[at++];
    size_t start = at;
    while (at < n && s[at] != quote)
        ++at;
    if (at == n)
        return false;
    *v = s + start;
    *vn = at - start;
    *i = at + 1;
    return true;
}

// A version is "1." and digits.
bool version_ok(const char *v, size_t vn) {
    if (vn < 3 || v[0] != '1' || v[1] != '.')
        return false;
    for (size_t k = 2; k < vn; ++k)
        if (v[k] < '0' || v[k] > '9')
            return false;
    return true;
}

// An encoding name is a letter, then letters, digits, '.', '_' and '-'.
bool encoding_name_ok(const char *v, size_t vn) {
    if (vn == 0 || !((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')))
        return false;
    for (size_t k = 1; k < vn; ++k) {
        char c = v[k];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

bool pseudo_value_ok(int which, const char *v, size_t vn) {
    if (which == 0)
        return version_ok(v, vn);
    if (which == 1)
        return encoding_name_ok(v, vn);
    return equals(v, vn, "yes") || equals(v, vn, "no");
}

// Reads the pseudo-attributes of a declaration's data: version, then an
// optional encoding, then an optional standalone, separated by white
// space. Stores the encoding value (pointer and length) when present.
bool parse_declaration(const char *s, size_t n, const char **enc, size_t *enc_len) {
    size_t i = 0;
    *enc = nullptr;
    *enc_len = 0;
    int next = 0; // index of the first pseudo-attribute still allowed
    bool first = true;
    while (true) {
        size_t spaces = i;
        i = skip_spaces(s, n, i);
        if (i == n)
            return !first;
        if (i == spaces && !first)
            return false; // pseudo-attributes are separated by white space
        int which = pseudo_attribute_name(s, n, &i, next);
        if (which < 0 || (first && which != 0))
            return false;
        const char *v;
        size_t vn;
        if (!pseudo_attribute_value(s, n, &i, &v, &vn) || !pseudo_value_ok(which, v, vn))
            return false;
        if (which == 1) {
            *enc = v;
            *enc_len = vn;
        }
        next = which + 1;
        first = false;
    }
}

// Whether a declared encoding is one whose documents the tree holds as
// UTF-8 texts: UTF-8 itself, and the UTF-16 and UCS-4 forms the texts are
// converted from.
bool keeps_utf8_texts(const char *enc, size_t n) {
    return equals_nocase(enc, n, "UTF-8") || equals_nocase(enc, n, "UTF8") ||
           starts_nocase(enc, "UTF-16", 6) || starts_nocase(enc, "UTF16", 5) ||
           starts_nocase(enc, "UCS-", 4) || starts_nocase(enc, "UCS2", 4) ||
           starts_nocase(enc, "UCS4", 4) || starts_nocase(enc, "UTF-32", 6) ||
           starts_nocase(enc, "ISO-10646", 9);
}

// Whether a PI's data (its first dn bytes, without the trailing blanks)
// can be written: it must not end the instruction early with "?>", and a
// declaration's data must be a well-formed set of pseudo-attributes.
bool pi_data_ok(const char *value, size_t dn, bool declaration) {
    if (declaration) {
        const char *enc;
        size_t en;
        if (value == nullptr || !parse_declaration(value, dn, &enc, &en))
            return false;
    }
    if (value != nullptr) {
        for (size_t i = 0; i + 1 < dn; ++i)
            if (value[i] == '?' && value[i + 1] == '>')
                return false;
    }
    return true;
}

// Trailing-blank trims.
size_t trim_blanks(const char *s, size_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\0'))
        --n;
    return n;
}

size_t trim_pi_data(const char *s, size_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\n' || s[n - 1] == '\0'))
        --n;
    return n;
}

// ------------------------------------------------------------------
// Writing
// ------------------------------------------------------------------

// Character classes for the escaping scan.
enum : unsigned char { kPlain = 0, kMarkup = 1, kControl = 2, kHigh = 3 };

struct CharTable {
    unsigned char cls[256];
    CharTable() {
        for (int c = 0; c < 256; ++c)
            cls[c] = c >= 0x80 ? kHigh : c < 0x20 ? kControl : kPlain;
        cls[static_cast<unsigned char>('\t')] = kPlain;
        cls[static_cast<unsigned char>('\n')] = kPlain;
        cls[static_cast<unsigned char>('\r')] = kPlain;
        for (const char *m = "<>'\"&"; *m != '\0'; ++m)
            cls[static_cast<unsigned char>(*m)] = kMarkup;
    }
};
const CharTable kChars;

const char *entity(char c) {
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    default:
        return "&amp;";
    }
}

// The sibling after c's text run: the text children that directly follow
// a text child are written with it, as one text.
const xd_node *after_text_run(const xd_node *c) {
    const xd_node *after = c->next;
    if (c->kind == XD_TEXT)
        while (after != nullptr && after->kind == XD_TEXT)
            after = after->next;
    return after;
}

const char kSpaces[] = "                                                                ";

struct Writer {
    const xd_file_info *file;
    xd_out_buffer *buf;
    int32_t *count;
    const xd_node *doc;   // the tree's document node, when known
    int lenient = -1;     // -1 not yet decided; 1 the document declares a single-byte encoding
    bool line_breaks;
    xd_ns_scope scope;
    xd_start_tag tag;
    std::vector<std::pair<const char *, size_t>> run; // pieces of one text run

    Writer(const xd_file_info *f, xd_out_buffer *b, int32_t *c, const xd_node *node)
        : file(f), buf(b), count(c), doc(document_of(node)),
          line_breaks((f->flags & XD_FILE_NO_LINE_BREAKS) == 0) {}

    static const xd_node *document_of(const xd_node *n) {
        if (n == nullptr)
            return nullptr;
        if (n->kind == XD_DOCUMENT)
            return n;
        if (n->owner_doc != nullptr)
            return n->owner_doc;
        while (n->parent != nullptr)
            n = n->parent;
        return n->kind == XD_DOCUMENT ? n : nullptr;
    }

    // Whether bytes that are not UTF-8 may pass: only in a document whose
    // declaration names an encoding other than UTF-8 whose texts the tree
    // keeps as they are (UTF-16 and UCS-4 documents keep UTF-8 texts).
    bool is_lenient() {
        if (lenient < 0) {
            const char *enc = nullptr;
            size_t n = 0;
            lenient = xd_tree_declared_encoding(doc, &enc, &n) ? 1 : 0;
        }
        return lenient == 1;
    }

    void put(const char *s, size_t n) {
        if (n == 0)
            return;
        if (n > static_cast<size_t>(INT32_MAX - *count)) {
            buf->failed = 1; // the text outgrew the 32-bit count
            return;
        }
        if (!append_in_room(s, n))
            xd_out_append(buf, s, static_cast<int32_t>(n));
        *count += static_cast<int32_t>(n);
    }
    void put(const char *s) { put(s, std::strlen(s)); }

    // What xd_out_append does when a growable buffer already has room for
    // the bytes: they are copied and the 4096-byte blocks accounted. False
    // (nothing done) in every other case.
    bool append_in_room(const char *s, size_t n) {
        if (buf->capacity >= 0 || buf->failed != 0)
            return false;
        size_t len = static_cast<size_t>(buf->length);
        if (n > buf->room - len || len + n > 0x7fffffff)
            return false;
        std::memcpy(buf->data + len, s, n);
        size_t need = len + n;
        buf->length = static_cast<int32_t>(need);
        int32_t blocks = static_cast<int32_t>((need + 4095) / 4096);
        if (blocks > -buf->capacity)
            buf->capacity = -blocks;
        return true;
    }

    void line_end() {
        if (line_breaks)
            *count += xd_out_line_end(file, buf);
    }
    void line_end_if_needed() {
        if (line_breaks && xd_out_at_line_end(file, buf) == 0)
            line_end();
    }
    void indent(int64_t depth) {
        if (!line_breaks)
            return;
        for (int64_t n = depth * 4; n > 0;) {
            size_t k = n > 64 ? 64 : static_cast<size_t>(n);
            put(kSpaces, k);
            n -= static_cast<int64_t>(k);
        }
    }

    // Text with markup escaping; false when a character cannot be written.
    bool put_escaped(const char *s, size_t n) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
        size_t from = 0;
        for (size_t i = 0; i < n;) {
            unsigned char cls = kChars.cls[p[i]];
            if (cls == kPlain) {
                ++i;
                continue;
            }
            if (cls == kMarkup) {
                put(s + from, i - from);
                put(entity(s[i]));
                from = ++i;
                continue;
            }
            if (cls == kControl)
                return false;
            uint32_t cp;
            size_t k = xd_utf8_xml_char(p + i, n - i, &cp);
            if (k == 0) {
                if (!is_lenient())
                    return false;
                k = 1;
            }
            i += k;
        }
        put(s + from, n - from);
        return true;
    }

    // Text without markup characters (PI data): checked, copied.
    bool put_checked(const char *s, size_t n) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
        for (size_t i = 0; i < n;) {
            unsigned char cls = kChars.cls[p[i]];
            if (cls == kControl)
                return false;
            if (cls != kHigh) {
                ++i;
                continue;
            }
            uint32_t cp;
            size_t k = xd_utf8_xml_char(p + i, n - i, &cp);
            if (k == 0) {
                if (!is_lenient())
                    return false;
                k = 1;
            }
            i += k;
        }
        put(s, n);
        return true;
    }

    // An element whose start tag is written and whose children are still
    // being written.
    struct Open {
        const xd_node *e;
        const xd_node *next; // next child to write
        size_t name_len;
        int32_t depth;
        bool text_only;
        size_t mark; // scope bindings before the element's own
    };

    int32_t pi(const xd_node *node, bool declaration);
    int32_t text_run(const xd_node *first);
    bool put_attribute(const xd_tag_attr &a);
    int32_t start_tag(const xd_node *e, int32_t depth, size_t *name_len);
    int32_t open_element(const xd_node *e, int32_t depth, std::vector<Open> &stack);
    void close_element(std::vector<Open> &stack);
    int32_t child(const xd_node *c, int32_t depth, std::vector<Open> &stack);
    int32_t element(const xd_node *root, int32_t depth);
    int32_t node(const xd_node *n, int32_t depth);
};

// A processing instruction, or the XML declaration when declaration is
// set, on a line of its own.
int32_t Writer::pi(const xd_node *node, bool declaration) {
    const char *target = node->name;
    if (target == nullptr)
        return XD_STATUS_NOT_XML;
    size_t tn = std::strlen(target);
    size_t colon;
    // A target is a name without a colon; the name "xml" in any letter
    // case is reserved (the declaration is written first). Longer names
    // that begin with those letters, xml-stylesheet say, are targets.
    bool reserved = tn == 3 && starts_nocase(target, "xml", 3);
    if (!xd_is_qname(target, tn, is_lenient(), &colon) || colon != tn ||
        (reserved && !(declaration && std::strcmp(target, "xml") == 0)))
        return XD_STATUS_NOT_XML;
    size_t dn = node->value != nullptr ? trim_pi_data(node->value, std::strlen(node->value)) : 0;
    if (!pi_data_ok(node->value, dn, declaration))
        return XD_STATUS_NOT_XML;
    put("<?", 2);
    put(target, tn);
    if (node->value != nullptr) {
        put(" ", 1);
        // The tree holds the texts of a UTF-16 or UCS-4 document as UTF-8,
        // and that is what is written: the declaration names UTF-8, not
        // the encoding the document was read in.
        const char *enc = nullptr;
        size_t en = 0;
        size_t from = 0;
        if (declaration && parse_declaration(node->value, dn, &enc, &en) && enc != nullptr &&
            keeps_utf8_texts(enc, en) && !equals_nocase(enc, en, "UTF-8") &&
            !equals_nocase(enc, en, "UTF8")) {
            from = static_cast<size_t>(enc - node->value);
            if (!put_checked(node->value, from))
                return XD_STATUS_NOT_XML;
            put("UTF-8", 5);
            from += en;
        }
        if (!put_checked(node->value + from, dn - from))
            return XD_STATUS_NOT_XML;
    }
    put("?>", 2);
    line_end();
    return 0;
}

int32_t Writer::text_run(const xd_node *first) {
    run.clear();
    for (const xd_node *t = first; t != nullptr && t->kind == XD_TEXT; t = t->next)
        if (t->value != nullptr)
            run.emplace_back(t->value, std::strlen(t->value));
    // Trailing spaces and tabs of the joined text, which may span pieces.
    while (!run.empty()) {
        auto &last = run.back();
        last.second = trim_blanks(last.first, last.second);
        if (last.second != 0)
            break;
        run.pop_back();
    }
    bool verbatim = first->verbatim == 1;
    for (const auto &piece : run) {
        if (verbatim)
            put(piece.first, piece.second);
        else if (!put_escaped(piece.first, piece.second))
            return XD_STATUS_NOT_XML;
    }
    return 0;
}

// One attribute of a planned start tag, name="value". A namespace
// declaration with a blank URI (an undeclaration) is written empty;
// attribute values lose their trailing blanks.
bool Writer::put_attribute(const xd_tag_attr &a) {
    put(" ", 1);
    put(a.name.data(), a.name.size());
    put("=\"", 2);
    bool ok = true;
    if (a.value != nullptr) {
        switch (a.kind) {
        case XD_TAG_URI:
            if (!is_blank(a.value))
                ok = put_escaped(a.value, std::strlen(a.value));
            break;
        case XD_TAG_ATTRIBUTE:
            ok = put_escaped(a.value, trim_blanks(a.value, std::strlen(a.value)));
            break;
        case XD_TAG_SCRATCH:
            ok = put_escaped(tag.scratch.data(), tag.scratch.size());
            break;
        }
    }
    if (!ok)
        return false;
    put("\"", 1);
    return true;
}

// The start tag of e without its closing '>': the name and the planned
// attributes. Stores the length of the name for the end tag.
int32_t Writer::start_tag(const xd_node *e, int32_t depth, size_t *name_len) {
    int32_t rc = xd_plan_start_tag(file, e, depth, &scope, is_lenient() ? 1 : 0, &tag);
    if (rc != 0)
        return rc;
    *name_len = std::strlen(e->name);
    put("<", 1);
    put(e->name, *name_len);
    for (size_t i = 0; i < tag.count; ++i)
        if (!put_attribute(tag.attrs[i]))
            return XD_STATUS_NOT_XML;
    return 0;
}

// The start tag of e, opened: an element without children is closed at
// once ("/>"), one with children goes on the stack of open elements.
int32_t Writer::open_element(const xd_node *e, int32_t depth, std::vector<Open> &stack) {
    size_t mark = scope.pushed.size();
    size_t name_len = 0;
    int32_t rc = start_tag(e, depth, &name_len);
    if (rc != 0)
        return rc;
    if (e->first_child == nullptr) {
        put("/>", 2);
        xd_scope_leave(&scope, mark);
        return 0;
    }
    put(">", 1);
    bool text_only = true;
    for (const xd_node *c = e->first_child; c != nullptr && text_only; c = c->next)
        text_only = c->kind == XD_TEXT;
    stack.push_back({e, e->first_child, name_len, depth, text_only, mark});
    return 0;
}

// The end tag of the innermost open element, on its own line unless the
// element holds only text; its bindings go out of scope.
void Writer::close_element(std::vector<Open> &stack) {
    const Open &top = stack.back();
    if (!top.text_only) {
        line_end_if_needed();
        indent(top.depth);
    }
    put("</", 2);
    put(top.e->name, top.name_len);
    put(">", 1);
    xd_scope_leave(&scope, top.mark);
    stack.pop_back();
}

// One child of an open element: an element is opened (its children come
// in later turns of the walk), text and PIs are written.
int32_t Writer::child(const xd_node *c, int32_t depth, std::vector<Open> &stack) {
    if (c->kind == XD_ELEMENT)
        return open_element(c, depth, stack);
    if (c->kind == XD_TEXT)
        return text_run(c);
    if (c->kind == XD_PI)
        return pi(c, false);
    return 0;
}

// An element and its subtree, with an explicit stack of open elements, so
// the depth of the tree does not become the depth of the C++ stack. Each
// turn writes the next child of the innermost open element, or closes it.
int32_t Writer::element(const xd_node *root, int32_t depth) {
    std::vector<Open> stack;
    int32_t rc = open_element(root, depth, stack);
    while (rc == 0 && !stack.empty()) {
        Open &top = stack.back();
        const xd_node *c = top.next;
        if (c == nullptr) {
            close_element(stack);
            continue;
        }
        top.next = after_text_run(c);
        if (!top.text_only) {
            line_end_if_needed();
            indent(static_cast<int64_t>(top.depth) + 1);
        }
        rc = child(c, top.depth + 1, stack);
    }
    return rc;
}

int32_t Writer::node(const xd_node *n, int32_t depth) {
    switch (n->kind) {
    case XD_ELEMENT:
        xd_scope_enter_ancestors(file, n, &scope);
        return element(n, depth);
    case XD_TEXT:
        return text_run(n);
    case XD_PI:
        return pi(n, n->parent != nullptr && n->parent->kind == XD_DOCUMENT &&
                         xml_declaration(n->parent) == n);
    default:
        return 0;
    }
}

// Attribute names beginning with schemaLocation or
// noNamespaceSchemaLocation (letter case ignored) suppress the schema
// attributes.
bool has_schema_location(const xd_node *e) {
    for (const xd_node *a = e->first_attr; a != nullptr; a = a->next) {
        if (a->name == nullptr)
            continue;
        if (starts_nocase(a->name, "schemaLocation", 14) ||
            starts_nocase(a->name, "noNamespaceSchemaLocation", 25))
            return true;
    }
    return false;
}

bool same_uri(const char *a, const char *b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Tag planning state of one element: the attribute list being built, the
// scope it binds into and the prefixes and numbers it has handed out.
struct Planner {
    xd_start_tag *tag;
    xd_ns_scope *scope; // NULL: no bindings are kept or checked
    bool lenient;
    // Prefixes this tag must not generate: the element's own, those in its
    // attribute names and those its own declaration attributes bind.
    std::vector<std::string_view> reserved;
    size_t attr_count = 0;
    // Attribute namespaces with the number of their generated prefix, in
    // order of first appearance; the index serves tags with many attributes.
    std::vector<std::pair<const char *, int>> numbers;
    std::unordered_map<std::string_view, int> number_index;
    bool indexed = false;
    int next = 1;          // the next number to try for a generated prefix
    char generated[24];    // the text of a generated prefix, "ns" and its number

    Planner(xd_start_tag *t, xd_ns_scope *s, bool l) : tag(t), scope(s), lenient(l) {}

    void add(std::string_view name, const char *value, xd_tag_value_kind kind) {
        if (tag->count == tag->attrs.size())
            tag->attrs.emplace_back();
        xd_tag_attr &a = tag->attrs[tag->count++];
        a.name.assign(name.data(), name.size());
        a.value = value;
        a.kind = kind;
    }
    void add2(std::string_view prefix, std::string_view local, const char *value,
              xd_tag_value_kind kind) {
        if (tag->count == tag->attrs.size())
            tag->attrs.emplace_back();
        xd_tag_attr &a = tag->attrs[tag->count++];
        a.name.assign(prefix.data(), prefix.size());
        a.name.push_back(':');
        a.name.append(local.data(), local.size());
        a.value = value;
        a.kind = kind;
    }
    void bind(std::string_view prefix, const char *uri) {
        if (scope == nullptr)
            return;
        std::string key(prefix);
        scope->bound[key].push_back(uri);
        scope->pushed.push_back(std::move(key));
    }
    // The URI bound to prefix, NULL when none.
    const char *lookup(std::string_view prefix) const {
        auto it = scope->bound.find(std::string(prefix));
        if (it == scope->bound.end() || it->second.empty())
            return nullptr;
        return it->second.back();
    }
    // Whether a prefix used in a name is declared with a non-empty URI (a
    // NULL scope checks nothing; "xml" needs no declaration).
    bool prefix_declared(std::string_view prefix) const {
        if (prefix == "xml" || scope == nullptr)
            return true;
        const char *bound = lookup(prefix);
        return bound != nullptr && *bound != '\0';
    }

    int32_t declarations(const xd_node *e, std::string_view prefix);
    int32_t element_namespace(const xd_node *e, std::string_view prefix);
    void schema_attributes(const xd_file_info *file, const xd_node *e);
    int32_t attribute_namespaces(const xd_node *e);
    int32_t attributes(const xd_node *e);
    int number_of(const char *uri);
    int fresh_number();
    bool names_unique() const;
};

// Collects the reserved prefixes and binds the program's own namespace
// declaration attributes (xmlns and xmlns:p without a namespace URI of
// their own), which hold for this element and its descendants. Counts the
// attributes on the way. A prefixed declaration with a blank URI cannot be
// written as XML 1.0.
int32_t Planner::declarations(const xd_node *e, std::string_view prefix) {
    if (!prefix.empty())
        reserved.push_back(prefix);
    for (const xd_node *a = e->first_attr; a != nullptr; a = a->next) {
        ++attr_count;
        if (a->name == nullptr || a->ns_uri != nullptr)
            continue;
        std::string_view an(a->name);
        size_t at = an.find(':');
        if (at == std::string_view::npos)
            continue;
        std::string_view ap = an.substr(0, at);
        if (ap == "xmlns") {
            reserved.push_back(an.substr(at + 1));
            if (a->value == nullptr || is_blank(a->value))
                return XD_STATUS_NOT_XML;
            bind(an.substr(at + 1), a->value);
        } else {
            reserved.push_back(ap);
        }
    }
    for (const xd_node *a = e->first_attr; a != nullptr; a = a->next)
        if (a->name != nullptr && a->ns_uri == nullptr && std::strcmp(a->name, "xmlns") == 0)
            bind("", a->value != nullptr ? a->value : "");
    return 0;
}

// The element's own namespace: declared on the tag unless the parent has
// the same namespace and the prefix still binds to it. An element without
// a namespace URI may use a prefix only where one is declared.
int32_t Planner::element_namespace(const xd_node *e, std::string_view prefix) {
    const char *ns = e->ns_uri;
    if (ns == nullptr) {
        if (prefix.empty())
            return 0;
        if (prefix == "xmlns" || !prefix_declared(prefix))
            return XD_STATUS_NOT_XML;
        return 0;
    }
    if (std::strcmp(ns, kXmlNs) == 0)
        return prefix == "xml" ? 0 : XD_STATUS_NOT_XML;
    bool blank = is_blank(ns);
    if (std::strcmp(ns, kXmlnsNs) == 0 || prefix == "xml" || prefix == "xmlns" ||
        (blank && !prefix.empty()))
        return XD_STATUS_NOT_XML;
    const xd_node *parent = e->parent;
    bool declare =
        parent == nullptr || parent->kind != XD_ELEMENT || !same_uri(parent->ns_uri, ns);
    if (!declare && scope != nullptr) {
        const char *bound = lookup(prefix);
        declare = bound == nullptr || std::strcmp(bound, blank ? "" : ns) != 0;
    }
    if (declare) {
        if (prefix.empty())
            add("xmlns", ns, XD_TAG_URI);
        else
            add2("xmlns", prefix, ns, XD_TAG_URI);
        bind(prefix, blank ? "" : ns);
    }
    return 0;
}

// The schema instance attributes of the root of a schema-described file:
// the xsi declaration and a schema location whose text (the namespace, a
// space and the schema name without its trailing blanks) goes to the
// tag's scratch text.
void Planner::schema_attributes(const xd_file_info *file, const xd_node *e) {
    const char *ns = e->ns_uri;
    add("xmlns:xsi", kXsiNs, XD_TAG_URI);
    bind("xsi", kXsiNs);
    reserved.push_back("xsi");
    if (ns != nullptr) {
        tag->scratch.assign(ns);
        tag->scratch.push_back(' ');
    }
    if (file->schema_text != nullptr && file->schema_text_len > 0) {
        size_t n = static_cast<size_t>(file->schema_text_len);
        while (n > 0 && (file->schema_text[n - 1] == ' ' || file->schema_text[n - 1] == '\0'))
            --n;
        tag->scratch.append(file->schema_text, n);
    }
    add(ns != nullptr ? "xsi:schemaLocation" : "xsi:noNamespaceSchemaLocation", "",
        XD_TAG_SCRATCH);
}

// The number of uri's generated prefix, 0 when it has none yet. A short
// list is searched; a tag with many attributes uses the index, so the
// planning stays linear in the number of attributes.
int Planner::number_of(const char *uri) {
    if (indexed) {
        auto it = number_index.find(uri);
        return it == number_index.end() ? 0 : it->second;
    }
    for (const auto &p : numbers)
        if (std::strcmp(p.first, uri) == 0)
            return p.second;
    return 0;
}

// The next number whose prefix "nsN" is not reserved; leaves its text in
// generated.
int Planner::fresh_number() {
    for (;;) {
        int n = next++;
        std::snprintf(generated, sizeof generated, "ns%d", n);
        bool clash = false;
        for (const auto &r : reserved)
            clash = clash || r == generated;
        if (!clash)
            return n;
    }
}

// Declares a generated prefix for each namespace URI of the attributes,
// numbered in order of first appearance (the xml namespace has its own
// prefix; the xmlns namespace and blank URIs cannot be used).
int32_t Planner::attribute_namespaces(const xd_node *e) {
    indexed = attr_count > 16;
    for (const xd_node *a = e->first_attr; a != nullptr; a = a->next) {
        const char *uri = a->ns_uri;
        if (uri == nullptr || std::strcmp(uri, kXmlNs) == 0)
            continue;
        if (std::strcmp(uri, kXmlnsNs) == 0 || is_blank(uri))
            return XD_STATUS_NOT_XML;
        if (number_of(uri) != 0)
            continue;
        int n = fresh_number();
        numbers.emplace_back(uri, n);
        if (indexed)
            number_index.emplace(uri, n);
        add2("xmlns", generated, uri, XD_TAG_URI);
        bind(generated, uri);
    }
    return 0;
}

// The attributes themselves: one with a namespace URI has a local name
// written with the xml or its generated prefix; one without is written by
// its qualified name, whose prefix must be declared.
int32_t Planner::attributes(const xd_node *e) {
    for (const xd_node *a = e->first_attr; a != nullptr; a = a->next) {
        if (a->name == nullptr)
            return XD_STATUS_NOT_XML;
        std::string_view an(a->name);
        if (a->ns_uri != nullptr) {
            if (!xd_is_ncname(an.data(), an.size(), lenient))
                return XD_STATUS_NOT_XML;
            if (std::strcmp(a->ns_uri, kXmlNs) == 0) {
                add2("xml", an, a->value, XD_TAG_ATTRIBUTE);
            } else {
                std::snprintf(generated, sizeof generated, "ns%d", number_of(a->ns_uri));
                add2(generated, an, a->value, XD_TAG_ATTRIBUTE);
            }
            continue;
        }
        size_t at;
        if (!xd_is_qname(an.data(), an.size(), lenient, &at))
            return XD_STATUS_NOT_XML;
        if (at < an.size()) {
            std::string_view ap = an.substr(0, at);
            if (ap != "xmlns" && !prefix_declared(ap))
                return XD_STATUS_NOT_XML;
        }
        add(an, a->value, XD_TAG_ATTRIBUTE);
    }
    return 0;
}

// Each name once in a tag: pairs are compared in a short tag, a set
// serves a long one.
bool Planner::names_unique() const {
    if (tag->count <= 1)
        return true;
    if (tag->count <= 16) {
        for (size_t i = 0; i < tag->count; ++i)
            for (size_t j = i + 1; j < tag->count; ++j)
                if (tag->attrs[i].name == tag->attrs[j].name)
                    return false;
        return true;
    }
    std::unordered_set<std::string_view> seen;
    for (size_t i = 0; i < tag->count; ++i)
        if (!seen.insert(tag->attrs[i].name).second)
            return false;
    return true;
}

bool wants_schema_attributes(const xd_file_info *file, const xd_node *e, int32_t depth) {
    return depth == 0 && (file->flags & XD_FILE_SCHEMA) != 0 &&
           (file->flags & XD_FILE_NO_SCHEMA_LOCATION) == 0 && !has_schema_location(e);
}

// Whether a document has one root element and text beside it only as
// pass-through text or white space.
bool one_root(const xd_node *doc) {
    int elements = 0;
    for (const xd_node *c = doc->first_child; c != nullptr; c = c->next) {
        if (c->kind == XD_ELEMENT)
            ++elements;
        else if (c->kind == XD_TEXT && c->verbatim != 1 && c->value != nullptr) {
            for (const char *p = c->value; *p != '\0'; ++p)
                if (!is_xml_space(static_cast<unsigned char>(*p)))
                    return false;
        }
    }
    return elements == 1;
}

} // namespace

// ------------------------------------------------------------------
// Start tags
// ------------------------------------------------------------------

void xd_scope_leave(xd_ns_scope *scope, size_t mark) {
    if (scope == nullptr)
        return;
    while (scope->pushed.size() > mark) {
        auto it = scope->bound.find(scope->pushed.back());
        if (it != scope->bound.end() && !it->second.empty())
            it->second.pop_back();
        scope->pushed.pop_back();
    }
}

// The steps run in the order the attributes appear in the tag: the
// program's declarations are bound first (so the element's namespace and
// prefixed names see them), then the element's namespace declaration, the
// schema attributes, the generated prefixes and the attributes.
int32_t xd_plan_start_tag(const xd_file_info *file, const xd_node *e, int32_t depth,
                          xd_ns_scope *scope, int32_t lenient_flag, xd_start_tag *tag) {
    tag->count = 0;
    tag->scratch.clear();
    if (e == nullptr || e->name == nullptr)
        return XD_STATUS_NOT_XML;
    Planner pl(tag, scope, lenient_flag != 0);
    std::string_view name(e->name);
    size_t colon;
    if (!xd_is_qname(name.data(), name.size(), pl.lenient, &colon))
        return XD_STATUS_NOT_XML;
    std::string_view prefix = colon < name.size() ? name.substr(0, colon) : std::string_view();
    int32_t rc = pl.declarations(e, prefix);
    if (rc == 0)
        rc = pl.element_namespace(e, prefix);
    if (rc != 0)
        return rc;
    if (wants_schema_attributes(file, e, depth))
        pl.schema_attributes(file, e);
    rc = pl.attribute_namespaces(e);
    if (rc == 0)
        rc = pl.attributes(e);
    if (rc != 0)
        return rc;
    return pl.names_unique() ? 0 : XD_STATUS_NOT_XML;
}

int32_t xd_scope_enter_ancestors(const xd_file_info *file, const xd_node *element,
                                 xd_ns_scope *scope) {
    std::vector<const xd_node *> chain;
    for (const xd_node *a = element != nullptr ? element->parent : nullptr;
         a != nullptr && a->kind == XD_ELEMENT; a = a->parent)
        chain.push_back(a);
    xd_start_tag tag;
    int32_t depth = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it, ++depth)
        xd_plan_start_tag(file, *it, depth, scope, 1, &tag);
    return depth;
}

// ------------------------------------------------------------------
// Entries
// ------------------------------------------------------------------

bool xd_tree_declared_encoding(const xd_node *node, const char **name, size_t *n) {
    const xd_node *decl = xml_declaration(Writer::document_of(node));
    const char *enc = nullptr;
    size_t en = 0;
    if (decl == nullptr || decl->value == nullptr ||
        !parse_declaration(decl->value, std::strlen(decl->value), &enc, &en) || enc == nullptr ||
        keeps_utf8_texts(enc, en))
        return false;
    *name = enc;
    *n = en;
    return true;
}

int32_t xd_serialise_document(const xd_file_info *file, const xd_node *doc, xd_out_buffer *buf,
                              int32_t *count, xd_prolog_fn prolog, void *context) {
    if (file == nullptr || doc == nullptr || buf == nullptr || count == nullptr ||
        !one_root(doc))
        return XD_STATUS_NOT_XML;
    Writer w(file, buf, count, doc);
    const xd_node *decl = xml_declaration(doc);
    if (decl != nullptr) {
        int32_t rc = w.pi(decl, true);
        if (rc != 0)
            return rc;
    }
    if (prolog != nullptr) {
        int32_t rc = prolog(context, buf, count);
        if (rc != 0)
            return rc;
    }
    for (const xd_node *c = doc->first_child; c != nullptr;) {
        const xd_node *after = after_text_run(c);
        if (c != decl) {
            int32_t rc = 0;
            if (c->kind == XD_ELEMENT)
                rc = w.element(c, 0);
            else if (c->kind == XD_TEXT)
                rc = w.text_run(c);
            else if (c->kind == XD_PI)
                rc = w.pi(c, false);
            if (rc != 0)
                return rc;
        }
        c = after;
    }
    return 0;
}

int32_t xd_serialise(const xd_file_info *file, const xd_node *node, xd_out_buffer *buf,
                     int32_t depth, int32_t *count) {
    if (file == nullptr || node == nullptr || buf == nullptr || count == nullptr)
        return 0;
    if (node->kind == XD_DOCUMENT)
        return xd_serialise_document(file, node, buf, count, nullptr, nullptr);
    Writer w(file, buf, count, node);
    return w.node(node, depth);
}
