#pragma once
#include "utils/json_columns.h"

namespace kestrova::testing {

// The settings a new or reset library holds, as the settings command answers them.
inline const Json kDefaultSettings = {
    {"storage_root", ""},
    {"active_model", "qwen3:8b"},
    {"language", "en"},
    {"reminder_advance_days", "[90,30,7,1]"},
    {"auto_ocr", "true"},
    {"auto_classify", "true"},
    {"auto_summarize", "true"},
    {"theme", "system"},
    {"onboarding_complete", "false"},
};

}  // namespace kestrova::testing
