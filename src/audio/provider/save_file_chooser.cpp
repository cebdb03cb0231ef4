#include "audio/provider/save_file_chooser.h"

#include "shell/back_navigation.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroFuture>

namespace {
SaveFileChooser *&sharedInstance() {
  static SaveFileChooser *instance = nullptr;
  return instance;
}
} // namespace

SaveFileChooser::SaveFileChooser(QObject *parent) : QObject(parent) {}

SaveFileChooser::~SaveFileChooser() { answer(std::nullopt); }

SaveFileChooser &SaveFileChooser::shared() {
  SaveFileChooser *&instance = sharedInstance();
  if (!instance) instance = new SaveFileChooser(QCoreApplication::instance());
  return *instance;
}

SaveFileChooser *SaveFileChooser::create(QQmlEngine *, QJSEngine *) {
  SaveFileChooser *instance = &shared();
  instance->install();
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

void SaveFileChooser::resetForTest() {
  delete sharedInstance();
  sharedInstance() = nullptr;
}

namespace {
// A plain function, not a capturing coroutine lambda: nothing of the hook's
// own storage is read after the wait.
QCoro::Task<std::optional<QString>> askThrough(QPointer<SaveFileChooser> chooser, QString title, QString name,
                                                QString extension) {
  if (!chooser) co_return std::nullopt;
  auto asked = chooser->choose(title, name, extension);
  const std::optional<QString> chosen = co_await asked;
  co_return chosen;
}
} // namespace

void SaveFileChooser::install() {
  QPointer<SaveFileChooser> self(this);
  FileUtilMedia::shared().setSaveDialog([self](QString title, QString name, QString extension) {
    return askThrough(self, std::move(title), std::move(name), std::move(extension));
  });
}

QStringList SaveFileChooser::filtersFor(const QString &extension) {
  if (extension.isEmpty()) return {};
  return {extension.toUpper() + QStringLiteral(" audio (*.") + extension.toLower() + QStringLiteral(")")};
}

QString SaveFileChooser::startFolder() {
  for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DownloadLocation}) {
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty() && QFileInfo(path).isDir()) return path;
  }
  return QDir::homePath();
}

QString SaveFileChooser::acceptedPath(const QUrl &file, const QString &extension) {
  // Qt 6.4's dialog hands a typed name back as a bare absolute path, not a
  // file URL; read whole, a "#" or "?" in the name stays part of it.
  const bool barePath = file.scheme().isEmpty() && file.host().isEmpty() && QDir::isAbsolutePath(file.path());
  if (!file.isLocalFile() && !barePath) return {};
  QString path = file.toLocalFile();
  if (barePath) {
    path = file.path(QUrl::FullyDecoded);
    if (file.hasQuery()) path += u'?' + file.query(QUrl::FullyDecoded);
    if (file.hasFragment()) path += u'#' + file.fragment(QUrl::FullyDecoded);
    path = QDir::cleanPath(path);
  }
  if (path.isEmpty() || QFileInfo(path).isDir()) return {};
  // Only the file's own type may be saved: a missing or other suffix gets it.
  if (!extension.isEmpty() && QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) != 0)
    path += QLatin1Char('.') + extension;
  return path;
}

QUrl SaveFileChooser::selectedFile() const {
  if (m_suggestedName.isEmpty()) return {};
  return QUrl::fromLocalFile(QDir(m_folder).filePath(m_suggestedName));
}

QCoro::Task<std::optional<QString>> SaveFileChooser::choose(QString title, QString suggestedName, QString extension) {
  if (m_views <= 0) {
    logsErr(QStringLiteral("no save dialog can be shown here"));
    co_return std::nullopt;
  }
  // A newer question replaces one still open.
  answer(std::nullopt);
  // Qt's dialog shows its title in a label that takes text with a tag for
  // markup; a track's title is plain text, so such a title is escaped.
  m_title = title.contains(u'<') ? title.toHtmlEscaped() : title;
  m_suggestedName = QFileInfo(suggestedName).fileName();
  m_extension = extension;
  m_folder = startFolder();
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  m_pending = promise;
  QFuture<std::optional<QString>> future = promise->future();
  emit requestChanged();
  requestOpen();
  const std::optional<QString> chosen = co_await future;
  co_return chosen;
}

void SaveFileChooser::answer(std::optional<QString> path) {
  m_replacePath.clear();
  const auto pending = std::exchange(m_pending, nullptr);
  if (!pending) return;
  pending->addResult(path);
  pending->finish();
  emit requestChanged();
}

void SaveFileChooser::attachView() { ++m_views; }

void SaveFileChooser::detachView() {
  if (m_views > 0) --m_views;
  // The dialog went with its view.
  if (m_views == 0) answer(std::nullopt);
}

