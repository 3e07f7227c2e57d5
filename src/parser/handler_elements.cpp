// Document and element callbacks: START-OF-DOCUMENT and the XML
// declaration events, element and attribute events, END-OF-DOCUMENT; in tree
// mode element and attribute nodes.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "parser/encoding.h"
#include "parser/handler.h"
#include "parser/unit_scan.h"
#include "platform/alloc.h"
#include "platform/msgloader.h"
#include "tree/tree.h"
#include "events/event.h"
#include "events/perr_classify.h"

using namespace xercesc;

namespace {

const size_t kNone = static_cast<size_t>(-1);

// Tags with at least this many attributes have their events appended as
// the queue reaches them (in a queue that is handed out as it is read).
const size_t kPlannedAttributes = 64;

// Units of names and values a planned tag may have (its plan counts in 32
// bits); a tag with more appends its events at once.
const size_t kPlanLimit = 0xFFFFFFF0u;

bool is_name(const XMLCh *t, const char *lit, size_t n) {
    return std::strlen(lit) == n &&
           std::equal(t, t + n, lit, [](XMLCh a, char b) { return a == static_cast<XMLCh>(b); });
}

// Units of a raw attribute piece once the parser has normalised it: a
// carriage return followed by a line feed is one space.
size_t normalised_length(const XMLCh *raw, size_t n) {
    size_t count = n;
    for (size_t i = xd_find_units(raw, 0, n, 0x0D, 0x0D, 0x0D); i < n;
         i = xd_find_units(raw, i + 1, n, 0x0D, 0x0D, 0x0D)) {
        if (i + 1 < n && raw[i + 1] == 0x0A) {
            --count;
            ++i;
        }
    }
    return count;
}

// True when the n units at a and b are the same (names: a few units).
inline bool same_units(const XMLCh *a, const XMLCh *b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// xd_is_xml_space in one test of a bit set (the scans of start tags).
inline bool is_space(XMLCh u) {
    return u <= 0x20 && ((UINT64_C(1) << u) & UINT64_C(0x100002600)) != 0;
}

// Where an attribute name is written in the n units of a raw start tag at t
// (NULL when the tag was not found): the first index from `from` on that
// follows white space, holds the name and is followed by "=" or white
// space; kNone when there is none. *len: the name's length.
size_t written_name(const XMLCh *t, size_t n, size_t from, const XMLCh *name, size_t *len) {
    size_t k = from;
    size_t j = 0;
    if (t != nullptr && name[0] != 0 && !is_space(name[0])) {
        // The names of a tag follow each other: the first place that can
        // hold this one is past the white space after the last value.
        while (k < n && is_space(t[k]))
            ++k;
        if (k < n && (k > from || (k > 0 && is_space(t[k - 1])))) {
            while (name[j] != 0 && k + j < n && t[k + j] == name[j])
                ++j;
            if (name[j] == 0) {
                *len = j;
                XMLCh follow = k + j < n ? t[k + j] : 0;
                if (follow == u'=' || is_space(follow))
                    return k;
            }
        }
        // Not there: the places after it (those before it are white space,
        // where no name starts).
        ++k;
    }
    const size_t qlen = j + XMLString::stringLen(name + j);
    *len = qlen;
    if (t == nullptr)
        return kNone;
    for (; k + qlen <= n; ++k) {
        if (k > 0 && is_space(t[k - 1]) && same_units(t + k, name, qlen)) {
            XMLCh follow = k + qlen < n ? t[k + qlen] : 0;
            if (follow == u'=' || is_space(follow))
                return k;
        }
    }
    return kNone;
}

// An xmlns or xmlns:prefix attribute.
bool is_namespace_declaration(const XMLCh *uri, const XMLCh *qname) {
    if (uri != nullptr && XMLString::equals(uri, XMLUni::fgXMLNSURIName))
        return true;
    if (qname == nullptr || !XMLString::startsWith(qname, XMLUni::fgXMLNSString))
        return false;
    XMLCh next = qname[XMLString::stringLen(XMLUni::fgXMLNSString)];
    return next == 0 || next == u':';
}

} // namespace

void XmlDomHandlers::startDocument() {
    if (tree_mode != 0)
        return;
    if (doc_len == 0) {
        appendEvent("EXCEPTION", XD_EXCEPTION_GENERAL, callerText(u"", 0, national_));
        stopScan();
    }
    appendRaw("START-OF-DOCUMENT", nullptr);
    scanXmlDecl();
}

void XmlDomHandlers::scanXmlDecl() {
    size_t start = doc_len > 0 && doc_text[0] == 0xFEFF ? 1 : 0;
    const XMLCh *t = doc_text + start;
    size_t n = doc_len - start;
    static const char16_t kXml[] = u"<?xml";
    if (n < 5 || std::memcmp(t, kXml, 5 * sizeof(XMLCh)) != 0)
        return;
    size_t end = kNone;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (t[i] == u'?' && t[i + 1] == u'>') {
            end = i + 2;
            break;
        }
    }
    if (end == kNone)
        return;
    std::vector<XMLCh> copy(t, t + end);
    copy.push_back(0);
    std::vector<XMLCh> value(copy.size(), 0);
    const XMLCh *c = copy.data();
    size_t p = 0;
    while (c[p] != 0 && !xd_is_xml_space(c[p]))
        ++p;
    if (c[p] == 0)
        return;
    bool version = false, encoding = false, standalone = false;
    for (;;) {
        while (c[p] != 0 && xd_is_xml_space(c[p]))
            ++p;
        if (c[p] == 0 || (c[p] == u'?' && c[p + 1] == u'>'))
            return;
        size_t name = p;
        while (c[p] != 0 && c[p] != u'=' && !xd_is_xml_space(c[p]))
            ++p;
        size_t name_len = p - name;
        while (c[p] != 0 && xd_is_xml_space(c[p]))
            ++p;
        if (c[p] != 0)
            ++p; // past the "="
        const char *event = nullptr;
        if (is_name(c + name, "version", name_len)) {
            if (version || encoding || standalone)
                return;
            version = true;
            event = "VERSION-INFORMATION";
        } else if (is_name(c + name, "encoding", name_len)) {
            if (!version || encoding || standalone)
                return;
            encoding = true;
            event = "ENCODING-DECLARATION";
        } else if (is_name(c + name, "standalone", name_len)) {
            if (!version || standalone)
                return;
            standalone = true;
            event = "STANDALONE-DECLARATION";
        } else {
            return; // an unknown pseudo-attribute ends the scan
        }
        std::fill(value.begin(), value.end(), 0);
        if (xd_read_quoted(value.data(), c, &p) != 0)
            return;
        append(event, value.data(), static_cast<uint32_t>(XMLString::stringLen(value.data())));
    }
}

