#pragma once

#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

// The desktop save dialog behind "Share": C++ asks for a place with a title,
// a suggested file name and the file's type; a view (the full player's
// FileDialog) shows the dialog and answers with the chosen file or a cancel.
// Without a view nothing is asked and the answer is none.
// Clicks its parent button when a screen reader presses it.
class ButtonPressAnswer : public QObject {
  Q_OBJECT
public:
  explicit ButtonPressAnswer(QQuickItem *button) : QObject(button) {}
public slots:
  void press();
};

class SaveFileChooser : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString title READ title NOTIFY requestChanged)
  Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY requestChanged)
  Q_PROPERTY(QUrl currentFolder READ currentFolder NOTIFY requestChanged)
  Q_PROPERTY(QUrl selectedFile READ selectedFile NOTIFY requestChanged)
  Q_PROPERTY(QString defaultSuffix READ defaultSuffix NOTIFY requestChanged)
  Q_PROPERTY(bool isAsking READ isAsking NOTIFY requestChanged)
  Q_PROPERTY(bool isConfirmingReplace READ isConfirmingReplace NOTIFY requestChanged)
  Q_PROPERTY(QString replaceQuestion READ replaceQuestion NOTIFY requestChanged)

public:
  // No default constructor: the QML engine must use create(), the shared one.
  explicit SaveFileChooser(QObject *parent);
  ~SaveFileChooser() override;

  static SaveFileChooser &shared();
  static SaveFileChooser *create(QQmlEngine *, QJSEngine *);
  static void resetForTest();

  // Becomes the save dialog of FileUtilMedia.shareContent.
  void install();

  // The chosen local path; an empty one when the user cancelled (Cancel,
  // Escape, a back key); none when the dialog failed or no view shows dialogs.
  QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName, QString extension);

  // "MP3 audio (*.mp3)" for "mp3"; no filter for a file without extension.
  static QStringList filtersFor(const QString &extension);
  // Where the dialog opens: the user's music folder, else downloads, else home.
  static QString startFolder();
  // The chosen file with the extension the filter allows; "" for anything
  // that is not a local file.
  static QString acceptedPath(const QUrl &file, const QString &extension);

  QString title() const { return m_title; }
  QStringList nameFilters() const { return filtersFor(m_extension); }
  QUrl currentFolder() const { return QUrl::fromLocalFile(m_folder); }
  QUrl selectedFile() const;
  QString defaultSuffix() const { return m_extension; }
  bool isAsking() const { return bool(m_pending); }
  // The chosen file exists: the view asks before it is replaced.
  bool isConfirmingReplace() const { return !m_replacePath.isEmpty(); }
  QString replaceQuestion() const;
  int viewCount() const { return m_views; }

  Q_INVOKABLE void attachView();
  Q_INVOKABLE void detachView();
  Q_INVOKABLE void accept(const QUrl &file);
  Q_INVOKABLE void reject();
  // The answers to the replace question: replace it, or choose again.
  Q_INVOKABLE void confirmReplace();
  Q_INVOKABLE void declineReplace();
  // The view could not show its dialog: the question ends unanswered.
  Q_INVOKABLE void openFailed();
  // The view's answers to openRequested: its dialog is up; its dialog went
  // away. A dialog closed without Save or Cancel (a window-wide back key
  // closes the top popup directly) ends the question as cancelled, and a
  // request no view showed ends at once as failed: every Share answers.
  Q_INVOKABLE void dialogShown(QObject *dialog = nullptr);
  Q_INVOKABLE void dialogClosed();
  // Qt's dialog puts its buttons on the accessibility bus with a press action
  // nothing answers: a screen reader's press then clicks them as a tap does.
  Q_INVOKABLE void answerDialogPresses(QObject *dialog);
  // The same for the buttons of every button box under root; how many answer.
  static int answerButtonBoxPresses(QQuickItem *root);

signals:
  void requestChanged();
  // The view opens its dialog.
  void openRequested();
  // The view asks whether the existing file is replaced.
  void replaceRequested();
  // The dialog's window went without an answer: the view closes the dialog
  // too, so that the next open shows it again.
  void closeRequested();

private:
  void answer(std::optional<QString> path);
  // Asks the view to show the dialog; unanswered when none says it did.
  void requestOpen();
  // Qt's dialog draws in a popup of the window; the back keys close that
  // popup directly, which its dialog never hears of.
  Q_SLOT void dialogPopupClosed();
  // A dialog hidden with neither Save nor Cancel answers its request (after
  // a Save or Cancel just behind it); closeView also has the view close it.
  void answerUnansweredClose(bool closeView);

  int m_views = 0;
  QString m_title;
  QString m_suggestedName;
  QString m_extension;
  QString m_folder;
  QString m_replacePath;
  bool m_shown = false; // a view showed the dialog of the open request
  std::shared_ptr<QPromise<std::optional<QString>>> m_pending;
};
