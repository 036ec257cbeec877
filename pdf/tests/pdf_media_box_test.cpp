// MediaBox inheritance along the page tree, and the bound on looping chains.
#include "pdf/core/media_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ofd::pdf::pdf_media_box_test {
namespace {

// A page-tree node as a test stands it up: intermediate nodes carry an
// optional MediaBox and parent; a leaf in the parent chain offers nothing.
struct Node {
  // The member order matters because the tests fill nodes with brace lists: kind, box, parent.
  bool intermediate = true;
  std::optional<Rectangle> media_box;
  const Node* parent = nullptr;
};

// Runs page_media_box over raw node pointers. The first lambda gives a node's own box and the
// second its parent, where an empty optional ends the climb.
PdfResult<Rectangle> climb(const std::optional<Rectangle>& own, const Node* parent) {
  return page_media_box(
      own, parent, [](const Node* n) { return n->intermediate ? n->media_box : std::nullopt; },
      [](const Node* n) -> std::optional<const Node*> {
        // A leaf ends the climb even when it has a parent. In the table below, leaf_as_parent sits
        // under a root with a box, and the result is still a missing entry.
        if (!n->intermediate || n->parent == nullptr) return std::nullopt;
        return n->parent;
      });
}

const Rectangle kLetter{0, 0, 612, 792};
const Rectangle kA4{0, 0, 595.28f, 841.89f};
// The corners are in reverse order on purpose: the lookup hands the box on as stored, so putting
// corners in order is left to its callers.
const Rectangle kSwapped{612, 792, 0, 0};

TEST(PageMediaBox, NearestBoxWins) {
  Node root{true, kA4, nullptr};
  Node middle{true, std::nullopt, &root};
  Node with_box{true, kLetter, &root};
  Node bare_root{true, std::nullopt, nullptr};
  Node bare_middle{true, std::nullopt, &bare_root};
  Node leaf_as_parent{false, kLetter, &root};  // a page where a node should be
  Node swapped{true, kSwapped, nullptr};

  struct Case {
    const char* what;
    std::optional<Rectangle> own;
    const Node* parent;
    std::optional<Rectangle> box;  // none: MissingEntry
  };
  const std::vector<Case> cases = {
      {"the page's own box beats its parent's", kLetter, &root, kLetter},
      {"the parent's box", std::nullopt, &with_box, kLetter},
      {"the root's box through a bare parent", std::nullopt, &middle, kA4},
      {"no box anywhere", std::nullopt, &bare_middle, std::nullopt},
      {"no parent at all", std::nullopt, nullptr, std::nullopt},
      {"a page as parent ends the climb", std::nullopt, &leaf_as_parent, std::nullopt},
      {"corners stay as stored", std::nullopt, &swapped, kSwapped},
  };
  for (const auto& c : cases) {
    const auto r = climb(c.own, c.parent);
    if (c.box) {
      EXPECT_EQ(r, *c.box) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(fmt_pdf_read_error(r.error()),
                "Field /MediaBox is missing in dictionary for type Page.")
          << c.what;
    }
  }
}

TEST(PageMediaBox, LoopingParentChainEndsWithAnError) {
  Node a{true, std::nullopt, nullptr};
  Node b{true, std::nullopt, &a};
  // The link is closed after both nodes exist, giving a to b to a with no box anywhere. Without a
  // depth limit the climb would never end.
  a.parent = &b;
  const auto r = climb(std::nullopt, &a);
  ASSERT_FALSE(r);
  EXPECT_EQ(fmt_pdf_read_error(r.error()), "page tree deeper than 256 levels (kMaxPageTreeDepth)");

  Node self{true, std::nullopt, nullptr};
  // The shortest possible loop, a node that is its own parent.
  self.parent = &self;
  EXPECT_FALSE(climb(std::nullopt, &self));
}

TEST(PageMediaBox, DeepButFiniteChainsStillInherit) {
  // The chain has exactly as many nodes as the limit allows and the box is on the last, so a bound
  // that is one too strict fails here. The nodes point into the vector, which must not grow once
  // they are linked.
  std::vector<Node> chain(kMaxPageTreeDepth);
  chain.back().media_box = kLetter;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].parent = &chain[i + 1];
  EXPECT_EQ(climb(std::nullopt, &chain.front()), kLetter);
}

TEST(PageMediaBox, WorksOverSharedHandles) {
  struct Shared {
    std::optional<Rectangle> box;
    std::shared_ptr<Shared> parent;
  };
  auto root = std::make_shared<Shared>(Shared{kA4, nullptr});
  auto kid = std::make_shared<Shared>(Shared{std::nullopt, root});
  const auto r = page_media_box(
      std::nullopt, kid, [](const std::shared_ptr<Shared>& n) { return n->box; },
      [](const std::shared_ptr<Shared>& n) -> std::optional<std::shared_ptr<Shared>> {
        // The handle type is a template matter: a null shared pointer is turned into an empty
        // optional here, so the climb stops at the root.
        if (!n->parent) return std::nullopt;
        return n->parent;
      });
  EXPECT_EQ(r, kA4);
}

}  // namespace
}  // namespace ofd::pdf::pdf_media_box_test
