// Test fixtures of the model tests: an element tree from XML text.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/error/ofd_error.h"
#include "core/xml/xml_reader.h"

namespace ofd::testing_fixture {

// The root element of `text`; a test failure naming the text and the
// reader's error (and an empty element) when it is not well-formed.
inline XmlElement xml(std::string_view text) {
  auto root = parse_xml_dom(text);
  EXPECT_TRUE(root.has_value()) << text << (root ? "" : "\n" + display_ofd_error(root.error()));
  return root ? *root : XmlElement{};
}

}  // namespace ofd::testing_fixture
