// The system clipboard as the frame uses it: the editor's objects (an encoded group) with a
// plain-text list beside them, and whether the clipboard holds objects now. The window system
// implements it; tests script it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kes {

class ClipboardPort {
  public:
    virtual ~ClipboardPort() = default;
    // Replaces the clipboard's contents with the encoded objects and their text list.
    virtual void Put(const std::vector<uint8_t>& objects, const std::u16string& text) = 0;
    // Whether the clipboard offers the editor's objects (cheap: asked on every refresh).
    virtual bool HoldsObjects() = 0;
    // The encoded objects; false when the clipboard holds none.
    virtual bool Objects(std::vector<uint8_t>& data) = 0;
};

}  // namespace kes
