// A component's link to a part of the parts database: the manufacturer and the manufacturer's
// part number, which identify a part in any database (unlike a row id).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/project.h"

namespace kes {

inline constexpr size_t kPartLinkTextBytes = 127;  // for each of the two texts, UTF-8

struct PartLink {
    std::string manufacturer;  // UTF-8, may be empty
    std::string partNumber;    // UTF-8, never empty
};

// Stored form: u32 length and bytes of the manufacturer, then of the part number.
std::string EncodePartLink(const PartLink& link);
// False unless the bytes are exactly an encoding of a valid link: lengths within limits, the
// part number not empty, both texts strict UTF-8 without control characters.
bool DecodePartLink(std::string_view bytes, PartLink& link);
// A link that EncodePartLink may store.
bool ValidatePartLink(const PartLink& link);

// The link of a component of the project.
std::optional<PartLink> GetPartLink(const Project& project, uint32_t objectId);

// "Yageo RC0603FR-0710KL", or the part number alone without a manufacturer.
std::string PartLinkText(const PartLink& link);

}  // namespace kes
