/*
 * Turns an archive-mode summary into JSON; ordered_json keeps the members in the order they are
 * assigned here.
 */
#include "app/job/job_result.h"

namespace ofd::app {

nlohmann::ordered_json ofda_outcome_json(const OfdaOutcome& outcome) {
  nlohmann::ordered_json json;
  json["beforeCompliant"] = outcome.before_compliant;
  json["afterCompliant"] = outcome.after_compliant;
  json["missingFonts"] = outcome.missing_fonts;
  json["actions"] = outcome.actions;
  return json;
}

}  // namespace ofd::app
