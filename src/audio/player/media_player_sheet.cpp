/*
 * State objects behind the media player's QML views. MediaPlayerSheet is a lazily created shared
 * instance that counts host views, tracks whether the full sheet is open, hides the mini player
 * while it is, and remembers which control had focus; the host performs the actual open and close
 * in answer to its signals. MediaPlayerSheetState mirrors the player's position except while the
 * seek slider is dragged, and PlayerTimeTexts turns those positions into texts and values that
 * notify only on change. SleepTimerPickerState clamps a minute choice and hands it to the player.
 * Two static helpers attach a key filter to Qt's save dialog popups and make them modal.
 */
#include "audio/player/media_player_sheet.h"

#include "audio/download/media_download_provider.h"
#include "audio/player/player_view_rules.h"
#include "audio/provider/media_provider_audioplayers.h"
#include "shell/app_router.h"
#include "shell/helper/app_notification.h"
#include "shell/modal_popups.h"
#include "shell/provider/theme_provider.h"
#include "store/file_util/file_util_media.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {
// One pointer slot shared by shared() and resetForTest; it starts null.
MediaPlayerSheet *&sharedSheet() {
  static MediaPlayerSheet *instance = nullptr;
  return instance;
}
} // namespace

// Relaying both providers' changed signals lets QML re-read derived properties such as
// miniPlayerShown.
MediaPlayerSheet::MediaPlayerSheet(QObject *parent) : QObject(parent) {
  connect(&MediaProviderAudioplayers::shared(), &MediaProviderAudioplayers::changed, this, &MediaPlayerSheet::changed);
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &MediaPlayerSheet::changed);
  // The album pages' play entry opens the sheet through here.
  QPointer self(this);
  // The callback is stored in the download provider and can outlive this object, for example after
  // resetForTest; the QPointer turns such calls into no-ops.
  MediaDownloadProvider::shared().setShowMediaPlayer([self] {
    if (self) self->showMediaPlayer();
  });
}

MediaPlayerSheet &MediaPlayerSheet::shared() {
  MediaPlayerSheet *&instance = sharedSheet();
  // Built on first use and parented to the application object, so it is deleted with the
  // application.
  if (!instance) instance = new MediaPlayerSheet(QCoreApplication::instance());
  return *instance;
}

void MediaPlayerSheet::resetForTest() {
  // Nulling the slot makes the next shared() build a fresh instance.
  delete sharedSheet();
  sharedSheet() = nullptr;
}

MediaPlayerSheet *MediaPlayerSheet::create(QQmlEngine *, QJSEngine *) {
  MediaPlayerSheet *instance = &shared();
  // Keeps the JavaScript engine from deleting the shared instance when collecting garbage.
  QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
  return instance;
}

// Prefers the focus window's active focus item. If that window is not a Quick window, takes the
// first visible top-level Quick window that has an active focus item; otherwise null.
QQuickItem *MediaPlayerSheet::focusedItem() {
  if (auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow())) return window->activeFocusItem();
  for (QWindow *window : QGuiApplication::topLevelWindows())
    if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible() && quick->activeFocusItem())
      return quick->activeFocusItem();
  return nullptr;
}

MediaProviderAudioplayers &MediaPlayerSheet::player() const { return MediaProviderAudioplayers::shared(); }

// All four must hold for the bar to be shown.
bool MediaPlayerSheet::miniPlayerShown() const {
  const MediaProviderAudioplayers &p = player();
  return ThemeProvider::shared().isLoaded() && p.isInitialized() && !p.isMiniPlayerHidden() && p.hasCurrentContent();
}

void MediaPlayerSheet::attachHost() {
  // Hosts are counted, so several views may attach; hasHost is true while the count is above zero.
  ++m_hosts;
  emit changed();
}

void MediaPlayerSheet::detachHost() {
  // The count never drops below zero. When the last host leaves with the sheet open, reportClosed
  // runs so the mini player shows again.
  m_hosts = std::max(0, m_hosts - 1);
  if (m_hosts == 0 && m_isOpen) reportClosed();
  emit changed();
}

void MediaPlayerSheet::showMediaPlayer() {
  // Without a host there is no view to open the sheet, so the request is only logged.
  if (!hasHost()) {
    logs(QStringLiteral("context is null"));
    return;
  }
  // A repeated request while open keeps the first opener.
  if (m_isOpen) return;
  // Taken before the bar hides: a hidden control has lost its focus.
  m_opener = focusedItem();
  player().hideMiniPlayer();
  m_isOpen = true;
  emit changed();
  emit openRequested();
}

