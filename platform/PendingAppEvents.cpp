#include "platform/PendingAppEvents.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Scene.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "analytics_pending";
constexpr const char* kSuffix = ".jsonl";

// "analytics_pending-<done>-<offset>.jsonl": both numbers in decimal digits.
bool ParseDeliveringName(const std::string& name, std::size_t* done, std::uintmax_t* offset) {
  const std::string head = std::string(kPrefix) + "-";
  if (name.size() <= head.size() + std::strlen(kSuffix) || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0)
    return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - std::strlen(kSuffix));
  const std::size_t dash = middle.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == middle.size()) return false;
  for (std::size_t i = 0; i < middle.size(); ++i)
    if (i != dash && !std::isdigit(static_cast<unsigned char>(middle[i]))) return false;
  if (dash > 18 || middle.size() - dash - 1 > 18) return false;  // no overflow
  *done = std::stoull(middle.substr(0, dash));
  *offset = std::stoull(middle.substr(dash + 1));
  return true;
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // A last line without its newline was cut short by a power loss: it was never kept.
  return lines;
}

std::optional<nlohmann::ordered_json> ParseRecord(const std::string& line) {
  auto json = nlohmann::ordered_json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

// Whether an outbox record is the delivery of a kept line.
bool SameEvent(const nlohmann::ordered_json& delivered, const nlohmann::ordered_json& kept) {
  return delivered.value("client", "") == kAppEventsOutboxClient &&
         delivered.value("operation", "") == "log_app_event" && delivered.contains("event") &&
         delivered["event"] == kept["event"] && delivered.contains("parameters") &&
         delivered["parameters"] == kept["parameters"];
}

}  // namespace

PendingAppEvents::State PendingAppEvents::Find() const {
  State state;
  if (world_->dataFolder().empty()) return state;
  std::error_code ec;
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(world_->dataFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    std::size_t done = 0;
    std::uintmax_t offset = 0;
    if (name == kFileName) {
      found.push_back(name);
      if (state.path.empty()) state = State{entry.path().string(), 0, std::nullopt};
    } else if (ParseDeliveringName(name, &done, &offset)) {
      found.push_back(name);
      // An interrupted delivery holds the older events: it comes first.
      state = State{entry.path().string(), done, offset};
    }
  }
  if (found.size() > 1)
    Debug::LogWarning("Pending analytics events: more than one file of kept events, using " +
                      fs::path(state.path).filename().string());
  return state;
}

std::vector<std::string> PendingAppEvents::Lines(const State& state, std::size_t* delivered) const {
  *delivered = 0;
  if (state.path.empty()) return {};
  std::string error;
  std::optional<std::string> text = ReadFile(state.path, &error);
  if (!text) {
    Debug::LogWarning("Pending analytics events: " + error);
    return {};
  }
  std::vector<std::string> lines = SplitLines(*text);
  std::size_t done = std::min(state.done, lines.size());
  if (state.outboxOffset) {
    // The app events the outbox got after the offset came from the interrupted delivery, in
    // order; a record that is not the next kept line (one kept in memory only) is passed over.
    std::ifstream outbox(OutboxPath(*world_), std::ios::binary);
    if (outbox) outbox.seekg(static_cast<std::streamoff>(*state.outboxOffset));
    std::string record;
    std::optional<nlohmann::ordered_json> next = done < lines.size() ? ParseRecord(lines[done]) : std::nullopt;
    while (next && outbox && std::getline(outbox, record)) {
      std::optional<nlohmann::ordered_json> r = ParseRecord(record);
      if (!r || !SameEvent(*r, *next)) continue;
      ++done;
      next = done < lines.size() ? ParseRecord(lines[done]) : std::nullopt;
    }
  }
  *delivered = done;
  return lines;
}

std::vector<PendingAppEvents::Event> PendingAppEvents::Load() const {
  std::size_t delivered = 0;
  std::vector<std::string> lines = Lines(Find(), &delivered);
  std::vector<Event> events;
  for (std::size_t i = delivered; i < lines.size(); ++i) {
    std::optional<nlohmann::ordered_json> r = ParseRecord(lines[i]);
    if (!r || !(*r)["event"].is_string()) {
      Debug::LogWarning("Pending analytics events: skipping an unreadable line");
      continue;
    }
    Event e{(*r)["event"].get<std::string>(), std::nullopt};
    if ((*r)["parameters"].is_object()) e.parameters = (*r)["parameters"];
    events.push_back(std::move(e));
  }
  return events;
}

bool PendingAppEvents::Append(const std::string& name, const std::optional<AppEventParameters>& parameters) const {
  if (world_->dataFolder().empty()) return false;
  if (!world_->writesDataFolder()) return true;  // the network keeps it in memory for this run
  State state = Find();
  const std::string path = state.path.empty() ? (world_->dataFolder() / kFileName).string() : state.path;
  const std::string line = OutboxLine(*world_, kAppEventsOutboxClient, "log_app_event", name, parameters);
  std::string error;
  if (!EnsurePrivateFolder(world_->dataFolder().string(), &error) || !AppendLine(path, line, &error)) {
    Debug::LogWarning("Pending analytics events: cannot keep " + name + " for a later run: " + error);
    return false;
  }
  return true;
}

void PendingAppEvents::Deliver(std::size_t count, const std::function<void(std::size_t)>& deliver) const {
  State state = Find();
  // A run that writes nothing delivers in memory and leaves the kept events
  // to the next run that saves.
  if (state.path.empty() || !world_->writesDataFolder()) {
    for (std::size_t i = 0; i < count; ++i) deliver(i);
    return;
  }
  std::size_t delivered = 0;
  Lines(state, &delivered);
  std::error_code ec;
  const std::string outbox = OutboxPath(*world_);
  const std::uintmax_t offset = fs::exists(outbox, ec) ? fs::file_size(outbox, ec) : 0;
  const std::string folder = world_->dataFolder().string();
  const std::string marked = (world_->dataFolder() / (std::string(kPrefix) + "-" + std::to_string(delivered) + "-" +
                                                      std::to_string(ec ? 0 : offset) + kSuffix))
                                 .string();
  // From here on a kill leaves a file that says where this delivery's events begin in the outbox.
  std::string active = marked;
  if (marked != state.path && ::rename(state.path.c_str(), marked.c_str()) != 0) {
    // Delivered all the same; only a kill during this delivery could then bring some back.
    Debug::LogWarning("Pending analytics events: cannot mark the delivery of " + state.path + ": " +
                      std::strerror(errno));
    active = state.path;
  }
  SyncFolder(folder);
  for (std::size_t i = 0; i < count; ++i) deliver(i);
  // The delivered records are on disk before the kept ones are forgotten.
  SyncOutbox(*world_);
  ::unlink(active.c_str());
  SyncFolder(folder);
}

void PendingAppEvents::Discard() const {
  if (!world_->writesDataFolder()) return;
  bool removed = false;
  for (State state = Find(); !state.path.empty(); state = Find()) {
    if (::unlink(state.path.c_str()) != 0) {
      Debug::LogWarning("Pending analytics events: cannot remove " + state.path + ": " + std::strerror(errno));
      return;
    }
    removed = true;
  }
  // Every start with nothing kept comes here: with nothing removed the folder
  // has nothing new to sync, and the start does not wait on the disk for it.
  if (removed) SyncFolder(world_->dataFolder().string());
}

}  // namespace platform