void XmlDomHandlers::endDocument() {
    if (tree_mode != 0) {
        // Where the parser stopped; the driver looks at what follows.
        try {
            if (reader != nullptr)
                end_offset = static_cast<int64_t>(reader->getSrcOffset());
        } catch (...) {
            end_offset = -1;
        }
        if (locator != nullptr) {
            XMLFileLoc line = locator->getLineNumber();
            XMLFileLoc col = locator->getColumnNumber();
            end_line = line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(line);
            end_column = col > INT32_MAX ? INT32_MAX : static_cast<int32_t>(col);
        }
        return;
    }
    // The parser takes a NUL character for the end of its input: after the
    // root element it stops there without a report and never reads what
    // follows. A NUL anywhere before makes it report an error, so one left
    // in the text now stands after the root. NULs and blanks that only end
    // the text (storage padded with LOW-VALUES) are no more data, as in
    // document input; with anything else behind it the document ends as it
    // does at any other character that is not an XML character there.
    if (doc_text != nullptr) {
        size_t from = cursor < doc_len ? cursor : doc_len;
        size_t nul = xd_find_units(doc_text, from, doc_len, 0, 0, 0);
        size_t more = nul;
        while (more < doc_len && (doc_text[more] == 0 || doc_text[more] == u' ' ||
                                  doc_text[more] == u'\t' || doc_text[more] == u'\n' ||
                                  doc_text[more] == u'\r'))
            ++more;
        if (more < doc_len) {
            tableException(xd_classify_error(XMLErrs::ExpectedCommentOrPI, XMLUni::fgXMLErrDomain),
                           static_cast<int32_t>(nul));
            return;
        }
    }
    appendRaw("END-OF-DOCUMENT", nullptr);
}