// Safe to call more than once; only the first call after an open shows the mini player again.
void MediaPlayerSheet::reportClosed() {
  if (!m_isOpen) return;
  m_isOpen = false;
  player().showMiniPlayer();
  emit changed();
}

// Only asks the host: m_isOpen stays true until the host calls reportClosed.
void MediaPlayerSheet::requestClose() {
  if (m_isOpen) emit closeRequested();
}

void MediaPlayerSheet::chooseMenuItem(const QString &value) {
  // The close is requested before either navigation; any other value only closes the sheet.
  requestClose();
  if (value == u"open_album") {
    openAlbum();
  } else if (value == u"open_article") {
    const std::optional<MediaContent> current = player().currentContent();
    if (current) AppRouter::pushSingleFromMediaContent(*current, [] {});
  }
}

void MediaPlayerSheet::openAlbum() { openAlbumTask(); }

// A missing album is logged and toasted, and no page is pushed.
QCoro::Task<> MediaPlayerSheet::openAlbumTask() {
  const std::optional<MediaAlbum> album = co_await player().currentAlbum();
  if (!album) {
    logsErr(QStringLiteral("open_album: album is null"));
    toast(QStringLiteral("Failed to load album"));
    co_return;
  }
  AppRouter::pushSingleAlbum(*album);
}

void MediaPlayerSheet::shareCurrent() {
  const std::optional<MediaContent> current = player().currentContent();
  if (current) FileUtilMedia::shared().shareContent(*current);
}

// Skipped while not playing or while a check is already running; the flag is set before the
// coroutine starts.
void MediaPlayerSheet::checkNotificationWarning() {
  if (!player().isPlaying() || m_checkingWarning) return;
  m_checkingWarning = true;
  QPointer self(this);
  // The coroutine holds the QPointer in its own frame and checks it after the permission query
  // returns.
  [](QPointer<MediaPlayerSheet> self) -> QCoro::Task<> {
    const std::optional<bool> permitted = co_await AppNotification::shared().checkNotificationPermission();
    if (!self) co_return;
    self->m_checkingWarning = false;
    // An unknown answer (empty optional) and a refusal both ask for the warning.
    const bool wanted = permitted != true;
    // The player is written only when the wanted value differs from the current one.
    if (wanted != self->player().showWarning()) self->player().updateShowWarning(wanted);
  }(self);
}

// ---------------------------------------------------------------------------

MediaPlayerSheetState::MediaPlayerSheetState(QObject *parent) : QObject(parent) {
  setPlayer(&MediaProviderAudioplayers::shared());
}

void MediaPlayerSheetState::setPlayer(MediaProviderAudioplayers *player) {
  // Dropping the old connection first leaves exactly one connection after a player swap.
  disconnect(m_connection);
  m_player = player;
  if (m_player)
    m_connection = connect(m_player, &MediaProviderAudioplayers::changed, this, &MediaPlayerSheetState::syncFromPlayer);
  // Takes the new player's position at once instead of waiting for its next change.
  syncFromPlayer();
}

void MediaPlayerSheetState::syncFromPlayer() {
  // While dragging the player is ignored, so the shown position stays at the finger.
  if (!m_player || m_isDragging) return;
  if (m_player->positionMs() == m_positionMs) return;
  m_positionMs = m_player->positionMs();
  emit changed();
}

void MediaPlayerSheetState::dragStart() {
  if (m_isDragging) return;
  m_isDragging = true;
  emit changed();
}

void MediaPlayerSheetState::dragChange(double seconds) {
  // Also marks dragging, in case dragChange arrives without dragStart.
  m_isDragging = true;
  // Negative values clamp to 0 and fractions are cut off: 12.7 s gives 12000 ms.
  const qint64 ms = qint64(std::trunc(std::max(seconds, 0.0))) * 1000;
  if (ms == m_positionMs) return;
  m_positionMs = ms;
  emit changed();
}

