/*
 * Runs one blocking libcurl transfer on the calling thread and gathers the outcome in the
 * connection's fields. startRequest resets those fields, sets up a fresh easy handle and performs
 * it; while it runs, curl calls back into onHeader, onBody and onProgress with the connection as
 * their context. Each status line goes through receiveStatus, which starts the response afresh. A
 * failed transfer ends in fail, whereas an HTTP error status counts as a finished transfer and is
 * reported separately.
 */
#include "network/HttpConnection.h"

#include "foundation/base/Base64.h"
#include "network/CurlGlobal.h"
#include "network/HttpStatusText.h"
#include "platform/FileUtils.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace stage2d::network {

namespace {

// Text of nothing but blanks gives an empty string; otherwise only the ends are cut, so " a b\r\n"
// becomes "a b".
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string pemFromDerFile(const std::string& path) {
    const Data der = FileUtils::getInstance()->getDataFromFile(path);
    // A DER certificate is an ASN.1 SEQUENCE.
    if (der.isNull() || der.getSize() < 2 || der.getBytes()[0] != 0x30) {
        return {};
    }
    char* encoded = nullptr;
    // The encoded buffer belongs to this function from here on and is freed on both ways out.
    const int length = base64Encode(der.getBytes(), static_cast<unsigned int>(der.getSize()), &encoded);
    if (encoded == nullptr || length <= 0) {
        std::free(encoded);
        return {};
    }
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // PEM text is broken into lines of 64 characters; 100 characters give one line of 64 and one
    // of 36.
    for (int i = 0; i < length; i += 64) {
        pem.append(encoded + i, static_cast<size_t>(std::min(64, length - i)));
        pem += '\n';
    }
    pem += "-----END CERTIFICATE-----\n";
    std::free(encoded);
    return pem;
}

// Sets finish as well, so isFinished alone does not mean success; callers have to ask
// hasConnectionError. Header fields and status already received stay as they are.
void HttpConnection::fail(int code, const std::string& text) {
    _hasConnError = true;
    _connErrorCode = code;
    _connErrorText = text;
    _finish = true;
}

// Runs for every status line of a transfer, so what a redirect answer left behind is dropped
// before the next response fills in. _setCookies is not cleared here, which is how cookies set
// along the way survive.
void HttpConnection::receiveStatus(long code) {
    _responseHeader.clear();
    _responseData.clear();
    _responseCode = code;
    _statusString = httpStatusText(code);
    _hasResponseError = code < 200 || code > 299;
    if (_hasResponseError) {
        _responseError = {"CCBackendDomain", code, "Bad HTTP Response Code"};
    }
}

// curl passes one header line per call, without a terminating zero, hence the copy by length.
size_t HttpConnection::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<HttpConnection*>(self);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        const auto blank = line.find(' ');
        // For "HTTP/1.1 404 Not Found" the parse starts after the first blank and stops at the
        // next, giving 404. A line without a blank gives 0, which receiveStatus treats as an error
        // status.
        const long code = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
        connection->receiveStatus(code);
        // While following redirects the effective URL is the one this
        // response answers.
        const char* url = nullptr;
        curl_easy_getinfo(static_cast<CURL*>(connection->_curl), CURLINFO_EFFECTIVE_URL, &url);
        connection->_hopUrl = url != nullptr ? url : connection->_srcURL;
    } else {
        const auto colon = line.find(':');
        // The empty line that closes a header block has no colon and is skipped here.
        if (colon != std::string::npos) {
            std::string name = trim(line.substr(0, colon));
            std::string value = trim(line.substr(colon + 1));
            if (strcasecmp(name.c_str(), "Set-Cookie") == 0) {
                // Has to copy the value before the move below empties it.
                connection->_setCookies.push_back({connection->_hopUrl, value});
            }
            connection->_responseHeader.emplace_back(std::move(name), std::move(value));
        }
    }
    return size * count;
}

