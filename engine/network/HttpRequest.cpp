/*
 * Holds a reference on the callback target for as long as it is stored, and passes a response to
 * whichever receiver is set.
 */
#include "network/HttpRequest.h"

#include "network/HttpResponse.h"

namespace stage2d::network {

HttpRequest::~HttpRequest() {
    if (_target != nullptr) {
        _target->release();
    }
}

void HttpRequest::dropUndelivered() {
    // Moved out first: what the callback holds may be let go of while it is
    // destroyed, and reach this request again.
    ResponseCallback callback;
    callback.swap(_callback);
    // The fields are cleared before the release, so a nested call or the destructor cannot release
    // the target twice.
    Ref* target = _target;
    _target = nullptr;
    _selector = nullptr;
    callback = nullptr;
    if (target != nullptr) {
        target->release();
    }
}

void HttpRequest::setResponseCallback(Ref* target, SEL_HttpResponse selector) {
    // Retained before the old one is released, so setting the same target again cannot destroy it
    // in between.
    if (target != nullptr) {
        target->retain();
    }
    if (_target != nullptr) {
        _target->release();
    }
    _target = target;
    _selector = selector;
}

void HttpRequest::deliver(HttpClient* client, HttpResponse* response) {
    // With neither receiver set, the response is silently ignored.
    if (_callback) {
        _callback(client, response);
    } else if (_target != nullptr && _selector != nullptr) {
        (_target->*_selector)(client, response);
    }
}

std::pair<std::string, std::string> splitHeaderLine(const std::string& entry) {
    const auto colon = entry.find(':');
    if (colon == std::string::npos) {
        return {entry, entry};
    }
    return {entry.substr(0, colon), entry.substr(colon + 1)};
}

}  // namespace stage2d::network