// Seeks to the whole seconds of the release point and speaks the new time against the length.
void MediaPlayerSheetState::dragEnd(double seconds) {
  const qint64 ms = qint64(std::trunc(std::max(seconds, 0.0))) * 1000;
  m_positionMs = ms;
  if (m_player) {
    m_player->seek(std::chrono::milliseconds(ms));
    m_note.say(PlayerViewRules::seekSpokenText(ms, m_player->durationMs()));
  }
  // Dragging is cleared before syncing, so syncFromPlayer may immediately replace the shown
  // position with the player's.
  m_isDragging = false;
  emit changed();
  syncFromPlayer();
}

void MediaPlayerSheetState::cycleLoop() {
  if (!m_player) return;
  // The mode is read after cycling, so the note says the new value.
  m_player->cycleLoopMode();
  m_note.say(PlayerViewRules::loopLabel(m_player->loopMode()));
}

void MediaPlayerSheetState::cycleSpeed() {
  if (!m_player) return;
  m_player->cycleSpeed();
  m_note.say(PlayerViewRules::speedAccessibleName(m_player->playbackRate()));
}

void MediaPlayerSheetState::toggleVolume() {
  // A purely local view flag; the player is not touched.
  m_isVolumeOpen = !m_isVolumeOpen;
  emit changed();
}

// ---------------------------------------------------------------------------

namespace {
// Assigns and emits the given signal only when the value differs, so bound labels announce only
// real changes.
template <typename T> void update(T &field, const T &value, PlayerTimeTexts *owner, void (PlayerTimeTexts::*notify)()) {
  if (field == value) return;
  field = value;
  emit(owner->*notify)();
}
} // namespace

PlayerTimeTexts::PlayerTimeTexts(QObject *parent) : QObject(parent) {
  setPlayer(&MediaProviderAudioplayers::shared());
}

// Reconnects like MediaPlayerSheetState::setPlayer and recomputes every value at once.
void PlayerTimeTexts::setPlayer(MediaProviderAudioplayers *player) {
  disconnect(m_playerConnection);
  m_player = player;
  if (m_player)
    m_playerConnection = connect(m_player, &MediaProviderAudioplayers::changed, this, &PlayerTimeTexts::refresh);
  refresh();
}

void PlayerTimeTexts::setSheet(MediaPlayerSheetState *sheet) {
  // Setting the same sheet again emits no sheetChanged and triggers no refresh.
  if (m_sheet == sheet) return;
  disconnect(m_sheetConnection);
  m_sheet = sheet;
  if (m_sheet)
    m_sheetConnection = connect(m_sheet, &MediaPlayerSheetState::changed, this, &PlayerTimeTexts::refresh);
  emit sheetChanged();
  refresh();
}

void PlayerTimeTexts::refresh() {
  using namespace PlayerViewRules;
  // Without a player, duration and remaining are -1; position comes from the sheet if set, else
  // the player, else 0.
  const qint64 durationMs = m_player ? m_player->durationMs() : -1;
  const qint64 remainingMs = m_player ? m_player->remainingMs() : -1;
  const qint64 positionMs = m_sheet ? m_sheet->positionMs() : (m_player ? m_player->positionMs() : 0);
  const bool dragging = m_sheet && m_sheet->isDragging();
  update(m_positionText, PlayerViewRules::positionText(positionMs), this, &PlayerTimeTexts::positionTextChanged);
  update(m_positionName, positionAccessibleName(positionMs), this, &PlayerTimeTexts::positionNameChanged);
  update(m_remainingText, PlayerViewRules::remainingText(remainingMs), this, &PlayerTimeTexts::remainingTextChanged);
  update(m_remainingName, remainingAccessibleName(remainingMs), this, &PlayerTimeTexts::remainingNameChanged);
  update(m_seekName, seekAccessibleName(positionMs, durationMs), this, &PlayerTimeTexts::seekNameChanged);
  update(m_seekMax, PlayerViewRules::seekMax(durationMs), this, &PlayerTimeTexts::seekMaxChanged);
  // The finger's value while dragging; else the position's whole seconds.
  update(m_seekValue, dragging ? double(positionMs) / 1000 : double(PlayerViewRules::seekValue(positionMs, durationMs)),
         this, &PlayerTimeTexts::seekValueChanged);
  // Progress uses the player's position, not the sheet's, so the bar's progress does not follow a
  // drag.
  update(m_progress, PlayerViewRules::progress(m_player ? m_player->positionMs() : 0, durationMs), this,
         &PlayerTimeTexts::progressChanged);
}

// ---------------------------------------------------------------------------

