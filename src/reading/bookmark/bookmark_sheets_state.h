#pragma once

#include "reading/bookmark/folder.h"
#include "store/model/post.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <QCoroTask>

// The import sheet: a text pasted from the clipboard, then the import.
class ImportModalState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text NOTIFY changed)
  // The start of the text, for the one-line box: laying out a whole long
  // text on one line would stall the window.
  Q_PROPERTY(QString shownText READ shownText NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The message of the last action (an empty clipboard, a refused text),
  // shown in the sheet instead of a toast; the next action replaces it.
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
  using QObject::QObject;
  // The most of a text a one-line box shows.
  static constexpr qsizetype kShownChars = 2000;
  static QString shownPart(const QString &text) { return text.left(kShownChars); }

  QString text() const { return m_text; }
  QString shownText() const { return shownPart(m_text); }
  bool busy() const { return m_busy; }
  QString errorText() const { return m_errorText; }

  // The clipboard's text, untrimmed. Only blanks: a message, and the box
  // keeps its text; more than the import takes: a message and an empty box.
  // Ignored while an import runs.
  Q_INVOKABLE void paste();
  void pasteText(const QString &clipboard);
  // Ignored while an import runs. Success: the list reloads and done();
  // failure: failed() and the sheet stays.
  QCoro::Task<> import();
  Q_INVOKABLE void press() { import(); }
  // The alert's close button.
  Q_INVOKABLE void dismissError();

signals:
  void changed();
  void done();
  void failed();

private:
  QString m_text;
  QString m_errorText;
  bool m_busy = false;
};

// The export sheet: the text and its copy button.
class ExportModalState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString json READ json WRITE setJson NOTIFY changed)
  Q_PROPERTY(QString shownText READ shownText NOTIFY changed)

public:
  using QObject::QObject;
  QString json() const { return m_json; }
  QString shownText() const { return ImportModalState::shownPart(m_json); }
  void setJson(const QString &json);
  // To the clipboard with "Copied!", then done().
  Q_INVOKABLE void copy();

signals:
  void changed();
  void done();

private:
  QString m_json;
};

// The rows of the reader's add-to-folder sheet, updated in place: a tick
// changes one row's inFolder, a renamed folder its row's name; only a new
// number of folders makes the rows again. (Each row reading a list of every
// row made one tick cost every row the whole list.)
class AddBookmarkRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the sheet's state")
public:
  enum Role { NameRole = Qt::UserRole + 1, ColorRole, InFolderRole };
  struct Row {
    QString name;
    QColor color;
    bool inFolder = false;
  };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  // Changes what differs; gives the rows whose tick changed.
  QList<int> setRows(QList<Row> rows);
  const QList<Row> &rows() const { return m_rows; }

private:
  QList<Row> m_rows;
};

// The reader's add-to-folder sheet: one row per user folder, ticked when the
// post is in it. It shows its rows only once the data of this very post has
// arrived.
class ComponentAddBookmarkState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant post READ postVariant WRITE setPost NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  // {name, color, inFolder} per folder, newest folder first.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // What the view shows: the rows, kept while the folders stay the same.
  Q_PROPERTY(AddBookmarkRows *rowsModel READ rowsModel CONSTANT)

public:
  explicit ComponentAddBookmarkState(QObject *parent = nullptr);

  QVariant postVariant() const { return m_post ? QVariant::fromValue(*m_post) : QVariant(); }
  // Asks for the post's data unless the provider already holds it.
  void setPost(const QVariant &post);
  QString title() const { return m_post ? m_post->postTitle : QString(); }
  bool ready() const;
  QVariantList rows() const;
  AddBookmarkRows *rowsModel() { return &m_rows; }
  // Whether the post is in the row's folder, as last read.
  Q_INVOKABLE bool inFolderAt(int row) const;

  // Every build: the data of this post when the provider has none for it.
  Q_INVOKABLE void build();
  // Puts the post into the folder of the row or takes it out, then reads
  // the ticks and the folder list again.
  QCoro::Task<> toggle(int row);
  Q_INVOKABLE void tap(int row) { toggle(row); }
  // "+ New folder" made a folder: it is listed.
  Q_INVOKABLE void newFolderDone();

signals:
  void changed();
  // The store answered a tap on the row (or refused it): its box shows the
  // state read, which a tap's own flip may have left behind.
  void tickSettled(int row);

private:
  // After every change: the rows follow the provider's data.
  void follow();
  std::optional<Post> m_post;
  AddBookmarkRows m_rows;
};