void XmlDomHandlers::treeStartElement(const XMLCh *uri, const XMLCh *localname,
                                      const Attributes &attrs) {
    if (doc_node == nullptr) {
        built.push_back(false);
        return;
    }
    // Every element and attribute node keeps its own copy of its namespace
    // URI: a long URI declared once would be copied for each of them.
    uint64_t copied = uriCopyCharge(uri);
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
        copied += uriCopyCharge(attrs.getURI(i));
    chargeText(copied);
    char *name = treeText(localname);
    char *ns = treeText(uri != nullptr ? uri : u"");
    xd_node *element = nullptr;
    if (name == nullptr || ns == nullptr ||
        qZt_xe_xml_dom_element_node(doc_node, &element, name, ns) != 0) {
        xd_free(name);
        xd_free(ns);
        treeOutOfMemory();
    }
    xd_free(name);
    xd_free(ns);
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
        // Namespace declarations are not attributes of the tree (a
        // validating parse reports them, as the prefixes feature is on).
        if (is_namespace_declaration(attrs.getURI(i), attrs.getQName(i)))
            continue;
        char *an = treeText(attrs.getLocalName(i));
        char *au = treeText(attrs.getURI(i) != nullptr ? attrs.getURI(i) : u"");
        char *av = treeText(attrs.getValue(i));
        xd_node *attr = nullptr;
        // The node takes the converted value over instead of copying it.
        bool made = an != nullptr && au != nullptr && av != nullptr &&
                    qZt_xe_xml_dom_attr_node(doc_node, &attr, an, au, "") == 0;
        if (made) {
            xd_free(attr->value);
            attr->value = av;
            av = nullptr;
        }
        xd_free(an);
        xd_free(au);
        xd_free(av);
        if (!made) {
            qZt_xe_xml_dom_free_node(element, 0);
            treeOutOfMemory();
        }
        xd_append_child(element, attr);
    }
    xd_append_child(current_node, element);
    if (element->parent == nullptr) {
        qZt_xe_xml_dom_free_node(element, 0);
        built.push_back(false);
        return;
    }
    current_node = element;
    built.push_back(true);
}

void XmlDomHandlers::startElement(const XMLCh *uri, const XMLCh *localname, const XMLCh *qname,
                                  const Attributes &attrs) {
    if (tree_mode != 0) {
        enterElement();
        treeStartElement(uri, localname, attrs);
        return;
    }
    if (!root_started) {
        syncProlog(locatorOffset(), false);
        root_started = true;
    }
    enterElement();
    append("START-OF-ELEMENT", qname, static_cast<uint32_t>(XMLString::stringLen(qname)));
    size_t tag_start = kNone, tag_end = kNone;
    pending_empty = false;
    if (findStartTag(&tag_start, &tag_end)) {
        pending_empty = doc_text[tag_end - 1] == u'/';
        cursor = tag_end + 1;
    }
    const size_t count = attrs.getLength();
    if (count != 0)
        attributeEvents(attrs, count, tag_start, tag_end);
}

bool XmlDomHandlers::findStartTag(size_t *start, size_t *end) const {
    if (entity_depth != 0 || doc_len < 2)
        return false;
    // The start tag is the first "<" of an element tag after the cursor (a
    // "<" with a unit after it that is not "/", "!" or "?").
    const XMLCh *t = doc_text;
    const size_t last = doc_len - 1;
    size_t i = cursor;
    for (;; ++i) {
        i = xd_find_units(t, i, last, u'<', u'<', u'<');
        if (i >= last)
            return false;
        XMLCh next = t[i + 1];
        if (next != u'/' && next != u'!' && next != u'?')
            break;
    }
    // Its end is the first ">" outside quotes.
    size_t j = xd_tag_end(t, i + 1, doc_len);
    if (j >= doc_len)
        return false;
    *start = i;
    *end = j;
    return true;
}

