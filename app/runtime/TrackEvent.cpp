// The runtime's analytics event: one form-encoded POST per started script,
// sent only when tracking is on and an endpoint is configured.

#include <xxhash.h>

#include <cstdio>

#include "app/runtime/HTTPRequest.h"
#include "app/runtime/RuntimeEngine.h"
#include "app/shell/DeviceInfo.h"
#include "renderer/core/Configuration.h"

namespace stage2d::runtime {

HTTPRequest* RuntimeEngine::trackEvent(const std::string& eventName) {
    if (!_eventTrackingEnable || _analyticsUrl.empty()) return nullptr;
    const std::string user = DeviceInfo::getInstance()->getUserGUID();
    char clientId[64];
    std::snprintf(clientId, sizeof(clientId), "%x", static_cast<unsigned>(XXH32(user.data(), user.size(), 0)));

    HTTPRequest* request = HTTPRequest::createWithUrl(nullptr, _analyticsUrl, HTTPRequest::kMethodPost);
    request->addPostValue("v", "1");
    request->addPostValue("tid", _analyticsPropertyId.c_str());
    request->addPostValue("cid", clientId);
    request->addPostValue("t", "event");
    request->addPostValue("an", "simulator");
    request->addPostValue("av", stage2dVersion());
    request->addPostValue("ec", "mac");
    request->addPostValue("ea", eventName.c_str());
    request->start();
    return request;
}

}  // namespace stage2d::runtime
