#pragma once
// Type discovery: the concrete types derived from a base, in a stable order,
// with their full dotted names, created with no argument or one.
//
// Adding a type is the type plus one registration line beside it, at
// namespace scope in the .cpp (or header) where the type lives:
//
//   BORER_REGISTER_TYPE(TamsaSDK::ModuleTemplate, TamsaSDK::AnalyticsModule,
//                       "TamsaSDK.AnalyticsModule.AnalyticsModule", 100);
//
// No central list names the types. The rules:
//
// * Order. Static initialisation across translation units runs in an order
//   the language leaves open, so the position of a type is never taken from
//   it. Each registration carries an integer order key; DiscoveredTypes lists
//   types by increasing key, equal keys by full name. Declaration order is
//   the order of the keys: leave gaps (100, 200, ...) so a type can go
//   between two others without renumbering.
// * Concrete only. Registering an abstract type, a type not derived from the
//   base, or the base itself does not compile. A type may be registered under
//   several bases (one line each) to be discoverable through each of them.
// * Creation. With no argument when the type is default-constructible; with
//   one argument when its base declares the argument type with
//   BORER_DISCOVERY_ARG(Base, Arg) (in the base's header, right after the
//   base) and the type is constructible from it. Constructors may be
//   private or protected when the type befriends platform::DiscoveryAccess.
// * Linking. A registration runs from a static object in the type's own
//   object file. A linker pulls an object file out of a static library only
//   when something else needs one of its symbols, and nothing names a
//   discovered type, so such a file would be dropped with its registration.
//   Libraries that hold registered types are therefore linked whole
//   (CMake: $<LINK_LIBRARY:WHOLE_ARCHIVE,lib>, GNU ld: --whole-archive);
//   registrations compiled straight into an executable need nothing.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform {

/// The constructor argument of discovered types of `Base` (void: none). Specialise with BORER_DISCOVERY_ARG.
template <class Base>
struct DiscoveryArg {
  using type = void;
};

/// Befriend this to let discovery reach non-public constructors.
class DiscoveryAccess {
 public:
  template <class T, class... A>
  static T* New(A&&... args) {
    return new T(std::forward<A>(args)...);
  }

 private:
  template <class T, class... A>
  static auto Probe(int) -> decltype(::new T(std::declval<A>()...), std::true_type{});
  template <class T, class... A>
  static std::false_type Probe(...);

 public:
  /// True when T can be built from A... here (public constructors, or any for a befriending type).
  template <class T, class... A>
  static constexpr bool kConstructible = decltype(Probe<T, A...>(0))::value;
};

namespace discovery_detail {
struct NoArg {};
}  // namespace discovery_detail

template <class Base>
struct TypeInfo {
  using Arg = typename DiscoveryArg<Base>::type;
  // What Create(arg) takes: the declared type, or a placeholder when there is none.
  using ArgParam = std::conditional_t<std::is_void_v<Arg>, discovery_detail::NoArg, Arg>;

  std::string fullName;   ///< "TamsaSDK.AnalyticsModule.AnalyticsModule"
  std::string shortName;  ///< "AnalyticsModule", the part after the last dot
  int order = 0;          ///< the registration's order key
  std::type_index type;   ///< the C++ type
  std::unique_ptr<Base> (*createDefault)() = nullptr;
  std::unique_ptr<Base> (*createWithArg)(ArgParam) = nullptr;

  /// True when Create() can build this type.
  bool CanCreate() const { return createDefault != nullptr; }
  /// True when Create(arg) can build this type.
  bool CanCreateWithArg() const { return createWithArg != nullptr; }
  /// A new instance built without arguments, or null when the type has no such constructor.
  std::unique_ptr<Base> Create() const { return createDefault ? createDefault() : nullptr; }
  /// A new instance built from `arg`, or null when the type has no such constructor.
  std::unique_ptr<Base> Create(ArgParam arg) const {
    return createWithArg ? createWithArg(std::forward<ArgParam>(arg)) : nullptr;
  }
};

namespace discovery_detail {

// One list per base. A function-local static is ready whenever the first
// registration runs, whatever the initialisation order of the files.
template <class Base>
std::vector<std::unique_ptr<TypeInfo<Base>>>& Registry() {
  static std::vector<std::unique_ptr<TypeInfo<Base>>> entries;
  return entries;
}

// Reports a clash of two types under one name (the registry keeps both).
void ReportDuplicate(std::string_view fullName);

}  // namespace discovery_detail

