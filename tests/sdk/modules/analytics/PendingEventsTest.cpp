// Events logged after the analytics consent but before the app-events client
// is ready, across kills: a later run delivers each of them once, in order,
// and an opt-out discards them. Each run is a process of its own over one data
// folder; the kills are real SIGKILLs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Json.h"
#include "platform/PendingAppEvents.h"
#include "sdk/modules/analytics/AnalyticsModule.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {
namespace {

using TamsaSDK::AnalyticsModule::AnalyticsModule;

// One start of the program's SDK over `folder`, with the outbox clients.
struct SdkStart {
  explicit SdkStart(const std::string& folder) {
    world.SetDataFolder(folder);
    world.SetLogSink(&log);
    auto asset = std::make_shared<TamsaSDK::TmIDHolder>();
    asset->tenjinIds.APIKey = "key";
    world.resources().RegisterAsset<TamsaSDK::TmIDHolder>(TamsaSDK::kIdentifierAssetName, asset);
    core = TamsaSDK::BuildSdkObject(world, {})->GetComponent<TamsaSDK::TamsaSDKCore>();
    for (platform::Transform* child : core->transform().children())
      if (auto* m = child->gameObject()->GetComponent<AnalyticsModule>()) analytics = m;
    world.Step(kFrame);
  }
  /// Steps until the app-events client has finished starting.
  void UntilClientReady() {
    for (int i = 0; i < 10 && !platform::AppEventsClientFor(world)->IsInitialized(); ++i) world.Step(kFrame);
  }

  platform::CapturingLogSink log;
  platform::World world;
  TamsaSDK::TamsaSDKCore* core = nullptr;
  AnalyticsModule* analytics = nullptr;
};

// Runs `body` in a child process that must end killed by SIGKILL (it kills itself, or `body`
// returns and it is killed then); false when it ended any other way.
bool RunKilled(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The outbox's app events, by name, in order.
std::vector<std::string> Delivered(const std::string& folder) {
  std::vector<std::string> names;
  std::ifstream in(folder + "/outbox.jsonl");
  for (std::string line; std::getline(in, line);) {
    auto r = platform::Json::parse(line);
    if (r["operation"] == "log_app_event") names.push_back(r["event"].get<std::string>());
  }
  return names;
}

// Wraps the outbox client and kills the process once `killAfter` events reached the outbox.
class KillingClient : public platform::AppEventsClient {
 public:
  KillingClient(std::shared_ptr<platform::AppEventsClient> real, int killAfter) : real_(std::move(real)), left_(killAfter) {}
  bool IsInitialized() const override { return real_->IsInitialized(); }
  void Init(std::function<void()> done, std::function<void(bool)> visibility) override {
    real_->Init(std::move(done), std::move(visibility));
  }
  void ActivateApp() override { real_->ActivateApp(); }
  void LogAppEvent(const std::string& name, std::optional<float> value,
                   const std::optional<platform::AppEventParameters>& parameters) override {
    real_->LogAppEvent(name, value, parameters);
    if (--left_ == 0) ::raise(SIGKILL);
  }

 private:
  std::shared_ptr<platform::AppEventsClient> real_;
  int left_;
};

const std::vector<std::string> kEvents = {"e1", "e2", "e3", "e4", "e5"};

// The first run: consent granted, the events logged while the client is still starting, killed.
void LogBeforeReadinessAndDie(const std::string& folder) {
  ASSERT_TRUE(RunKilled([&] {
    SdkStart run(folder);
    run.analytics->ConsentUpdate(true);
    for (const auto& e : kEvents) run.core->AnalyticsTrackEvent(e, TamsaSDK::Parameters{{"name", TamsaSDK::Value(e)}});
  }));
}

TEST(PendingEvents, KillBeforeTheClientIsReadyThenTheNextStartDeliversEachOnce) {
  borer_test::ScratchFolder folder;
  LogBeforeReadinessAndDie(folder.path());
  EXPECT_EQ(Delivered(folder.path()), std::vector<std::string>{}) << "the client never took them";
  {
    SdkStart second(folder.path());
    second.analytics->ConsentUpdate(true);
    second.UntilClientReady();
    EXPECT_EQ(Delivered(folder.path()), kEvents);
    second.core->AnalyticsTrackEvent("live");
  }
  {
    SdkStart third(folder.path());
    third.analytics->ConsentUpdate(true);
    third.UntilClientReady();
  }
  std::vector<std::string> expected = kEvents;
  expected.push_back("live");
  EXPECT_EQ(Delivered(folder.path()), expected) << "none lost, none doubled";
  // The parameters came through the file unchanged.
  std::ifstream in(folder / "outbox.jsonl");
  bool seen = false;
  for (std::string line; std::getline(in, line);) {
    auto r = platform::Json::parse(line);
    if (r["event"] == "e3") {
      EXPECT_EQ(r["parameters"], platform::Json({{"name", "e3"}}));
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

TEST(PendingEvents, KillDuringTheDeliveryThenTheNextStartDeliversOnlyTheRest) {
  // Killed right after the k-th kept event reached the outbox, with the ones after it waiting.
  for (int k = 1; k <= static_cast<int>(kEvents.size()); ++k) {
    SCOPED_TRACE(k);
    borer_test::ScratchFolder folder;
    LogBeforeReadinessAndDie(folder.path());
    ASSERT_TRUE(RunKilled([&] {
      SdkStart second(folder.path());
      platform::SetAppEventsClient(second.world,
                                   std::make_shared<KillingClient>(platform::MakeOutboxAppEventsClient(second.world), k));
      second.analytics->ConsentUpdate(true);
      second.UntilClientReady();
    }));
    ASSERT_EQ(Delivered(folder.path()).size(), static_cast<std::size_t>(k));
    {
      // This start keeps an event of its own before its client is ready: a name already delivered.
      SdkStart third(folder.path());
      third.analytics->ConsentUpdate(true);
      third.core->AnalyticsTrackEvent("e1");
      third.UntilClientReady();
    }
    std::vector<std::string> expected = kEvents;
    expected.push_back("e1");
    EXPECT_EQ(Delivered(folder.path()), expected);
    SdkStart fourth(folder.path());
    fourth.analytics->ConsentUpdate(true);
    fourth.UntilClientReady();
    EXPECT_EQ(Delivered(folder.path()), expected) << "nothing comes back";
  }
}

TEST(PendingEvents, OptingOutDiscardsTheKeptEvents) {
  borer_test::ScratchFolder folder;
  LogBeforeReadinessAndDie(folder.path());
  {
    SdkStart second(folder.path());
    second.analytics->ConsentUpdate(false);  // refused before any network was started
    EXPECT_TRUE(platform::PendingAppEvents(second.world).Load().empty());
    second.analytics->ConsentUpdate(true);
    second.UntilClientReady();
    second.core->AnalyticsTrackEvent("after");
  }
  EXPECT_EQ(Delivered(folder.path()), std::vector<std::string>{"after"});
  // Refused while the events are kept in this run too.
  {
    SdkStart third(folder.path());
    third.analytics->ConsentUpdate(true);
    third.core->AnalyticsTrackEvent("kept");
    third.analytics->ConsentUpdate(false);
  }
  SdkStart fourth(folder.path());
  fourth.analytics->ConsentUpdate(true);
  fourth.UntilClientReady();
  EXPECT_EQ(Delivered(folder.path()), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace sdk_test