void XmlDomHandlers::attributeEvents(const Attributes &attrs, size_t count, size_t tag_start,
                                     size_t tag_end) {
    // A tag of many attributes, in a queue that is handed out while the
    // document is read, queues one record standing for its attribute
    // events; they are appended a few at a time as that record reaches the
    // front (expandAttributes), so a million attributes are never a
    // million records at once. Other tags append their events at once.
    bool lazy = defer_texts && count >= kPlannedAttributes;
    if (lazy) {
        // The plan counts in 32 bits: the names and values must fit.
        size_t units = 0;
        for (XMLSize_t i = 0; i < count && lazy; ++i) {
            const XMLCh *v = attrs.getValue(i);
            size_t n = XMLString::stringLen(attrs.getQName(i));
            size_t m = v != nullptr ? XMLString::stringLen(v) : 0;
            lazy = n < kPlanLimit && m < kPlanLimit - n && units < kPlanLimit - n - m;
            units += n + m;
        }
    }
    if (!lazy) {
        planAttributes(attrs, count, tag_start, tag_end, nullptr);
        return;
    }
    AttributePlan plan;
    plan.entries.reserve(count);
    planAttributes(attrs, count, tag_start, tag_end, &plan);
    xd_parse_info *planned = xd_event_new("", 0, nullptr);
    if (planned != nullptr) {
        try {
            plans.push_back(std::move(plan));
        } catch (...) {
            qZt_xe_xmlparse_delete_info(planned);
            throw;
        }
        planned->text = xd_planned_text;
        xd_event_link(&event_tail, planned);
        return;
    }
    // No record to stand for them: the events at once.
    for (const AttributePlan::Entry &e : plan.entries)
        if (!attributeEntryEvents(plan, e))
            break;
}

