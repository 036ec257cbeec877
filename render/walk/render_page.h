// The doors into the page renderer.
//
//   render_page_png        package, document, page, options -> PNG bytes
//                          (RGB when every pixel is opaque, else RGBA;
//                          rows Up-filtered: previews and raster
//                          fallbacks show or decode it, nobody stores it)
//   render_page_pixmap     the same -> the raster surface with the page drawn
//   render_page_to_target  the same onto a caller's surface (the PDF
//                          surface), no sizing
//   page_size_mm           the page's PhysicalBox, else the document's
//                          default, else A4
//
// Errors are the user-facing texts, checked in this order:
//   "渲染缩放需为正数（实际 {}）"                              scale not > 0 or NaN
//   "文档索引 {} 不存在"                                        document index
//   "页索引 {} 不存在"                                          page index
//   "第 {} 页的页面文件无法读取: {}"                            a page file that did not read
//                                                               (its position from 1, the reason)
//   "页面尺寸无效（{}mm × {}mm），无法渲染"                     width or height not > 0
//   "画布尺寸 {}×{}px 超出上限（边长≤{}px、总像素≤{}M），请检查文档 PhysicalBox 或调低缩放"
//   "画布创建失败"                                              surface not made
//   "PNG 编码失败: {}"                                          encoder error
// Whatever the walk cannot draw is left out without failing the call. When
// the options collect warnings, each page adds, in this order:
//   kMissingPageFileWarning     its file is named but not in the package
//                               (drawn as what is left of it: templates,
//                               stamps, annotations)
//   the left-out parts below    one for each part it needed and drew
//                               nothing from, each part once: the
//                               document's resource files and the page's
//                               own that were not read (only when the walk
//                               looked up a resource and did not find it:
//                               RenderContext::missed_resources), then
//                               those the walk met, in its order
//   kCompositeBudgetWarning     its composites were cut at the draw budget
// each with the page's position from 1 and the part's package path (the
// budget for the last). A font whose program is missing is not among
// them: its text is drawn in a substitute. The document's signature files
// that the stamp step could not read are warned once, by path alone: into
// the options' document_warnings when the caller collects them there,
// else among the page's warnings, after the page's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ofd_package.h"
#include "render/raster/pixmap_target.h"
#include "render/records/render_target.h"
#include "render/walk/render_options.h"

namespace ofd::render {

// The warning of a page whose composites were cut at kCompositeDrawBudget:
// the page's position from 1 and the budget.
inline constexpr const char* kCompositeBudgetWarning = "第 {} 页的组合对象绘制超过 {} 个，其余组合内容已跳过";

// The warning of a page whose BaseLoc names a part the package lacks: the
// page's position from 1 and the resolved path.
inline constexpr const char* kMissingPageFileWarning = "第 {} 页的页面文件不在包内: {}";

// The parts a page needed and drew nothing from (LeftOutPart of
// render_context.h): the page's position from 1 and the part's path.
inline constexpr const char* kMissingTemplateWarning = "第 {} 页的模板页面文件不在包内: {}";
inline constexpr const char* kUnreadableTemplateWarning = "第 {} 页的模板页面文件无法读取: {}";
inline constexpr const char* kUnparsedTemplateWarning = "第 {} 页的模板页面对象无法解析: {}";
inline constexpr const char* kMissingAnnotationWarning = "第 {} 页的注释文件不在包内: {}";
inline constexpr const char* kUnreadableAnnotationWarning = "第 {} 页的注释文件无法读取: {}";
inline constexpr const char* kUnparsedAnnotationBlockWarning = "第 {} 页的注释页块对象无法解析: {}";
inline constexpr const char* kUnparsedAppearanceWarning = "第 {} 页的注释外观对象无法解析: {}";
inline constexpr const char* kMissingResourceWarning = "第 {} 页的资源文件不在包内: {}";
inline constexpr const char* kUnreadableResourceWarning = "第 {} 页的资源文件无法读取: {}";
inline constexpr const char* kMissingImageWarning = "第 {} 页的图像文件不在包内: {}";
inline constexpr const char* kUnreadableImageWarning = "第 {} 页的图像文件无法读取: {}";
// A seal stamped on the page whose signature value is missing, or reads as
// no signature value at all.
inline constexpr const char* kMissingSignedValueWarning = "第 {} 页的签名值文件不在包内: {}";
inline constexpr const char* kUnreadableSignedValueWarning = "第 {} 页的签名值文件无法读取: {}";

// The document's signature files whose seals are left out: a signature
// description (Signature.xml) missing or not readable, a signature list
// named and missing or not XML. Their stamps' pages are written in them, so
// the warning names only the part's path, once for the document.
inline constexpr const char* kMissingSignatureWarning = "文档的签名描述文件不在包内: {}";
inline constexpr const char* kUnreadableSignatureWarning = "文档的签名描述文件无法读取: {}";
inline constexpr const char* kMissingSignatureListWarning = "文档的签名列表文件不在包内: {}";
inline constexpr const char* kUnreadableSignatureListWarning = "文档的签名列表文件无法读取: {}";

// Width and height in millimetres; only the box's size counts, not its x, y.
std::pair<double, double> page_size_mm(const OfdDocument& doc, const OfdPage& page);

// The canvas side for a millimetre length at a scale: narrowed to 32-bit
// floats, multiplied, rounded half away from zero, at least 1 (NaN too),
// saturating at 4294967295.
std::uint32_t canvas_side(double mm, float scale);

std::expected<PixmapTarget, std::string> render_page_pixmap(const OfdPackage& package,
                                                            std::size_t doc_index,
                                                            std::size_t page_index,
                                                            const RenderOptions& options);

std::expected<std::vector<std::uint8_t>, std::string> render_page_png(const OfdPackage& package,
                                                                      std::size_t doc_index,
                                                                      std::size_t page_index,
                                                                      const RenderOptions& options);

std::expected<void, std::string> render_page_to_target(const OfdPackage& package,
                                                       std::size_t doc_index,
                                                       std::size_t page_index,
                                                       const RenderOptions& options,
                                                       RenderTarget& target);

// The same for a page read apart from the package (its page file read on
// its own, read_page_file of core's package reader): `page` is drawn in
// place of the document's entry `page_index`, which must exist.
// `read_apart[i]`, when there and not null, is the set of the resource
// file page.page_res[i] names, read once for several pages and shared
// (that entry's own resources are then empty): the page is drawn as if it
// held it.
std::expected<void, std::string> render_page_to_target(const OfdPackage& package,
                                                       std::size_t doc_index,
                                                       std::size_t page_index,
                                                       const OfdPage& page,
                                                       const RenderOptions& options,
                                                       RenderTarget& target,
                                                       std::span<const ResourceSet* const> read_apart = {});

}  // namespace ofd::render
