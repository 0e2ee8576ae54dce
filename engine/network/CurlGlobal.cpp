/*
 * Concurrent callers wait in call_once until the single curl_global_init has returned.
 */
#include "network/CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

namespace stage2d::network {

void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace stage2d::network
