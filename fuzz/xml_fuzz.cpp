// The XML reader, and the writer over what it reads: whatever the reader
// accepts, the writer writes as a part the reader accepts again, and a
// second write of that is the same bytes (the written form is a fixed
// point).
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"
#include "fuzz/fuzz_target.h"

OFD_FUZZ_TARGET(xml) {
  const auto tree = ofd::parse_xml_dom(input);
  if (!tree) return;
  const std::vector<std::uint8_t> written = ofd::serialize_xml_document(*tree);
  const auto again = ofd::parse_xml_dom(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(ofd::serialize_xml_document(*again) == written);
}
