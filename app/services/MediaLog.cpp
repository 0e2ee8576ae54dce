/*
 * Turns off libavutil's process-wide log output once, whichever thread asks first.
 */
#include "app/services/MediaLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace stage2d {

void quietMediaLog() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace stage2d
