/*
 * Finds the open popups in a world, works their own sliders and validate buttons, and tells the
 * result from whether the popup's object survives the press. The rest builds JSON summaries: the
 * consent file goes through one parser whether its bytes come from disk or memory, and outbox
 * lines go through one counter whether they come from this run or the whole file. Answering needs
 * a popup that has started, so a caller who gets NotReady steps a frame and asks again.
 */
#include "sdk/consent/HeadlessConsent.h"

#include <algorithm>
#include <fstream>
#include <span>

#include "platform/AppEvents.h"
#include "platform/Files.h"
#include "platform/PendingAppEvents.h"
#include "sdk/consent/ConsentFileCodec.h"
#include "sdk/consent/ConsentFileManager.h"
#include "sdk/consent/ConsentPopups.h"
#include "sdk/consent/UserConsentFeature.h"

namespace headless_consent {

const char* PopupAnswerName(PopupAnswer answer) {
  switch (answer) {
    case PopupAnswer::Answered: return "Answered";
    case PopupAnswer::NoPopup: return "NoPopup";
    case PopupAnswer::NotReady: return "NotReady";
    case PopupAnswer::Refused: return "Refused";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

bool IsConsentPopupOpen(platform::World& world) { return world.FindObjectOfType<GDPRConsentPopup>() != nullptr; }

bool IsOptOutPopupOpen(platform::World& world) { return world.FindObjectOfType<GDPROptOutPopup>() != nullptr; }

PopupAnswer AnswerConsentPopup(platform::World& world) {
  GDPRConsentPopup* popup = world.FindObjectOfType<GDPRConsentPopup>();
  if (!popup) return PopupAnswer::NoPopup;
  platform::Button* validate = popup->validateBtn.get();
  // The popup wires its validate button when it starts; before that a press does nothing.
  if (!validate || validate->onClick.listenerCount() == 0) return PopupAnswer::NotReady;
  // Taken before the press because validating closes the popup: afterwards `popup` may dangle,
  // while this reference turns null. Null after the click therefore means Answered, still set
  // means Refused.
  platform::Ref<platform::GameObject> object(popup->gameObject());
  for (platform::Slider* s : {popup->confirmSlider.get(), popup->consentSlider.get()})
    if (s && s->value() != 1.0f) popup->SliderClick(s);
  validate->Click();
  return object ? PopupAnswer::Refused : PopupAnswer::Answered;
}

PopupAnswer AnswerOptOutPopup(platform::World& world, const std::vector<std::string>& optedOutModules) {
  GDPROptOutPopup* popup = world.FindObjectOfType<GDPROptOutPopup>();
  if (!popup) return PopupAnswer::NoPopup;
  // Found by object name among the popup's child buttons; were there several matches, the last
  // would win.
  platform::Button* validate = nullptr;
  for (platform::Button* b : popup->gameObject()->GetComponentsInChildren<platform::Button>())
    if (b->gameObject()->name == "ValidateButton") validate = b;
  // The rows are built when the popup starts.
  if (!validate || (popup->consents() && popup->sliderList.size() < popup->consents()->size()))
    return PopupAnswer::NotReady;
  platform::Ref<platform::GameObject> object(popup->gameObject());
  // With optedOutModules {"Analytics"} and rows Analytics and Acquisition, the sliders go to 0 and
  // 1. An empty list puts each row's slider at 1.
  for (auto& [name, row] : popup->sliderList) {
    bool out = std::find(optedOutModules.begin(), optedOutModules.end(), name) != optedOutModules.end();
    if (row && row->consentSlider) row->consentSlider->SetValue(out ? 0.0f : 1.0f);
  }
  validate->Click();
  return object ? PopupAnswer::Refused : PopupAnswer::Answered;
}

namespace {

std::optional<platform::Json> ConsentSummaryOf(const std::string& content, std::string* error) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  std::optional<SerializableConsentData> file = ReadConsentFile(bytes, error);
  if (!file) return std::nullopt;

  platform::Json summary = platform::Json::object();
  summary["law"] = file->applicableLaw ? platform::Json(*file->applicableLaw) : platform::Json(nullptr);
  summary["status"] = file->consentStatus ? platform::Json(*file->consentStatus) : platform::Json(nullptr);
  // Keys and values are parallel lists paired by index, so unequal sizes leave no reliable
  // pairing. A repeated key keeps its last value, and a nonzero value reads as true.
  if (file->keys.size() == file->values.size()) {
    platform::Json modules = platform::Json::object();
    for (std::size_t i = 0; i < file->keys.size(); ++i) modules[file->keys[i]] = static_cast<bool>(file->values[i]);
    summary["modules"] = std::move(modules);
  } else {
    summary["modules"] = nullptr;
  }
  return summary;
}

std::string ModuleOfClient(const std::string& client) {
  return client == platform::kAppEventsOutboxClient     ? "Analytics"
         : client == platform::kAttributionOutboxClient ? "Acquisition"
                                                        : client;
}

}  // namespace

std::optional<platform::Json> ReadConsentFileSummary(const std::filesystem::path& dataFolder, std::string* error) {
  // Plain string concatenation adds no separator, so the two constants must bring any they need.
  std::string path = dataFolder.string() + TamsaSDK::ConsentFileManager::folder_name +
                     TamsaSDK::ConsentFileManager::file_name;
  std::optional<std::string> content =
      platform::ReadFile(path, error, TamsaSDK::ConsentFileManager::max_file_bytes);
  if (!content) return std::nullopt;
  return ConsentSummaryOf(*content, error);
}

std::optional<platform::Json> ReadConsentSummary(platform::World& world, std::string* error) {
  // Bytes kept in memory win; the file is then not opened.
  if (const std::string* kept = TamsaSDK::ConsentFileManager::KeptInMemory(world)) return ConsentSummaryOf(*kept, error);
  return ReadConsentFileSummary(world.dataFolder(), error);
}

platform::Json CountOutboxLines(const std::vector<std::string>& lines) {
  platform::Json modules = platform::Json::object();
  platform::Json consent = platform::Json::object();
  for (const std::string& line : lines) {
    // With exceptions off, a malformed line parses to a discarded value, which is not an object,
    // so one bad line is skipped and the count goes on.
    platform::Json record = platform::Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!record.is_object() || !record["client"].is_string()) continue;
    const std::string module = ModuleOfClient(record["client"].get<std::string>());
    modules[module] = modules.value(module, 0) + 1;
    const std::string status = record["consent"].is_string() ? record["consent"].get<std::string>() : "none";
    consent[status] = consent.value(status, 0) + 1;
  }
  return platform::Json{{"lines", lines.size()}, {"modules", modules}, {"consent", consent}};
}

platform::Json OutboxSummary(const std::filesystem::path& dataFolder) {
  std::vector<std::string> lines;
  std::ifstream in(dataFolder / "outbox.jsonl");
  // A missing file leaves the stream failed, so the loop body never runs and the counts stay zero.
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return CountOutboxLines(lines);
}

platform::Json OutboxSummary(platform::World& world) {
  platform::Json summary = CountOutboxLines(platform::OutboxLinesThisRun(world));
  summary["pending"] = platform::PendingAppEvents(world).Load().size();
  // Lines of this run that were written to the file count here too, so the two sets of counts must
  // not be added together.
  summary["wholeFolder"] = OutboxSummary(world.dataFolder());
  return summary;
}

int GeolocationRequestCount(platform::World& world) {
  int count = 0;
  for (platform::Component* c : world.Components())
    if (auto* feature = dynamic_cast<TamsaSDK::UserConsentFeature::UserConsentFeature*>(c))
      count += feature->geolocationRequests();
  return count;
}

}  // namespace headless_consent
