/*
 * Builds the file names that save dialogs offer from the project path, and checks a page name
 * typed into Page Properties, giving the message to show when the name is refused.
 */
#include "app/dialogs.h"

#include "platform/platform.h"

namespace kes {

std::u16string PdfFileSuggestion(std::u16string_view projectPath) {
    return FileSuggestion(projectPath, u"pdf");
}

std::u16string FileSuggestion(std::u16string_view projectPath, std::u16string_view extension) {
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name;
    // "/a/b/proj.kes" gives "proj.kes".
    std::u16string_view name = projectPath.substr(projectPath.rfind(u'/') + 1);
    const size_t dot = name.rfind(u'.');
    // dot > 0 keeps a name such as ".kes" whole, which gives ".kes.pdf"; "proj.kes" becomes
    // "proj".
    if (dot != std::u16string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    // An empty path, or one ending in "/", leaves an empty name and gives "Untitled." plus the
    // extension.
    return std::u16string(name.empty() ? u"Untitled" : name) + u"." + std::u16string(extension);
}

std::u16string OutputFileSuggestion(std::u16string_view projectPath,
                                    std::u16string_view extension) {
    const size_t slash = projectPath.rfind(u'/');
    const std::u16string name = FileSuggestion(projectPath, extension);
    if (slash == std::u16string_view::npos) {
        return name;
    }
    // For example, "/a/b/proj.kes" with "csv" gives "/a/b/proj.csv".
    return std::u16string(projectPath.substr(0, slash + 1)) + name;
}

const char16_t* CheckPageName(std::u16string& text) {
    static constexpr char16_t kEnterName[] = u"Enter a page name.";
    static constexpr char16_t kInvalid[] = u"Use a valid page name without control characters.";
    if (text.empty()) {
        return kEnterName;
    }
    // Only trailing spaces are taken off; a name made only of spaces ends up empty and gets the
    // same message as an empty one.
    while (!text.empty() && text.back() == u' ') {
        text.pop_back();
    }
    if (text.empty()) {
        return kEnterName;
    }
    for (char16_t u : text) {
        // Any UTF-16 unit below 0x20 counts as a control character; leading spaces are kept.
        if (u < 0x20) {
            return kInvalid;
        }
    }
    std::string utf8;
    // A name that cannot be converted to UTF-8 is refused as invalid; the converted text is not
    // used.
    if (!platform::Utf16ToUtf8(text, utf8)) {
        return kInvalid;
    }
    return nullptr;
}

}  // namespace kes
