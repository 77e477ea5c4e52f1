/*
 * Builds a tool window with a summary label above a tree of findings, one top row per group and
 * one child row per finding. Each finding row keeps the finding's number in column 0 under
 * kFindingRole. A double-click, or Enter on the current row, passes that number to the frame's
 * ShowDesignCheckFinding. Escape closes the window, and every close is reported to the frame
 * through DesignCheckClosed.
 */
#include "qt/design_check_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "qt/text.h"

namespace kes {
namespace {

// Column 0 of a finding row holds its finding number under this role; group title rows hold
// nothing here.
constexpr int kFindingRole = Qt::UserRole;

}  // namespace

DesignCheckListWindow::DesignCheckListWindow(Frame& frame, QWidget* owner)
    : QWidget(owner, Qt::Tool), frame_(frame) {
    setObjectName(QStringLiteral("DesignCheck"));
    setWindowTitle(ToQString(kDesignCheckCaption));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("findings"));
    tree_->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Message"),
                            QStringLiteral("Page"), QStringLiteral("Position")});
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(tree_);
    resize(760, 320);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { GoTo(item); });
}

void DesignCheckListWindow::GoTo(QTreeWidgetItem* item) {
    // A null item or a group title row yields an invalid QVariant, so GoTo does nothing for it.
    const QVariant finding = item != nullptr ? item->data(0, kFindingRole) : QVariant();
    if (finding.isValid()) {
        frame_.ShowDesignCheckFinding(finding.value<qulonglong>());
    }
}

void DesignCheckListWindow::ShowListing(const DesignCheckListing& listing) {
    summary_->setText(ToQString(listing.summary));
    // Each listing replaces the whole tree; clear deletes the rows of the previous listing.
    tree_->clear();
    for (const DesignCheckGroup& group : listing.groups) {
        auto* top = new QTreeWidgetItem(tree_, {ToQString(group.title)});
        // The group title spans all four columns, so a long title is not cut at the Code column.
        top->setFirstColumnSpanned(true);
        for (const DesignCheckLine& line : group.lines) {
            auto* item = new QTreeWidgetItem(top, {ToQString(line.code), ToQString(line.message),
                                                   ToQString(line.page), ToQString(line.position)});
            item->setData(0, kFindingRole, QVariant::fromValue<qulonglong>(line.finding));
            item->setToolTip(1, ToQString(line.message));
        }
        top->setExpanded(true);
    }
    // The width is measured only after every row exists, so the widest code decides it.
    tree_->resizeColumnToContents(0);
    // Showing and raising also brings forward a window that is already open behind others.
    show();
    raise();
}

void DesignCheckListWindow::closeEvent(QCloseEvent* event) {
    // The frame is told before the close goes on.
    frame_.DesignCheckClosed();
    QWidget::closeEvent(event);
}

void DesignCheckListWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // The list leaves Enter to its window: it goes to the current finding, as a double-click does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        GoTo(tree_->currentItem());
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kes
