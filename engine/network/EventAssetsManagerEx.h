#pragma once

#include "core/base/EventCustom.h"

#include <string>

namespace stage2d::extension {

class AssetsManagerEx;

// One report of a hot-update manager, dispatched synchronously on the main
// thread under the manager's event name. It holds the manager: a listener
// that keeps the event can still ask it for the manager.
class EventAssetsManagerEx : public EventCustom {
public:
    enum class EventCode : int32_t {
        LOCAL_MANIFEST_MISSING = 0,
        MANIFEST_DOWNLOAD_FAILED = 1,
        MANIFEST_PARSE_FAILED = 2,
        NEW_VERSION_FOUND = 3,
        ALREADY_UP_TO_DATE = 4,
        PROGRESS = 5,
        ASSET_UPDATED = 6,
        ASSET_FAILED = 7,
        UPDATE_FINISHED = 8,
        UPDATE_FAILED = 9,
        DECOMPRESS_FAILED = 10,
    };

    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code, float percent = 0,
                         float percentByFile = 0, const std::string& assetId = "", const std::string& message = "",
                         int errorCode = 0, int errorCodeInternal = 0);
    ~EventAssetsManagerEx() override;

    EventCode getEventCode() const { return _code; }
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }
    std::string getMessage() const { return _message; }
    std::string getAssetId() const { return _assetId; }
    // The downloader's result code and the transfer library's own code.
    int getCURLECode() const { return _errorCode; }
    int getCURLMCode() const { return _errorCodeInternal; }
    float getPercent() const { return _percent; }
    float getPercentByFile() const { return _percentByFile; }

private:
    EventCode _code;
    AssetsManagerEx* _manager;
    std::string _message;
    std::string _assetId;
    int _errorCode;
    int _errorCodeInternal;
    float _percent;
    float _percentByFile;
};

}  // namespace stage2d::extension
