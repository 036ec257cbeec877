// Seeded damage: the check and the whole repair over packages whose parts
// were damaged byte by byte. Whatever reads as a package must be checked
// and repaired without a crash (the sanitizer build watches memory), and a
// repaired package must write. Fixed seeds, so a failure replays.
#include <gtest/gtest.h>

#include <random>

#include "archive/check/check_ofda.h"
#include "archive/repair/repair_driver.h"
#include "archive/tests/ofda_fixture.h"

namespace ofd::archive::ofda_damage_test {
namespace {

using namespace testing_support;

// The compliant package with every feature the steps walk: templates,
// annotations, attachments, outlines, media, a signature list.
PartTexts rich_parts() {
  PartTexts parts = compliant_parts();
  parts["OFD.xml"] = ofd_xml("OFD", "", "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>");
  parts["Doc_0/Document.xml"] = document_xml(
      "<ofd:Templates><ofd:Template ID=\"9\" BaseLoc=\"Tpls/t.xml\"/></ofd:Templates>"
      "<ofd:Outlines><ofd:OutlineElem Title=\"a\" Dest=\"#1\"/><ofd:OutlineElem Title=\"b\" Dest=\"x.xml\"/></ofd:Outlines>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
      "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>");
  // IDs of their own: the template file and the annotation file are not
  // renumbered by the repair.
  auto with_id = [](std::string xml, std::string_view from, std::string_view to) {
    xml.replace(xml.find(from), from.size(), to);
    return xml;
  };
  parts["Doc_0/Tpls/t.xml"] =
      with_id(with_id(page_xml(kTextObject), "ID=\"2\"", "ID=\"10\""), "ID=\"6\"", "ID=\"11\"");
  parts["Doc_0/Annots/Annotations.xml"] = "<ofd:Annotations" + kNs +
      "><ofd:Page PageID=\"1\"><ofd:FileLoc>a.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>";
  parts["Doc_0/Annots/a.xml"] = "<ofd:PageAnnot" + kNs + "><ofd:Annot Type=\"Link\"><ofd:Appearance Boundary=\"0 0 9 9\">" +
                                with_id(kTextObject, "ID=\"6\"", "ID=\"13\"") + "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  parts["Doc_0/Attachs/Attachments.xml"] = "<ofd:Attachments" + kNs +
      "><ofd:Attachment ID=\"1\" Name=\"m.mp4\"><ofd:FileLoc>m.mp4</ofd:FileLoc></ofd:Attachment></ofd:Attachments>";
  parts["Doc_0/Attachs/m.mp4"] = "video";
  parts["Doc_0/Signs/Signatures.xml"] = "<ofd:Signatures" + kNs +
      "><ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>";
  parts["Doc_0/Signs/Sign_0/Signature.xml"] = "<ofd:Signature" + kNs +
      "><ofd:SignedInfo><ofd:StampAnnot ID=\"1\" PageRef=\"1\" Boundary=\"1 1 9 9\"/></ofd:SignedInfo></ofd:Signature>";
  parts["Doc_0/Signs/Sign_0/SignedValue.dat"] = std::string("\x30\x03\x30\x01\x00", 5);
  return parts;
}

TEST(OfdaDamage, SeededByteDamageNeverBreaksCheckOrRepair) {
  const PartTexts clean = rich_parts();
  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  const std::string bytes_pool = "<>/\"= #0123456789.-+:xX\x80\xff";
  std::size_t repaired = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    PartTexts parts = clean;
    auto it = parts.begin();
    std::advance(it, rng() % parts.size());
    std::string& text = it->second;
    for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0 && !text.empty(); --flips) {
      text[rng() % text.size()] = bytes_pool[rng() % bytes_pool.size()];
    }
    auto pkg = read_package_parts(part_map_of(parts));
    if (!pkg) continue;
    const ComplianceReport report = check_ofda(*pkg);
    EXPECT_GE(report.items.size(), 3u) << "seed " << seed;
    auto outcome = repair_ofda(std::move(*pkg), none,
                               RepairOptions{.embed_fonts = true, .fix_images = true, .strip_signature = true,
                                             .record_repair_info = true});
    if (!outcome) continue;
    ++repaired;
    EXPECT_TRUE(write_package(outcome->package).has_value()) << "seed " << seed << " in " << it->first;
  }
  EXPECT_GT(repaired, 100u);
}

}  // namespace
}  // namespace ofd::archive::ofda_damage_test
