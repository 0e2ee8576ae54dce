/*
 * Checks what the app can learn about the machine it runs on: the network type, the battery level,
 * the serial number, installed apps and store links. The network cases pass hand-made interface
 * records to the classification, so they don't depend on the machine; one further test reads the
 * real interfaces. The battery, serial number and app tests write small file trees into a
 * ScratchFolder and hand over their paths, the app test by pointing XDG_DATA_HOME at the folder
 * for its duration.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/services/DeviceQueries.h"
#include "app/services/NetworkReachability.h"
#include "app/services/PowerSupply.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// `running` follows `up`, so a case cannot set the two apart, and the exact name "lo" is what
// makes a record a loopback.
NetworkInterfaceState link(const char* name, bool wireless, bool up = true, bool address = true) {
    NetworkInterfaceState state;
    state.name = name;
    state.up = up;
    state.running = up;
    state.routableAddress = address;
    state.wireless = wireless;
    state.loopback = std::string(name) == "lo";
    return state;
}

// In "wifi without address" wlan0 is up but has no routable address, so eth0 decides and the type
// is "4G", the same answer as for a wired link alone.
TEST(NetworkReachability, TypeFromInterfaces) {
    const struct {
        const char* label;
        std::vector<NetworkInterfaceState> interfaces;
        bool reachable;
        const char* type;
    } cases[] = {
        {"wifi and wired", {link("lo", false), link("eth0", false), link("wlan0", true)}, true, "WIFI"},
        {"wired only", {link("lo", false), link("eth0", false)}, true, "4G"},
        {"loopback only", {link("lo", false)}, false, ""},
        {"wifi down", {link("lo", false), link("wlan0", true, false)}, false, ""},
        {"wifi without address", {link("wlan0", true, true, false), link("eth0", false)}, true, "4G"},
        {"nothing", {}, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isInternetReachable(c.interfaces), c.reachable) << c.label;
        EXPECT_EQ(networkType(c.interfaces), c.type) << c.label;
    }
}

TEST(NetworkReachability, CurrentInterfacesIncludeLoopbackOnce) {
    const std::vector<NetworkInterfaceState> interfaces = currentNetworkInterfaces();
    int loopbacks = 0;
    // Each comparison adds 0 or 1. If "lo" has several addresses and the list held a record for
    // each, the sum would pass 1 and the test fail.
    for (const NetworkInterfaceState& state : interfaces) loopbacks += state.name == "lo";
    EXPECT_EQ(loopbacks, 1);
}

TEST(PowerSupply, BatteryLevelFromSysfs) {
    test::ScratchFolder folder;
    const std::string root = folder.makeFolder("power_supply");
    // A missing folder, an empty one and, below, one with a mains supply alone all read as full.
    EXPECT_EQ(batteryLevel(folder.file("missing")), 1.0f);
    EXPECT_EQ(batteryLevel(root), 1.0f);

    folder.write("power_supply/AC/type", "Mains\n");
    folder.write("power_supply/AC/online", "1\n");
    EXPECT_EQ(batteryLevel(root), 1.0f);

    folder.write("power_supply/BAT0/type", "Battery\n");
    // 50 / 100 = 0.5; the mains entry beside the battery has no effect on it.
    folder.write("power_supply/BAT0/energy_now", "50\n");
    folder.write("power_supply/BAT0/energy_full", "100\n");
    EXPECT_FLOAT_EQ(batteryLevel(root), 0.5f);

    // The last present battery wins; an absent one is skipped; charge and
    // percentage figures stand in when energy figures are missing.
    folder.write("power_supply/BAT1/type", "Battery\n");
    // 3000 / 4000 = 0.75. It replaces BAT0's 0.5; an average of the two would be 0.625.
    folder.write("power_supply/BAT1/charge_now", "3000\n");
    folder.write("power_supply/BAT1/charge_full", "4000\n");
    EXPECT_FLOAT_EQ(batteryLevel(root), 0.75f);
    folder.write("power_supply/BAT2/type", "Battery\n");
    folder.write("power_supply/BAT2/present", "0\n");
    folder.write("power_supply/BAT2/capacity", "10\n");
    EXPECT_FLOAT_EQ(batteryLevel(root), 0.75f);
    // Once present, BAT2 counts with its percentage: 10 / 100 = 0.10.
    folder.write("power_supply/BAT2/present", "1\n");
    EXPECT_FLOAT_EQ(batteryLevel(root), 0.10f);

    // A battery whose figures cannot be read (a zero maximum) leaves the level.
    folder.write("power_supply/BAT3/type", "Battery\n");
    folder.write("power_supply/BAT3/energy_now", "5\n");
    folder.write("power_supply/BAT3/energy_full", "0\n");
    EXPECT_FLOAT_EQ(batteryLevel(root), 0.10f);
}

// A missing file and one of white space both give no value; otherwise the line end is cut and the
// letter case kept.
TEST(PowerSupply, SerialNumber) {
    test::ScratchFolder folder;
    EXPECT_FALSE(machineSerialNumber(folder.file("none")).has_value());
    EXPECT_FALSE(machineSerialNumber(folder.write("blank", " \n")).has_value());
    EXPECT_EQ(machineSerialNumber(folder.write("serial", "c02x1234abcd\n")).value_or(""), "c02x1234abcd");
}

TEST(DeviceQueries, AppInstalledLooksForADesktopEntry) {
    test::ScratchFolder folder;
    folder.write("data/applications/org.example.Chess.desktop", "[Desktop Entry]\n");
    // A real file outside the applications folder. From data/applications the name
    // "../../org.example.Outside" leads exactly here, so the false expected for it proves that the
    // name is refused, not that the file is absent.
    folder.write("org.example.Outside.desktop", "[Desktop Entry]\n");
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text getenv returned. Afterwards `previous`
    // is only compared with null, which tells an unset variable from an empty one.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);

    EXPECT_TRUE(isAppInstalled("org.example.Chess"));
    EXPECT_FALSE(isAppInstalled("org.example.Missing"));
    EXPECT_FALSE(isAppInstalled(""));
    // Names never leave the applications folders.
    EXPECT_FALSE(isAppInstalled("../../org.example.Outside"));
    EXPECT_FALSE(isAppInstalled("../org.example.Outside"));

    if (previous != nullptr) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST(DeviceQueries, StoreLinksUseTheStoreSchemeAndAreNotOpened) {
    // With start position 0, rfind can match at the very beginning only, which makes this a prefix
    // check.
    EXPECT_EQ(appStoreLink().rfind("macappstore://", 0), 0u);
    EXPECT_NE(appStoreLink().find("/app/id"), std::string::npos);
    EXPECT_EQ(appStoreLink().substr(appStoreLink().size() - 6), "?mt=12");
    EXPECT_NE(artistPageLink().find("/artist/"), std::string::npos);
    // The desktop opener takes http, https and mailto only.
    EXPECT_FALSE(openUrl(appStoreLink()));
    EXPECT_FALSE(openUrl(""));
    EXPECT_FALSE(openUrl("file:///etc/passwd"));
}

}  // namespace
}  // namespace stage2d