void SleepTimerPickerState::opened() {
  // Each opening starts again from the default, whatever was chosen last time.
  m_selectedMinutes = kDefaultMinutes;
  emit changed();
}

void SleepTimerPickerState::select(double minutes) {
  // Truncated, then clamped to the range: 0.4 gives 1, 20.9 gives 20, 75.9 gives 60.
  const int whole = std::clamp(int(std::trunc(minutes)), kMinMinutes, kMaxMinutes);
  if (whole == m_selectedMinutes) return;
  m_selectedMinutes = whole;
  emit changed();
}

void SleepTimerPickerState::apply() { MediaProviderAudioplayers::shared().setSleepTimer(m_selectedMinutes); }

void SleepTimerPickerState::reset() { MediaProviderAudioplayers::shared().resetSleepTimer(); }

namespace {
// Depth-first search that checks the item itself before its children, appending every match in
// that order.
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
  if (!item) return;
  if (item->objectName() == name) out << item;
  for (QQuickItem *child : item->childItems()) collectNamed(child, name, out);
}
} // namespace

namespace {
// Qt's file dialog leaves its file list and one of its buttons out of the
// Tab chain; Tab and Shift+Tab go round its controls in the order they are
// drawn instead: the header's, the list (one stop), the footer's. Its file
// name box, where the user types, takes the focus when it opens, and Enter
// there saves as the Save button does (Qt's box does nothing with it).
class DialogTabRound : public QObject {
public:
  // Parented to the popup, so it is deleted with it. The filter is installed on the window, so key
  // presses reach it before the focused control handles them.
  DialogTabRound(QObject *popup, QQuickItem *popupItem, QQuickWindow *window)
      : QObject(popup), m_popup(popup), m_item(popupItem), m_window(window) {
    setObjectName(QStringLiteral("dialogTabRound"));
    window->installEventFilter(this);
  }
  // The filter is removed only if the window still exists.
  ~DialogTabRound() override {
    if (m_window) m_window->removeEventFilter(this);
  }

  // Only key presses while the popup is open are handled.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !m_item || !m_window || !m_popup->property("opened").toBool())
      return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped so keypad Enter counts as plain Enter.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
      QQuickItem *field = nameField();
      QQuickItem *save = acceptButton();
      // Enter is taken only when the name box has focus and Save is enabled; otherwise it goes on
      // to the focused control.
      if (!field || !save || m_window->activeFocusItem() != field || !save->isEnabled()) return false;
      // Qt 6.4 buttons have no click(); the box answers their clicked().
      return QMetaObject::invokeMethod(save, "clicked");
    }
    const bool forward = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
    // Backtab usually arrives with Shift held, so Shift is allowed; no other modifier is.
    const bool back = key->key() == Qt::Key_Backtab && (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    if (!forward && !back) return false;
    QQuickItem *focus = m_window->activeFocusItem();
    // Only focus inside this popup is redirected.
    if (!focus || !m_item->isAncestorOf(focus)) return false;
    QList<Stop> stops;
    // The stops are gathered again at every key, in header, content, footer order.
    for (const char *part : {"header", "contentItem", "footer"})
      collect(m_popup->property(part).value<QQuickItem *>(), stops);
    if (stops.isEmpty()) return false;
    // at is the first stop whose region holds the focus.
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size() && at < 0; ++i)
      if (stops.at(i).region == focus || stops.at(i).region->isAncestorOf(focus)) at = i;
    const qsizetype n = stops.size();
    // With n = 4, forward from 3 goes to 0 and back from 0 goes to (0+3)%4 = 3. With focus in no
    // stop, forward goes to the first stop and back to the last.
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    stops.at(next).item->forceActiveFocus(Qt::TabFocusReason);
    return true;
  }

  // The name box where the user types, once the dialog has opened.
  void focusNameWhenOpen() {
    // Queued so it runs after the current event processing; visibility is checked only then.
    QMetaObject::invokeMethod(
        this,
        [this] {
          QQuickItem *field = nameField();
          if (field && field->isVisible() && m_popup->property("visible").toBool())
            field->forceActiveFocus(Qt::TabFocusReason);
        },
        Qt::QueuedConnection);
  }

