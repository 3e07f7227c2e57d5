// DTD generation: an internal subset that describes the document it
// precedes.
//
// Two walks over the tree, each with its own stack:
//  1. In declaration order (document order, except that an element without
//     children that takes the model of a later same-named sibling is
//     followed by that sibling's descendants), the first element of each
//     name fixes the name's content model and its attributes come first in
//     its attribute-list declarations.
//  2. In document order, with the namespace bindings of the serialiser,
//     every element of a name adds the attributes its start tag carries
//     (namespace declarations included) and is checked against the name's
//     model. When one is not accepted the name gets mixed content listing
//     every child name seen under it.
// Then the declarations are written, each name once.
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "exchange/exchange.h"

namespace {

enum Model { kEmpty, kElements, kMixed };

// The last few names looked up and what was found for them: documents
// repeat the same few names, which a compare finds sooner than a hash.
struct RecentNames {
    struct Entry {
        const char *name = nullptr;
        size_t value = 0;
    };
    Entry entries[4];
    unsigned next = 0;

    const Entry *find(const char *name) const {
        for (const Entry &e : entries)
            if (e.name != nullptr && std::strcmp(e.name, name) == 0)
                return &e;
        return nullptr;
    }
    void put(const char *name, size_t value) { entries[next++ % 4] = {name, value}; }
};

struct NameInfo {
    const char *name = nullptr;
    Model model = kEmpty;
    std::string text; // the content model as written after the name, ">" included
    std::unordered_set<std::string_view> allowed; // child names the model accepts
    bool fallback = false;
    std::vector<std::string> attrs; // attribute names, each once
    std::unordered_set<std::string> attr_seen;
    std::vector<const char *> children; // child names seen under the name
    std::unordered_set<std::string_view> child_seen;
    RecentNames recent_children; // value: 1 when the model accepts the child

    void add_attr(const std::string &a) {
        if (attrs.size() <= 8) {
            for (const std::string &x : attrs)
                if (x == a)
                    return;
            attr_seen.insert(a);
            attrs.push_back(a);
            return;
        }
        if (attr_seen.insert(a).second)
            attrs.push_back(a);
    }
};

// Siblings scanned one by one before the parent's child list is indexed.
const size_t kScanBudget = 64;

bool all_of(const char *s, const char *set) {
    if (s == nullptr)
        return true;
    for (; *s != '\0'; ++s)
        if (std::strchr(set, *s) == nullptr)
            return false;
    return true;
}

struct Generator {
    const xd_file_info *file;
    std::unordered_map<std::string_view, size_t> ids;
    std::vector<NameInfo> names;
    // Elements whose model, attributes and descendants were taken by an
    // earlier same-named sibling without children.
    std::unordered_set<const xd_node *> borrowed;
    // Per parent with many children: its element children by name.
    std::unordered_map<const xd_node *,
                       std::unordered_map<std::string_view, std::vector<const xd_node *>>>
        index;
    xd_start_tag tag;
    RecentNames recent_ids; // value: index into names, or kNone
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The index of name's entry, kNone when it has none. Entries are only
    // added, so a name found stays found.
    size_t id_of(const char *name) {
        if (name == nullptr)
            return kNone;
        if (const RecentNames::Entry *e = recent_ids.find(name))
            if (e->value != kNone)
                return e->value;
        auto it = ids.find(name);
        if (it == ids.end())
            return kNone;
        recent_ids.put(name, it->second);
        return it->second;
    }

    explicit Generator(const xd_file_info *f) : file(f) {}