void SaveFileChooser::accept(const QUrl &file) {
  if (!m_pending) return;
  const QString path = acceptedPath(file, m_extension);
  if (path.isEmpty()) {
    logsErr(QStringLiteral("the save dialog gave no local file: ") + file.toString());
    answer(std::nullopt);
    return;
  }
  // Qt's own dialog replaces a file without asking: the question is ours.
  if (QFileInfo::exists(path)) {
    m_replacePath = path;
    emit requestChanged();
    emit replaceRequested();
    return;
  }
  answer(path);
}

// A cancel answers with no path: said by nobody, unlike a failure.
void SaveFileChooser::reject() { answer(QString()); }

QString SaveFileChooser::replaceQuestion() const {
  if (m_replacePath.isEmpty()) return {};
  QString name = QFileInfo(m_replacePath).fileName();
  // The message label reads a tag as markup, like the title's.
  if (name.contains(u'<')) name = name.toHtmlEscaped();
  return QStringLiteral("\"") + name + QStringLiteral("\" already exists. Do you want to replace it?");
}

void SaveFileChooser::confirmReplace() {
  if (m_replacePath.isEmpty()) return;
  answer(m_replacePath);
}

void SaveFileChooser::declineReplace() {
  if (m_replacePath.isEmpty()) return;
  // The dialog comes back where the user was, to pick another name.
  const QFileInfo declined(m_replacePath);
  m_replacePath.clear();
  m_folder = declined.absolutePath();
  m_suggestedName = declined.fileName();
  emit requestChanged();
  requestOpen();
}

void SaveFileChooser::requestOpen() {
  const auto asked = m_pending;
  m_shown = false;
  emit openRequested();
  // Answered or replaced inside the view's handler: nothing more to check.
  if (!asked || m_pending != asked || m_shown) return;
  logsErr(QStringLiteral("no view showed the save dialog"));
  answer(std::nullopt);
}

void SaveFileChooser::dialogShown(QObject *dialog) {
  m_shown = true;
  auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>()) : nullptr;
  if (!window) return;
  for (QObject *popup : BackNavigation::openPopups(window))
    if (popup->inherits("QQuickFileDialogImpl"))
      connect(popup, SIGNAL(closed()), this, SLOT(dialogPopupClosed()), Qt::UniqueConnection);
}

void SaveFileChooser::dialogPopupClosed() { answerUnansweredClose(true); }

void SaveFileChooser::dialogClosed() { answerUnansweredClose(false); }

void SaveFileChooser::answerUnansweredClose(bool closeView) {
  if (!m_pending) return;
  // Save and Cancel arrive just after the dialog hid: they answer first.
  const std::weak_ptr<QPromise<std::optional<QString>>> closed = m_pending;
  QTimer::singleShot(0, this, [this, closed, closeView] {
    if (!m_pending || m_pending != closed.lock() || isConfirmingReplace()) return;
    // Closed by Escape or a back key: the user's cancel.
    logs(QStringLiteral("the save dialog closed without an answer"));
    answer(QString());
    if (closeView) emit closeRequested();
  });
}

void ButtonPressAnswer::press() { BackNavigation::pressControl(qobject_cast<QQuickItem *>(parent())); }

namespace {
bool insideButtonBox(const QQuickItem *item) {
  for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem())
    if (up->inherits("QQuickDialogButtonBox")) return true;
  return false;
}

// The attached Accessible object exists only once the bus asked for the item.
QObject *accessibleAttached(const QQuickItem *item) {
  for (QObject *child : item->children())
    if (child->inherits("QQuickAccessibleAttached")) return child;
  return nullptr;
}

void collectBoxButtons(QQuickItem *item, QList<QQuickItem *> &out) {
  if (item->inherits("QQuickAbstractButton") && insideButtonBox(item)) out << item;
  for (QQuickItem *child : item->childItems()) collectBoxButtons(child, out);
}
} // namespace

int SaveFileChooser::answerButtonBoxPresses(QQuickItem *root) {
  if (!root) return 0;
  QList<QQuickItem *> buttons;
  collectBoxButtons(root, buttons);
  int answering = 0;
  for (QQuickItem *button : buttons) {
    if (button->findChild<ButtonPressAnswer *>(QString(), Qt::FindDirectChildrenOnly)) {
      ++answering;
      continue;
    }
    QObject *attached = accessibleAttached(button);
    if (!attached) continue;
    auto *answer = new ButtonPressAnswer(button);
    if (QObject::connect(attached, SIGNAL(pressAction()), answer, SLOT(press())))
      ++answering;
    else
      delete answer;
  }
  return answering;
}

void SaveFileChooser::answerDialogPresses(QObject *dialog) {
  auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>()) : nullptr;
  if (!window) return;
  QQuickItem *root = window->contentItem();
  answerButtonBoxPresses(root->parentItem() ? root->parentItem() : root);
}

void SaveFileChooser::openFailed() {
  logsErr(QStringLiteral("the save dialog could not be opened"));
  answer(std::nullopt);
}
