// The system clipboard for the frame: the editor's objects under their own MIME type with a
// plain-text list beside them. Whether the clipboard holds objects is kept from the clipboard's
// change signal, so the frame's refresh on every pointer move never waits for another program.
#pragma once

#include <QObject>

#include <functional>

#include "app/clipboard_port.h"

namespace kes {

class QtClipboard final : public QObject, public ClipboardPort {
    Q_OBJECT
  public:
    // changed runs after the clipboard's contents changed (here or in another program).
    explicit QtClipboard(std::function<void()> changed, QObject* parent = nullptr);

    void Put(const std::vector<uint8_t>& objects, const std::u16string& text) override;
    bool HoldsObjects() override { return holds_; }
    bool Objects(std::vector<uint8_t>& data) override;

  private:
    void Update();

    std::function<void()> changed_;
    bool holds_ = false;
};

}  // namespace kes
