// The general settings view: the 35 rows of the settings grid, each save stored at once in
// memory, in GENERALSETTINGS and (row 35) as the SUB prefix of COUNTERS.
//   settings.load  {}                  -> {caption, rows: [{row, label, type, value}]}
//   settings.save  {row, value}        -> {row, value}   rows of type TEXT, BOOLEAN, DIR
//   settings.edit  {row}               -> {row, value, cancelled}  TEXTEDIT rows, through the
//                                          host's text editor (and, on row 35, a warning first)
#pragma once

#include <string>

#include "console/api.h"

namespace vexra::console {

void register_settings_calls(ApiTable& table);

// What the text editor keeps of a text, typed or pasted: line breaks and ";" stay, the
// characters the key filter swallows (comma, tab, quotes) go.
std::string editor_text(const std::string& text);

}  // namespace vexra::console
