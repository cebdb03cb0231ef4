#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include "shell/spoken_note.h"

#include <functional>
#include <optional>

// The settings page: theme and font rows, tab bar position, zoom, sync,
// image download, and the hidden feature switch behind title taps.
class PageSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString currentThemeName READ currentThemeNameText NOTIFY changed)
  Q_PROPERTY(QString themeDisplayName READ themeDisplayName NOTIFY changed)
  Q_PROPERTY(QString fontDisplayName READ fontDisplayName NOTIFY changed)
  Q_PROPERTY(QString zoomText READ zoomText NOTIFY changed)
  // The new zoom, said once after "-", "+" or Reset (the focused button's
  // name does not change, so a screen reader said nothing of it).
  Q_PROPERTY(SpokenNote *zoomNote READ zoomNote CONSTANT)
  Q_PROPERTY(QString tabBarPosition READ tabBarPosition NOTIFY changed)
  Q_PROPERTY(int titleTapCount READ titleTapCount NOTIFY changed)
  Q_PROPERTY(bool showAdvanced READ showAdvanced NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The full-screen loading layer: shown while busy, unless Escape left it
  // during a sync (which runs on and ends with its toast).
  Q_PROPERTY(bool loadingLayerShown READ loadingLayerShown NOTIFY changed)

public:
  static constexpr double kZoomStep = 0.1;

  explicit PageSettingsState(QObject *parent = nullptr);

  static QString paletteDisplayName(const QString &name);
  static QString fontDisplayName(const QString &key);
  // The ratio a "-" (-1) or "+" (+1) asks for, on the 0.1 grid and clamped.
  static double steppedZoom(double current, int direction);
  static QString zoomTextOf(double ratio);

  bool loaded() const { return m_loaded; }
  std::optional<QString> currentThemeName() const { return m_currentThemeName; }
  QString currentThemeNameText() const { return m_currentThemeName.value_or(QString()); }
  QString themeDisplayName() const { return paletteDisplayName(currentThemeNameText()); }
  QString fontDisplayName() const;
  QString zoomText() const;
  QString tabBarPosition() const;
  int titleTapCount() const { return m_titleTapCount; }
  bool showAdvanced() const;
  bool busy() const { return m_busy; }
  bool loadingLayerShown() const { return m_busy && !m_layerLeft; }
  Q_INVOKABLE void leaveLoadingLayer();

  Q_INVOKABLE void build();
  Q_INVOKABLE void titleTapped() { onTitleTap(); }
  Q_INVOKABLE void zoomOut();
  Q_INVOKABLE void zoomIn();
  Q_INVOKABLE void zoomReset();
  Q_INVOKABLE void chooseTabBarPosition(const QString &position) { changeTabBarPosition(position, true); }
  // The arrows in the sheet choose as they move; the sheet stays open.
  Q_INVOKABLE void markTabBarPosition(const QString &position) { changeTabBarPosition(position, false); }
  Q_INVOKABLE void sync() { runSync(); }
  Q_INVOKABLE void downloadImages() { askImageDownload(); }
  Q_INVOKABLE void openThemePicker();
  Q_INVOKABLE void openFontPicker();
  Q_INVOKABLE void openAdvanced();

  QCoro::Task<> _load();
  QCoro::Task<> onTitleTap();
  // Said instead of the congratulation when the switches were not stored.
  static QString unlockFailedText();
  QCoro::Task<> changeTabBarPosition(QString position, bool closeSheet = true);
  QCoro::Task<> runSync();
  QCoro::Task<> askImageDownload();
  SpokenNote *zoomNote() { return &m_zoomNote; }
  QCoro::Task<> changeZoom(double ratio);

signals:
  void changed();
  void tabBarSheetCloseRequested();
  void imageDialogRequested();

private:
  SpokenNote m_zoomNote;
  std::optional<QString> m_currentThemeName;
  bool m_loaded = false;
  int m_titleTapCount = 0;
  bool m_unlocking = false;
  bool m_busy = false;
  bool m_syncing = false;
  bool m_layerLeft = false;
  bool m_loading = false;
  int m_routeId = 0;
};