void XmlDomHandlers::planAttributes(const Attributes &attrs, size_t count, size_t tag_start,
                                    size_t tag_end, AttributePlan *plan) {
    // The tag is read where it is in the document text: a tag of a million
    // attributes or one of a 100 MB value is not copied. Without a plan
    // each attribute's events are appended at once, from the parser's names
    // and values and the document text.
    const XMLCh *t = nullptr;
    size_t n = 0;
    if (tag_start != kNone) {
        t = doc_text + tag_start;
        n = tag_end - tag_start + 1;
    }
    auto pooled = [plan](const XMLCh *u, size_t len) {
        uint32_t at = static_cast<uint32_t>(plan->pool.size());
        plan->pool.insert(plan->pool.end(), u, u + len);
        return at;
    };
    // A name follows white space: the first can be no nearer than the
    // white space after the element's name.
    size_t search = 0;
    while (search < n && !is_space(t[search]))
        ++search;
    for (size_t i = 0; i < count; ++i) {
        const XMLCh *qname = attrs.getQName(i);
        const XMLCh *value = attrs.getValue(i);
        if (value == nullptr)
            value = u"";
        // The name as written: after white space, followed by "=" or white space.
        size_t qlen = 0;
        const size_t found = written_name(t, n, search, qname, &qlen);
        if (found == kNone) {
            // Not written in the tag (a default from the document type
            // declaration): the parser's value.
            const size_t vlen = XMLString::stringLen(value);
            if (plan == nullptr) {
                append("ATTRIBUTE-NAME", qname, static_cast<uint32_t>(qlen));
                append("ATTRIBUTE-CHARACTERS", value, static_cast<uint32_t>(vlen));
                continue;
            }
            AttributePlan::Entry e{};
            e.kind = AttributePlan::kDefault;
            e.name_len = static_cast<uint32_t>(qlen);
            e.value_len = vlen;
            e.name_pooled = true;
            e.name_at = pooled(qname, qlen);
            e.value_at = pooled(value, vlen);
            plan->entries.push_back(e);
            continue;
        }
        // Written: the name where it stands in the document text, then
        // "=", white space and the quoted value.
        size_t p = found + qlen;
        while (p < n && t[p] != 0 && t[p] != u'=')
            ++p;
        if (p < n && t[p] != 0)
            ++p;
        while (p < n && is_space(t[p]))
            ++p;
        const XMLCh quote = p < n ? t[p] : 0;
        size_t close = n, amp = kNone;
        if (quote == u'"' || quote == u'\'') {
            close = xd_find_units(t, p + 1, n, quote, u'&', 0);
            if (close < n && t[close] == u'&') {
                amp = close;
                close = xd_find_units(t, close + 1, n, quote, quote, 0);
            }
        }
        if (close >= n || t[close] == 0) {
            // No value follows: the name is the tag's last event.
            if (plan == nullptr) {
                append("ATTRIBUTE-NAME", t + found, static_cast<uint32_t>(qlen));
                return;
            }
            AttributePlan::Entry e{};
            e.kind = AttributePlan::kUnquoted;
            e.name_len = static_cast<uint32_t>(qlen);
            e.name_at = static_cast<uint32_t>(tag_start + found);
            plan->entries.push_back(e);
            return;
        }
        search = close + 1;
        const size_t raw_at = p + 1;
        const size_t raw_len = close - raw_at;
        if (plan == nullptr) {
            append("ATTRIBUTE-NAME", t + found, static_cast<uint32_t>(qlen));
            const XMLCh *raw = t + raw_at;
            if (amp == kNone) {
                // No reference: the value as written (after an empty
                // piece when the parser's value is empty).
                if (value[0] == 0)
                    append("ATTRIBUTE-CHARACTERS", u"", 0);
                if (raw_len != 0)
                    append("ATTRIBUTE-CHARACTERS", raw, static_cast<uint32_t>(raw_len));
            } else if (!attributeValueEvents(raw, raw_len, amp - raw_at, value,
                                             XMLString::stringLen(value))) {
                return;
            }
            continue;
        }
        AttributePlan::Entry e{};
        e.kind = AttributePlan::kWritten;
        e.name_len = static_cast<uint32_t>(qlen);
        e.name_at = static_cast<uint32_t>(tag_start + found);
        e.raw_at = static_cast<uint32_t>(tag_start + raw_at);
        e.raw_len = static_cast<uint32_t>(raw_len);
        e.value_len = XMLString::stringLen(value);
        // The parser's value is read only at references.
        e.value_at = amp != kNone ? pooled(value, e.value_len) : AttributePlan::kAbsent;
        plan->entries.push_back(e);
    }
}

bool XmlDomHandlers::attributeEntryEvents(const AttributePlan &plan,
                                          const AttributePlan::Entry &e) {
    const XMLCh *name = e.name_pooled ? plan.pool.data() + e.name_at : doc_text + e.name_at;
    append("ATTRIBUTE-NAME", name, static_cast<uint32_t>(e.name_len));
    const XMLCh *value =
        e.value_at != AttributePlan::kAbsent ? plan.pool.data() + e.value_at : nullptr;
    switch (e.kind) {
    case AttributePlan::kDefault:
        append("ATTRIBUTE-CHARACTERS", value, static_cast<uint32_t>(e.value_len));
        return true;
    case AttributePlan::kWritten: {
        // The parser's value is kept exactly when the value holds a reference.
        const XMLCh *raw = doc_text + e.raw_at;
        size_t amp = value != nullptr ? xd_find_units(raw, 0, e.raw_len, u'&', u'&', u'&')
                                      : e.raw_len;
        return attributeValueEvents(raw, e.raw_len, amp, value, e.value_len);
    }
    default:
        return false;
    }
}

