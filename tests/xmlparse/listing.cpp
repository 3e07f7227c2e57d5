/*
 * Drives one XML PARSE to its end and turns what each call delivers into records, listing lines or
 * one string. The queue pointer carries the parse from call to call: it is null before the first,
 * and null after a call means that event was the last. A listing is built from the finished
 * records, so the parse is over before the first line is formatted.
 */
#include "listing.h"

#include <cstring>

#include "cobxml.h"
#include "events/event_format.h"

std::vector<Delivered> run_xmlparse(const std::string &doc, int32_t options) {
    std::vector<Delivered> out;
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    const char *document = doc.data();
    int32_t doc_length = static_cast<int32_t>(doc.size());
    for (int guard = 0; guard < 1000000; ++guard) {
        // The fill values of text_length, code and name stand out when a call leaves one unset;
        // zeros or blanks could pass for real results.
        int32_t text_length = -1;
        unsigned char code[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        char name[30];
        std::memset(name, '#', sizeof name);
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &doc_length, &text_length, code, name,
                               &options);
        Delivered d;
        d.name.assign(name, 30);
        while (!d.name.empty() && d.name.back() == ' ')
            d.name.pop_back();
        std::memcpy(d.code, code, 4);
        d.has_text = text != nullptr;
        if (text != nullptr && text_length > 0)
            d.text.assign(text, static_cast<size_t>(text_length));
        out.push_back(d);
        if (queue == nullptr)
            break;
    }
    CBL_XMLPARSE_INTERFACE(&queue, nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr);
    return out;
}

std::vector<std::string> list_events(const std::string &doc, int32_t options) {
    std::vector<std::string> lines;
    for (const Delivered &d : run_xmlparse(doc, options)) {
        // The record's name was trimmed, so it is padded with blanks to 30 bytes again for the
        // formatter.
        char name[30];
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, d.name.data(), d.name.size() < 30 ? d.name.size() : 30);
        bool national = (options & XD_PARSE_NATIONAL) != 0;
        if (d.name == "START-OF-DOCUMENT")
            lines.push_back(xd_format_event(name, d.code, nullptr, 0, false));
        else
            lines.push_back(xd_format_event(name, d.code, d.text.data(),
                                            static_cast<int32_t>(d.text.size()), national));
    }
    return lines;
}

std::string join_lines(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines)
        s += l + "\n";
    return s;
}
