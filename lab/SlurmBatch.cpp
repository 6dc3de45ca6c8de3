/*
 * Writes the bash script of a job array. ChunkRuns cuts the run list into tasks, and Text turns
 * task i into branch i of a case on SLURM_ARRAY_TASK_ID, so the submitted array must cover 0 to
 * tasks.size() - 1.
 */
#include "lab/SlurmBatch.h"

#include <sstream>

namespace borer::lab {

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote is
    // added and the string is reopened.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::vector<std::vector<BatchRun>> ChunkRuns(const std::vector<BatchRun>& runs, size_t perTask) {
  // A step of 0 would never move the loop on. With perTask 2, five runs become chunks of 2, 2 and
  // 1.
  if (perTask == 0) perTask = 1;
  std::vector<std::vector<BatchRun>> tasks;
  for (size_t i = 0; i < runs.size(); i += perTask)
    tasks.emplace_back(runs.begin() + i, runs.begin() + std::min(runs.size(), i + perTask));
  return tasks;
}

std::string BatchScript::Text() const {
  std::ostringstream s;
  s << "#!/bin/bash\n"
       "# A borer sweep's job array: each array task runs its runs one after another.\n"
       "# Submitted with:\n#  ";
  for (const std::string& arg : submitCommand) s << ' ' << ShellQuote(arg);
  // There is no set -e, so a failed run does not stop the ones after it. Exit codes above 128 are
  // read as signals: 143 is recorded as signal 15. The reason is written to a .tmp file and then
  // moved, so a reader does not see half of it.
  s << "\n"
       "# Each run publishes DIR/runs/<id>/ whole; its output goes to DIR/logs/<id>.log and,\n"
       "# when it fails, the reason to DIR/failed/<id>. The task fails when one of its runs did.\n"
       "set -u\n"
       "folder="
    << ShellQuote(folder)
    << "\n"
       "status=0\n"
       "run() {\n"
       "  local id=$1; shift\n"
       "  \"$@\" >\"$folder/logs/$id.log\" 2>&1\n"
       "  local code=$?\n"
       "  if [ \"$code\" -eq 0 ]; then\n"
       "    rm -f \"$folder/failed/$id\"\n"
       "  else\n"
       "    if [ \"$code\" -gt 128 ]; then why=\"signal $((code - 128))\"; else why=\"exit $code\"; fi\n"
       "    printf '%s\\n' \"$why\" >\"$folder/failed/$id.tmp\" && mv -f \"$folder/failed/$id.tmp\" \"$folder/failed/$id\"\n"
       "    echo \"run $id failed ($why); see $folder/logs/$id.log\" >&2\n"
       "    status=1\n"
       "  fi\n"
       "}\n"
       "case \"${SLURM_ARRAY_TASK_ID:-}\" in\n";
  for (size_t t = 0; t < tasks.size(); ++t) {
    s << t << ")\n";
    for (const BatchRun& run : tasks[t]) {
      s << "  run " << ShellQuote(run.id);
      for (const std::string& arg : run.argv) s << ' ' << ShellQuote(arg);
      s << "\n";
    }
    s << "  ;;\n";
  }
  // Catches an unset index as well as one beyond the last task.
  s << "*)\n"
       "  echo \"no such task: '${SLURM_ARRAY_TASK_ID:-}' (this script runs as a Slurm job array)\" >&2\n"
       "  exit 2\n"
       "  ;;\n"
       "esac\n"
       "exit $status\n";
  return s.str();
}

}  // namespace borer::lab