bool XmlDomHandlers::expandAttributes(xd_parse_info **tail, size_t entries) {
    if (plans.empty())
        return true;
    AttributePlan &plan = plans.front();
    // The events go to the caller's chain, not behind the parser's tail.
    struct Restore {
        xd_parse_info *&slot;
        xd_parse_info *saved;
        ~Restore() { slot = saved; }
    } restore{event_tail, event_tail};
    event_tail = *tail;
    bool done = false;
    try {
        for (size_t n = 0; n < entries && !done; ++n) {
            if (plan.next >= plan.entries.size() ||
                !attributeEntryEvents(plan, plan.entries[plan.next++]))
                done = true;
            *tail = event_tail;
        }
    } catch (...) {
        // Memory ran out: the tag's events end with those appended.
        *tail = event_tail;
        done = true;
    }
    if (plan.next >= plan.entries.size())
        done = true;
    if (done)
        plans.pop_front();
    return done;
}

bool XmlDomHandlers::attributeValueEvents(const XMLCh *raw, size_t n, size_t amp,
                                          const XMLCh *value, size_t vlen) {
    size_t vc = 0;
    if (vlen == 0)
        append("ATTRIBUTE-CHARACTERS", u"", 0);
    size_t r = 0;
    while (amp < n) {
        if (amp > r) {
            append("ATTRIBUTE-CHARACTERS", raw + r, static_cast<uint32_t>(amp - r));
            vc += normalised_length(raw + r, amp - r);
        }
        size_t semi = amp + 1;
        while (semi < n && raw[semi] != u';')
            ++semi;
        if (semi >= n)
            return false;
        // The ";" follows the name: its second unit is read only after an "a".
        const XMLCh *name = raw + amp + 1;
        XMLCh single = 0;
        if (name[0] == u'l')
            single = u'<';
        else if (name[0] == u'g')
            single = u'>';
        else if (name[0] == u'a' && name[1] == u'm')
            single = u'&';
        else if (name[0] == u'a' && name[1] == u'p')
            single = u'\'';
        else if (name[0] == u'q')
            single = u'"';
        if (single != 0) {
            append("ATTRIBUTE-CHARACTER", &single, 1);
            vc += 1;
        } else if (name[0] == u'#') {
            size_t units = vc < vlen && value[vc] >= 0xD800 && value[vc] <= 0xDBFF && vc + 1 < vlen
                               ? 2
                               : 1;
            // Units past the value's end (a value that ran out) stay zero.
            XMLCh unit_copy[2] = {0, 0};
            for (size_t u = 0; u < units && vc + u < vlen; ++u)
                unit_copy[u] = value[vc + u];
            appendUnits("ATTRIBUTE-NATIONAL-CHARACTER", unit_copy, units);
            vc += units;
        } else {
            // Another entity: the parser's value from here on, and no more.
            size_t from = vc < vlen ? vc : vlen;
            append("ATTRIBUTE-CHARACTERS", value + from, static_cast<uint32_t>(vlen - from));
            return false;
        }
        r = semi + 1;
        amp = xd_find_units(raw, r, n, u'&', u'&', u'&');
    }
    if (r < n)
        append("ATTRIBUTE-CHARACTERS", raw + r, static_cast<uint32_t>(n - r));
    return true;
}

void XmlDomHandlers::endElement(const XMLCh *, const XMLCh *, const XMLCh *qname) {
    leaveElement();
    if (tree_mode != 0) {
        bool was_built = !built.empty() && built.back();
        if (!built.empty())
            built.pop_back();
        if (was_built && current_node != nullptr && current_node->parent != nullptr)
            current_node = current_node->parent;
        return;
    }
    if (!pending_empty && entity_depth == 0 && doc_len >= 2) {
        // The end tag is the first "</" after the cursor, through its ">".
        size_t i = cursor;
        for (;; ++i) {
            i = xd_find_units(doc_text, i, doc_len - 1, u'<', u'<', u'<');
            if (i >= doc_len - 1 || doc_text[i + 1] == u'/')
                break;
        }
        if (i < doc_len - 1) {
            i = xd_find_units(doc_text, i, doc_len, u'>', u'>', u'>');
            cursor = i < doc_len ? i + 1 : doc_len;
        }
    }
    pending_empty = false;
    append("END-OF-ELEMENT", qname, static_cast<uint32_t>(XMLString::stringLen(qname)));
}
