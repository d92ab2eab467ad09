#pragma once

#include "saver/setup/FolderList.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>

// The folder rows as a list model: the name, an open or closed folder icon, the indent.
class FolderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int DepthRole = Qt::UserRole + 1;
    static constexpr int PathRole = Qt::UserRole + 2;

    explicit FolderListModel(QObject* parent);

    void setRows(std::vector<FolderRow> rows);
    const std::vector<FolderRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FolderRow> rows_;
    QIcon openIcon_;
    QIcon closedIcon_;
};

// The list of folders: a double click or Enter on a row opens that folder.
class FolderListView : public QListView {
    Q_OBJECT
public:
    explicit FolderListView(QWidget* parent);

signals:
    void folderOpened(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
