// The two ways to the events of one XML PARSE: the queue that
// qZt_xe_xmlparse builds in one call, and the events CBL_XMLPARSE_INTERFACE
// delivers one per call. Header-only: the fuzz target uses it too.
#ifndef XD_TEST_XMLPARSE_TWO_PATHS_H
#define XD_TEST_XMLPARSE_TWO_PATHS_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cobxml.h"

namespace two_paths {

// Common form for both ways, so that first_difference can compare them field by field. The strings
// are copies and outlive the records they came from. has_text tells a null text handle from a text
// of zero bytes, which the text alone cannot show.
struct Event {
    std::string name; // the 30-byte field
    int32_t code = 0;
    bool has_text = false;
    std::string text;

    bool operator==(const Event &o) const {
        return name == o.name && code == o.code && has_text == o.has_text && text == o.text;
    }
};

// Compares only as many bytes as the literal has, so the field needs no terminating null and
// whatever follows the name in it is ignored.
inline bool name_is(const char *field, const char *lit) {
    return std::memcmp(field, lit, std::strlen(lit)) == 0;
}

// The queue of one call, as the delivery rule hands each record out.
inline std::vector<Event> queued(const std::string &doc, int32_t options) {
    std::vector<Event> out;
    // The zeroed head only anchors the list: events start at head->next, and the head is released
    // with free, not with the call that deletes an event.
    xd_parse_info *head = static_cast<xd_parse_info *>(std::calloc(1, sizeof(xd_parse_info)));
    if (head == nullptr)
        return out;
    qZt_xe_xmlparse(head, doc.data(), static_cast<int32_t>(doc.size()),
                    static_cast<uint32_t>(options));
    for (xd_parse_info *ev = head->next; ev != nullptr;) {
        Event e;
        e.name.assign(ev->name, XD_EVENT_NAME_LEN);
        e.code = ev->code;
        if (name_is(ev->name, "START-OF-DOCUMENT")) {
            e.has_text = true;
            // The text expected here is the whole document, whatever the record's own text holds.
            // END-OF-DOCUMENT keeps has_text false; a null text in another event counts as present
            // but empty.
            e.text = doc;
        } else if (!name_is(ev->name, "END-OF-DOCUMENT")) {
            e.has_text = true;
            if (ev->text != nullptr) {
                bool wide = (options & XD_PARSE_NATIONAL) != 0 ||
                            name_is(ev->name, "CONTENT-NATIONAL-CHARACTER") ||
                            name_is(ev->name, "ATTRIBUTE-NATIONAL-CHARACTER");
                size_t n = 0;
                if (wide) {
                    // Wide text ends at a pair of zero bytes on an even offset, so strlen would
                    // stop too early: 00 41 00 00 gives one unit, hence 2 bytes.
                    while (ev->text[2 * n] != 0 || ev->text[2 * n + 1] != 0)
                        ++n;
                    n *= 2;
                } else {
                    n = std::strlen(ev->text);
                }
                e.text.assign(ev->text, n);
            }
        }
        out.push_back(e);
        // Read the link before the record is deleted.
        xd_parse_info *next = ev->next;
        qZt_xe_xmlparse_delete_info(ev);
        ev = next;
    }
    std::free(head);
    return out;
}

// One call of a statement; false once the queue handle is null afterwards.
inline bool deliver_one(xd_parse_info **queue, char **text, const std::string &doc,
                        int32_t options, Event *e) {
    const char *document = doc.data();
    int32_t length = static_cast<int32_t>(doc.size());
    // The output fields start with filler values, so one that the call leaves unwritten shows up
    // as a difference instead of passing for a plausible result.
    int32_t text_length = -1;
    unsigned char code[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    char name[XD_EVENT_NAME_LEN];
    std::memset(name, '#', sizeof name);
    CBL_XMLPARSE_INTERFACE(queue, &document, text, &length, &text_length, code, name, &options);
    e->name.assign(name, XD_EVENT_NAME_LEN);
    // The code arrives with its high byte first: 00 00 00 32 in hexadecimal gives 50. The casts
    // keep a first byte of 0x80 or more from overflowing a signed shift.
    e->code = static_cast<int32_t>((uint32_t(code[0]) << 24) | (uint32_t(code[1]) << 16) |
                                   (uint32_t(code[2]) << 8) | code[3]);
    e->has_text = *text != nullptr;
    e->text.clear();
    if (*text != nullptr && text_length > 0)
        e->text.assign(*text, static_cast<size_t>(text_length));
    return *queue != nullptr;
}

inline void cleanup(xd_parse_info **queue, char **text) {
    CBL_XMLPARSE_INTERFACE(queue, nullptr, text, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Every event delivered one per call, then the cleanup call.
inline std::vector<Event> delivered(const std::string &doc, int32_t options,
                                    size_t limit = 10000000) {
    std::vector<Event> out;
    // Both handles start null and carry the state from call to call until the cleanup; limit ends
    // the loop if the queue handle never becomes null.
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    for (size_t i = 0; i < limit; ++i) {
        Event e;
        bool more = deliver_one(&queue, &text, doc, options, &e);
        // Stored before the test, because the call that leaves the handle null has delivered an
        // event too.
        out.push_back(e);
        if (!more)
            break;
    }
    cleanup(&queue, &text);
    return out;
}

// The first difference, "" when the two lists are equal.
inline std::string first_difference(const std::vector<Event> &want,
                                    const std::vector<Event> &got) {
    // Runs to the end of the longer list, so a missing or extra event at the tail is reported.
    for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
        if (i >= want.size())
            return "event " + std::to_string(i) + ": delivered extra " + got[i].name;
        if (i >= got.size())
            return "event " + std::to_string(i) + ": missing " + want[i].name;
        const Event &w = want[i], &g = got[i];
        if (w.name != g.name)
            return "event " + std::to_string(i) + ": name " + g.name + ", queued " + w.name;
        if (w.code != g.code)
            return "event " + std::to_string(i) + " " + w.name + ": code " +
                   std::to_string(g.code) + ", queued " + std::to_string(w.code);
        if (w.has_text != g.has_text)
            return "event " + std::to_string(i) + " " + w.name + ": text handle differs";
        // Only sizes are printed, so texts of equal length with different bytes show the same
        // number twice.
        if (w.text != g.text)
            return "event " + std::to_string(i) + " " + w.name + ": text of " +
                   std::to_string(g.text.size()) + " bytes, queued " +
                   std::to_string(w.text.size());
    }
    return "";
}

} // namespace two_paths

#endif
