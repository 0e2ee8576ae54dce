/*
 * Plays the sending side of the file push over one blocking loopback socket. The constructor
 * connects, parts go out as a protobuf header with an optionally deflated body, and each read
 * takes one result off the same connection. A descriptor of -1 marks a failed or closed
 * connection. Requests are framed by the runtime's own helper, but the response prefix is taken
 * apart by hand here, so a change to that layout has to be repeated in the reading code.
 */
#include "TransferClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include "FileTransfer.pb.h"
#include "app/runtime/SocketTransfer.h"
#include "app/runtime/TransferFrames.h"

namespace stage2d::test {

TransferClient::TransferClient(int port) {
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(_socket);
        // The constructor reports nothing itself; a failed connection shows only through
        // connected().
        _socket = -1;
        return;
    }
    timeval guard{30, 0};
    ::setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
}

TransferClient::~TransferClient() { close(); }

void TransferClient::close() {
    if (_socket >= 0) ::close(_socket);
    // Resetting the descriptor lets the destructor call this again after an explicit close without
    // closing a reused number.
    _socket = -1;
}

bool TransferClient::sendPart(const std::string& name, const std::string& content, const PartOptions& options) {
    const std::string body = options.compress ? deflateBytes(content) : content;
    ::runtime::FileSendProtos header;
    header.set_file_name(name);
    header.set_part_number(options.partNumber);
    header.set_part_count(options.partCount);
    // Any override from 0 up is sent as given; a negative one means the true size of the body as
    // sent, thus after deflating.
    header.set_content_size(options.contentSize >= 0 ? static_cast<uint64_t>(options.contentSize) : body.size());
    header.set_compress_type(options.compress ? ::runtime::FileSendProtos::COMPRESS_ZLIB
                                              : ::runtime::FileSendProtos::COMPRESS_NONE);
    header.set_modified_time(options.modifiedTime);
    if (options.compress) {
        header.set_uncompressed_size(options.uncompressedSize >= 0 ? static_cast<uint64_t>(options.uncompressedSize)
                                                                   : content.size());
    }
    return sendRaw(runtime::makeRequestFrame(header, body));
}

bool TransferClient::sendRaw(const std::string& bytes) {
    return runtime::sendExactly(_socket, bytes.data(), bytes.size());
}

// Every early return leaves received false, with result -1 and error code 0.
TransferResult TransferClient::readResult() {
    TransferResult out;
    unsigned char prefix[runtime::kResponsePrefixLength];
    if (!runtime::receiveExactly(_socket, prefix, sizeof(prefix))) return out;
    if (std::string(reinterpret_cast<char*>(prefix), runtime::kStartFlagLength) != runtime::kStartFlag) return out;
    if (prefix[12] != 0 || prefix[14] != 2 || prefix[15] != 0) return out;
    // Low byte first: 0x2C then 0x01 gives 44 + 256 = 300.
    const std::size_t length = prefix[16] | (static_cast<std::size_t>(prefix[17]) << 8);
    std::string payload(length, '\0');
    if (!runtime::receiveExactly(_socket, payload.data(), length)) return out;
    ::runtime::FileSendComplete message;
    if (!message.ParseFromString(payload)) return out;
    out.received = true;
    out.name = message.file_name();
    out.result = message.result();
    out.errorCode = message.error_code();
    return out;
}

std::string deflateBytes(const std::string& bytes) {
    // The worst-case size goes in as capacity; compress2 overwrites it with the real length, to
    // which the string is then cut.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 1);
    out.resize(length);
    return out;
}

}  // namespace stage2d::test
