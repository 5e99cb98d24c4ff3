#pragma once
// Whether this test program runs under AddressSanitizer, which makes every
// step several times slower: limits on time are scaled by it, never dropped.

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// UndefinedBehaviorSanitizer checks an object's type at the first use of
// each of its types, and reads the type's description through a pipe of its
// own to be sure that memory may be read: in a case that leaves this
// process no file descriptor that probe cannot be made, and the check says
// "invalid vptr" of a sound object. Such a case makes the error it expects,
// copies it and uses it through each base its roads catch it as, before the
// limit is lowered: the answers are kept for the rest of the run. Outside
// the sanitizer build this costs one copy.
template <typename Error, typename... Bases>
void typeCheckedOnce(const Error& made)
{
    const Error copy(made);
    static_cast<void>(copy.what());
    (static_cast<void>(static_cast<const Bases&>(copy).what()), ...);
}