private:
  struct Stop {
    QQuickItem *item;
    QQuickItem *region;
  };

  // The first box named fileNameTextField in the footer, or null.
  QQuickItem *nameField() const {
    QList<QQuickItem *> found;
    collectNamed(m_popup->property("footer").value<QQuickItem *>(), QStringLiteral("fileNameTextField"), found);
    return found.value(0);
  }

  // Breadth-first search of the footer for a button whose text is "Save".
  QQuickItem *acceptButton() const {
    QList<QQuickItem *> walk{m_popup->property("footer").value<QQuickItem *>()};
    while (!walk.isEmpty()) {
      QQuickItem *item = walk.takeFirst();
      if (!item) continue;
      if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == u"Save") return item;
      walk << item->childItems();
    }
    return nullptr;
  }

  // Hidden, disabled, zero-sized or non-tab items are never stops.
  static bool takesTab(const QQuickItem *item) {
    return item->isVisible() && item->isEnabled() && item->activeFocusOnTab() && item->width() > 0 &&
           item->height() > 0;
  }

  // Hidden or disabled subtrees are skipped whole. An item that takes Tab becomes one stop and its
  // children are not searched.
  static void collect(QQuickItem *item, QList<Stop> &stops) {
    if (!item || !item->isVisible() || !item->isEnabled()) return;
    if (item->inherits("QQuickItemView")) {
      auto *content = item->property("contentItem").value<QQuickItem *>();
      QList<QQuickItem *> shown;
      if (content)
        for (QQuickItem *child : content->childItems())
          if (takesTab(child)) shown << child;
      // Side by side left to right, or one above the other.
      std::stable_sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) {
        // Top to bottom, then left to right; the stable sort keeps the original order for equal
        // positions.
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
      });
      if (item->objectName() == u"fileDialogListView") {
        // The rows are one stop, the current row; the arrows move between them.
        auto *current = item->property("currentItem").value<QQuickItem *>();
        // Falls back to the first row in drawn order when there is no usable current row.
        if (current && !takesTab(current)) current = nullptr;
        if (!current && !shown.isEmpty()) current = shown.first();
        if (current) stops << Stop{current, item};
        return;
      }
      for (QQuickItem *child : std::as_const(shown)) stops << Stop{child, child};
      return;
    }
    if (takesTab(item)) {
      stops << Stop{item, item};
      return;
    }
    for (QQuickItem *child : item->childItems()) collect(child, stops);
  }

  QObject *m_popup;
  QPointer<QQuickItem> m_item;
  QPointer<QQuickWindow> m_window;
};
} // namespace

// The window comes from the dialog's parentWindow property. Each popup layer whose parent inherits
// QQuickFileDialogImpl gets one filter, found again by object name among the popup's direct
// children, so repeated calls do not stack filters.
bool MediaPlayerSheet::holdSaveDialog(QObject *dialog) {
  auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>()) : nullptr;
  if (!window) return false;
  bool found = false;
  for (QQuickItem *layer : ModalPopups::popupLayers(window)) {
    QObject *popup = layer->parent();
    if (!popup || !popup->inherits("QQuickFileDialogImpl")) continue;
    found = true;
    auto *round = static_cast<DialogTabRound *>(
        popup->findChild<QObject *>(QStringLiteral("dialogTabRound"), Qt::FindDirectChildrenOnly));
    if (!round) round = new DialogTabRound(popup, layer, window);
    // The focus request is repeated on every call, even for a popup seen before.
    round->focusNameWhenOpen();
    // A popup that is already modal is neither changed nor watched again.
    if (popup->property("modal").toBool()) continue;
    popup->setProperty("modal", true);
    ModalPopups::shared().watch(popup);
  }
  return found;
}

// The search starts one level above the content item when it has a parent, so that parent's other
// children are searched too.
int MediaPlayerSheet::nameSaveDialogFields(QObject *dialog) {
  auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>()) : nullptr;
  if (!window) return 0;
  QQuickItem *root = window->contentItem();
  QList<QQuickItem *> fields;
  // Qt's Quick dialogs name the box so in every style.
  collectNamed(root->parentItem() ? root->parentItem() : root, QStringLiteral("fileNameTextField"), fields);
  int named = 0;
  for (QQuickItem *field : fields) {
    // Writes the attached property through the field's own QML context; only successful writes are
    // counted.
    QQmlProperty name(field, QStringLiteral("Accessible.name"), qmlContext(field));
    if (name.isValid() && name.write(QStringLiteral("File name"))) ++named;
  }
  return named;
}
