// Test fixtures of the model tests: an element tree from XML text.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/xml/xml_reader.h"

namespace ofd::testing_fixture {

// The root element of `text`; a test failure (and an empty element) when
// the text is not well-formed.
inline XmlElement xml(std::string_view text) {
  auto root = parse_xml_dom(text);
  EXPECT_TRUE(root.has_value()) << text;
  return root ? *root : XmlElement{};
}

}  // namespace ofd::testing_fixture
