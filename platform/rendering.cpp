/*
 * Switches a particle burst off once its duration has passed in game time, and lists renderer,
 * label and particle fields, private playback state included, for a state archive.
 */
#include "platform/rendering.h"

#include "platform/time.h"
#include "platform/state_archive.h"

namespace platform {

void ParticleSystem::Play() {
  playing_ = true;
  ++playCount_;
  startTime_ = Time::time();
}

void ParticleSystem::Update() {
  // Strictly greater: a burst of 1 second started at 2.0 still plays at 3.0.
  if (playing_ && Time::time() - startTime_ > duration) playing_ = false;
}


bool MeshRenderer::DescribeState(StateArchive& a) {
  a.Field(shape);
  a.Shared(material);
  a.Field(size);
  return true;
}

bool TextMesh::DescribeState(StateArchive& a) {
  a.Field(text);
  a.Field(color);
  a.Field(characterSize);
  return true;
}

bool ParticleSystem::DescribeState(StateArchive& a) {
  a.Field(color);
  a.Field(duration);
  a.Field(playing_);
  a.Field(playCount_);
  a.Field(startTime_);
  return true;
}

}  // namespace platform
