// The gateway's result codes. One set serves both directions: the back office answers a
// request with one, and the server answers an inbound request with one.
#pragma once

namespace vexra::platform::gateway {

inline constexpr int kSuccess = -1;
inline constexpr int kNoListener = 0;         // no listening application
inline constexpr int kFailed = 1;
inline constexpr int kCancelled = 2;
inline constexpr int kInvalidRequest = 3;
inline constexpr int kResend = 4;             // resend request
inline constexpr int kNoResponse = 5;
inline constexpr int kUnknownApplicationType = 6;
inline constexpr int kInvalidXml = 7;
inline constexpr int kIdNotFound = 8;         // unique ID not found
inline constexpr int kPlanningXmlNotFound = 9;
inline constexpr int kInvalidPlanningXml = 10;

// Request kinds the server uses: 1 registration (outbound), 3 ID update (inbound).
inline constexpr int kRegisterRequest = 1;
inline constexpr int kIdUpdateRequest = 3;

}  // namespace vexra::platform::gateway
