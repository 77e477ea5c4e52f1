/*
 * Puts the editor's objects on the system clipboard and reads them back through Qt. The objects go
 * as raw bytes under kClipboardMimeType, with a plain-text form beside them. holds_ is refreshed
 * at construction, after each Put and on every dataChanged signal, and the callback runs only
 * after that refresh, so it already sees the new answer.
 */
#include "qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "document/clipboard.h"
#include "qt/text.h"

namespace kes {
namespace {

QString MimeType() {
    return QString::fromLatin1(kClipboardMimeType);
}

}  // namespace

QtClipboard::QtClipboard(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::dataChanged, this, [this] {
        Update();
        if (changed_) {
            changed_();
        }
    });
    Update();
}

void QtClipboard::Update() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // A clipboard with text but not the editor's type counts as holding no objects.
    holds_ = mime != nullptr && mime->hasFormat(MimeType());
}

void QtClipboard::Put(const std::vector<uint8_t>& objects, const std::u16string& text) {
    auto* mime = new QMimeData;
    mime->setData(MimeType(), QByteArray(reinterpret_cast<const char*>(objects.data()),
                                         qsizetype(objects.size())));
    mime->setText(ToQString(text));
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);  // takes it
    // holds_ is updated at once rather than waiting for the change signal.
    Update();
}

bool QtClipboard::Objects(std::vector<uint8_t>& data) {
    // The vector is cleared first, so a false result always leaves it empty.
    data.clear();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (mime == nullptr || !mime->hasFormat(MimeType())) {
        return false;
    }
    const QByteArray bytes = mime->data(MimeType());
    data.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace kes
