#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stage2d::network {

// What the client hands to one connection.
struct HttpConnectionRequest {
    std::string url;
    // Empty: the library's default method (GET, or POST when a body is set).
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<char> body;
    bool sendBody = false;
    // Seconds to connect and the longest silence while transferring.
    long timeoutSeconds = 30;
    // Body bytes accepted at most (0: no cap); more fails the transfer.
    size_t maxResponseBytes = 0;
    // Milliseconds the whole transfer may take (0: no such limit).
    long totalTimeoutMilliseconds = 0;
    // "Cookie" header value; empty sends none.
    std::string cookieHeader;
};

// One Set-Cookie header and the URL of the response that carried it.
struct HttpSetCookie {
    std::string url;
    std::string value;
};

// An HTTP error status reported beside a transfer that worked.
struct HttpConnectionError {
    std::string domain;
    long code = 0;
    std::string description;
};

// Performs one request on libcurl, on the calling thread, and collects what
// the server sent. Certificates are always verified: against the system's
// anchors, or, when a CA name is set, against that one certificate alone (the
// DER resource "<name>.der" found through the search paths). A CA name whose
// resource is missing or unreadable refuses the transfer. Redirects are
// followed (at most 10, http and https only); the last response wins for
// header fields, code and status text, and the body is what came after it.
// Set-Cookie headers are kept from every response, each with the URL that
// answered it, so that a cookie is owned by the host that set it.
class HttpConnection {
public:
    void setSourceUrl(const std::string& url) { _srcURL = url; }
    const std::string& getSourceUrl() const { return _srcURL; }
    void setSslFile(const std::string& name) { _sslFile = name; }
    const std::string& getSslFile() const { return _sslFile; }
    // A flag the caller may raise from any thread to end the transfer.
    void setCancelFlag(const std::atomic<bool>* flag) { _cancel = flag; }

    // Runs the transfer to its end; finish is true afterwards.
    void startRequest(const HttpConnectionRequest& request);

    bool isFinished() const { return _finish; }
    const std::vector<std::pair<std::string, std::string>>& getResponseHeader() const { return _responseHeader; }
    // Every Set-Cookie of the transfer, redirects included, in arrival order.
    const std::vector<HttpSetCookie>& getSetCookies() const { return _setCookies; }
    const std::vector<char>& getResponseData() const { return _responseData; }
    std::vector<char>& getResponseData() { return _responseData; }
    int64_t getResponseCode() const { return _responseCode; }
    const std::string& getStatusString() const { return _statusString; }
    int64_t getDataTime() const { return _getDataTime; }
    // Set when the status code is outside 200 to 299.
    const HttpConnectionError* getResponseError() const { return _hasResponseError ? &_responseError : nullptr; }
    // Set when the transfer itself failed.
    bool hasConnectionError() const { return _hasConnError; }
    const std::string& getConnectionErrorText() const { return _connErrorText; }
    int getConnectionErrorCode() const { return _connErrorCode; }

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, int64_t, int64_t, int64_t, int64_t);
    void receiveStatus(long code);
    void fail(int code, const std::string& text);

    bool _finish = false;
    std::string _srcURL;
    std::string _sslFile;
    const std::atomic<bool>* _cancel = nullptr;
    size_t _maxResponseBytes = 0;
    bool _responseTooLarge = false;
    void* _curl = nullptr;
    std::string _hopUrl;
    std::vector<std::pair<std::string, std::string>> _responseHeader;
    std::vector<HttpSetCookie> _setCookies;
    std::vector<char> _responseData;
    int64_t _getDataTime = 0;
    int64_t _responseCode = 0;
    std::string _statusString;
    bool _hasResponseError = false;
    HttpConnectionError _responseError;
    bool _hasConnError = false;
    int _connErrorCode = 0;
    std::string _connErrorText;
};

// Reads a DER certificate file and gives its PEM text; empty when the file
// is missing, empty or not a certificate.
std::string pemFromDerFile(const std::string& path);

}  // namespace stage2d::network
