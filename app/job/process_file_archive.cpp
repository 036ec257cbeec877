// Modes ofda (bring a file to OFD/A: plain conversion when it complies and
// is unsigned, repair otherwise) and meta (apply the job's metadata patch).
// Both open the input as a package, change it in memory, serialise it and
// write the output last; the input file is never touched before that.
#include <fmt/format.h>

#include "app/job/process_file.h"
#include "app/job/process_file_impl.h"
#include "archive/check/signature_summary.h"
#include "archive/repair/font_resolver.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"

namespace ofd::app::detail {
namespace {

// A document carries a signature record holding at least one signature,
// or OFD.xml names a signature list that the package lacks.
bool has_signatures(const OfdPackage& package) { return archive::is_signed_package(package); }

JobResult fail_with(std::string_view what, const OfdError& error) {
  return fail_result(fmt::format("{}{}", what, display_ofd_error(error)));
}

// Serialises and writes the package; "写出失败：{}" for either step.
std::optional<JobResult> write_package_output(const OfdPackage& package, const std::string& output,
                                             const JobConfig& job) {
  auto bytes = write_package(package);
  if (!bytes) return fail_with("写出失败：", bytes.error());
  return write_output(output, *bytes, job);
}

std::vector<std::string> format_key_value_pairs(const std::vector<RepairAction>& actions) {
  std::vector<std::string> texts;
  texts.reserve(actions.size());
  for (const RepairAction& a : actions) texts.push_back(fmt::format("{}:{}", a.id, a.target));
  return texts;
}

// The check of the package just serialised, read back from memory; none
// when it does not open or the check fails.
std::optional<ComplianceReport> check_repaired_package(std::span<const std::uint8_t> bytes,
                                                       OfdaEngine& engine) {
  auto reread = read_package(bytes);
  if (!reread) return std::nullopt;
  auto report = engine.check(*reread);
  if (!report) return std::nullopt;
  return std::move(*report);
}

}  // namespace

JobResult process_ofda(std::span<const std::uint8_t> input, const std::string& output,
                       const JobConfig& job, const fonts::SystemFontIndex* font_index,
                       const JobServices& services) {
  if (!services.ofda) return service_unavailable(JobMode::Ofda);
  OfdaEngine& engine = *services.ofda;
  if (is_encrypted_package(input)) return fail_result("加密文档不支持归档处理：请先解密后再转换");
  auto package = read_package(input);
  if (!package) return fail_with("打开失败：", package.error());
  if (package->bodies.size() >= 2)
    return fail_result(fmt::format("多文档包（DocBody {} 个）不支持归档：请先拆分/合并为单文档",
                                   package->bodies.size()));
  const bool is_signed = has_signatures(*package);
  auto before = engine.check(*package);
  if (!before) return fail_with("合规检测失败：", before.error());
  const bool compliant = report_is_compliant(*before);
  if (is_signed && !job.force_repair_signed)
    return Early{std::string(kStatusSkip),
                 "已签名文档：修复将使原签名失效（如需强制修复请在选项中勾选）",
                 OfdaOutcome{compliant, compliant, missing_font_names(*before), {"skipped-signed"}}};

  base::SharedBuffer fallback = services.fallback_font ? services.fallback_font() : nullptr;

  // A compliant unsigned package only needs its document type; a signed
  // one that gets this far (forced) is always repaired, so that its
  // signatures are stripped.
  if (compliant && !is_signed) {
    auto converted = engine.convert(std::move(*package));
    if (!converted) return fail_with("OFD/A 转换失败：", converted.error());
    if (auto failed = write_package_output(*converted, output, job)) return *failed;
    return Produced{{}, OfdaOutcome{true, true, missing_font_names(*before), {"doctype-set"}}, 0};
  }

  RepairOptions options;
  options.fallback_font = std::move(fallback);
  options.embed_fonts = job.embed_fonts;
  options.fix_images = job.fix_images;
  options.strip_signature = is_signed;
  options.record_repair_info = true;
  // Without an index no system font is found.
  const fonts::SystemFontIndex empty_index;
  const fonts::SystemFontIndex& index = font_index ? *font_index : empty_index;
  const FontResolver resolver = archive::index_font_resolver(index);
  auto repaired = engine.repair(std::move(*package), resolver, options);
  if (!repaired) return fail_with("修复失败：", repaired.error());
  auto bytes = write_package(repaired->package);
  if (!bytes) return fail_with("写出失败：", bytes.error());

  std::vector<std::string> actions = format_key_value_pairs(repaired->actions);
  std::vector<std::string> warnings = std::move(repaired->warnings);
  warnings.insert(warnings.end(), actions.begin(), actions.end());
  warnings.push_back(fmt::format("修复动作 {} 项", repaired->actions.size()));
  const std::optional<ComplianceReport> after = check_repaired_package(*bytes, engine);
  const bool after_compliant = after && report_is_compliant(*after);
  if (!after_compliant) warnings.push_back("警告：修复后仍未完全合规（缺字体等项见检测报告）");
  std::vector<std::string> missing = after ? missing_font_names(*after) : std::vector<std::string>();

  if (auto failed = write_output(output, *bytes, job)) return *failed;
  return Produced{std::move(warnings),
                  OfdaOutcome{compliant, after_compliant, std::move(missing), std::move(actions)}, 0};
}

JobResult process_meta(std::span<const std::uint8_t> input, const std::string& output,
                       const JobConfig& job, const JobServices& services) {
  if (!services.meta) return service_unavailable(JobMode::Meta);
  if (is_encrypted_package(input)) return fail_result("加密文档不支持元数据编辑：请先解密后再处理");
  if (!job.meta_patch) return fail_result("未配置元数据补丁（请先在选项区填写要修改的字段）");
  auto package = read_package(input);
  if (!package) return fail_with("打开失败：", package.error());
  if (has_signatures(*package) && !job.force_repair_signed)
    return Early{std::string(kStatusSkip),
                 "已签名文档：修改元数据将使原签名失效（如需包含请在选项中勾选）", std::nullopt};
  auto outcome = services.meta->apply(*package, trimmed_meta_patch(*job.meta_patch));
  if (!outcome) return fail_with("元数据补丁非法：", outcome.error());
  if (auto failed = write_package_output(*package, output, job)) return *failed;

  std::string names;
  for (std::size_t i = 0; i < outcome->changed.size(); ++i) {
    if (i) names += ',';
    names += outcome->changed[i];
  }
  std::vector<std::string> warnings{fmt::format("变更 {} 项：{}", outcome->changed.size(), names)};
  if (outcome->had_signature)
    warnings.push_back("原文档含电子签章：修改后既有签名已失效，如需保持有效请重新签名");
  if (outcome->doc_count > 1)
    warnings.push_back(fmt::format("多文档包（{} 个）：仅更新了首个文档的元数据", outcome->doc_count));
  return Produced{std::move(warnings), std::nullopt, 0};
}

}  // namespace ofd::app::detail
