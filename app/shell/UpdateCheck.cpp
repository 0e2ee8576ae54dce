/*
 * Fetches a small JSON reply over HTTP and, when it names a newer build than the running one, asks
 * the user and opens a page. startUpdateCheck makes the blocking transfer on a detached thread and
 * posts the body to the engine thread, where handleUpdateReply parses it, compares versions and
 * calls the two callbacks in the settings. The settings travel by value with the work, so the
 * caller's object may go once the start returns.
 */
#include "app/shell/UpdateCheck.h"
#include "foundation/base/NumberConversions.h"

#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "app/services/DeviceQueries.h"
#include "app/shell/PlayerLinux.h"
#include "app/shell/PlayerMessageBoxService.h"
#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"
#include "foundation/formats/JsonDocument.h"

namespace stage2d {

namespace {

// This program's build number, compared with the endpoint's "versionCode".
constexpr const char* kPlayerBuildVersion = "1";

// Takes the leading integer and ignores what follows: "12abc" gives 12. A text without digits
// gives 0, recognised by strtoll leaving end at the start. The cast to unsigned char is needed
// because isspace is undefined for negative char values.
long long textValue(const char* text) {
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);  // saturates at the limits
    return end == text ? 0 : value;
}

long long numberValue(const rapidjson::Value& value) {
    if (value.IsInt64()) return value.GetInt64();
    // A number that fits uint64 but not int64 lies above the signed limit, so it saturates.
    if (value.IsUint64()) return std::numeric_limits<long long>::max();
    const double number = std::trunc(value.GetDouble());
    if (std::isnan(number)) return 0;
    // This bound is 2^63, one past the largest signed value, so equality saturates too. Both range
    // tests must come before the conversion. Fractions are already cut towards zero: 2.9 is 2
    // here, -2.9 is -2.
    if (number >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (number <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return truncateToInt64(number);
}

long long valueOf(const rapidjson::Value& value) {
    if (value.IsNumber()) return numberValue(value);
    if (value.IsString()) return textValue(value.GetString());
    return 0;
}

std::string member(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString() ? found->value.GetString() : "";
}

// libcurl takes a return value other than the size offered as an error and ends the transfer, so
// the whole block is reported as consumed.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

std::string fetch(const std::string& url, long timeoutSeconds, bool& ok) {
    std::string body;
    CURL* curl = curl_easy_init();
    ok = false;
    if (curl == nullptr) return body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    // The transfer runs on a worker thread, where libcurl must not use signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An HTTP status of 400 or above counts as a failure, so an error page is not parsed as a
    // reply.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    // Drops a partly received body; handleUpdateReply then logs the failure through its test for
    // an empty body.
    if (!ok) body.clear();
    return body;
}

}  // namespace

long long versionValue(const std::string& jsonValue) {
    rapidjson::Document document;
    // The text up to its first zero byte.
    const char* text = jsonValue.c_str();
    return formats::readJsonDocument(document, text, std::strlen(text)) ? valueOf(document) : 0;
}

void handleUpdateReply(const UpdateCheckSettings& settings, const std::string& url, const std::string& body) {
    // The reply comes from the network: it is read without recursion, so that
    // a body of nothing but "[" is refused rather than overflowing the stack.
    rapidjson::Document reply;
    if (body.empty() || !formats::readJsonDocument(reply, body)) {
        log("failed to get data from url %s", url.c_str());
        return;
    }
    if (!reply.IsObject()) {
        log("update check: the reply is not a JSON object");
        return;
    }
    const auto code = reply.FindMember("versionCode");
    const long long newest = code == reply.MemberEnd() ? 0 : valueOf(code->value);
    // A build of 1 goes on for a versionCode of 2 and stops for 1; a missing versionCode counts as
    // 0.
    if (textValue(settings.buildVersion.c_str()) >= newest) return;
    if (!settings.confirm || !settings.confirm(member(reply, "versionTitle"), member(reply, "versionLog"))) return;

    const auto urls = reply.FindMember("urls");
    if (urls == reply.MemberEnd() || !urls->value.IsObject()) return;
    const std::string page = member(urls->value, "mac");
    // Only a web page is opened, and only through the desktop's URL opener.
    if (page.rfind("http://", 0) != 0 && page.rfind("https://", 0) != 0) return;
    if (settings.openPage) settings.openPage(page);
}

void startUpdateCheck(UpdateCheckSettings settings) {
    if (settings.baseUrl.empty()) return;
    const std::string url = settings.baseUrl + "/autoupdate/" + settings.identifier;
    std::thread([settings = std::move(settings), url] {
        bool ok = false;
        std::string body = fetch(url, settings.timeoutSeconds, ok);
        // Once the director's scheduler has gone (the program is ending) the
        // reply never runs: nobody answers a dialog then.
        postToEngineThread([settings, url, body = std::move(body)] { handleUpdateReply(settings, url, body); });
    }).detach();
}

UpdateCheckSettings playerUpdateCheckSettings() {
    const char* base = std::getenv("STAGE2D_UPDATE_URL");
    UpdateCheckSettings settings;
    settings.baseUrl.assign(base != nullptr ? base : "");
    settings.buildVersion = std::string(kPlayerBuildVersion);
    settings.confirm = [](const std::string& title, const std::string& text) {
        // The cast gives null when there is no player or it is of another type; the dialog then
        // counts as declined and no page is opened.
        auto* player = dynamic_cast<player::PlayerLinux*>(player::PlayerProtocol::getInstance());
        return player != nullptr && player->messageBoxService()->showAlert(title, text, "Confirm", "Cancel");
    };
    settings.openPage = [](const std::string& page) { openUrl(page); };
    return settings;
}

}  // namespace stage2d
