// The 39 recovery operations of XML PARSE: each decides the exception code
// from the document text (perr_rules.cpp) and fills the event.
#include <cstdlib>

#include "parser/handler.h"
#include "events/event.h"
#include "parser/perr_table.h"
#include "events/perr_rules.h"

namespace {

const XMLCh kNoUnits[1] = {0};

// The caller text of t[first..last], units outside the text left out; an
// empty range gives an empty text. NULL without a handler or memory, or
// when the conversion throws (an operation never throws).
char *perr_text(const XMLCh *t, uint32_t length, int32_t first, int32_t last, int32_t national,
                const XmlDomHandlers *handler) {
    if (handler == nullptr)
        return nullptr;
    int64_t lo = first < 0 ? 0 : first;
    int64_t hi = t == nullptr ? -1 : last < int64_t(length) ? last : int64_t(length) - 1;
    try {
        if (hi < lo)
            return handler->callerText(kNoUnits, 0, national);
        return handler->callerText(t + lo, uint32_t(hi - lo + 1), national);
    } catch (...) {
        return nullptr;
    }
}

// Sets the event's code and its text t[first..last], and ends it (next = NULL).
void perr_fill(xd_parse_info *event, int32_t code, const XMLCh *t, uint32_t length,
               int32_t first, int32_t last, int32_t national, const XmlDomHandlers *handler) {
    event->code = code;
    xd_event_set_text(event, perr_text(t, length, first, last, national, handler));
    event->next = nullptr;
}

void perr_apply(int32_t index, xd_parse_info *event, const XMLCh *text, uint32_t length,
                int32_t pos, int32_t national, XmlDomHandlers *handler) {
    if (event == nullptr)
        return;
    const char *prev_name = event->prev != nullptr ? event->prev->name : nullptr;
    perr_decision d = perr_decide(index, text, length, pos, prev_name);
    perr_fill(event, d.code, text, length, d.first, d.last, national, handler);
    if (d.rename == nullptr)
        return;
    // Index 37: the event reports the reference; the exception follows it.
    xd_event_set_name(event, d.rename);
    xd_parse_info *second = xd_event_new(
        "EXCEPTION", d.second_code, perr_text(text, length, 0, d.second_last, national, handler));
    if (second == nullptr)
        return;
    second->prev = event;
    second->next = nullptr;
    event->next = second;
}

template <int32_t N>
void perr_op(xd_parse_info *event, const XMLCh *text, uint32_t length, int32_t pos,
             int32_t national, XmlDomHandlers *handler) {
    perr_apply(N, event, text, length, pos, national, handler);
}

} // namespace

extern "C" const xd_perr_op xml_perr_op_table[XD_PERR_SLOTS] = {
    nullptr,      perr_op<1>,  perr_op<2>,  perr_op<3>,  perr_op<4>,  perr_op<5>,
    perr_op<6>,   perr_op<7>,  perr_op<8>,  perr_op<9>,  perr_op<10>, perr_op<11>,
    perr_op<12>,  perr_op<13>, perr_op<14>, perr_op<15>, perr_op<16>, perr_op<17>,
    perr_op<18>,  perr_op<19>, perr_op<20>, perr_op<21>, perr_op<22>, perr_op<23>,
    perr_op<24>,  perr_op<25>, perr_op<26>, perr_op<27>, perr_op<28>, perr_op<29>,
    perr_op<30>,  perr_op<31>, perr_op<32>, perr_op<33>, perr_op<34>, perr_op<35>,
    perr_op<36>,  perr_op<37>, perr_op<38>, perr_op<39>,
};
