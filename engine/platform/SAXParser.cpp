/*
 * Turns XML into start, end and text events for a SAXDelegator, by two routes. parse() lets
 * tinyxml2 build the whole document and then walks it, while parseIntrusive() reports as the
 * in-place parser advances. Each route has a small adapter that calls SAXParser's static handlers
 * with the parser as context, and these forward to its delegator or do nothing when none is set.
 * The delegator must therefore be set before parsing and stay alive until it ends.
 */
#include "platform/SAXParser.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/FileUtils.h"
#include "platform/XmlSaxParser.h"

namespace stage2d {

namespace {

// Walks a tinyxml2 document and reports it to the parser's delegator.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    // Called before the element's children. The attributes are flattened for the delegator: a="1"
    // b="2" becomes a, 1, b, 2, null. The array is gone when this returns.
    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* firstAttribute) override {
        std::vector<const char*> attributes;
        for (const tinyxml2::XMLAttribute* a = firstAttribute; a != nullptr; a = a->Next()) {
            attributes.push_back(a->Name());
            attributes.push_back(a->Value());
        }
        attributes.push_back(nullptr);
        SAXParser::startElement(_parser, reinterpret_cast<const unsigned char*>(element.Value()),
                                reinterpret_cast<const unsigned char**>(attributes.data()));
        // True lets the walk go on into the children; false would skip them.
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override {
        SAXParser::endElement(_parser, reinterpret_cast<const unsigned char*>(element.Value()));
        return true;
    }

    // Receives CDATA sections as well, which tinyxml2 keeps as text nodes. Comments and
    // declarations go to other visitor methods, not overridden here, so they raise no event.
    bool Visit(const tinyxml2::XMLText& text) override {
        const char* value = text.Value();
        SAXParser::textHandler(_parser, reinterpret_cast<const unsigned char*>(value),
                               static_cast<int>(std::strlen(value)));
        return true;
    }

private:
    SAXParser* _parser;
};

// Reports the in-place parser's elements and texts to the parser's delegator.
class RapidXmlSaxHander : public rapidxml::xml_sax2_handler {
public:
    explicit RapidXmlSaxHander(SAXParser* parser) : _parser(parser) {}

    // The lengths are dropped because the event has no place for them; the delegator relies on the
    // terminating zeros.
    void elementStarted(const char* name, size_t, const char** attributes, size_t) override {
        SAXParser::startElement(_parser, reinterpret_cast<const unsigned char*>(name),
                                reinterpret_cast<const unsigned char**>(attributes));
    }
    void elementEnded(const char* name, size_t) override {
        SAXParser::endElement(_parser, reinterpret_cast<const unsigned char*>(name));
    }
    void textFound(const char* text, size_t length) override {
        SAXParser::textHandler(_parser, reinterpret_cast<const unsigned char*>(text), static_cast<int>(length));
    }

private:
    SAXParser* _parser;
};

}  // namespace

bool SAXParser::init(const char*) { return true; }

void SAXParser::setDelegator(SAXDelegator* delegator) { _delegator = delegator; }

bool SAXParser::parse(const char* xmlData, size_t dataLength) {
    if (xmlData == nullptr) {
        return false;
    }
    // The library stops at a zero byte: text after one would be dropped
    // silently, so such input is malformed (trailing zero bytes are fine).
    if (const void* zero = std::memchr(xmlData, '\0', dataLength)) {
        const char* rest = static_cast<const char*>(zero);
        const char* end = xmlData + dataLength;
        if (std::find_if(rest, end, [](char c) { return c != '\0'; }) != end) {
            return false;
        }
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xmlData, dataLength) != tinyxml2::XML_SUCCESS) {
        return false;  // malformed input is a failed parse, not a partial success
    }
    // The walk runs while `document` is still in scope, which keeps the names and texts handed to
    // the delegator valid during each call.
    XmlSaxHander handler(this);
    return document.Accept(&handler);
}

bool SAXParser::parse(const std::string& filename) {
    const Data data = FileUtils::getInstance()->getDataFromFile(filename);
    if (data.isNull()) {
        return false;
    }
    // `data` owns the bytes and outlives the call. tinyxml2 parses a copy of its own, so the const
    // buffer is not written to.
    return parse(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

bool SAXParser::parseIntrusive(char* xmlData, ssize_t dataLength) {
    if (xmlData == nullptr) {
        return false;
    }
    RapidXmlSaxHander handler(this);
    rapidxml::xml_sax_parser parser(&handler);
    // The in-place parser reports malformed input by throwing, which becomes false here. Other
    // exceptions, such as one thrown by a delegator, pass through to the caller.
    try {
        parser.parse(xmlData, dataLength);
    } catch (const rapidxml::parse_error&) {
        return false;
    }
    return true;
}

// `ctx` must point to a SAXParser, as the cast cannot check it. The same pointer goes on to the
// delegator as its context.
void SAXParser::startElement(void* ctx, const unsigned char* name, const unsigned char** atts) {
    auto* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator != nullptr) {
        parser->_delegator->startElement(ctx, reinterpret_cast<const char*>(name),
                                         reinterpret_cast<const char**>(atts));
    }
}

void SAXParser::endElement(void* ctx, const unsigned char* name) {
    auto* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator != nullptr) {
        parser->_delegator->endElement(ctx, reinterpret_cast<const char*>(name));
    }
}

// `len` counts bytes, not characters.
void SAXParser::textHandler(void* ctx, const unsigned char* s, int len) {
    auto* parser = static_cast<SAXParser*>(ctx);
    if (parser->_delegator != nullptr) {
        parser->_delegator->textHandler(ctx, reinterpret_cast<const char*>(s), len);
    }
}

}  // namespace stage2d
