#pragma once
// A dig contract: how many km the machine is asked to dig and what it pays.
// A plain value record, copied on assignment and when handed to the machine.
#include <cstdint>

struct Contract {
  float kmToDig = 0;     ///< contract length in km, rounded to one decimal
  float dug = 0;         ///< km dug so far
  int32_t payment = 0;   ///< money promised for the contract
  bool completed = false;

  Contract() = default;
  /// `sizeKm` is kept rounded to one decimal (halves to the even neighbour,
  /// worked in double precision); `payValue` is kept as given.
  Contract(float sizeKm, int32_t payValue);

  /// Adds 0.1 km to `dug`.
  void Dug();
};
