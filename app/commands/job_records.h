// Reading the two job records (job/job_config.h) from the front end's
// JSON: the batch configuration (`cfg` of start_batch) and the options of
// one file (`opts` of convert_file). Only the reading side exists.
//
// Both read from the object or the array form (record_reader.h). Values
// take only their own JSON type: null is refused everywhere, also for
// members with a default, except by the two metadata patches, where it
// means none. Texts and paths are kept as sent; the mode is any text here
// and is checked by the command that runs the job.
#pragma once

#include "app/commands/json_reader.h"
#include "app/job/job_config.h"

namespace ofd::app {

Read<JobConfig> read_job_config(const Json& value);
Read<SingleOptions> read_single_options(const Json& value);

}  // namespace ofd::app
