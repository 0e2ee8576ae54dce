/*
 * Keeps the language suffix, the rated flag and the coin count in UserDefault, and looks up
 * localised texts in a table held in memory. Writes to UserDefault are flushed at once. The rating
 * prompt runs from showRate through showAlertDialog, which posts the alert, to onDialogClosed and,
 * on a yes, to rateNow. The store services and the alert presenter are replaceable functions,
 * tested before use because they may be unset.
 */
#include "app/shell/Settings.h"

#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"
#include "foundation/base/Value.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "platform/desktop/MessageBox.h"

namespace stage2d {

namespace {

ValueMap g_stringTable;
// 1, not 0: the prompt comes on the 2nd qualifying call, then every 3rd.
int g_promptCounter = 1;
int g_languageIndex = 0;
Settings::StoreServices g_storeServices;
AlertPresenter g_alertPresenter;

constexpr const char* kRatedSuffix = "20170901";

// The app URL is part of the key, so the rated flag belongs to one URL; without an appUrl service
// the key is the suffix alone.
std::string ratedKey(Settings* settings) { return settings->getAppUrl() + kRatedSuffix; }

}  // namespace

Settings* Settings::getInstance() {
    static Settings* s_instance = new Settings();
    return s_instance;
}

void Settings::setLanguageSuffix(unsigned int index) {
    // The index is unsigned, so a negative number passed in wraps to a large one and also ends up
    // as 0.
    if (index > 1) index = 0;
    g_languageIndex = static_cast<int>(index);
    setLanguageSuffixText(index == 1 ? "_CN" : "_EN");
}

std::string Settings::getLanguageSuffix() { return UserDefault::getInstance()->getStringForKey(kLanguageSuffixKey); }

void Settings::setLanguageSuffixText(const std::string& suffix) {
    UserDefault::getInstance()->setStringForKey(kLanguageSuffixKey, suffix);
    UserDefault::getInstance()->flush();
}

int Settings::getLanguageIndex() const { return g_languageIndex; }

std::string Settings::getLocalizedFileName(const std::string& name, const std::string& extension) {
    return name + getLanguageSuffix() + "." + extension;
}

bool Settings::loadStringTable() {
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(getLocalizedFileName("strings", "xml"));
    if (!files->isFileExist(path)) {
        path = files->fullPathForFilename("strings.xml");
        if (!files->isFileExist(path)) return false;
    }
    g_stringTable = files->getValueMapFromFile(path);
    return !g_stringTable.empty();
}

std::string Settings::getUTF8LocaleString(const std::string& key) {
    std::string text;
    // An empty table counts as not loaded, so after a failed load the next lookup searches for the
    // files again.
    if (!g_stringTable.empty() || loadStringTable()) {
        const auto found = g_stringTable.find(key);
        if (found != g_stringTable.end()) text = found->second.asString();
    }
    return text.empty() ? key : text;
}

void Settings::setStoreServices(StoreServices services) { g_storeServices = std::move(services); }

std::string Settings::getAppUrl() { return g_storeServices.appUrl ? g_storeServices.appUrl() : std::string(); }

bool Settings::hasRated() { return UserDefault::getInstance()->getBoolForKey(ratedKey(this).c_str(), false); }

void Settings::setRated(bool rated) {
    UserDefault::getInstance()->setBoolForKey(ratedKey(this).c_str(), rated);
    UserDefault::getInstance()->flush();
}

int Settings::getCoin() { return UserDefault::getInstance()->getIntegerForKey(kCoinKey, 0); }

void Settings::setCoin(int coin) {
    UserDefault::getInstance()->setIntegerForKey(kCoinKey, coin);
    UserDefault::getInstance()->flush();
}

void Settings::showRate() {
    // Calling an empty std::function throws, hence the test before the call.
    const bool reachable = g_storeServices.isNetworkReachable && g_storeServices.isNetworkReachable();
    if (!reachable || hasRated()) return;
    // Calls that returned above are not counted. From 1, the first call makes 2 and returns, the
    // second makes 3 and prompts; after the reset to 0 the fifth prompts next.
    if (++g_promptCounter < 3) return;
    g_promptCounter = 0;
    showAlertDialog(this, this, getUTF8LocaleString("msgRateTitle"), getUTF8LocaleString("msgRateBody"), "", "");
}

void Settings::rateNow() {
    if (g_storeServices.openUrl) g_storeServices.openUrl(getAppUrl());
    // The rated check is made in showRate, not here, so a direct call adds the coins whatever the
    // flag says.
    setCoin(getCoin() + 5);
    MessageBox(getUTF8LocaleString("msgRateBonusMessage").c_str(), getUTF8LocaleString("msgRateBonusTitle").c_str());
    setRated(true);
}

void Settings::onDialogClosed(bool cancelled) {
    if (!cancelled) rateNow();
}

void Settings::resetForTesting() {
    g_stringTable.clear();
    g_promptCounter = 1;
}

void setAlertPresenter(AlertPresenter presenter) { g_alertPresenter = std::move(presenter); }

void showAlertDialog(Ref* target, CCDialogCallBack* callback, const std::string& title, const std::string& message,
                     const std::string& confirm, const std::string& cancel) {
    const std::string confirmText = confirm.empty() ? "Confirm" : confirm;
    const std::string cancelText = cancel.empty() ? "Cancel" : cancel;
    callback->_target = target;
    // Read before the retain, so the later comparison can tell our hold from others: saved 1,
    // retained to 2, and if the owner lets go it is 1 again, which is not above 1, so no answer is
    // sent.
    callback->_savedReferenceCount = target->getReferenceCount();
    target->retain();
    // Holds copies of the texts, as it may run after the caller's strings are gone. Only the
    // target is retained, so a separate callback object must outlive the alert; showRate passes
    // one object as both.
    auto present = [target, callback, title, message, confirmText, cancelText] {
        bool confirmed = false;
        if (g_alertPresenter) {
            confirmed = g_alertPresenter(title, message, confirmText, cancelText);
        } else {
            log("alert: %s: %s [%s] [%s]", title.c_str(), message.c_str(), confirmText.c_str(), cancelText.c_str());
        }
        // Our own hold counts once: a target nobody else holds any more gets no answer.
        if (target->getReferenceCount() > callback->_savedReferenceCount) callback->onDialogClosed(!confirmed);
        // Balances the retain made before posting, whether or not the answer was delivered.
        target->autorelease();
    };
    postFromEngineThread(std::move(present));
}

}  // namespace stage2d
