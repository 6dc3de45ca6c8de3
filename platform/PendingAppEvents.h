#pragma once
// App events waiting for the app-events client, kept in the data folder so a
// quit or a crash before the client is ready loses none of them.
//
// The events are lines of one file, in the outbox's line format (see
// OutboxLine in AppEvents.h), appended and synced one by one. The file is
// "analytics_pending.jsonl" while nothing is being delivered. A delivery
// first renames it "analytics_pending-<done>-<offset>.jsonl": its first
// <done> lines were delivered before, and the outbox was <offset> bytes long
// when this delivery began. The events are then handed to the client in
// order and the file is removed. A kill in between leaves the renamed file;
// the next run finds the events that already reached the outbox after
// <offset> (the outbox gets no other app event until the kept ones are
// delivered) and delivers only the rest. So each event is delivered once.
//
// Without a data folder the events are not kept (every operation does
// nothing and Load returns none). A world that writes nothing to its data
// folder reads the kept events but never changes the file: Append keeps
// nothing, Deliver only delivers, Discard does nothing.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppEvents.h"

namespace platform {

class PendingAppEvents {
 public:
  struct Event {
    std::string name;
    std::optional<AppEventParameters> parameters;
  };

  explicit PendingAppEvents(World& world) : world_(&world) {}

  /// The kept events still to deliver, oldest first; those a delivery interrupted by a kill
  /// already handed to the client are left out.
  std::vector<Event> Load() const;
  /// Keeps one more event (written and synced before it returns). False, with a warning in the
  /// log, when it could not be written.
  bool Append(const std::string& name, const std::optional<AppEventParameters>& parameters) const;
  /// Delivers the kept events: calls `deliver(i)` for i = 0 .. count-1, where index i is the
  /// i-th event Load() returned (followed by those appended since), then forgets them all.
  void Deliver(std::size_t count, const std::function<void(std::size_t)>& deliver) const;
  /// Forgets every kept event without delivering it.
  void Discard() const;

  /// The file name while nothing is being delivered.
  static constexpr const char* kFileName = "analytics_pending.jsonl";

 private:
  struct State {
    std::string path;  // empty: no kept events
    std::size_t done = 0;
    std::optional<std::uintmax_t> outboxOffset;
  };
  State Find() const;
  /// Lines of the state's file, and how many of them are delivered already.
  std::vector<std::string> Lines(const State& state, std::size_t* delivered) const;

  World* world_;
};

}  // namespace platform
