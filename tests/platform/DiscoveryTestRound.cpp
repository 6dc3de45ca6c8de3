// The round shapes register here, in another file than the polygons and in
// another order than their keys, to show the keys alone decide the order.
#include "tests/platform/DiscoveryTestShapes.h"

namespace geometry {

BORER_REGISTER_TYPE(Shape, Ellipse, "Geometry.Round.Ellipse", 150);
BORER_REGISTER_TYPE(Shape, Circle, "Geometry.Round.Circle", 150);

}  // namespace geometry