/// Registers `Derived` under `Base`; use BORER_REGISTER_TYPE instead of calling this.
template <class Base, class Derived>
bool RegisterType(std::string_view fullName, int order) {
  static_assert(std::is_base_of_v<Base, Derived> && !std::is_same_v<Base, Derived>,
                "a discovered type must derive from its base");
  static_assert(!std::is_abstract_v<Derived>, "abstract types are never discovered");
  using Info = TypeInfo<Base>;
  using Arg = typename Info::Arg;
  constexpr bool byDefault = DiscoveryAccess::kConstructible<Derived>;
  constexpr bool byArg = [] {
    if constexpr (std::is_void_v<Arg>) return false;
    else return DiscoveryAccess::kConstructible<Derived, Arg>;
  }();
  static_assert(byDefault || byArg,
                "a discovered type needs a constructor without arguments or from its base's discovery argument");

  auto& entries = discovery_detail::Registry<Base>();
  for (const auto& e : entries) {
    if (e->type == std::type_index(typeid(Derived))) return true;  // the same line seen twice
    if (e->fullName == fullName) discovery_detail::ReportDuplicate(fullName);
  }
  auto info = std::make_unique<Info>(Info{std::string(fullName), {}, order, std::type_index(typeid(Derived))});
  auto dot = fullName.rfind('.');
  info->shortName = std::string(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
  if constexpr (byDefault) {
    info->createDefault = [] { return std::unique_ptr<Base>(DiscoveryAccess::New<Derived>()); };
  }
  if constexpr (byArg) {
    info->createWithArg = [](typename Info::ArgParam arg) {
      return std::unique_ptr<Base>(DiscoveryAccess::New<Derived>(std::forward<typename Info::ArgParam>(arg)));
    };
  }
  entries.push_back(std::move(info));
  return true;
}

/// Every type registered under `Base`, by order key, then full name.
template <class Base>
std::vector<const TypeInfo<Base>*> DiscoveredTypes() {
  std::vector<const TypeInfo<Base>*> out;
  for (const auto& e : discovery_detail::Registry<Base>()) out.push_back(e.get());
  std::sort(out.begin(), out.end(), [](const TypeInfo<Base>* a, const TypeInfo<Base>* b) {
    return a->order != b->order ? a->order < b->order : a->fullName < b->fullName;
  });
  return out;
}

/// The first discovered type under `Base` whose full or short name is `name`, or null.
template <class Base>
const TypeInfo<Base>* FindDiscoveredType(std::string_view name) {
  for (const TypeInfo<Base>* t : DiscoveredTypes<Base>())
    if (t->fullName == name) return t;
  for (const TypeInfo<Base>* t : DiscoveredTypes<Base>())
    if (t->shortName == name) return t;
  return nullptr;
}

/// The registration under `Base` of the dynamic type of `object` (for its full name in log lines), or null.
template <class Base>
const TypeInfo<Base>* DiscoveredTypeOf(const Base& object) {
  const std::type_index type(typeid(object));
  for (const auto& e : discovery_detail::Registry<Base>())
    if (e->type == type) return e.get();
  return nullptr;
}

}  // namespace platform

#define BORER_DISCOVERY_CONCAT_(a, b) a##b
#define BORER_DISCOVERY_CONCAT(a, b) BORER_DISCOVERY_CONCAT_(a, b)

/// Declares the one constructor argument of the discovered types of `Base`; use at global scope.
#define BORER_DISCOVERY_ARG(Base, ArgType) \
  template <>                              \
  struct platform::DiscoveryArg<Base> {    \
    using type = ArgType;                  \
  }

/// Registers concrete `Derived` under `Base` with its full dotted name and order key.
#define BORER_REGISTER_TYPE(Base, Derived, fullName, order)                                   \
  namespace {                                                                                 \
  [[maybe_unused]] const bool BORER_DISCOVERY_CONCAT(borer_registered_type_, __COUNTER__) =   \
      ::platform::RegisterType<Base, Derived>(fullName, order);                               \
  }                                                                                           \
  static_assert(true, "")
