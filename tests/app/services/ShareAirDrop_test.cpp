/*
 * Drives ShareAirDrop by hand through a fake location service. The test and the fake share one
 * state object, which counts starts and stops and keeps the callback of each geocoding request, so
 * a test decides when a lookup is answered and with what. Where log lines are checked, the
 * ServiceLog is built before the ShareAirDrop, because construction itself can log.
 */
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "ServiceLog.h"

namespace stage2d {
namespace {

TEST(ShareAirDrop, AddressJoinsPartsWithFallbacks) {
    const struct {
        PlaceMark place;
        // The third part stands in only for an empty second, and the fifth only for an empty
        // fourth: Paris and Marais push out IDF and 4e, while 广东省 and 深圳 fill the gaps in the row
        // above.
        const char* address;
    } cases[] = {
        {{"中国", "北京市", "", "", "", ""}, "中国北京市"},
        {{"中国", "", "广东省", "", "深圳", "腾讯大厦"}, "中国广东省深圳腾讯大厦"},
        {{"France", "Paris", "IDF", "Marais", "4e", "Rue X"}, "FranceParisMaraisRue X"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(addressOf(c.place), c.address);
}

TEST(ShareAirDrop, FixesGeocodingFailuresAndStops) {
    test::ServiceLog log;
    auto state = std::make_shared<test::FakeLocationState>();
    ShareAirDrop share(std::make_unique<test::FakeLocationService>(state));

    LocationFix before = share.readLocation();
    EXPECT_EQ(before.longitude, 0);
    EXPECT_EQ(before.latitude, 0);
    EXPECT_EQ(share.address(), "");

    share.startLocation();
    EXPECT_EQ(state->starts, 1);
    share.didUpdateToLocation({116.397, 39.908, 44});
    LocationFix fix = share.readLocation();
    // The shift is about 0.006 degrees here, far beyond the tolerance, so an unshifted fix would
    // fail.
    EXPECT_NEAR(fix.longitude, 116.40324, 5e-5);  // shifted at each read
    EXPECT_NEAR(fix.latitude, 39.90940, 5e-5);
    EXPECT_EQ(fix.altitude, 44);
    ASSERT_EQ(state->geocodes.size(), 1u);
    state->geocodes[0]({PlaceMark{"中国", "北京市", "", "东城区", "", "天安门"}}, "");
    EXPECT_EQ(share.address(), "中国北京市东城区天安门");

    // A later fix without a result keeps the address; errors are logged.
    share.didUpdateLocations({{2.35, 48.85, 35}});
    state->geocodes[1]({}, "network down");
    share.didUpdateLocations({{2.35, 48.85, 35}});
    state->geocodes[2]({}, "");
    // An empty list asks for no geocoding, so the count stays at the three requests of the earlier
    // updates.
    share.didUpdateLocations({});
    EXPECT_EQ(state->geocodes.size(), 3u);
    EXPECT_EQ(share.address(), "中国北京市东城区天安门");
    // This longitude comes back exactly as given, unlike the shifted one near 116.
    EXPECT_EQ(share.readLocation().longitude, 2.35);

    share.stopLocation();
    EXPECT_EQ(state->stops, 1);
    EXPECT_EQ(share.readLocation().latitude, 48.85);

    // A failure clears both fix and address, whereas stopLocation keeps the last fix.
    share.didFailWithError();
    EXPECT_EQ(share.readLocation().longitude, 0);
    EXPECT_EQ(share.address(), "");
    EXPECT_EQ(test::ServiceLog::lines(),
              (std::vector<std::string>{"get new location", "An error occurred = network down",
                                        "No results were returned.", "Failed to get location"}));
}

TEST(ShareAirDrop, LateGeocodingAnswerAfterTheInstanceIsGone) {
    auto state = std::make_shared<test::FakeLocationState>();
    {
        // The inner block destroys the instance while the state still holds its pending callback.
        ShareAirDrop share(std::make_unique<test::FakeLocationService>(state));
        share.didUpdateLocations({{116.0, 40.0, 0}});
    }
    ASSERT_EQ(state->geocodes.size(), 1u);
    state->geocodes[0]({PlaceMark{"中国", "", "", "", "", ""}}, "");  // must not touch freed memory (ASan)
}

TEST(ShareAirDrop, DisabledServicesAndSharing) {
    test::ServiceLog log;
    auto state = std::make_shared<test::FakeLocationState>();
    // Set before construction, since the constructor already reports disabled services.
    state->enabled = false;
    ShareAirDrop share(std::make_unique<test::FakeLocationService>(state));
    EXPECT_EQ(test::ServiceLog::lines(), std::vector<std::string>{ShareAirDrop::kDisabledText});
    share.startLocation();
    share.stopLocation();
    EXPECT_EQ(state->starts + state->stops, 0);

    share.shareFiles({});
    share.shareFiles({"/tmp/a b.png"});
    // The single entry shows that the empty list shared nothing and that the blank was escaped as
    // %20.
    EXPECT_EQ(state->shared, std::vector<std::vector<std::string>>{{"file:///tmp/a%20b.png"}});
}

}  // namespace
}  // namespace stage2d
