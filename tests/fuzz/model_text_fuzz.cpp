// The check of a component's own model text on any bytes: it never crashes or hangs; the check
// and the parse agree; and what a text that passes gives to the deck passes again as the same
// model, also when it is renamed for a deck whose name is taken.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "simulation/model_text.h"

namespace {

bool SameModel(const kes::SpiceModelInfo& a, const kes::SpiceModelInfo& b) {
    return a.subcircuit == b.subcircuit && a.type == b.type && a.ports == b.ports;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kes::SpiceModelInfo info;
    std::string reason;
    const bool parsed = kes::ParseSpiceModelText(text, info, reason);
    std::string checkReason;
    if (kes::CheckSpiceModelText(text, checkReason) != parsed || checkReason != reason)
        std::abort();
    if (!parsed) {
        if (reason.empty())
            std::abort();  // a refusal always says why
        (void)kes::SpiceModelName(text);
        return 0;
    }
    if (kes::SpiceModelName(text) != info.name)
        std::abort();
    kes::SpiceModelInfo again;
    if (!kes::ParseSpiceModelText(info.text, again, reason) || !SameModel(info, again) ||
        again.name != info.name || again.text != info.text)
        std::abort();  // the deck's text is itself a model text, the same one
    kes::SpiceModelInfo renamed;
    if (!kes::ParseSpiceModelText(kes::RenameSpiceModel(info, "kes_renamed_1"), renamed, reason) ||
        !SameModel(info, renamed) || renamed.name != "kes_renamed_1")
        std::abort();
    return 0;
}
