/*
 * Shows a nested chain of folders with a flat list model: each row carries its depth and path
 * under roles of their own, and a delegate turns the depth into an indent. The view reports a
 * double click or Enter through folderOpened with the row's path. It changes no rows itself;
 * whoever receives the signal supplies new ones through setRows.
 */
#include "saver/setup/FolderListView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {
constexpr int kIndentPerLevel = 10;
constexpr int kRowHeight = 16;

// Draws each row indented by its depth.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        // Only the left edge moves, so a row at depth 3 starts 30 pixels further right and loses
        // that much width.
        indented.rect.setLeft(option.rect.left() +
                              index.data(FolderListModel::DepthRole).toInt() * kIndentPerLevel);
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Every row has the same height, as setUniformItemSizes in the view requires. The width of
        // 0 asks for no room of its own.
        return {0, kRowHeight};
    }
};
} // namespace

FolderListModel::FolderListModel(QObject* parent)
    : QAbstractListModel(parent),
      openIcon_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
      closedIcon_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon))
{}

void FolderListModel::setRows(std::vector<FolderRow> rows)
{
    // The reset makes attached views drop their current index and selection, so the current row
    // must be set again after this call.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int FolderListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const FolderRow& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    case Qt::DecorationRole:
        return row.open ? openIcon_ : closedIcon_;
    case DepthRole:
        return row.depth;
    case PathRole:
        return row.path;
    default:
        return {};
    }
}

FolderListView::FolderListView(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true); // a folder of thousands of subfolders lays out at once
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The path is passed as a string of its own, so it stays valid when a receiver replaces the
    // model's rows during the signal.
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        emit folderOpened(index.data(FolderListModel::PathRole).toString());
    });
}

void FolderListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit folderOpened(currentIndex().data(FolderListModel::PathRole).toString());
        event->accept(); // Enter opens the folder here; it does not press OK
        return;
    }
    QListView::keyPressEvent(event);
}
