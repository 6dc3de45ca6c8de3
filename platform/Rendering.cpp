/*
 * Starts a particle burst and clears its playing flag once more than `duration` seconds have
 * passed.
 */
#include "platform/Rendering.h"

#include "platform/Time.h"

namespace platform {

void ParticleSystem::Play() {
  playing_ = true;
  ++playCount_;
  startTime_ = Time::time();
}

void ParticleSystem::Update() {
  if (playing_ && Time::time() - startTime_ > duration) playing_ = false;
}


}  // namespace platform
