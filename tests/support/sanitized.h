#pragma once
// Whether this build runs under AddressSanitizer, whose runtime changes what a process costs
// and needs of the system (memory, descriptors) beyond what the program itself does.

namespace vesparo::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace vesparo::testing
