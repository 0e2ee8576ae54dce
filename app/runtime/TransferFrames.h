#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace runtime {
class FileSendComplete;
class FileSendProtos;
}  // namespace runtime

namespace stage2d::runtime {

// The framing of the file push around its messages (all two-byte integers
// little-endian):
//   request  (tool -> player): "RuntimeSend:" | protocol (2) | header length N (2)
//                               | FileSendProtos (N) | content (content_size)
//   response (player -> tool): "RuntimeSend:" | 0 | padding (1) | protocol 2 (2)
//                               | payload length M (2) | FileSendComplete (M)
constexpr char kStartFlag[] = "RuntimeSend:";
constexpr std::size_t kStartFlagLength = 12;
constexpr std::size_t kRequestPrefixLength = 16;
constexpr std::size_t kResponsePrefixLength = 18;
constexpr uint16_t kResponseProtocol = 2;

// The response frame of a result, sized to its payload; empty when the
// payload does not fit the two-byte length.
std::string makeResponseFrame(const ::runtime::FileSendComplete& result);

// A request frame: what the tool sends (tests and benchmarks play the tool).
std::string makeRequestFrame(const ::runtime::FileSendProtos& header, const std::string& content,
                             uint16_t protocol = 1);

}  // namespace stage2d::runtime
