// The tunnel-layer template lives with the program (app/); the game tests
// compile it here so they lay out the real layers.
#include "app/LayerTemplate.cpp"  // NOLINT(bugprone-suspicious-include)
