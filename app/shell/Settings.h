#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/base/Ref.h"

namespace stage2d {

// Receives the answer of a two-button alert shown by showAlertDialog.
class CCDialogCallBack {
public:
    virtual ~CCDialogCallBack() = default;
    // `cancelled`: the dialog was closed with another button than the default one.
    virtual void onDialogClosed(bool cancelled) = 0;

    // The target's reference count when the dialog was shown, and the target
    // itself (retained while the dialog is up).
    uint32_t _savedReferenceCount = 0;
    Ref* _target = nullptr;
};

// The scripts' localised texts, the language suffix, the coin counter and the
// store-rating prompt. One process-wide object, made on first use and never
// destroyed. Main thread only.
//
// Localised texts come from a property-list dictionary "strings<suffix>.xml"
// (or "strings.xml") found through the search paths; it is loaded once, on
// the first successful lookup, so the suffix stored by then decides the
// language for the rest of the process.
class Settings : public Ref, public CCDialogCallBack {
public:
    static constexpr const char* kLanguageSuffixKey = "com.quimbleford.language.suffix";
    static constexpr const char* kCoinKey = "com.quimbleford.coin";

    static Settings* getInstance();

    // 0 stores "_EN", 1 "_CN"; any other index counts as 0.
    void setLanguageSuffix(unsigned int index);
    std::string getLanguageSuffix();
    void setLanguageSuffixText(const std::string& suffix);
    int getLanguageIndex() const;
    // name + stored suffix + "." + extension.
    std::string getLocalizedFileName(const std::string& name, const std::string& extension);
    // The text for `key`, or `key` itself when the table has none (or an empty one).
    std::string getUTF8LocaleString(const std::string& key);

    // The store services the rating prompt uses; the platform's services
    // install them at start-up. Until then the network counts as unreachable,
    // so no prompt is ever shown and no link is opened.
    struct StoreServices {
        std::function<bool()> isNetworkReachable;
        std::function<std::string()> appUrl;
        std::function<void(const std::string&)> openUrl;
    };
    static void setStoreServices(StoreServices services);

    std::string getAppUrl();
    bool hasRated();
    void setRated(bool rated);
    int getCoin();
    void setCoin(int coin);
    // On the 2nd qualifying call of the process and every 3rd after it,
    // while the network is reachable and the game is not rated: the prompt.
    void showRate();
    // Opens the store page, adds 5 coins, shows the bonus message, marks rated.
    void rateNow();
    void onDialogClosed(bool cancelled) override;

    // Forgets the loaded table and the prompt counter (tests).
    void resetForTesting();

private:
    Settings() = default;
    bool loadStringTable();
};

// A two-button alert: the title as its text, `message` as its informative
// text, `confirm` as the default button and `cancel` as the other (empty
// ones become "Confirm" and "Cancel"). The target is retained while the
// alert is up; the callback hears the answer only when the target is still
// held by someone else then. The alert is shown on the engine thread; the
// call returns at once when a director runs.
void showAlertDialog(Ref* target, CCDialogCallBack* callback, const std::string& title, const std::string& message,
                     const std::string& confirm, const std::string& cancel);

// Shows an alert and answers true when the default button was chosen. The
// desktop has no two-button alert service yet: without a presenter the alert
// is logged and answered with the other button, so nothing acts without the
// user's yes. Tests install one that records and answers.
using AlertPresenter = std::function<bool(const std::string& title, const std::string& message,
                                          const std::string& confirm, const std::string& cancel)>;
void setAlertPresenter(AlertPresenter presenter);

}  // namespace stage2d
