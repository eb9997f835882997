// The settings document's parser: a document type declaration is accepted (MSXML 6 refuses
// one unless told), external resources are still never read.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <string>

#include "app/xml_dom.h"
#include "win/bstr_text.h"
#include "win/unique_any.h"

namespace leafmark {
namespace {

class XmlDom : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr))); }
  void TearDown() override { ::OleUninitialize(); }

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  static std::wstring Caption(IXMLDOMDocument* document) {
    const auto root = FindChildNode(document, L"ExeConfig");
    if (!root) return L"(no root)";
    const auto caption = FindChildNode(root.Get(), L"ExeCaption");
    return caption ? NodeText(caption.Get()) : L"(no caption)";
  }
};

TEST_F(XmlDom, ADocumentTypeIsAllowedAndExternalResourcesAreNot) {
  const auto document = LoadXmlDocument(Bytes(
      "<?xml version=\"1.0\"?><!DOCTYPE ExeConfig [<!ENTITY title \"Typed\">]>"
      "<ExeConfig><ExeCaption>&title;</ExeCaption></ExeConfig>"));
  EXPECT_EQ(Caption(document.Get()), L"Typed");

  com::TComPtr<IXMLDOMDocument2> document2;
  ASSERT_TRUE(SUCCEEDED(document->QueryInterface(kIidXmlDomDocument2, document2.PutVoid())));
  VARIANT value;
  ::VariantInit(&value);
  const win::TUniqueBstr name(::SysAllocString(L"ProhibitDTD"));
  // A parser that cannot tell the property (MSXML 3, which has no such default) allows DTDs.
  if (SUCCEEDED(document2->getProperty(name.Get(), &value))) {
    EXPECT_EQ(V_VT(&value), VT_BOOL);
    EXPECT_EQ(V_BOOL(&value), VARIANT_FALSE);
  }
  ::VariantClear(&value);
  VARIANT_BOOL resolve = VARIANT_TRUE;
  ASSERT_TRUE(SUCCEEDED(document->get_resolveExternals(&resolve)));
  EXPECT_EQ(resolve, VARIANT_FALSE);
}

}  // namespace
}  // namespace leafmark
