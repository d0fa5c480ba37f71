// A parameter definition's 32-byte name. The newest SDK headers spell the member
// name_do_not_use_directly, older ones name; the bytes are the same, at offset 16. The spelling is
// found at compile time, so the effect builds against either.
#pragma once

#include "effect/ae_sdk.h"

template <typename Def>
constexpr auto paramNameMember(int) -> decltype(&Def::name_do_not_use_directly) {
    return &Def::name_do_not_use_directly;
}
template <typename Def>
constexpr auto paramNameMember(long) -> decltype(&Def::name) {
    return &Def::name;
}

// The name field of def, as an array of 32 characters.
inline auto& paramName(PF_ParamDef& def) { return def.*paramNameMember<PF_ParamDef>(0); }
