#pragma once
// Headless answers to the consent popups and readers for the program's
// summary. The answers go through the popups' own controls, the way a player
// would: taps on the switches, slider values, then the validate button.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Scene.h"

namespace headless_consent {

enum class PopupAnswer {
  Answered,  ///< the popup validated and closed
  NoPopup,   ///< no such popup is open
  NotReady,  ///< the popup has not started yet (its controls are wired in its start step): step a frame
  Refused,   ///< the validate button did not validate (it stayed disabled)
};

/// "Answered", "NoPopup", "NotReady" or "Refused".
const char* PopupAnswerName(PopupAnswer answer);

/// True while a GDPR consent popup is open.
bool IsConsentPopupOpen(platform::World& world);
/// True while an opt-out popup is open.
bool IsOptOutPopupOpen(platform::World& world);

/// Answers the open GDPR consent popup as a player would: taps each switch that is not on,
/// then presses the validate button.
PopupAnswer AnswerConsentPopup(platform::World& world);

/// Answers the open opt-out popup: the rows of `optedOutModules` at 0, every other row at 1,
/// then presses its validate button. Names that have no row are ignored.
PopupAnswer AnswerOptOutPopup(platform::World& world, const std::vector<std::string>& optedOutModules);

/// The consent file under `dataFolder` as {"law": ..., "status": ..., "modules": {id: bool, ...}}
/// (a null string reads null; "modules" is null when the file's key and value counts differ).
/// Nullopt with `error` when the file is missing or cannot be read.
std::optional<platform::Json> ReadConsentFileSummary(const std::filesystem::path& dataFolder,
                                                     std::string* error = nullptr);
/// The same for the world's consent file, or for the bytes a run that writes nothing to its
/// data folder kept in memory in its place.
std::optional<platform::Json> ReadConsentSummary(platform::World& world, std::string* error = nullptr);

/// Outbox lines counted {"lines": n, "modules": {module identifier: n, ...}, "consent": {consent
/// status: n, ...}}: "Analytics" for the app-events client's lines, "Acquisition" for the
/// attribution client's (another client counts under its own name), and the status each line
/// was allowed under. Unreadable lines count in "lines" only.
platform::Json CountOutboxLines(const std::vector<std::string>& lines);
/// The counts of every line of the outbox file in `dataFolder` (all zero when there is none).
platform::Json OutboxSummary(const std::filesystem::path& dataFolder);
/// The counts of this run's outbox lines, written or kept in memory, with "pending": the
/// analytics events kept in the data folder for a later delivery, and "wholeFolder": the
/// counts of the outbox file, every run's lines.
platform::Json OutboxSummary(platform::World& world);

/// Geolocation requests the consent feature has sent this run (0 without a feature).
int GeolocationRequestCount(platform::World& world);

}  // namespace headless_consent
