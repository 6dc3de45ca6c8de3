#pragma once
// Type discovery for the SDK: every concrete type registered under a base (see
// platform/Discovery.h), in declaration order, and the creation of a module's
// scene object from a discovered type.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Discovery.h"
#include "platform/Scene.h"

class AttributeListFinder {
 public:
  template <class Base>
  using Type = platform::TypeInfo<Base>;

  /// Every concrete type derived from `Base` (never `Base` itself), in declaration order; may be empty.
  template <class Base>
  static std::vector<const Type<Base>*> GetAllDerivedTypes() {
    return platform::DiscoveredTypes<Base>();
  }

  /// A new scene object named with the type's full name, placed under `parent`,
  /// carrying a component of `type` (whose creation code runs during the attach).
  template <class Base>
  static platform::GameObject* CreateSceneObjectFromType(const Type<Base>& type, platform::Transform* parent) {
    static_assert(std::is_base_of_v<platform::Component, Base>, "scene objects carry components");
    platform::World& world = parent ? parent->gameObject()->world() : platform::World::Current();
    platform::GameObject* object = world.CreateObject(type.fullName, parent);
    if (std::unique_ptr<Base> component = type.Create())
      object->AddComponent(std::unique_ptr<platform::Component>(component.release()));
    return object;
  }

  /// The full dotted name under which the dynamic type of `object` is registered
  /// for `Base`; the C++ type name when it is not registered.
  template <class Base>
  static std::string FullTypeName(const Base& object) {
    if (const Type<Base>* t = platform::DiscoveredTypeOf<Base>(object)) return t->fullName;
    return typeid(object).name();
  }

  /// The registration of the dynamic type of `object` under `Base`, or null.
  template <class Base>
  static const Type<Base>* TypeOf(const Base& object) {
    return platform::DiscoveredTypeOf<Base>(object);
  }
};
