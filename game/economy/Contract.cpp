/*
 * Sets up a contract's rounded length and advances its progress.
 */
#include "game/economy/Contract.h"

#include "game/economy/GameMath.h"

// For example, 2.25 km becomes 2.2.
Contract::Contract(float sizeKm, int32_t payValue)
    : kmToDig(gamemath::RoundToOneDecimalHalfEven(sizeKm)), dug(0), payment(payValue), completed(false) {}

// Float32 sums drift from exact tenths; completed stays unchanged.
void Contract::Dug() { dug += 0.1f; }