size_t HttpConnection::onBody(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<HttpConnection*>(self);
    const size_t cap = connection->_maxResponseBytes;
    // Compares with the room left rather than adding sizes, so nothing can overflow; the stored
    // size never passes the cap. With a cap of 10 and 8 bytes stored, 2 more are taken and 3 are
    // refused. This also catches bodies whose length was not announced or that grow when
    // decompressed.
    if (cap != 0 && size * count > cap - connection->_responseData.size()) {
        connection->_responseTooLarge = true;
        return 0;  // a short write ends the transfer
    }
    connection->_responseData.insert(connection->_responseData.end(), data, data + size * count);
    // Counts the calls that brought body data, not time or bytes.
    ++connection->_getDataTime;
    return size * count;
}

// A nonzero result makes curl abort, so a cancel comes out of startRequest as a connection error.
// The flag must outlive the transfer.
int HttpConnection::onProgress(void* self, int64_t, int64_t, int64_t, int64_t) {
    auto* connection = static_cast<HttpConnection*>(self);
    return connection->_cancel != nullptr && connection->_cancel->load() ? 1 : 0;
}

void HttpConnection::startRequest(const HttpConnectionRequest& request) {
    ensureCurlGlobal();
    _finish = false;
    _responseData.clear();
    _responseHeader.clear();
    _setCookies.clear();
    _hopUrl = request.url;
    _getDataTime = 0;
    _responseCode = 0;
    _hasResponseError = false;
    _hasConnError = false;
    _maxResponseBytes = request.maxResponseBytes;
    _responseTooLarge = false;

    std::string pinnedCa;
    // Checked before any handle exists: an unreadable anchor ends the request here instead of
    // falling back to the system's anchors.
    if (!_sslFile.empty()) {
        const std::string path = FileUtils::getInstance()->fullPathForFilename(_sslFile + ".der");
        pinnedCa = path.empty() ? std::string() : pemFromDerFile(path);
        if (pinnedCa.empty()) {
            fail(CURLE_SSL_CACERT_BADFILE, "The certificate anchor \"" + _sslFile + ".der\" cannot be read");
            return;
        }
    }

    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) {
        fail(CURLE_FAILED_INIT, "Cannot create a transfer");
        return;
    }
    CURL* curl = handle.get();
    _curl = curl;
    // curl writes into this buffer during the transfer, so it has to stay in scope until the
    // result is read.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for timeouts, which is not safe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    // Less than one byte per second for timeoutSeconds ends the transfer; a slow but steady one is
    // bounded only by the total limit.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.timeoutSeconds);
    if (request.totalTimeoutMilliseconds > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMilliseconds);
    }
    if (request.maxResponseBytes != 0) {
        // Refused at once when the server announces a larger body.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpConnection::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpConnection::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpConnection::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Without this curl never calls onProgress and the cancel flag would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (!pinnedCa.empty()) {
        // The pinned certificate replaces the system's anchors.
        curl_blob blob{pinnedCa.data(), pinnedCa.size(), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }

    if (request.sendBody) {
        // The size must be set before the copy: curl then takes exactly that many bytes, zero
        // bytes included, instead of stopping at the first one.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.empty() ? "" : request.body.data());
    }
    // Comes after the body options because those switch the handle to POST. GET switches it back,
    // while other methods replace only the method word and keep any body.
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (!request.method.empty() && request.method != "POST") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "POST" && !request.sendBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, "");
    }
    // PUT and DELETE without a body send no Content-Length of a form.
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        // curl sends no header for "Name:" with nothing after it; "Name;" is its form for an empty
        // value. Other values go out untrimmed, so "Accept" with " text/html" gives "Accept:
        // text/html".
        const std::string line = trim(value).empty() ? name + ";" : name + ":" + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    if (!request.cookieHeader.empty()) {
        headers = curl_slist_append(headers, ("Cookie: " + request.cookieHeader).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = curl_easy_perform(curl);
    // curl does not copy the header list, so it can be freed only once the transfer is over.
    curl_slist_free_all(headers);
    _curl = nullptr;
    // Tested before the general failure, since a body refused in onBody ends as a write error
    // while an announced one ends as exceeded size. Both thus report the same code, and the
    // partial body is discarded.
    if (_responseTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        _responseData.clear();
        fail(CURLE_FILESIZE_EXCEEDED,
             "The response is larger than the limit of " + std::to_string(request.maxResponseBytes) + " bytes");
        return;
    }
    if (result != CURLE_OK) {
        fail(result, errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
        return;
    }
    _finish = true;
}

}  // namespace stage2d::network
