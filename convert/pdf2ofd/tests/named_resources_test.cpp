// The named shadings of a page's resources as the page conversion reads
// them: the /Shading entry given directly or by reference, a dictionary or
// an array, each entry resolved, entries that resolve to nothing left out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/page/state/lenient_numbers.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/tests/page_run.h"

namespace ofd::pdf2ofd::named_resources_test {
namespace {

// Each entry as "key:ShadingType", in order.
std::vector<std::string> shading_list(const std::string& resources,
                                      const std::vector<pdf2ofd_fixtures::Obj>& more) {
  auto run = page_run::run_page(resources, "", more);
  EXPECT_TRUE(run->ctx);
  if (!run->ctx) return {};
  auto raw = page_resources_dictionary(*run->resolver, pdf::PlainRef{3, 0});
  EXPECT_TRUE(raw.has_value());
  if (!raw) return {};
  std::vector<std::string> out;
  for (const auto& [key, value] : shading_entries(*raw, *run->resolver)) {
    const auto* dict = value.get_if<pdf::Dictionary>();
    const pdf::Primitive* type = dict ? pdf::dictionary_get(*dict, "ShadingType") : nullptr;
    const std::optional<double> n = type ? lenient_number(*type) : std::nullopt;
    out.push_back(key + ":" + (n ? std::to_string(static_cast<int>(*n)) : "?"));
  }
  return out;
}

TEST(NamedResources, ShadingsDirectOrByReference) {
  const std::vector<pdf2ofd_fixtures::Obj> objects = {
      {5, "<< /A 6 0 R /B << /ShadingType 2 >> /C 9 0 R >>"},
      {6, "<< /ShadingType 3 >>"},
      {7, "[6 0 R << /ShadingType 1 >>]"},
  };
  const struct {
    const char* what;
    std::string resources;
    std::vector<std::string> entries;
  } cases[] = {
      {"a dictionary given directly", "/Shading << /A 6 0 R /B << /ShadingType 2 >> >>", {"A:3", "B:2"}},
      {"a dictionary by reference, an entry to nothing left out", "/Shading 5 0 R", {"A:3", "B:2"}},
      {"an array by reference, keyed by position", "/Shading 7 0 R", {"0:3", "1:1"}},
      {"a reference to nothing", "/Shading 9 0 R", {}},
      // The key is the name a content operand "/A#20B" or "/A B" reads.
      {"a key spelled with an escape", "/Shading << /A#20B 6 0 R >>", {"A B:3"}},
      {"no /Shading", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shading_list(c.resources, objects), c.entries);
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::named_resources_test