    // The element whose children give n's model (n itself, or a later
    // same-named sibling with children when n has none), and whether a
    // same-named sibling without children came first (an open model).
    const xd_node *source_of(const xd_node *n, bool *open) {
        *open = false;
        if (n->first_child != nullptr)
            return n;
        size_t scanned = 0;
        const xd_node *s = n->next;
        for (; s != nullptr && scanned < kScanBudget; s = s->next, ++scanned) {
            if (s->kind != XD_ELEMENT || s->name == nullptr || std::strcmp(s->name, n->name) != 0)
                continue;
            if (s->first_child != nullptr)
                return s;
            *open = true;
        }
        if (s == nullptr || n->parent == nullptr)
            return n;
        // Many siblings: the same-named ones from the parent's index.
        auto &by_name = index[n->parent];
        if (by_name.empty())
            for (const xd_node *c = n->parent->first_child; c != nullptr; c = c->next)
                if (c->kind == XD_ELEMENT && c->name != nullptr)
                    by_name[c->name].push_back(c);
        const std::vector<const xd_node *> &same = by_name[n->name];
        *open = false;
        bool after = false;
        for (const xd_node *c : same) {
            if (!after) {
                after = c == n;
                continue;
            }
            if (c->first_child != nullptr)
                return c;
            *open = true;
        }
        return n;
    }

    void set_model(NameInfo &info, const xd_node *s, bool open) {
        if (open) {
            info.model = kMixed;
            info.text = "(#PCDATA)*>";
            return;
        }
        bool text = false;
        size_t elements = 0;
        for (const xd_node *c = s->first_child; c != nullptr; c = c->next) {
            if (c->kind == XD_TEXT)
                text = true;
            else if (c->kind == XD_ELEMENT && c->name != nullptr)
                ++elements;
        }
        if (!text && elements == 0) {
            info.model = kEmpty;
            info.text = "EMPTY>";
            return;
        }
        if (text) {
            // Mixed content names each element type once.
            info.model = kMixed;
            info.text = "(#PCDATA";
            for (const xd_node *c = s->first_child; c != nullptr; c = c->next)
                if (c->kind == XD_ELEMENT && c->name != nullptr &&
                    info.allowed.insert(c->name).second) {
                    info.text += "|";
                    info.text += c->name;
                }
            info.text += ")*>";
            return;
        }
        // A sequence; a run of same-named children is listed once.
        info.model = kElements;
        info.text = "(";
        const char *previous = nullptr;
        for (const xd_node *c = s->first_child; c != nullptr; c = c->next) {
            if (c->kind != XD_ELEMENT || c->name == nullptr)
                continue;
            if (previous != nullptr && std::strcmp(previous, c->name) == 0)
                continue;
            if (previous != nullptr)
                info.text += "*,";
            info.text += c->name;
            info.allowed.insert(c->name);
            previous = c->name;
        }
        info.text += elements == 1 ? "*)>" : "*)*>";
    }

    // First walk: visits n; returns the first child to walk next.
    const xd_node *declare(const xd_node *n) {
        if (n->kind != XD_ELEMENT || n->name == nullptr || borrowed.count(n) != 0)
            return nullptr;
        if (id_of(n->name) != kNone)
            return n->first_child;
        bool open;
        const xd_node *s = source_of(n, &open);
        ids.emplace(n->name, names.size());
        names.emplace_back();
        NameInfo &info = names.back();
        info.name = n->name;
        set_model(info, s, open);
        // The source's own attributes lead its attribute-list declarations.
        xd_plan_start_tag(file, s, 1, nullptr, 1, &tag);
        for (size_t i = 0; i < tag.count; ++i)
            if (tag.attrs[i].kind == XD_TAG_ATTRIBUTE)
                info.add_attr(tag.attrs[i].name);
        if (s != n) {
            borrowed.insert(s);
            return s->first_child;
        }
        return n->first_child;
    }

    void declare_all(const xd_node *root) {
        std::vector<const xd_node *> stack; // next sibling to visit, per level
        if (const xd_node *c = declare(root))
            stack.push_back(c);
        while (!stack.empty()) {
            const xd_node *n = stack.back();
            if (n->next != nullptr)
                stack.back() = n->next;
            else
                stack.pop_back();
            if (const xd_node *c = declare(n))
                stack.push_back(c);
        }
    }

