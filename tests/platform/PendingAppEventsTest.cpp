// The kept app events: what a later run finds, and deliveries cut short at
// every point handing each event to the outbox exactly once.
#include "platform/PendingAppEvents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/Scene.h"
#include "tests/platform/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::AppEventParameters;
using platform::PendingAppEvents;

// A world over a data folder that outlives it, as the runs of one installation.
struct AppRun {
  // Each AppRun starts with a new World, so a later run over the same folder can know only what an
  // earlier one left on disk.
  explicit AppRun(const std::string& folder) {
    world.SetDataFolder(folder);
    world.SetLogSink(&log);
  }
  // Declared before the world, so it is destroyed after it: the world is handed a pointer to this
  // sink.
  platform::CapturingLogSink log;
  platform::World world;
};

// What the outbox client does for a delivered event.
void DeliverToOutbox(platform::World& world, const PendingAppEvents::Event& e) {
  platform::AppendToOutbox(world, platform::kAppEventsOutboxClient, "log_app_event", e.name, e.parameters);
}

// A missing outbox.jsonl gives an empty list, because getline fails at once. A line that is not
// complete JSON makes parse throw, which fails the test.
std::vector<nlohmann::ordered_json> OutboxRecords(const std::string& folder) {
  std::vector<nlohmann::ordered_json> records;
  std::ifstream in(folder + "/outbox.jsonl");
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::ordered_json::parse(line));
  return records;
}

// Keeps file order and duplicates, so comparing the result checks order and count together. Lines
// such as "init" and "connect" are left out.
std::vector<std::string> DeliveredNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& r : OutboxRecords(folder))
    if (r["operation"] == "log_app_event") names.push_back(r["event"].get<std::string>());
  return names;
}

std::vector<std::string> Names(const std::vector<PendingAppEvents::Event>& events) {
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e.name);
  return names;
}

// A type of its own, so EXPECT_THROW accepts only the simulated kill and not some other
// runtime_error.
struct Killed : std::runtime_error {
  Killed() : std::runtime_error("killed") {}
};

TEST(PendingAppEvents, KeptInOrderInTheOutboxLineFormatAndFoundByALaterRun) {
  borer_test::ScratchFolder folder;
  {
    AppRun first(folder.path());
    // Consent has to be set before the first Append, as the law and consent fields are expected in
    // the kept line itself.
    platform::SetOutboxConsent(first.world, platform::kAppEventsOutboxClient, {"GDPR", "OPTIN"});
    PendingAppEvents pending(first.world);
    EXPECT_TRUE(pending.Append("level_up", AppEventParameters{{"level", 3}, {"skin", "gold"}}));
    EXPECT_TRUE(pending.Append("tutorial_done", std::nullopt));
  }
  std::ifstream in(folder / PendingAppEvents::kFileName);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  // ordered_json keeps the keys in the order they were written; plain json would sort them and the
  // key order check below would mean nothing.
  auto record = nlohmann::ordered_json::parse(line);
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "client", "operation", "event", "parameters", "law", "consent"}));
  EXPECT_EQ(record["client"], "app_events");
  EXPECT_EQ(record["operation"], "log_app_event");
  EXPECT_EQ(record["law"], "GDPR");
  EXPECT_EQ(record["consent"], "OPTIN");

  AppRun later(folder.path());
  auto events = PendingAppEvents(later.world).Load();
  ASSERT_EQ(Names(events), (std::vector<std::string>{"level_up", "tutorial_done"}));
  EXPECT_EQ(events[0].parameters, (AppEventParameters{{"level", 3}, {"skin", "gold"}}));
  // An event kept without parameters must come back as an empty optional, not as an empty set of
  // parameters.
  EXPECT_FALSE(events[1].parameters);
}

