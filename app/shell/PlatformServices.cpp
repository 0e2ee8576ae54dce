/*
 * Wires the shell's services together by handing out callbacks: the script module gets functions
 * built on the settings, the settings get functions built on the platform, and the application
 * delegate gets the leave call. Disconnecting replaces only the script-side set with an empty one.
 */
#include "app/shell/PlatformServices.h"

#include "app/services/DeviceQueries.h"
#include "app/services/NetworkReachability.h"
#include "app/services/OSNative.h"
#include "app/services/VoiceNotes.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Settings.h"
#include "app/shell/UpdateCheck.h"
#include "game/modules/NativeModules.h"

namespace stage2d {

void connectPlatformServices() {
    addNativeModule({"OSNative", luaopen_OSNative});

    Settings* settings = Settings::getInstance();
    OSNativeServices services;
    // These lambdas hold the plain pointer, so the settings object must stay alive for as long as
    // scripts can call them.
    services.hasRated = [settings] { return settings->hasRated(); };
    services.rateNow = [settings] { settings->rateNow(); };
    services.showRate = [settings] { settings->showRate(); };
    services.getAppUrl = [settings] { return settings->getAppUrl(); };
    services.getLocalizedFileName = [settings](const std::string& name, const std::string& extension) {
        return settings->getLocalizedFileName(name, extension);
    };
    services.getUTF8LocaleString = [settings](const std::string& key) { return settings->getUTF8LocaleString(key); };
    services.checkUpdate = [] { startUpdateCheck(playerUpdateCheckSettings()); };
    // Has to come before the move below, which gives `services` away.
    installVoiceNotes(services);
    setOSNativeServices(std::move(services));

    Settings::setStoreServices({[] { return isInternetReachable(); }, [] { return appStoreLink(); },
                                [](const std::string& url) { openUrl(url); }});
    AppDelegate::setLeaveListenerCall(callLeaveListener);
}

void disconnectPlatformServices() { setOSNativeServices({}); }

}  // namespace stage2d
