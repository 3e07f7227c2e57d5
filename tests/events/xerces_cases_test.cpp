// The documents of xerces_cases.tsv: Xerces-C reports the listed error at the
// listed position (so an upgrade that changes either is caught), the report
// is classified to the listed index, and the decision at that position gives
// the listed exception.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "support/perr.h"
#include "events/perr_classify.h"
#include "events/perr_rules.h"

using namespace xercesc;

namespace {

using perr_test::CaseRow;
using perr_test::cases;

// Every Xerces error the file names, by name.
struct Named {
    // True when the code is numbered in XMLExcepts, false for XMLErrs. The two enumerations count
    // separately, so a code identifies an error only together with this flag.
    bool exception_domain;
    uint32_t code;
};

// The stringized name gives the key the same qualified spelling as the error column of the table,
// and the enumerator is resolved by the compiler, so a name that Xerces drops breaks the build
// rather than a lookup.
#define XD_E(name) {"XMLErrs::" #name, {false, XMLErrs::name}}
#define XD_X(name) {"XMLExcepts::" #name, {true, XMLExcepts::name}}

// An error name used in the table needs an entry here; the position test stops at a name it can't
// find.
const std::map<std::string, Named> kNames = {
    XD_E(InvalidDocumentStructure), XD_E(ExpectedCommentOrPI),
    XD_E(AttrAlreadyUsedInSTag),    XD_E(BracketInAttrValue),
    XD_E(ExpectedEndOfTagX),        XD_E(InvalidCharacter),
    XD_E(BadSequenceInCharData),    XD_E(IllegalSequenceInComment),
    XD_E(NoPIStartsWithXML),        XD_E(UnterminatedCharRef),
    XD_E(ExpectedNumericalCharRef), XD_E(BadXMLEncoding),
    XD_E(InvalidCharacterRef),      XD_E(UnterminatedEntityRef),
    XD_E(InvalidCharacterInAttrValue), XD_E(ExpectedDeclString),
    XD_E(EmptyMainEntity),          XD_E(ExpectedQuotedString),
    XD_E(ExpectedEqSign),           XD_E(ExpectedAttrValue),
    XD_E(UnterminatedStartTag),     XD_E(EndedWithTagsOnStack),
    XD_E(UnterminatedPI),           XD_E(UnterminatedComment),
    XD_E(UnterminatedCDATASection), XD_E(ExpectedOpenSquareBracket),
    XD_E(ExpectedElementName),      XD_E(InvalidElementName),
    XD_E(ExpectedAttrName),         XD_E(InvalidAttrName),
    XD_E(UnterminatedEndTag),       XD_E(PINameExpected),
    XD_E(ExpectedEntityRefName),    XD_E(InvalidEntityRefName),
    XD_E(XMLVersionRequired),       XD_E(UnsupportedXMLVersion),
    XD_E(ExpectedWhitespace),       XD_E(BadStandalone),
    XD_E(UnterminatedXMLDecl),      XD_E(EntityNotFound),
    XD_X(Gen_UnexpectedEOF),        XD_X(Trans_CantCreateCvtrFor),
    // without an operation of their own
    XD_E(NotValidAfterContent),     XD_E(ExpectedCommentOrCDATA),
    XD_X(UTF8_FormatError),
};

// A reader that keeps the first fatal report's code, domain and position,
// as the scanner hands them to the error reporter.
class FirstFatalReader : public SAX2XMLReaderImpl {
public:
    // Set by the first fatal report and not reset, so a reader serves for one document only.
    bool seen = false;
    Named report{false, 0};
    unsigned long line = 0, column = 0;

