/*
 * Keeps one process-wide template list and matches names against a given list by linear scan.
 */
#include "platform/room/templates.h"

namespace kostka::room {
namespace {

WireTemplates& theList() {
  static WireTemplates list;
  return list;
}

}  // namespace

const WireTemplate* findWireTemplate(const WireTemplates& list, std::string_view name) {
  const WireTemplate* folder = nullptr;
  for (const WireTemplate& t : list) {
    if (t.name == name) return &t;
    // The first matching folder listed wins: with "a/" before "a/b/", "a/b/c" gets "a/", unless a
    // later entry is exactly "a/b/c".
    if (!folder && !t.name.empty() && t.name.back() == '/' && name.size() > t.name.size() &&
        name.substr(0, t.name.size()) == t.name)
      folder = &t;
  }
  return folder;
}

// Pointers findWireTemplate returned into the previous list dangle after this.
void setWireTemplates(WireTemplates list) {
  theList() = std::move(list);
}

const WireTemplates& wireTemplates() {
  return theList();
}

}  // namespace kostka::room
