// The console's tree of views: its 25 nodes, and the view each node with one opens (its
// caption, the page module that shows it, the page of the original window).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexra::console {

struct TreeNode {
  std::string key;
  std::string text;
  std::string parent;  // empty for a root
  std::string image;
};

// What a view does to the banner's title when it opens.
enum class BannerTitle {
  caption,    // the view's caption
  templates,  // "Templates"
  unchanged,  // left as the view before set it
};

struct ViewEntry {
  std::string key;      // the node's key
  std::string caption;  // strViewCaption: the view's identity
  std::string module;   // views/<module>.js
  int page = 0;
  BannerTitle banner = BannerTitle::caption;
};

// The nodes in the order they are added (a child after its parent).
const std::vector<TreeNode>& tree_nodes();
// The views of the nodes that have one.
const std::vector<ViewEntry>& view_table();
// The view of a node key (exact), or null for a group or root node or an unknown key.
const ViewEntry* find_view(std::string_view key);

}  // namespace vexra::console
