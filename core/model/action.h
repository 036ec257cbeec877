// Action: what a page object does on a pointer event.
//
//   <ofd:Actions>
//     <ofd:Action Event="CLICK"><ofd:Goto><ofd:Dest Type="XYZ" PageID="7"/></ofd:Goto></ofd:Action>
//     <ofd:Action Event="MouseDown"><ofd:URI URI="https://example.org"/></ofd:Action>
//     <ofd:Action><ofd:Sound ResourceID="12"/></ofd:Action>
//   </ofd:Actions>
//
// The model keeps four targets: a Goto destination, a URI, a Sound and a
// Movie. A Goto destination is "#" and a page ID, or an opaque name kept as
// written; a Dest element is kept whole besides (its Type, Left, Top, Right,
// Bottom and Zoom), so a view that opens at a place opens there again.
//
// Well-formed actions of the format that the model does not keep (a Goto to
// a bookmark, a GotoA to an attachment) read as nothing, so that a page
// carrying one stays readable; they are not written back.
//
// Schema: GB/T 33190-2016, Definitions.xsd (CT_Action, CT_Dest).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// In this order; the text written for each: MouseDown, MouseUp, MouseEnter,
// MouseExit, CLICK, PO, DO. GB/T 33190 defines CLICK, PO (the page opens)
// and DO (the document opens); the mouse events are read from files of
// other producers and written back as read.
enum class ActionEvent { MouseDown, MouseUp, MouseEnter, MouseExit, Click, PageOpen, DocumentOpen };

// A place in the document (GB/T 33190 CT_Dest). Numbers that do not read
// are absent rather than an error: a viewer still finds the page.
struct Dest {
  std::optional<std::string> type;        // Type verbatim: XYZ, Fit, FitH, FitV, FitR
  std::optional<std::uint64_t> page_id;   // PageID
  std::optional<double> left;             // Left
  std::optional<double> top;              // Top
  std::optional<double> right;            // Right
  std::optional<double> bottom;           // Bottom
  std::optional<double> zoom;             // Zoom

  friend bool operator==(const Dest&, const Dest&) = default;
};

// Never fails; see Dest.
Dest parse_dest(const XmlElement& element);

// "Dest" with Type, PageID, Left, Top, Right, Bottom, Zoom, each when set.
XmlElement write_dest(const Dest& dest);

namespace action {

struct Goto {
  std::string dest;  // "#<page id>" or an opaque destination name
  // The Dest element the page ID came from; its PageID is the one in
  // `dest` (the writer takes it from there).
  std::optional<Dest> target;
  friend bool operator==(const Goto&, const Goto&) = default;
};

struct Uri {
  std::string uri;
  friend bool operator==(const Uri&, const Uri&) = default;
};

struct Sound {
  std::optional<std::uint64_t> resource_id;
  friend bool operator==(const Sound&, const Sound&) = default;
};

struct Movie {
  std::optional<std::uint64_t> resource_id;
  friend bool operator==(const Movie&, const Movie&) = default;
};

}  // namespace action

// In the variant order Goto, Uri, Sound, Movie. A std::variant whose
// special members and comparison are compiled once, in action.cpp.
using ActionKindVariant = std::variant<action::Goto, action::Uri, action::Sound, action::Movie>;

struct ActionKind : ActionKindVariant {
  using ActionKindVariant::ActionKindVariant;
  using ActionKindVariant::operator=;

  ActionKind();
  ActionKind(const ActionKind&);
  ActionKind(ActionKind&&) noexcept;
  ActionKind& operator=(const ActionKind&);
  ActionKind& operator=(ActionKind&&) noexcept;
  ~ActionKind();

  friend bool operator==(const ActionKind&, const ActionKind&);
};

struct Action {
  ActionEvent event = ActionEvent::Click;
  ActionKind action;

  friend bool operator==(const Action&, const Action&) = default;
};

// The event from Event, ASCII case folded (mousedown, mouseup, mouseenter,
// mouseexit or mouseout, po, do; anything else is Click). The target is the first
// of Goto, URI, Sound, Movie among the children:
//   Goto with Dest attribute       dest verbatim
//   Goto with Dest child PageID    "#" and the page ID, the Dest as target
//                                  (none for the plain Type XYZ and PageID)
//   Goto with only a Bookmark      none (not kept; see above)
//   Goto otherwise                 Xml "元素 <Goto> 缺少必填属性 'Dest'"
//   URI without URI                Xml "元素 <URI> 缺少必填属性 'URI'"
//   Sound, Movie                   ResourceID when it reads
//   only a GotoA                   none (not kept)
//   none of these                  Xml "元素 <Action> 缺少动作目标（Goto/URI/Sound/Movie）"
OfdResult<std::optional<Action>> parse_action(const XmlElement& element);

// "Action" with Event and one target child; a "#<page id>" Goto as a Dest
// child (its target's fields; Type XYZ when there is no target), any other as the
// Dest attribute.
XmlElement write_action(const Action& action);

// The page ID of a "#<id>" destination ("#+7" too); none for a name.
std::optional<std::uint64_t> page_of_dest(std::string_view dest);

// Every Action child of an Actions container, in order, through
// parse_action; the first error is the result. Actions the model does not
// keep are left out.
OfdResult<std::vector<Action>> parse_actions(const XmlElement& container);

// "Actions" with one Action per entry.
XmlElement write_actions(const std::vector<Action>& actions);

// The written text of an event.
std::string_view action_event_text(ActionEvent event);

}  // namespace ofd
