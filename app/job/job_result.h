// What one file's job answers: the output was written (Produced), or the
// job stopped at a refusal or a failed step (Early).
//
// The job has no error channel of its own: every problem becomes an Early
// result with the status "fail" or "skip" and its message. Warnings that
// arose before a failing step are dropped with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace ofd::app {

// The summary of one archive-mode (ofda) job.
struct OfdaOutcome {
  bool before_compliant = false;          // the input passed every rule
  bool after_compliant = false;           // the output passed every rule
  std::vector<std::string> missing_fonts; // fonts without an embedded program
  std::vector<std::string> actions;       // "id:target" per repair action, or one fixed word
  friend bool operator==(const OfdaOutcome&, const OfdaOutcome&) = default;
};

// {"beforeCompliant", "afterCompliant", "missingFonts", "actions"} in this
// order (the batch event's order; readers find members by key).
nlohmann::ordered_json ofda_outcome_json(const OfdaOutcome& outcome);

struct Produced {
  std::vector<std::string> warnings;
  std::optional<OfdaOutcome> ofda;  // mode ofda only
  std::uint64_t pages = 0;          // pages converted; 0 in modes ofda and meta
  friend bool operator==(const Produced&, const Produced&) = default;
};

struct Early {
  std::string status;               // "fail" or "skip"
  std::string error;                // the message
  std::optional<OfdaOutcome> ofda;  // only when mode ofda skips a signed document
  friend bool operator==(const Early&, const Early&) = default;
};

using JobResult = std::variant<Produced, Early>;

inline constexpr std::string_view kStatusOk = "ok";
inline constexpr std::string_view kStatusFail = "fail";
inline constexpr std::string_view kStatusSkip = "skip";

// Without 「覆盖已有输出」 nothing that stands under an output's name is
// replaced, whatever its age: nothing tells reliably which files this tool
// wrote, and a user's own file of that name would be lost.
inline constexpr std::string_view kOutputExists =
    "输出目录中已有同名文件，未覆盖（勾选「覆盖已有输出」可替换）";

inline JobResult fail_result(std::string error) {
  return Early{std::string(kStatusFail), std::move(error), std::nullopt};
}

}  // namespace ofd::app
