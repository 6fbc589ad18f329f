// Small glue for GMime inside this layer: one-time library set-up and an owning pointer
// for GObjects. Not part of the layer's contract.
#pragma once

#include <gmime/gmime.h>

#include <memory>
#include <string>

namespace vexra::platform::mailbox {

// Initialises GMime once per process; safe to call from anywhere, any number of times.
void ensure_gmime();

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// A shared, reference-counted hold on a GObject (for objects kept by several values).
template <class T>
std::shared_ptr<T> share_gobject(T* obj) {
  if (obj) g_object_ref(obj);
  return std::shared_ptr<T>(obj, [](T* p) {
    if (p) g_object_unref(p);
  });
}

// Takes a g_malloc'd C string (may be null) into a std::string and frees it.
std::string take_gstring(char* s);

}  // namespace vexra::platform::mailbox
