// Msxml2.DOMDocument.6.0 when the system has it, else 3.0. A document type declaration is
// allowed, but external resources are never fetched: the settings come from the book alone.
#include "app/xml_dom.h"

#include <oleauto.h>
#include <shlwapi.h>

#include <climits>
#include <stdexcept>

#include "win/bstr_text.h"
#include "win/system_text.h"
#include "win/unique_any.h"

namespace leafmark {

const IID kIidXmlDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

namespace {

void Check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    char code[16];
    wsprintfA(code, "%08lX", static_cast<unsigned long>(result));
    throw std::runtime_error(std::string(what) + " failed: HRESULT 0x" + code);
  }
}

struct TParser {
  const wchar_t* ProgId;
  bool ProhibitsDtdByDefault;
};
constexpr TParser kParsers[] = {{L"Msxml2.DOMDocument.6.0", true}, {L"Msxml2.DOMDocument.3.0", false}};

// MSXML 6 refuses a document with a DOCTYPE unless told otherwise, and a settings file
// written with one is valid XML. Only the declaration is allowed: external resources stay
// unresolved (resolveExternals), so nothing outside the book is ever read.
void AllowDocumentType(IXMLDOMDocument* document, const TParser& parser) {
  com::TComPtr<IXMLDOMDocument2> document2;
  HRESULT result = document->QueryInterface(kIidXmlDomDocument2, document2.PutVoid());
  if (SUCCEEDED(result)) {
    VARIANT off;
    ::VariantInit(&off);
    V_VT(&off) = VT_BOOL;
    V_BOOL(&off) = VARIANT_FALSE;
    win::TUniqueBstr name(::SysAllocString(L"ProhibitDTD"));
    result = name ? document2->setProperty(name.Get(), off) : E_OUTOFMEMORY;
  }
  // MSXML 3 allows a DTD already, whether or not it knows the property.
  if (parser.ProhibitsDtdByDefault) Check(result, "IXMLDOMDocument2.setProperty(ProhibitDTD)");
}

com::TComPtr<IXMLDOMDocument> CreateDocument() {
  for (const TParser& parser : kParsers) {
    CLSID classId{};
    if (FAILED(::CLSIDFromProgID(parser.ProgId, &classId))) continue;
    com::TComPtr<IXMLDOMDocument> document;
    if (SUCCEEDED(::CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                     document.PutVoid()))) {
      AllowDocumentType(document.Get(), parser);
      return document;
    }
  }
  throw std::runtime_error("No XML parser (MSXML 6.0 or 3.0) is available");
}

std::string ParseErrorReason(IXMLDOMDocument* document) {
  com::TComPtr<IXMLDOMParseError> error;
  win::TUniqueBstr reason;
  if (SUCCEEDED(document->get_parseError(error.Put())) && error &&
      SUCCEEDED(error->get_reason(reason.Put()))) {
    return win::WideToSystem(win::BstrText(reason.Get()));
  }
  return "unknown reason";
}

}  // namespace

com::TComPtr<IXMLDOMDocument> LoadXmlDocument(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > UINT_MAX) throw std::runtime_error("XML document too large");
  com::TComPtr<IXMLDOMDocument> document = CreateDocument();
  Check(document->put_async(VARIANT_FALSE), "IXMLDOMDocument.async");
  Check(document->put_validateOnParse(VARIANT_FALSE), "IXMLDOMDocument.validateOnParse");
  Check(document->put_resolveExternals(VARIANT_FALSE), "IXMLDOMDocument.resolveExternals");

  const auto stream =
      com::TComPtr<IStream>::Attach(::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
  if (!stream) throw std::runtime_error("Cannot make a stream of the XML bytes");
  VARIANT source;
  ::VariantInit(&source);
  V_VT(&source) = VT_UNKNOWN;
  V_UNKNOWN(&source) = stream.Get();  // borrowed: stream keeps its reference

  VARIANT_BOOL loaded = VARIANT_FALSE;
  Check(document->load(source, &loaded), "IXMLDOMDocument.load");
  if (loaded != VARIANT_TRUE) throw std::runtime_error("XML does not parse: " + ParseErrorReason(document.Get()));
  return document;
}

com::TComPtr<IXMLDOMNode> FindChildNode(IXMLDOMNode* parent, const std::wstring& name) {
  com::TComPtr<IXMLDOMNodeList> children;
  Check(parent->get_childNodes(children.Put()), "IXMLDOMNode.childNodes");
  long count = 0;
  Check(children->get_length(&count), "IXMLDOMNodeList.length");
  for (long k = 0; k < count; ++k) {
    com::TComPtr<IXMLDOMNode> child;
    Check(children->get_item(k, child.Put()), "IXMLDOMNodeList.item");
    // Only elements: a document type or a processing instruction can bear the name too.
    DOMNodeType type = NODE_INVALID;
    if (!child || FAILED(child->get_nodeType(&type)) || type != NODE_ELEMENT) continue;
    win::TUniqueBstr childName;
    if (SUCCEEDED(child->get_nodeName(childName.Put())) && win::BstrText(childName.Get()) == name) return child;
  }
  return nullptr;
}

std::wstring NodeText(IXMLDOMNode* node) {
  win::TUniqueBstr text;
  Check(node->get_text(text.Put()), "IXMLDOMNode.text");
  return win::BstrText(text.Get());
}

}  // namespace leafmark