// The full-window image download: album covers, then each active site's
// thumbnails, three at a time in batches, into the picture cache.
class DownloadAllImagesModalState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QString progress READ progress NOTIFY changed)
  Q_PROPERTY(bool started READ started NOTIFY changed)
  Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
  Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)
  Q_PROPERTY(int failedCount READ failedCount NOTIFY changed)
  // Shown while a batch has not moved for stallAfterMs; empty otherwise.
  Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
  // The run ended with failures: the count stays until the user closes it.
  Q_PROPERTY(bool holdsFailure READ holdsFailure NOTIFY changed)
  // The run as a screen reader hears it: its start, its end, Cancelling, and
  // the steps and progress between at most every kSpeakProgressMs.
  Q_PROPERTY(SpokenNote *spokenNote READ spokenNote CONSTANT)

public:
  static constexpr int kBatchSize = 3;
  static constexpr int kCloseAfterRunMs = 2000;
  static constexpr int kCloseAfterCancelMs = 5000;
  // The longest the walk over the URLs holds the UI thread between two turns
  // of the event loop.
  static constexpr int kSliceMs = 8;
  static constexpr int kSpeakProgressMs = 10000;
  static constexpr int kStallMs = 10000;

  explicit DownloadAllImagesModalState(QObject *parent = nullptr);

  // Only http and https pictures are fetched.
  static bool isFetchable(const QUrl &url);
  // The closing heading: the success line, or how many pictures failed.
  static QString finalHeading(int failed);

  // Stand-ins for tests; by default the databases, the site state and the picture cache.
  std::function<QCoro::Task<QStringList>()> albumArtUrls;
  std::function<QCoro::Task<QStringList>(QString site)> thumbnailUrls;
  std::function<QStringList()> activeSites;
  std::function<bool(const QString &url)> isCached;
  std::function<QCoro::Task<bool>(QString url)> downloadToCache;
  // How long a batch may stand still before the dialog says it waits.
  int stallAfterMs = kStallMs;

  QString heading() const { return m_heading; }
  QString progress() const { return m_progress; }
  bool started() const { return m_started; }
  bool cancelling() const { return m_cancelling; }
  bool closed() const { return m_closed; }
  QString cancelText() const {
    if (holdsFailure()) return QStringLiteral("Close");
    return m_cancelling ? QStringLiteral("Cancelling") : QStringLiteral("Cancel");
  }
  QString waitingText() const { return m_waiting ? QStringLiteral("Waiting for a slow download…") : QString(); }
  bool holdsFailure() const { return m_finished && m_failed > 0 && !m_cancelling; }
  int failedCount() const { return m_failed; }
  SpokenNote *spokenNote() { return &m_note; }
  // The progress lines shown, in order (for the record of a run).
  const QStringList &progressHistory() const { return m_history; }

  Q_INVOKABLE void build();
  // Cancel while running; Close once a run with failures has ended.
  Q_INVOKABLE void cancel();

  QCoro::Task<> _startDownload();
  QCoro::Task<> _downloadImagesOfSite(QString site);
  QCoro::Task<> _downloadImages(QStringList urls);

signals:
  void changed();
  // The dialog that holds this state closes itself; emitted once.
  void closeRequested();

private:
  void setProgress(const QString &text);
  void requestClose(int afterMs);
  // Says the heading and the progress line; a batch's progress only when the
  // last words are old enough.
  void speakProgress(bool newStep);

  SpokenNote m_note;
  QElapsedTimer m_lastSpoken;
  QString m_heading;
  QString m_progress;
  bool m_started = false;
  bool m_cancelling = false;
  bool m_closed = false;
  bool m_finished = false;
  bool m_waiting = false;
  int m_failed = 0;
  QStringList m_history;
};
