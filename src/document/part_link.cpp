/*
 * Validates, encodes and decodes a component's part link, whose stored form is each text as a
 * four-byte length followed by its bytes. Decoding reads both texts through TakeText and then
 * checks them with ValidatePartLink, so only exact encodings of valid links are accepted.
 * GetPartLink reads the stored field through FieldGet and decodes it.
 */
#include "document/part_link.h"

#include <cstdint>
#include <cstring>

#include "document/extensions.h"
#include "platform/platform.h"

namespace kes {
namespace {

// Strict UTF-8 of at most kPartLinkTextBytes bytes, with no control characters.
bool ValidLinkText(std::string_view text) {
    if (text.size() > kPartLinkTextBytes) {
        return false;
    }
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    // The converted text is thrown away; only the conversion's success serves as the UTF-8 check.
    std::u16string wide;
    return platform::Utf8ToUtf16(text, wide);
}

void PutText(std::string& out, std::string_view text) {
    const auto length = static_cast<uint32_t>(text.size());
    char b[4];
    // The length goes out in the machine's byte order, matching the memcpy in TakeText.
    std::memcpy(b, &length, sizeof b);
    out.append(b, sizeof b);
    out.append(text);
}

bool TakeText(std::string_view& in, std::string& text) {
    uint32_t length;
    if (in.size() < sizeof length) {
        return false;
    }
    std::memcpy(&length, in.data(), sizeof length);
    in.remove_prefix(sizeof length);
    // Bounding the length by the remaining input before substr keeps a corrupt prefix from reading
    // past the end.
    if (length > kPartLinkTextBytes || length > in.size()) {
        return false;
    }
    text.assign(in.substr(0, length));
    in.remove_prefix(length);
    return true;
}

}  // namespace

bool ValidatePartLink(const PartLink& link) {
    return !link.partNumber.empty() && ValidLinkText(link.manufacturer) &&
           ValidLinkText(link.partNumber);
}

std::string EncodePartLink(const PartLink& link) {
    std::string out;
    PutText(out, link.manufacturer);
    PutText(out, link.partNumber);
    return out;
}

bool DecodePartLink(std::string_view bytes, PartLink& link) {
    // Decoding into a local leaves link unchanged on failure. Leftover bytes after the part number
    // also make it fail.
    PartLink read;
    if (!TakeText(bytes, read.manufacturer) || !TakeText(bytes, read.partNumber) ||
        !bytes.empty() || !ValidatePartLink(read)) {
        return false;
    }
    link = std::move(read);
    return true;
}

std::optional<PartLink> GetPartLink(const Project& project, uint32_t objectId) {
    std::optional<std::string_view> bytes = FieldGet(project, objectId, FieldTag::PartLink);
    PartLink link;
    if (!bytes || !DecodePartLink(*bytes, link)) {
        return std::nullopt;
    }
    return link;
}

std::string PartLinkText(const PartLink& link) {
    std::string text = link.manufacturer;
    if (!text.empty()) {
        text += ' ';
    }
    text += link.partNumber;
    return text;
}

}  // namespace kes