TEST(PendingAppEvents, DeliveryCutShortAnywhereDeliversEachEventOnceAfterwards) {
  const std::vector<std::string> kept = {"e1", "e2", "e3", "e4", "e5"};
  // The cut: after this many events reached the outbox (kept.size(): after the last one,
  // before the kept file was removed).
  for (std::size_t cut = 0; cut <= kept.size(); ++cut) {
    SCOPED_TRACE(cut);
    borer_test::ScratchFolder folder;
    {
      AppRun first(folder.path());
      // Puts a line in the outbox ahead of the events, so the number of outbox lines is not the
      // number of events delivered.
      platform::AppendToOutbox(first.world, platform::kAppEventsOutboxClient, "init");
      for (const auto& name : kept) PendingAppEvents(first.world).Append(name, AppEventParameters{{"n", name}});
    }
    {
      AppRun second(folder.path());
      PendingAppEvents pending(second.world);
      auto events = pending.Load();
      ASSERT_EQ(events.size(), kept.size());
      EXPECT_THROW(pending.Deliver(events.size(),
                                   [&](std::size_t i) {
                                     // With cut = 2, e1 and e2 reach the outbox and the throw
                                     // comes at i = 2, before e3 is written. With cut = 0 nothing
                                     // is delivered.
                                     if (i == cut) throw Killed();
                                     DeliverToOutbox(second.world, events[i]);
                                     // Only for cut = 5: i never equals 5, so the check above
                                     // cannot fire, and the kill comes right after e5 is written,
                                     // while still inside Deliver.
                                     if (i + 1 == cut && cut == events.size()) throw Killed();
                                   }),
                   Killed);
    }
    {
      // The next start writes lines of its own before its client is ready, and keeps one more
      // event of the same name as one already delivered.
      AppRun third(folder.path());
      // Written between the cut and the next Load, these two lines must not be mistaken for
      // delivered events; one even comes from the same client.
      platform::AppendToOutbox(third.world, platform::kAppEventsOutboxClient, "init");
      platform::AppendToOutbox(third.world, platform::kAttributionOutboxClient, "connect");
      PendingAppEvents pending(third.world);
      // For any cut above 0 the outbox already holds an "e1", so recognising delivered events by
      // name alone would wrongly drop this one.
      pending.Append("e1", AppEventParameters{{"n", "again"}});
      auto events = pending.Load();
      // The undelivered tail, followed by the new event: cut = 2 gives e3, e4, e5, e1, and cut = 5
      // gives just e1.
      std::vector<std::string> expected(kept.begin() + static_cast<std::ptrdiff_t>(cut), kept.end());
      expected.push_back("e1");
      ASSERT_EQ(Names(events), expected);
      pending.Deliver(events.size(), [&](std::size_t i) { DeliverToOutbox(third.world, events[i]); });
    }
    std::vector<std::string> all = kept;
    all.push_back("e1");
    EXPECT_EQ(DeliveredNames(folder.path()), all);
    AppRun fourth(folder.path());
    EXPECT_TRUE(PendingAppEvents(fourth.world).Load().empty()) << "nothing is delivered twice";
    // Once everything is delivered, no file with this text anywhere in its name may remain in the
    // folder.
    for (const auto& entry : fs::directory_iterator(folder.path()))
      EXPECT_EQ(entry.path().filename().string().find("analytics_pending"), std::string::npos) << entry.path();
  }
}

TEST(PendingAppEvents, DiscardForgetsKeptEventsAndAnInterruptedDelivery) {
  borer_test::ScratchFolder folder;
  {
    AppRun first(folder.path());
    PendingAppEvents pending(first.world);
    pending.Append("a", std::nullopt);
    pending.Append("b", std::nullopt);
    // Delivers "a" and is killed before "b", leaving an interrupted delivery on disk for the
    // second run.
    EXPECT_THROW(pending.Deliver(2,
                                 [&](std::size_t i) {
                                   if (i == 1) throw Killed();
                                   DeliverToOutbox(first.world, {"a", std::nullopt});
                                 }),
                 Killed);
  }
  AppRun second(folder.path());
  // Appending before any Load must not lose the interrupted delivery: "b" is still found, ahead of
  // "c".
  PendingAppEvents(second.world).Append("c", std::nullopt);
  EXPECT_EQ(Names(PendingAppEvents(second.world).Load()), (std::vector<std::string>{"b", "c"}));
  PendingAppEvents(second.world).Discard();
  EXPECT_TRUE(PendingAppEvents(second.world).Load().empty());
  // Discard drops only what is still waiting; the "a" already in the outbox stays.
  EXPECT_EQ(DeliveredNames(folder.path()), std::vector<std::string>{"a"});
}

TEST(PendingAppEvents, ALineCutShortByAPowerLossIsNotAnEvent) {
  borer_test::ScratchFolder folder;
  AppRun run(folder.path());
  PendingAppEvents pending(run.world);
  pending.Append("whole", std::nullopt);
  // The temporary stream closes at the end of this statement, so the fragment, which has no
  // closing brace or newline, is on disk before Load reads the file.
  std::ofstream(folder / PendingAppEvents::kFileName, std::ios::app) << R"({"time":"2026-12-25T10:00:00.000Z","cli)";
  EXPECT_EQ(Names(pending.Load()), std::vector<std::string>{"whole"});
}

TEST(PendingAppEvents, WithoutADataFolderNothingIsKeptAndDeliveryStillHappens) {
  platform::World world;
  platform::CapturingLogSink log;
  world.SetLogSink(&log);
  PendingAppEvents pending(world);
  EXPECT_FALSE(pending.Append("e", std::nullopt));
  EXPECT_TRUE(pending.Load().empty());
  int delivered = 0;
  // The count passed in drives the callback, so it runs twice even though Load found nothing.
  pending.Deliver(2, [&](std::size_t) { ++delivered; });
  EXPECT_EQ(delivered, 2);
}

}  // namespace
