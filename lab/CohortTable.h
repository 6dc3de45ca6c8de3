#pragma once
// A cohort's spread: for every grid point (the swept values and the
// strategy) and every measure, the 10th, 25th, 50th, 75th and 90th
// percentiles over its players, as DIR/percentiles.csv:
//   <swept keys...>,strategy,measure,time,players,reached,p10,p25,p50,p75,p90
// Measures: the play (and, with sittings, calendar) time to each milestone;
// the final money, earnings and levels; and money, earnings and levels at
// every timeline step (`time` holds the play time).
//
// A player who never reached a milestone counts as later than every player
// who did: the percentiles are taken over all players (nearest rank), and
// one that falls among those who never reached it reads "not reached". At a
// timeline step, only the players whose run was still going count (`players`
// says how many): a run ends once its milestones are reached.
#include <optional>
#include <string>
#include <vector>

namespace borer::lab {

struct SweepPlan;
class SweepFolder;

inline constexpr double kPercentiles[] = {10, 25, 50, 75, 90};
/// What a percentile cell says when it falls among the players who never reached.
inline constexpr const char* kNotReached = "not reached";

/// Percentile `p` (0 to 100) by nearest rank of `players` players, of whom
/// those in `reached` (sorted) reached at those values and the rest never;
/// nullopt when the rank falls among the rest (or there is no player).
std::optional<double> CensoredPercentile(const std::vector<double>& reached, size_t players, double p);

/// The table's text for the folder's finished runs of `plan`.
std::string AssemblePercentilesCsv(const SweepPlan& plan, const SweepFolder& folder);

}  // namespace borer::lab
