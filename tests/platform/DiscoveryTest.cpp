/*
 * Checks that types registered under a base can be listed, looked up by name or by object, and
 * created at run time. The registrations below and those made beside the round shapes feed one
 * list per base, and the tests only read these lists, so they can run in any order. Listing checks
 * the order, lookup checks which names match, and creation checks that each type offers exactly
 * the constructors it has. The assertions at the end cover the compile-time side.
 */
#include "platform/Discovery.h"

#include <gtest/gtest.h>

#include "tests/platform/DiscoveryTestShapes.h"

namespace geometry {

// Declared out of key order on purpose.
BORER_REGISTER_TYPE(Shape, Square, "Geometry.Square", 200);
// Registered after Square, yet listed before it, because key 100 sorts ahead of 200.
BORER_REGISTER_TYPE(Shape, Triangle, "Geometry.Polygons.Triangle", 100);
// The same type may be discoverable through an intermediate base as well.
BORER_REGISTER_TYPE(Polygon, Square, "Geometry.Square", 1);

}  // namespace geometry

namespace {

using geometry::Shape;

template <class Base>
std::vector<std::string> FullNames() {
  std::vector<std::string> names;
  for (const auto* t : platform::DiscoveredTypes<Base>()) names.push_back(t->fullName);
  return names;
}

using Names = std::vector<std::string>;

TEST(TypeDiscovery, ListsConcreteDerivedTypesByOrderKeyThenName) {
  // Circle and Ellipse share key 150 and come from another file: the tie goes by full name.
  EXPECT_EQ(FullNames<Shape>(), (Names{"Geometry.Polygons.Triangle", "Geometry.Round.Circle",
                                       "Geometry.Round.Ellipse", "Geometry.Square"}));
  // Triangle derives from Polygon too but is registered under Shape alone, so it must not show up
  // here: the registrations fill the list, not the inheritance.
  EXPECT_EQ(FullNames<geometry::Polygon>(), (Names{"Geometry.Square"}));
  EXPECT_TRUE(platform::DiscoveredTypes<geometry::Plugin>().empty());

  std::vector<std::string> shortNames;
  for (const auto* t : platform::DiscoveredTypes<Shape>()) shortNames.push_back(t->shortName);
  EXPECT_EQ(shortNames, (Names{"Triangle", "Circle", "Ellipse", "Square"}));
}

TEST(TypeDiscovery, CreatesWithNoArgumentOrOne) {
  struct Case {
    const char* name;
    const char* withoutArg;  // null: no such constructor
    const char* withArg;     // from 2.5
  } cases[] = {
      {"Triangle", "triangle", nullptr},
      {"Square", "square", nullptr},
      {"Circle", nullptr, "circle r=2.500000"},  // private constructor, reached as a friend
      {"Ellipse", "ellipse s=1.000000", "ellipse s=2.500000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* type = platform::FindDiscoveredType<Shape>(c.name);
    ASSERT_NE(type, nullptr);
    // Called before CanCreate is looked at, so a type without this constructor also proves that
    // Create returns null.
    std::unique_ptr<Shape> plain = type->Create();
    EXPECT_EQ(type->CanCreate(), c.withoutArg != nullptr);
    if (c.withoutArg) {
      ASSERT_NE(plain, nullptr);
      EXPECT_EQ(plain->Describe(), c.withoutArg);
      EXPECT_EQ(std::type_index(typeid(*plain)), type->type);
      EXPECT_EQ(platform::DiscoveredTypeOf<Shape>(*plain), type);
    } else {
      EXPECT_EQ(plain, nullptr);
    }
    std::unique_ptr<Shape> withArg = type->Create(2.5);
    EXPECT_EQ(type->CanCreateWithArg(), c.withArg != nullptr);
    if (c.withArg) {
      ASSERT_NE(withArg, nullptr);
      EXPECT_EQ(withArg->Describe(), c.withArg);
      EXPECT_EQ(std::type_index(typeid(*withArg)), type->type);
    } else {
      EXPECT_EQ(withArg, nullptr);
    }
  }
}

TEST(TypeDiscovery, FindsByFullOrShortName) {
  // Two failed lookups would also compare equal, so the next check for null is what gives this one
  // its meaning.
  EXPECT_EQ(platform::FindDiscoveredType<Shape>("Geometry.Round.Circle"),
            platform::FindDiscoveredType<Shape>("Circle"));
  EXPECT_NE(platform::FindDiscoveredType<Shape>("Circle"), nullptr);
  EXPECT_EQ(platform::FindDiscoveredType<Shape>("Polygon"), nullptr);  // abstract: never registered
  // A name matches whole, as the full or the short one; a tail of the full name is not enough.
  EXPECT_EQ(platform::FindDiscoveredType<Shape>("Round.Circle"), nullptr);
  EXPECT_EQ(platform::FindDiscoveredType<Shape>(""), nullptr);

  // Derives from Shape but has no registration, so a lookup by its dynamic type must come back
  // null.
  struct Unregistered : Shape {
    std::string Describe() const override { return "?"; }
  } unregistered;
  EXPECT_EQ(platform::DiscoveredTypeOf<Shape>(unregistered), nullptr);
}

// What the registration line refuses at compile time.
static_assert(!platform::DiscoveryAccess::kConstructible<geometry::Polygon>, "abstract");
static_assert(!platform::DiscoveryAccess::kConstructible<geometry::Circle>, "radius required");
// Circle's constructor is private, so this holds only because Circle names DiscoveryAccess a
// friend.
static_assert(platform::DiscoveryAccess::kConstructible<geometry::Circle, double>, "friend reaches private");

}  // namespace
