/*
 * Keeps one process-wide list of component types and answers lookups by name or by C++ type with a
 * linear scan. Member lookups start at a type and climb its chain of bases, resolving each base
 * through the registry at call time, so a base may be registered after the types that inherit from
 * it.
 */
#include "engine/reflection.h"

namespace kostka {

TypeRegistry& TypeRegistry::instance() {
  static TypeRegistry r;
  return r;
}

TypeInfo& TypeRegistry::add(std::string name, std::type_index cppType) {
  for (auto& t : types_)
    if (t->name == name) return *t;
  // Each entry has its own allocation, so references handed out earlier stay valid when types_
  // grows.
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->cppType = cppType;
  types_.push_back(std::move(info));
  return *types_.back();
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  for (auto& t : types_)
    if (t->name == name) return t.get();
  return nullptr;
}

const TypeInfo* TypeRegistry::find(std::type_index cppType) const {
  for (auto& t : types_)
    if (t->cppType == cppType) return t.get();
  return nullptr;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& t : types_) out.push_back(t.get());
  return out;
}

const TypeInfo* TypeInfo::baseType() const {
  // typeid(void) marks a type without a base; an unregistered base also gives null and ends the
  // climb.
  return base == typeid(void) ? nullptr : TypeRegistry::instance().find(base);
}

// The nearest declaration wins: a field here hides one of the same name in a base.
const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->baseType())
    for (auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->baseType())
    for (auto& m : t->methods)
      if (m.name == n) return &m;
  return nullptr;
}

bool TypeInfo::isA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->baseType())
    if (t == &other) return true;
  return false;
}

}  // namespace kostka
