/*
 * Keeps one stream description per C++ type and finds the one that applies to a component.
 */
#include "bridge/stream_description.h"

#include <unordered_map>

namespace kostka {
namespace {

// Built on first use, as registrations run during static initialization.
std::unordered_map<std::type_index, StreamDescription>& descriptions() {
  static std::unordered_map<std::type_index, StreamDescription> d;
  return d;
}

}  // namespace

void addStreamDescription(std::type_index type, StreamDescription d) {
  descriptions()[type] = std::move(d);
}

const StreamDescription* streamDescriptionOf(const Component& c) {
  return streamDescriptionOf(c.type());
}

const StreamDescription* streamDescriptionOf(const TypeInfo& type) {
  auto& all = descriptions();
  // Walks from the type up through its bases and stops at the first description; entries of bases
  // further up are not merged in.
  for (const TypeInfo* t = &type; t; t = t->baseType()) {
    auto it = all.find(t->cppType);
    if (it != all.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace kostka
