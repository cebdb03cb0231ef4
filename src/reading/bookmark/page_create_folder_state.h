#pragma once

#include "reading/bookmark/folder.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <QCoroTask>

// The folder editor: a new folder, or a folder's new name and colour.
class PageCreateFolderState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A Folder to edit; anything else (null) creates a folder.
  Q_PROPERTY(QVariant folder READ folderVariant WRITE setFolder NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QColor selectedColor READ selectedColor WRITE selectColor NOTIFY changed)
  Q_PROPERTY(QString selectedColorHex READ selectedColorHex NOTIFY changed)
  Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)
  // The swatch of the selected colour, -1 for a colour that is none of them.
  Q_PROPERTY(int selectedSwatch READ selectedSwatch NOTIFY changed)
  // Whether the action would take the name: an Enter that would be refused
  // keeps the keys in the box.
  Q_PROPERTY(bool nameAccepted READ nameAccepted NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
  static inline const QString kSaveFailed = QStringLiteral("The folder could not be saved!");

  explicit PageCreateFolderState(QObject *parent = nullptr);

  QVariant folderVariant() const { return m_folder ? QVariant::fromValue(*m_folder) : QVariant(); }
  // The first folder set fills name, colour, title and button text, once.
  void setFolder(const QVariant &folder);
  const std::optional<Folder> &folder() const { return m_folder; }
  QString title() const { return m_title; }
  QString buttonText() const { return m_buttonText; }
  QString name() const { return m_name; }
  void setName(const QString &name);
  QColor selectedColor() const { return m_selectedColor; }
  void selectColor(const QColor &color);
  QString selectedColorHex() const { return Folder::colorToHex(m_selectedColor); }
  // The seven folder colours, in swatch order.
  static QVariantList swatches();
  int selectedSwatch() const;
  bool nameAccepted() const;
  // What a screen reader calls a swatch: the colour's name ("Cyan" ... "Purple");
  // the hex text for a colour that is none of the seven.
  Q_INVOKABLE static QString colorName(const QColor &color);
  // Whether the swatch of this colour shows as chosen.
  Q_INVOKABLE bool isSelected(const QColor &color) const;
  Q_INVOKABLE QString hexOf(const QColor &color) const { return Folder::colorToHex(color); }
  bool busy() const { return m_busy; }
  // The editor box's width in a window this wide: the single-column width,
  // with a margin on each side when it is a dialog so that it stays inside
  // the window. It follows the window only, so every opener shows the same box.
  Q_INVOKABLE static double boxWidth(double windowWidth, bool isDialog);
  static constexpr double kDialogMargin = 16;

  // The action card: checks the name, stores, reloads the list, then
  // finished(). Ignored while a previous press is still running.
  QCoro::Task<> submit();
  Q_INVOKABLE void press() { submit(); }
  // The editor went away without its action: the list is read again.
  Q_INVOKABLE void closed();

signals:
  void changed();
  void finished();

private:
  std::optional<Folder> m_folder;
  bool m_initialized = false;
  QString m_title = QStringLiteral("Create new folder");
  QString m_buttonText = QStringLiteral("Create");
  QString m_name;
  QColor m_selectedColor;
  bool m_busy = false;
};
