// The template editor: the rows of TEMPLATES, each edit stored at once. Rows travel as
// {type, description, file_name, path, file_type, doc_map}. The running server's template
// records take the edits when they are loaded again.
//   templates.load   {}                      -> {caption, rows}
//   templates.save   {type, description, file_name, path, doc_map} -> {row}
//                    the file name and the map without white space around them; the file type
//                    follows the file name's extension; an empty map is the type
//   templates.browse {type, path}            -> {chosen, row}  host open-file dialog; the file
//                    chosen is stored in the row at once, whether or not the page that asked
//                    is still there; refused: a file whose name is not UTF-8, begins or ends
//                    with white space or holds a line break (it could not be stored as it is)
//   templates.add    {}                      -> {row}   the first free "TEMPLATE-n"
//   templates.remove {type}                  -> {removed}  fixed templates are kept
#pragma once

#include "console/api.h"

namespace vexra::console {

void register_templates_calls(ApiTable& table);

}  // namespace vexra::console