    // Overridden at this level because the raw code and domain are still arguments here; the
    // SAXParseException given to a handler carries only the message and position.
    void error(const unsigned int code, const XMLCh *const domain,
               const XMLErrorReporter::ErrTypes type, const XMLCh *const text,
               const XMLCh *const system_id, const XMLCh *const public_id,
               const XMLFileLoc line_num, const XMLFileLoc col_num) override {
        // Warnings and plain errors pass by unrecorded, and a second fatal report can't overwrite
        // the first.
        if (type == XMLErrorReporter::ErrType_Fatal && !seen) {
            seen = true;
            // The comparison is by content, so it doesn't depend on which copy of the domain
            // string the scanner passes.
            report.exception_domain = XMLString::equals(domain, XMLUni::fgExceptDomain);
            report.code = code;
            line = static_cast<unsigned long>(line_num);
            column = static_cast<unsigned long>(col_num);
            // Only the pointer is kept; the classifier later reads the same domain string that the
            // scanner passed.
            last_domain = domain;
        }
        // Must come last: the base class forwards a fatal report to the error handler, whose throw
        // leaves this function, and anything recorded after it would be lost.
        SAX2XMLReaderImpl::error(code, domain, type, text, system_id, public_id, line_num,
                                 col_num);
    }
    const XMLCh *last_domain = nullptr;
};

class StopAtFatal : public DefaultHandler {
public:
    // Throwing ends the parse at the first fatal error, so the scanner doesn't go on to report
    // follow-up errors.
    void fatalError(const SAXParseException &e) override { throw e; }
};

class PerrXercesCases : public testing::Test {
protected:
    // Xerces has to be initialised before a reader or input source is constructed.
    void SetUp() override { perr_test::init_xerces(); }
};

TEST_F(PerrXercesCases, FileCoversEveryIndexXercesCanProduce) {
    // A set, so several documents for one index count once and the check below is for presence
    // alone.
    std::set<int32_t> seen;
    for (const CaseRow &r : cases())
        seen.insert(r.index);
    for (int32_t i = 1; i <= 39; ++i) {
        if (i != 17) { // EmptyMainEntity: not produced by Xerces-C 3.2.4
            EXPECT_EQ(seen.count(i), 1u) << "no document for index " << i;
        }
    }
    // The loop demands 38 distinct indexes, so at least 40 rows means that some rows repeat an
    // index or lie outside those 38.
    EXPECT_GT(cases().size(), 39u);
}

// Each row goes through a real parse: the captured code, domain and position are compared with the
// row, then code and domain together are classified.
TEST_F(PerrXercesCases, XercesReportsTheListedErrorAndPosition) {
    for (const CaseRow &r : cases()) {
        SCOPED_TRACE(testing::Message() << "xerces_cases.tsv line " << r.line_no);
        auto named = kNames.find(r.error);
        // The assertion leaves the whole test, not just this row, so the rows after an unknown
        // name are not run.
        ASSERT_NE(named, kNames.end()) << "unknown error name " << r.error;

        // A fresh reader per row, since the captured report belongs to one parse.
        FirstFatalReader reader;
        StopAtFatal handler;
        reader.setContentHandler(&handler);
        reader.setErrorHandler(&handler);
        reader.setLexicalHandler(&handler);
        // With schema processing and external DTD loading off, the outcome depends on the
        // document's own bytes and not on other files.
        reader.setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
        reader.setFeature(XMLUni::fgXercesSchema, false);
        reader.setFeature(XMLUni::fgXercesLoadExternalDTD, false);
        // The source refers to the row's bytes without taking ownership, so the row must outlive
        // the parse. The size is passed explicitly, so zero bytes inside a document don't end it.
        MemBufInputSource source(reinterpret_cast<const XMLByte *>(r.document.data()),
                                 r.document.size(), "case");
        // Both exceptions are expected and dropped; the verdict rests on what the reader recorded
        // before the throw.
        try {
            reader.parse(source);
        } catch (const SAXParseException &) {
        } catch (const XMLException &) {
        }
        // Without a report the fields still hold their initial zeros and a null domain, so
        // comparing them would mean nothing.
        ASSERT_TRUE(reader.seen) << "no fatal error";
        EXPECT_EQ(reader.report.exception_domain, named->second.exception_domain);
        EXPECT_EQ(reader.report.code, named->second.code) << r.error;
        EXPECT_EQ(reader.line, static_cast<unsigned long>(r.line));
        EXPECT_EQ(reader.column, static_cast<unsigned long>(r.column));
        EXPECT_EQ(xd_classify_error(reader.report.code, reader.last_domain), r.index);
    }
}

// No parse takes place here: the listed index and position are fed straight to the decision, so a
// failure points at the rules rather than at Xerces.
TEST_F(PerrXercesCases, DecisionAtTheReportedPositionGivesTheListedException) {
    for (const CaseRow &r : cases()) {
        SCOPED_TRACE(testing::Message() << "xerces_cases.tsv line " << r.line_no);
        // The decision works on UTF-16, so line and column are turned into an offset in this
        // converted text, not in the original bytes.
        std::u16string t = perr_test::u16(r.document);
        int32_t pos = perr_test::doc_offset(t, r.line, r.column);
        // A dash in the table means no previous name. It becomes an empty string here and a null
        // pointer in the call below.
        std::string prev = r.prev == "-" ? std::string() : perr_test::name_field(r.prev);
        perr_decision d = perr_decide(r.index, t.data(), uint32_t(t.size()), pos,
                                      prev.empty() ? nullptr : prev.data());
        // Without a rename the decision is one exception with its code and text. With one, the
        // first exception carries code 0 and the name, and the listed code and text move to the
        // second.
        if (r.rename.empty()) {
            EXPECT_EQ(d.rename, nullptr);
            EXPECT_EQ(d.code, r.code);
            EXPECT_EQ(perr_test::decided(t, d.first, d.last), r.text);
        } else {
            ASSERT_NE(d.rename, nullptr);
            EXPECT_EQ(std::string(d.rename), r.rename);
            EXPECT_EQ(d.code, 0);
            EXPECT_EQ(perr_test::decided(t, d.first, d.last), r.name);
            EXPECT_EQ(d.second_code, r.code);
            // The second exception's text is taken from the start of the document, so only its end
            // is part of the decision.
            EXPECT_EQ(perr_test::decided(t, 0, d.second_last), r.text);
        }
    }
}

} // namespace