    // Second walk: e's start tag and children against its name's model.
    void check(const xd_node *e, NameInfo &info) {
        bool ok = true;
        for (const xd_node *c = e->first_child; c != nullptr; c = c->next) {
            if (c->kind == XD_ELEMENT && c->name != nullptr) {
                // A name seen before is in the list, and its answer stays.
                if (const RecentNames::Entry *r = info.recent_children.find(c->name)) {
                    if (r->value == 0)
                        ok = false;
                    continue;
                }
                if (info.child_seen.insert(c->name).second)
                    info.children.push_back(c->name);
                bool accepted = info.model != kEmpty && info.allowed.count(c->name) != 0;
                if (!accepted)
                    ok = false;
                info.recent_children.put(c->name, accepted ? 1 : 0);
            } else if (c->kind == XD_TEXT) {
                // What remains of the text once trailing blanks are removed
                // must be nothing (EMPTY) or white space (element content).
                if (info.model == kEmpty && !all_of(c->value, " \t"))
                    ok = false;
                else if (info.model == kElements && !all_of(c->value, " \t\r\n"))
                    ok = false;
            } else if (c->kind == XD_PI && info.model == kEmpty) {
                ok = false;
            }
        }
        if (!ok)
            info.fallback = true;
    }

    void check_all(const xd_node *root) {
        xd_ns_scope scope;
        int32_t depth = xd_scope_enter_ancestors(file, root, &scope);
        struct Level {
            const xd_node *next;
            size_t mark;
            int32_t depth;
        };
        std::vector<Level> stack;
        const xd_node *e = root;
        for (;;) {
            if (e != nullptr) {
                size_t mark = scope.pushed.size();
                xd_plan_start_tag(file, e, depth, &scope, 1, &tag);
                size_t id = id_of(e->name);
                if (id != kNone) {
                    NameInfo &info = names[id];
                    for (size_t i = 0; i < tag.count; ++i)
                        info.add_attr(tag.attrs[i].name);
                    check(e, info);
                }
                if (e->first_child != nullptr)
                    stack.push_back({e->first_child, mark, depth + 1});
                else
                    xd_scope_leave(&scope, mark);
                e = nullptr;
            }
            if (stack.empty())
                return;
            Level &top = stack.back();
            const xd_node *c = top.next;
            if (c == nullptr) {
                xd_scope_leave(&scope, top.mark);
                stack.pop_back();
                continue;
            }
            top.next = c->next;
            if (c->kind == XD_ELEMENT && c->name != nullptr) {
                e = c;
                depth = top.depth;
            }
        }
    }

    void put(xd_out_buffer *buf, int32_t *count, const char *s, size_t n) {
        if (n == 0)
            return;
        if (n > static_cast<size_t>(INT32_MAX - *count)) {
            buf->failed = 1;
            return;
        }
        xd_out_append(buf, s, static_cast<int32_t>(n));
        *count += static_cast<int32_t>(n);
    }
    void put(xd_out_buffer *buf, int32_t *count, const std::string &s) {
        put(buf, count, s.data(), s.size());
    }
    void put(xd_out_buffer *buf, int32_t *count, const char *s) {
        put(buf, count, s, std::strlen(s));
    }

    void write(xd_out_buffer *buf, int32_t *count) {
        for (const NameInfo &info : names) {
            put(buf, count, "<!ELEMENT ");
            put(buf, count, info.name);
            put(buf, count, " ");
            if (info.fallback) {
                std::string text = "(#PCDATA";
                for (const char *c : info.children) {
                    text += "|";
                    text += c;
                }
                text += ")*>";
                put(buf, count, text);
            } else {
                put(buf, count, info.text);
            }
            *count += xd_out_line_end(file, buf);
            for (const std::string &a : info.attrs) {
                put(buf, count, "\t<!ATTLIST ");
                put(buf, count, info.name);
                put(buf, count, " ");
                put(buf, count, a);
                // xml:space may only be declared with an enumeration of
                // its two values; a parser refuses it as CDATA.
                put(buf, count,
                    a == "xml:space" ? " (default|preserve) #IMPLIED>" : " CDATA #IMPLIED>");
                *count += xd_out_line_end(file, buf);
            }
        }
    }
};

} // namespace

void xd_dtd_element(const xd_file_info *file, const xd_node *element, xd_out_buffer *buf,
                    int32_t *count) {
    if (file == nullptr || element == nullptr || element->kind != XD_ELEMENT || buf == nullptr ||
        count == nullptr)
        return;
    Generator g(file);
    g.declare_all(element);
    g.check_all(element);
    g.write(buf, count);
}
