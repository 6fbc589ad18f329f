// What the main window shows beside the tree: the banner's title, the current view's caption,
// the toolbar and the help label. Opening a view sets the caption; the toolbar and the help
// text follow it; the banner takes what the view puts there.
#pragma once

#include <string>

#include "console/tree.h"

namespace vexra::console {

struct Toolbar {
  bool shown = false;
  bool add = true;
  bool sub = true;  // never disabled
  bool archive = true;
  bool bc_reg = true;
};

// subSetToolbarForNode: the toolbar for a caption, from the toolbar as it was (a view that
// says nothing of a button leaves it as it was).
Toolbar subSetToolbarForNode(const std::string& caption, Toolbar toolbar);

// subSetHelpText: the help label for a caption.
std::string subSetHelpText(const std::string& caption);

// The banner's title from the start until a view sets another.
inline constexpr const char* kStartBanner = "Docvane - Vexra System Management";

class ViewState {
 public:
  // Opens the view of a node key; false (and nothing changes) for a node without a view.
  bool open(const std::string& key);

  const std::string& strViewCaption() const { return caption_; }
  const ViewEntry* view() const { return view_; }
  const Toolbar& toolbar() const { return toolbar_; }
  std::string help() const { return subSetHelpText(caption_); }
  const std::string& banner() const { return banner_; }

 private:
  std::string caption_;
  std::string banner_ = kStartBanner;
  const ViewEntry* view_ = nullptr;
  Toolbar toolbar_;
};

}  // namespace vexra::console
