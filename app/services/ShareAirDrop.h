#pragma once
// Sharing of files and the device's location with its reverse-geocoded
// address. The desktop has neither a location service nor a nearby-sharing
// service: its back end reports location services disabled and logs that
// sharing is unavailable. Tests install an instance over a back end of their
// own to drive fixes, failures and geocoding.
//
// Main thread only; the back end calls back on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stage2d {

// One reverse-geocoding result; absent parts are empty.
struct PlaceMark {
    std::string country;
    std::string locality;
    std::string administrativeArea;
    std::string subLocality;
    std::string subAdministrativeArea;
    std::string name;
};

struct LocationFix {
    double longitude = 0;
    double latitude = 0;
    double altitude = 0;
};

class LocationBackend {
public:
    using GeocodeCompletion = std::function<void(const std::vector<PlaceMark>& places, const std::string& error)>;

    virtual ~LocationBackend() = default;
    virtual bool locationServicesEnabled() const = 0;
    virtual void startUpdating() = 0;
    virtual void stopUpdating() = 0;
    virtual void reverseGeocode(const LocationFix& fix, GeocodeCompletion completion) = 0;
    virtual void shareFiles(const std::vector<std::string>& fileUrls) = 0;
};

// The desktop's back end: location services disabled, sharing unavailable.
std::unique_ptr<LocationBackend> makeUnavailableLocationService();

// The address a place mark gives: country, locality (else administrative
// area), sub-locality (else sub-administrative area), name, joined with nothing
// between them.
std::string addressOf(const PlaceMark& place);

class ShareAirDrop {
public:
    static constexpr const char* kDisabledText = "定位服务不可利用";

    // The shared instance; on first use the desktop's.
    static ShareAirDrop* getInstance();
    // Replaces the shared instance (tests); null goes back to the desktop's.
    static void installInstance(std::unique_ptr<ShareAirDrop> instance);

    // Logs the disabled text when the back end's location services are off;
    // the manager then never exists.
    explicit ShareAirDrop(std::unique_ptr<LocationBackend> backend);

    void resetLocation();
    // Resets, then starts updates (nothing without a manager).
    void startLocation();
    // Stops updates; the stored fix stays.
    void stopLocation();
    // The stored fix with longitude and latitude shifted to the China grid.
    LocationFix readLocation() const;
    const std::string& address() const { return _fullAddress; }

    // The location service's callbacks.
    void didFailWithError();
    void didUpdateToLocation(const LocationFix& fix);
    void didUpdateLocations(const std::vector<LocationFix>& fixes);

    // file:// URLs of the paths, shared when the list is not empty.
    void shareFiles(const std::vector<std::string>& paths);

private:
    void resolveLocation(const LocationFix& fix);

    std::unique_ptr<LocationBackend> _backend;
    bool _hasManager = false;
    LocationFix _fix;
    std::string _fullAddress;
    // Lets a geocoding answer that arrives after this instance is gone do nothing.
    std::shared_ptr<ShareAirDrop*> _self;
};

}  // namespace stage2d
