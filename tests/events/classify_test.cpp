// Classification of parser reports into table indexes.
#include <cstdint>

#include <gtest/gtest.h>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "events/perr_classify.h"

using xercesc::XMLErrs;
using xercesc::XMLExcepts;
using xercesc::XMLUni;

namespace {

// One expectation: the enumerator's spelling for failure messages, its number in the Xerces
// headers, and the table index the classifier must return for it.
struct Mapped {
    const char *name;
    uint32_t code;
    int32_t index;
};

// The bare enumerator name gives both the message text and the number, so the two cannot drift
// apart. A name that the Xerces headers do not define stops the build instead of testing a wrong
// number.
#define XD_ERR(name, index) {#name, XMLErrs::name, index}

// Two names may share an index: ExpectedElementName and InvalidElementName both give 27.
// ContradictoryEncoding expects -1, which must stay apart from 0, the answer for an error without
// a row of its own. Indexes 38 and 39 are absent here because they come from the exception domain.
const Mapped kXmlErrors[] = {
    XD_ERR(InvalidDocumentStructure, 1),    XD_ERR(ExpectedCommentOrPI, 2),
    XD_ERR(AttrAlreadyUsedInSTag, 3),       XD_ERR(BracketInAttrValue, 4),
    XD_ERR(ExpectedEndOfTagX, 5),           XD_ERR(InvalidCharacter, 6),
    XD_ERR(BadSequenceInCharData, 7),       XD_ERR(IllegalSequenceInComment, 8),
    XD_ERR(NoPIStartsWithXML, 9),           XD_ERR(UnterminatedCharRef, 10),
    XD_ERR(ExpectedNumericalCharRef, 11),   XD_ERR(BadXMLEncoding, 12),
    XD_ERR(InvalidCharacterRef, 13),        XD_ERR(UnterminatedEntityRef, 14),
    XD_ERR(InvalidCharacterInAttrValue, 15), XD_ERR(ExpectedDeclString, 16),
    XD_ERR(EmptyMainEntity, 17),            XD_ERR(ExpectedQuotedString, 18),
    XD_ERR(ExpectedEqSign, 19),             XD_ERR(ExpectedAttrValue, 20),
    XD_ERR(UnterminatedStartTag, 21),       XD_ERR(EndedWithTagsOnStack, 22),
    XD_ERR(UnterminatedPI, 23),             XD_ERR(UnterminatedComment, 24),
    XD_ERR(UnterminatedCDATASection, 25),   XD_ERR(ExpectedOpenSquareBracket, 26),
    XD_ERR(ExpectedElementName, 27),        XD_ERR(InvalidElementName, 27),
    XD_ERR(ExpectedAttrName, 28),           XD_ERR(InvalidAttrName, 28),
    XD_ERR(UnterminatedEndTag, 29),         XD_ERR(PINameExpected, 30),
    XD_ERR(ExpectedEntityRefName, 31),      XD_ERR(InvalidEntityRefName, 31),
    XD_ERR(XMLVersionRequired, 32),         XD_ERR(UnsupportedXMLVersion, 33),
    XD_ERR(ExpectedWhitespace, 34),         XD_ERR(BadStandalone, 35),
    XD_ERR(UnterminatedXMLDecl, 36),        XD_ERR(EntityNotFound, 37),
    XD_ERR(ContradictoryEncoding, -1),
    // Errors without an operation of their own.
    XD_ERR(NoError, 0),                     XD_ERR(DuplicateDocTypeDecl, 0),
    XD_ERR(NotValidAfterContent, 0),        XD_ERR(ExpectedCommentOrCDATA, 0),
    XD_ERR(XMLDeclMustBeFirst, 0),          XD_ERR(DeclStringRep, 0),
    XD_ERR(ExpectedSystemOrPublicId, 0),    XD_ERR(UnterminatedEntityLiteral, 0),
};

// Same shape as XD_ERR, but the number is looked up in XMLExcepts, whose numbering is separate.
#define XD_EXC(name, index) {#name, XMLExcepts::name, index}

const Mapped kExceptions[] = {
    XD_EXC(Gen_UnexpectedEOF, 38), XD_EXC(Trans_CantCreateCvtrFor, 39),
    XD_EXC(UTF8_FormatError, 0),   XD_EXC(NoError, 0),
};

TEST(PerrClassify, XmlErrorDomainByName) {
    for (const Mapped &m : kXmlErrors)
        EXPECT_EQ(xd_classify_error(m.code, XMLUni::fgXMLErrDomain), m.index) << m.name;
}

TEST(PerrClassify, ExceptionDomainByName) {
    for (const Mapped &m : kExceptions)
        EXPECT_EQ(xd_classify_error(m.code, XMLUni::fgExceptDomain), m.index) << m.name;
}

TEST(PerrClassify, EveryUnmappedXmlErrorIsPlain) {
    // Every code up to past the last one: only the mapped names give an index.
    for (uint32_t code = 0; code <= XMLErrs::F_HighBounds + 10; ++code) {
        // A code without a row keeps the default 0, so a mapping added to the classifier fails
        // here until kXmlErrors has its row.
        int32_t want = 0;
        for (const Mapped &m : kXmlErrors)
            if (m.code == code)
                want = m.index;
        // ASSERT stops at the first mismatch; otherwise one shifted mapping could print a long run
        // of failures.
        ASSERT_EQ(xd_classify_error(code, XMLUni::fgXMLErrDomain), want) << "code " << code;
    }
    for (uint32_t code = 0; code <= XMLExcepts::F_HighBounds + 10; ++code) {
        // The two mapped exceptions are written out here as well as in kExceptions, so a third one
        // has to be added in both places.
        int32_t want = code == XMLExcepts::Gen_UnexpectedEOF         ? 38
                       : code == XMLExcepts::Trans_CantCreateCvtrFor ? 39
                                                                     : 0;
        ASSERT_EQ(xd_classify_error(code, XMLUni::fgExceptDomain), want) << "code " << code;
    }
}

TEST(PerrClassify, OldNumbersAreNotUsed) {
    // The old build's numbers (198 "expected comment or PI", 47 "unexpected
    // end of file") name other errors now.
    EXPECT_EQ(xd_classify_error(198, XMLUni::fgXMLErrDomain), 0); // UnterminatedEntityDecl
    // Plain literals, not enumerators, are needed here: a name would follow the headers and could
    // not show that a fixed number lost its meaning.
    EXPECT_EQ(xd_classify_error(47, XMLUni::fgExceptDomain), 0);
    EXPECT_EQ(xd_classify_error(95, XMLUni::fgExceptDomain), 0);
}

TEST(PerrClassify, OtherDomainsAreAlwaysPlain) {
    const XMLCh other[] = u"http://example.invalid/OtherDomain";
    const XMLCh empty[] = u"";
    // The casts give the braced list a single element type, without which the range loop does not
    // compile. The list mixes codes that are mapped in one of the two domains with both ends of
    // the 32-bit range.
    for (uint32_t code : {uint32_t(XMLErrs::ContradictoryEncoding),
                          uint32_t(XMLErrs::ExpectedCommentOrPI),
                          uint32_t(XMLExcepts::Gen_UnexpectedEOF), 0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(xd_classify_error(code, other), 0) << code;
        EXPECT_EQ(xd_classify_error(code, empty), 0) << code;
        // A report may come without a domain; the classifier must then answer 0 without reading
        // through the pointer.
        EXPECT_EQ(xd_classify_error(code, nullptr), 0) << code;
        EXPECT_EQ(xd_classify_error(code, XMLUni::fgValidityDomain), 0) << code;
    }
    // The same number means different things in the two domains.
    EXPECT_EQ(xd_classify_error(XMLErrs::ExpectedCommentOrPI, XMLUni::fgExceptDomain), 0);
}

} // namespace
