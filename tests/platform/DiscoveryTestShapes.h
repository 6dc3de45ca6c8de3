#pragma once
// Types for the discovery tests, split over two files so registration order
// across translation units is exercised.
#include <memory>
#include <string>

#include "platform/Discovery.h"

namespace geometry {

struct Shape {
  virtual ~Shape() = default;
  virtual std::string Describe() const = 0;
};

// Abstract middle layer: never discovered itself, its concrete children are.
struct Polygon : Shape {
  virtual int Corners() const = 0;
};

struct Square : Polygon {
  std::string Describe() const override { return "square"; }
  int Corners() const override { return 4; }
};

struct Triangle : Polygon {
  std::string Describe() const override { return "triangle"; }
  int Corners() const override { return 3; }
};

// Only constructible from a radius, and only through discovery.
class Circle : public Shape {
 public:
  std::string Describe() const override { return "circle r=" + std::to_string(radius_); }

 private:
  friend class platform::DiscoveryAccess;
  explicit Circle(double radius) : radius_(radius) {}
  double radius_;
};

struct Ellipse : Shape {
  Ellipse() = default;
  explicit Ellipse(double size) : size(size) {}
  std::string Describe() const override { return "ellipse s=" + std::to_string(size); }
  double size = 1.0;
};

// A base with nothing registered under it.
struct Plugin {
  virtual ~Plugin() = default;
};

}  // namespace geometry

BORER_DISCOVERY_ARG(geometry::Shape, double);
