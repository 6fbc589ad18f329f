// The field-map views and the workflow rules view, over the numbered lists. Rows travel as
// {no, cells}: `no` the stored number (null for a rule placeholder not stored yet), `cells`
// the texts after it. A field-map edit reaches the intake at the next start; a rule edit at
// once (the in-memory rules are read again after each change).
//   maps.load   {map}            -> {caption, titles, rows}     map "SUBMAP" or "ATTACHMAP"
//   maps.save   {map, no, cells} -> {no}                        no null: a new entry
//   maps.remove {map, no}        -> {rows}                      the list as renumbered; refused
//                                                               on SUBMAP, whose entries stay
//   rules.load  {}               -> {caption, titles, choices, rows}
//   rules.save  {no, cells}      -> {no}
//   rules.remove {no}            -> {rows}
#pragma once

#include "console/api.h"

namespace vexra::console {

void register_maps_calls(ApiTable& table);
void register_rules_calls(ApiTable& table);

}  // namespace vexra::console
