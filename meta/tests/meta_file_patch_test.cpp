// MetaFilePatch, the record the workbook import hands to the batch: its
// JSON forms, their refusals, and the round trip through its JSON writer.
#include "meta/meta_patch.h"

#include <gtest/gtest.h>

namespace meta_file_patch_test {
namespace {

using namespace ofd::meta;
using Json = nlohmann::json;

// Holding the record and the refusal in one string lets a single comparison cover both outcomes,
// and the "error: " prefix keeps a refusal from matching a record.
struct Decode {
  const char* what;
  const char* json;
  const char* result;  // the record written back as JSON, or "error: ..."
};

// Decodes and writes back, so each row tests reader and writer together. The dump has no spaces
// and follows the writer's member order: title comes before subject, whatever order the input had.
std::string decoded(const char* text) {
  auto patch = meta_file_patch_from_json(Json::parse(text));
  return patch ? meta_file_patch_json(*patch).dump() : "error: " + patch.error();
}

TEST(MetaFilePatchDecode, ObjectAndArrayForms) {
  // The array form of a patch goes by position: in ["T",null,"S"] the null leaves the second
  // member out and "S" lands in subject. An outer array may stop after the file, but zero or three
  // elements are refused.
  const Decode rows[] = {
      {"object", R"({"patch":{"title":"T"},"file":"/a.ofd","other":1})",
       R"({"file":"/a.ofd","patch":{"title":"T"}})"},
      {"missing patch is the empty patch", R"({"file":"a"})", R"({"file":"a","patch":{}})"},
      {"patch in array form", R"({"file":"a","patch":["T",null,"S"]})",
       R"({"file":"a","patch":{"title":"T","subject":"S"}})"},
      {"array form", R"(["a",{"customDatas":[["k","v"]],"autoModDate":false}])",
       R"({"file":"a","patch":{"customDatas":[["k","v"]],"autoModDate":false}})"},
      {"one-element array", R"(["a"])", R"({"file":"a","patch":{}})"},
      {"empty array", "[]", "error: invalid length 0, expected struct MetaFilePatch with 2 elements"},
      {"three elements", R"(["a",{},1])", "error: invalid length 3, expected fewer elements in array"},
      {"missing file", R"({"patch":{}})", "error: missing field `file`"},
      {"file not a string", R"({"file":1})", "error: invalid type: integer, expected a string"},
      {"patch of another type", R"({"file":"a","patch":"x"})",
       "error: invalid type: string, expected struct MetaPatchSpec"},
      {"neither object nor array", "5", "error: invalid type: integer, expected struct MetaFilePatch"},
  };
  // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it.
  for (const Decode& row : rows) EXPECT_EQ(decoded(row.json), row.result) << row.what;
}

}  // namespace
}  // namespace meta_file_patch_test
