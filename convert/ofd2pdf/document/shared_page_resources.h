// Page resource files that several pages of one conversion name, parsed
// once and shared while the pages are read apart and drawn on several
// threads.
//
// Before the first page is drawn, the pages to draw are planned: each
// page file is scanned for the resource files it names (core's
// page_resource_locs, each page file once), and each resource part is
// counted every time one of the pages would parse it, however its
// location is spelled (the part found is the key, as in the package
// reader's bound on parts read again). A part counted more than once is
// shared: the first page that needs it parses it under that part's own
// lock (pages needing other parts go on), the others wait for it there
// and take the same set, which nobody changes once it is parsed. When the
// last page counted has taken it, the plan lets go of it: it lives as long
// as the pages drawn with it. A part counted once is parsed by its page
// into the page itself and let go with it, as a page read apart always
// was, so the drawing holds no more than the pages it is drawing and the
// files they share.
//
// The plan is a guess from the markup and never changes what is drawn: a
// page that names a part the plan did not count for it, or one that comes
// for a part after its count is spent, parses the part itself; a part
// counted for a page that never takes it (its page file fails first) is
// held until the drawing ends.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/ofd2pdf/document/ofd2pdf_options.h"
#include "core/error/ofd_error.h"
#include "core/model/ofd_package.h"

namespace ofd::ofd2pdf {

// Called with the resolved path of a page resource file each time one is
// parsed for the drawing, from the thread that parses it (tests count the
// parses with it).
using ResourceFileParsed = std::function<void(std::string_view path)>;

// A page read for drawing: its page file read, the resource files only it
// names read into it, and beside it those it shares with other pages.
struct PageToDraw {
  OfdPage page;
  // By position in page.page_res: the shared set of that resource file
  // (its entry's own resources then empty), else null. Held by the page
  // while it is drawn.
  std::vector<std::shared_ptr<const ResourceSet>> shared;
  // The same sets as the drawing borrows them (render_page_to_target).
  std::vector<const ResourceSet*> read_apart;
};

class SharedPageResources {
 public:
  // Plans the pages `pages` of `package` (read with its page files apart),
  // on the calling thread and a few more while the page files are many.
  // `parsed`, when set, is called for every resource file parsed.
  SharedPageResources(const OfdPackage& package, const std::vector<PagePair>& pages, ResourceFileParsed parsed);

  SharedPageResources(const SharedPageResources&) = delete;
  SharedPageResources& operator=(const SharedPageResources&) = delete;

  // The page `pair` (one of the planned pages) read as core's
  // read_page_file reads it, with the same errors in the same order, but
  // each shared resource file taken from here. Safe to call from several
  // threads at once.
  OfdResult<PageToDraw> read_page(const PagePair& pair);

  // How many resource parts the plan shares.
  std::size_t shared_parts() const { return shared_.size(); }

 private:
  struct Shared {
    std::mutex lock;
    std::size_t takes_left = 0;  // pages counted that have not taken it yet
    bool parsed = false;
    // Once parsed: the set, or the error every page naming it fails with;
    // the set is let go (null) when the last page counted has taken it.
    OfdResult<std::shared_ptr<const ResourceSet>> result = std::shared_ptr<const ResourceSet>();
  };

  // The shared set of `part` for one page, parsed when it is the first to
  // come; null when the plan holds it no longer (the page parses it).
  OfdResult<std::shared_ptr<const ResourceSet>> take(Shared& part, std::string_view document_xml,
                                                     std::string_view loc);
  OfdResult<std::optional<ResourceSet>> parse(std::string_view document_xml, std::string_view loc);

  const OfdPackage& package_;
  ResourceFileParsed parsed_;
  // Made before drawing and only looked up after, so the map itself needs
  // no lock; each part has its own.
  std::unordered_map<const std::vector<std::uint8_t>*, std::unique_ptr<Shared>> shared_;
};

}  // namespace ofd::ofd2pdf
