#pragma once

#include "core/domain/daily_report.h"
#include "core/format/zarn_json.h"

// A daily report as the probe prints it: every field, the workforce entries and photo paths, the
// totals and the times.
ordered_json probeDailyReportJson(const DailyReport& report);
