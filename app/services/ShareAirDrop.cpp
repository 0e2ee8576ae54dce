/*
 * Holds the last location fix and its address, and hands files to a replaceable back end as file
 * URLs. startLocation clears the stored data and starts the back end; its callbacks lead to
 * resolveLocation, which stores the raw fix and asks for the address, which arrives later through
 * a completion. readLocation applies the grid shift on the way out. The process shares one
 * instance behind a mutex, made on first use over a back end that offers nothing.
 */
#include "app/services/ShareAirDrop.h"

#include <cctype>
#include <filesystem>
#include <mutex>

#include "app/services/GeoMath.h"
#include "foundation/base/Log.h"

namespace stage2d {
namespace {

class UnavailableLocationService final : public LocationBackend {
public:
    bool locationServicesEnabled() const override { return false; }
    void startUpdating() override {}
    void stopUpdating() override {}
    void reverseGeocode(const LocationFix&, GeocodeCompletion) override {}
    void shareFiles(const std::vector<std::string>&) override { log("File sharing is not available on this system"); }
};

// Guards the pointer below, not the use of the instance it points to.
std::mutex g_instanceMutex;
std::unique_ptr<ShareAirDrop> g_instance;

// A file URL of a path: absolute paths as they are, relative ones against the
// working folder; bytes outside the unreserved set and '/' are percent-escaped.
std::string fileUrlOf(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string url = "file://";
    // Falls back to the path as given when it cannot be made absolute. The unsigned type keeps
    // bytes above 127 positive, as isalnum and the table index below need.
    for (unsigned char c : error ? path : absolute.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High half first, then low: a space, 0x20, gives "%20", and the byte 0xE5 gives
            // "%E5".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

}  // namespace

std::unique_ptr<LocationBackend> makeUnavailableLocationService() {
    return std::make_unique<UnavailableLocationService>();
}

std::string addressOf(const PlaceMark& place) {
    std::string address = place.country;
    address += !place.locality.empty() ? place.locality : place.administrativeArea;
    address += !place.subLocality.empty() ? place.subLocality : place.subAdministrativeArea;
    address += place.name;
    return address;
}

ShareAirDrop* ShareAirDrop::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = std::make_unique<ShareAirDrop>(makeUnavailableLocationService());
    return g_instance.get();
}

void ShareAirDrop::installInstance(std::unique_ptr<ShareAirDrop> instance) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Destroys the former instance, so pointers obtained earlier from getInstance are no longer
    // valid.
    g_instance = std::move(instance);
}

// The back end must not be null: it is dereferenced here. Its enabled state is asked once, so a
// later change does not alter _hasManager.
ShareAirDrop::ShareAirDrop(std::unique_ptr<LocationBackend> backend)
    : _backend(std::move(backend)), _self(std::make_shared<ShareAirDrop*>(this)) {
    resetLocation();
    _hasManager = _backend->locationServicesEnabled();
    if (!_hasManager) log("%s", kDisabledText);
}

void ShareAirDrop::resetLocation() {
    _fix = LocationFix{};
    _fullAddress.clear();
}

void ShareAirDrop::startLocation() {
    resetLocation();
    if (_hasManager) _backend->startUpdating();
}

void ShareAirDrop::stopLocation() {
    if (_hasManager) _backend->stopUpdating();
}

// The shift is applied to a copy; _fix stays raw, so repeated reads do not shift it again.
LocationFix ShareAirDrop::readLocation() const {
    const GeoPoint shifted = shiftToChinaGrid({_fix.longitude, _fix.latitude});
    return {shifted.longitude, shifted.latitude, _fix.altitude};
}

void ShareAirDrop::didFailWithError() {
    resetLocation();
    log("Failed to get location");
}

void ShareAirDrop::didUpdateToLocation(const LocationFix& fix) {
    log("get new location");
    resolveLocation(fix);
}

void ShareAirDrop::didUpdateLocations(const std::vector<LocationFix>& fixes) {
    if (!fixes.empty()) resolveLocation(fixes.front());
}

void ShareAirDrop::resolveLocation(const LocationFix& fix) {
    _fix = fix;
    // The completion holds only a weak reference: a shared one would keep the cell alive, and
    // lock() would succeed with a pointer to a destroyed object. _self is the last member and so
    // is destroyed first, before the back end.
    std::weak_ptr<ShareAirDrop*> self = _self;
    _backend->reverseGeocode(fix, [self](const std::vector<PlaceMark>& places, const std::string& error) {
        const std::shared_ptr<ShareAirDrop*> alive = self.lock();
        if (!alive) return;
        if (!places.empty()) {
            (*alive)->_fullAddress = addressOf(places.front());
        } else if (!error.empty()) {
            log("An error occurred = %s", error.c_str());
        } else {
            log("No results were returned.");
        }
    });
}

void ShareAirDrop::shareFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> urls;
    urls.reserve(paths.size());
    for (const std::string& path : paths) urls.push_back(fileUrlOf(path));
    if (!urls.empty()) _backend->shareFiles(urls);
}

}  // namespace stage2d
