/*
 * Keeps one reference on the request from construction to destruction, so the pointer
 * getHttpRequest() returns outlives the caller's own reference.
 */
#include "network/HttpResponse.h"

namespace stage2d::network {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {
    if (_request != nullptr) {
        _request->retain();
    }
}

HttpResponse::~HttpResponse() {
    if (_request != nullptr) {
        _request->release();
    }
}

}  // namespace stage2d::network
