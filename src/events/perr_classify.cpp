// Which recovery operation a parser's fatal error goes to, by the parser's
// message name (Xerces-C 3.2.4 numbering).
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "events/perr_classify.h"

using xercesc::XMLErrs;
using xercesc::XMLExcepts;

namespace {

// Turns a Xerces-C message number into an index of the XML PARSE exception table. The message
// domain picks the lookup, since the two domains number their messages separately: XML errors are
// searched for in a table, exceptions are compared with two known codes. The indexes have to agree
// with the row order of kRows in src/events/perr_rules.cpp, so a change on one side needs the same
// change on the other.
struct ErrIndex {
    XMLErrs::Codes code;
    int32_t index;
};

// Non-empty invalid names share the index of the missing name.
const ErrIndex kXmlErrors[] = {
    {XMLErrs::InvalidDocumentStructure, 1},
    {XMLErrs::ExpectedCommentOrPI, 2},
    {XMLErrs::AttrAlreadyUsedInSTag, 3},
    {XMLErrs::BracketInAttrValue, 4},
    {XMLErrs::ExpectedEndOfTagX, 5},
    {XMLErrs::InvalidCharacter, 6},
    {XMLErrs::BadSequenceInCharData, 7},
    {XMLErrs::IllegalSequenceInComment, 8},
    {XMLErrs::NoPIStartsWithXML, 9},
    {XMLErrs::UnterminatedCharRef, 10},
    {XMLErrs::ExpectedNumericalCharRef, 11},
    {XMLErrs::BadXMLEncoding, 12},
    {XMLErrs::InvalidCharacterRef, 13},
    {XMLErrs::UnterminatedEntityRef, 14},
    {XMLErrs::InvalidCharacterInAttrValue, 15},
    {XMLErrs::ExpectedDeclString, 16},
    {XMLErrs::EmptyMainEntity, 17},
    {XMLErrs::ExpectedQuotedString, 18},
    {XMLErrs::ExpectedEqSign, 19},
    {XMLErrs::ExpectedAttrValue, 20},
    {XMLErrs::UnterminatedStartTag, 21},
    {XMLErrs::EndedWithTagsOnStack, 22},
    {XMLErrs::UnterminatedPI, 23},
    {XMLErrs::UnterminatedComment, 24},
    {XMLErrs::UnterminatedCDATASection, 25},
    {XMLErrs::ExpectedOpenSquareBracket, 26},
    {XMLErrs::ExpectedElementName, 27},
    {XMLErrs::InvalidElementName, 27},
    {XMLErrs::ExpectedAttrName, 28},
    {XMLErrs::InvalidAttrName, 28},
    {XMLErrs::UnterminatedEndTag, 29},
    {XMLErrs::PINameExpected, 30},
    {XMLErrs::ExpectedEntityRefName, 31},
    {XMLErrs::InvalidEntityRefName, 31},
    {XMLErrs::XMLVersionRequired, 32},
    {XMLErrs::UnsupportedXMLVersion, 33},
    {XMLErrs::ExpectedWhitespace, 34},
    {XMLErrs::BadStandalone, 35},
    {XMLErrs::UnterminatedXMLDecl, 36},
    {XMLErrs::EntityNotFound, 37},
};

int32_t classify_xml_error(uint32_t code) {
    if (code == XMLErrs::ContradictoryEncoding)
        return -1; // a warning that XML PARSE does not report
    // Linear search in which the first match wins; 27, 28 and 31 each appear under two codes
    // because a missing and an invalid name recover alike.
    for (const ErrIndex &e : kXmlErrors)
        if (code == uint32_t(e.code))
            return e.index;
    return 0;
}

// Supplies the last two slots, 38 and 39, which no XML error code reaches.
int32_t classify_exception(uint32_t code) {
    if (code == XMLExcepts::Gen_UnexpectedEOF)
        return 38;
    if (code == XMLExcepts::Trans_CantCreateCvtrFor)
        return 39;
    return 0;
}

} // namespace

// A missing or unfamiliar domain gives 0, the plain exception, and never -1, so such a report is
// not dropped.
int32_t xd_classify_error(uint32_t code, const XMLCh *domain) {
    if (domain == nullptr)
        return 0;
    if (xercesc::XMLString::compareString(domain, xercesc::XMLUni::fgXMLErrDomain) == 0)
        return classify_xml_error(code);
    if (xercesc::XMLString::compareString(domain, xercesc::XMLUni::fgExceptDomain) == 0)
        return classify_exception(code);
    return 0;
}
