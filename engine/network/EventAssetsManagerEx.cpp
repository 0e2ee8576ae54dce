/*
 * Fills a report once, at construction, and holds a reference to its manager until destruction.
 * Both ends test for null, so a report can also be made without a manager.
 */
#include "network/EventAssetsManagerEx.h"

#include "network/AssetsManagerEx.h"

namespace stage2d::extension {

EventAssetsManagerEx::EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                                           float percent, float percentByFile, const std::string& assetId,
                                           const std::string& message, int errorCode, int errorCodeInternal)
    : EventCustom(eventName),
      _code(code),
      _manager(manager),
      _message(message),
      _assetId(assetId),
      _errorCode(errorCode),
      _errorCodeInternal(errorCodeInternal),
      _percent(percent),
      _percentByFile(percentByFile) {
    // Balanced by the release in the destructor: nothing here reassigns _manager in between.
    if (_manager) _manager->retain();
}

EventAssetsManagerEx::~EventAssetsManagerEx() {
    if (_manager) _manager->release();
}

}  // namespace stage2d::extension
