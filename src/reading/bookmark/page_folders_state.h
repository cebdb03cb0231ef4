#pragma once

#include "reading/bookmark/folder.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

// The folder list's mode.
enum class FolderListMode { normal, export_ };

// The folder list (the Bookmark tab and "/folders"): the mode, the export
// selection, the folder menu's delete confirmation. The folders themselves
// are the provider's cached list.
class PageFoldersState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString mode READ modeName NOTIFY changed)
  Q_PROPERTY(bool exportMode READ exportMode NOTIFY changed)
  Q_PROPERTY(QString modeHeading READ modeHeading NOTIFY changed)
  Q_PROPERTY(QVariantList selectedIds READ selectedIdsList NOTIFY changed)
  Q_PROPERTY(bool loadedOnce READ loadedOnce NOTIFY changed)
  // The first load failed: the page shows this text and "Try again" instead of waiting.
  Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
  Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
  Q_PROPERTY(bool showExportImport READ showExportImport NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool confirmOpen READ confirmOpen NOTIFY changed)
  Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
  Q_PROPERTY(QString confirmContent READ confirmContent NOTIFY changed)

public:
  // What the user is told when the store fails them.
  static inline const QString kExportReadFailed = QStringLiteral("Your folders could not be read for the export!");
  static inline const QString kDeleteFailed = QStringLiteral("The folder could not be deleted!");

  explicit PageFoldersState(QObject *parent = nullptr);

  FolderListMode mode() const { return m_mode; }
  QString modeName() const { return exportMode() ? QStringLiteral("export") : QStringLiteral("normal"); }
  bool exportMode() const { return m_mode == FolderListMode::export_; }
  // "Select folders to export" in export mode.
  QString modeHeading() const { return QStringLiteral("Select folders to ") + modeName(); }
  const QList<qint64> &selectedIds() const { return m_selectedIds; }
  QVariantList selectedIdsList() const;
  bool loadedOnce() const;
  QString loadError() const;
  QVariantList folders() const;
  // The rows the list shows: the provider's cache, without the history
  // folder in export mode.
  QList<Folder> shownFolders() const;
  // Export and Import are offered in normal mode once the user has a folder.
  bool showExportImport() const;
  // An export or a delete is running; the view ignores the buttons meanwhile.
  bool busy() const { return m_busy; }
  bool confirmOpen() const { return m_confirmFolder.has_value(); }
  QString confirmTitle() const { return QStringLiteral("ডিলিট?"); }
  QString confirmContent() const;

  // Every build: the first load of the run, started without waiting.
  Q_INVOKABLE void build();
  // "Try again" after a failed first load.
  Q_INVOKABLE void retry() { build(); }
  Q_INVOKABLE QString flagsText() const;

  // The user folders only, an empty selection, then export mode.
  QCoro::Task<> enterExportMode();
  Q_INVOKABLE void requestExportMode() { enterExportMode(); }
  // Normal mode and the list with the history folder again.
  QCoro::Task<> leaveExport();
  Q_INVOKABLE void leaveExportMode() { leaveExport(); }
  // Normal mode: opens the folder. Export mode: selects or unselects it.
  Q_INVOKABLE void tapFolder(int index);
  Q_INVOKABLE bool isSelected(qint64 id) const { return m_selectedIds.contains(id); }
  // A toast without a selection; else the text for the export sheet.
  QCoro::Task<> startExport();
  Q_INVOKABLE void requestExport() { startExport(); }
  Q_INVOKABLE void openImport() { emit importRequested(); }

  // The folder menu: "edit" or "delete" of the folder at index.
  Q_INVOKABLE void menuSelected(int index, const QString &value);
  // The delete dialog's buttons. Cancel closes it and deletes nothing.
  QCoro::Task<> confirmDelete();
  Q_INVOKABLE void pressConfirm() { confirmDelete(); }
  Q_INVOKABLE void cancelDelete();
  // The editor dialog closed, whichever way: the list is read again and
  // the keys go to the edited folder's row (its menu button went with the
  // old rows).
  QCoro::Task<> closeEditor();
  Q_INVOKABLE void editorClosed() { closeEditor(); }
  // The list read again (after a failed import, say).
  Q_INVOKABLE void reload();

signals:
  void changed();
  void importRequested();
  void exportRequested(const QString &json);
  void editRequested(const Folder &folder);
  // A folder was deleted: the keys go to the row that took its place (the
  // one before it when it was the last; -1 when no folder is left); or
  // edited: the keys go to its row; or export mode began: the first row.
  void focusRowRequested(int row);
  // Export mode ended (Cancel, the sheet, a back key): the keys go back to
  // the control that started it, the rows' boxes and the footer are gone.
  void exportModeLeft();

private:
  std::optional<Folder> folderAt(int index) const;
  int m_deletedRow = -1;
  std::optional<qint64> m_editedId;

  FolderListMode m_mode = FolderListMode::normal;
  QList<qint64> m_selectedIds;
  std::optional<Folder> m_confirmFolder;
  bool m_busy = false;
};
