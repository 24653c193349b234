// The number behind an enumeration value, as the scripts see enumerations (32-bit integers).
#pragma once

#include <cstdint>
#include <type_traits>

class EnumExt {
public:
    // The value's number as a 32-bit integer (wider values are truncated to their low 32 bits,
    // as a cast of the number would).
    template <class E>
        requires std::is_enum_v<E>
    static std::int32_t GetValue(E value) {
        return static_cast<std::int32_t>(static_cast<std::underlying_type_t<E>>(value));
    }
};
