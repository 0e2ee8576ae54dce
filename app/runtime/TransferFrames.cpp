/*
 * Builds the push protocol's request and response frames as byte strings, serializing the message
 * first because its size goes in the prefix before it.
 */
#include "app/runtime/TransferFrames.h"

#include "FileTransfer.pb.h"

namespace stage2d::runtime {

namespace {

// The low byte goes first: 300 (0x012c) becomes 0x2c, 0x01. Bits above the sixteenth are dropped.
void appendLittleEndian16(std::string& out, std::size_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

}  // namespace

std::string makeResponseFrame(const ::runtime::FileSendComplete& result) {
    const std::string payload = result.SerializePartialAsString();
    if (payload.size() > 0xffff) return {};
    std::string frame(kStartFlag, kStartFlagLength);
    frame.reserve(kResponsePrefixLength + payload.size());
    // The zero byte and the padding take offsets 12 and 13, which puts the protocol at 14, the
    // length at 16 and the payload at 18.
    frame.push_back('\0');
    frame.push_back('\0');
    appendLittleEndian16(frame, kResponseProtocol);
    appendLittleEndian16(frame, payload.size());
    frame += payload;
    return frame;
}

std::string makeRequestFrame(const ::runtime::FileSendProtos& header, const std::string& content, uint16_t protocol) {
    const std::string headerBytes = header.SerializePartialAsString();
    std::string frame(kStartFlag, kStartFlagLength);
    frame.reserve(kRequestPrefixLength + headerBytes.size() + content.size());
    appendLittleEndian16(frame, protocol);
    appendLittleEndian16(frame, headerBytes.size());
    frame += headerBytes;
    frame += content;
    return frame;
}

}  // namespace stage2d::runtime
