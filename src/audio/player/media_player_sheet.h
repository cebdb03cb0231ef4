#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>

#include <QCoroTask>

#include "shell/spoken_note.h"

#include <optional>

class MediaProviderAudioplayers;

// showMediaPlayer and what the bar and the sheet do beyond the player's own
// operations: the sheet's host (the frame's mini player view) opens and
// closes the pop-up on request, and this object keeps the bar hidden while
// the sheet is open.
class MediaPlayerSheet : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
  Q_PROPERTY(bool hasHost READ hasHost NOTIFY changed)
  Q_PROPERTY(bool miniPlayerShown READ miniPlayerShown NOTIFY changed)
  // The control that had the keyboard focus when the sheet was asked for; it
  // gets it back when the sheet closes.
  Q_PROPERTY(QQuickItem *opener READ opener NOTIFY changed)
public:
  // No default: QML must take the shared instance through create().
  explicit MediaPlayerSheet(QObject *parent);
  static MediaPlayerSheet &shared();
  static void resetForTest();
  static MediaPlayerSheet *create(QQmlEngine *, QJSEngine *);

  bool isOpen() const { return m_isOpen; }
  bool hasHost() const { return m_hosts > 0; }
  // Theme loaded, a play request made, the bar not hidden, a current item.
  bool miniPlayerShown() const;
  QQuickItem *opener() const { return m_opener; }

  // The view that can show the sheet registers while it exists.
  Q_INVOKABLE void attachHost();
  Q_INVOKABLE void detachHost();

  Q_INVOKABLE void showMediaPlayer();
  // The sheet's pop-up closed, however it closed.
  Q_INVOKABLE void reportClosed();
  Q_INVOKABLE void requestClose();

  // "open_album" or "open_article": closes the sheet first.
  Q_INVOKABLE void chooseMenuItem(const QString &value);
  Q_INVOKABLE void openAlbum();
  Q_INVOKABLE void shareCurrent();
  // The notification warning, asked at builds while playing.
  Q_INVOKABLE void checkNotificationWarning();
  // Qt's own save dialog leaves its file name box without a name on the
  // accessibility bus: give it the name of the label beside it. Gives the
  // number of boxes named.
  Q_INVOKABLE static int nameSaveDialogFields(QObject *dialog);
  // Qt's own save dialog opens as a plain popup: it becomes one of our modal
  // dialogs (the page behind dimmed and out of reach, the focus kept inside,
  // a click outside only closes it), however Share was reached. Gives
  // whether its popup was found.
  Q_INVOKABLE static bool holdSaveDialog(QObject *dialog);

  QCoro::Task<> openAlbumTask();

signals:
  void changed();
  void openRequested();
  void closeRequested();

private:
  MediaProviderAudioplayers &player() const;
  static QQuickItem *focusedItem();
  int m_hosts = 0;
  bool m_isOpen = false;
  bool m_checkingWarning = false;
  QPointer<QQuickItem> m_opener;
};

// The full sheet's own view state: the shown position (frozen at the finger
// while the seek slider is dragged) and the volume panel.
class MediaPlayerSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // double for QML, whose tools know no 64-bit integer.
  Q_PROPERTY(double positionMs READ positionMs NOTIFY changed)
  Q_PROPERTY(bool isDragging READ isDragging NOTIFY changed)
  Q_PROPERTY(bool isVolumeOpen READ isVolumeOpen NOTIFY changed)
  // What a screen reader is told after a change it asked for: the seek's new
  // time of the length ("0:02 of 3:14", never the slider's bare number),
  // Loop's and Speed's new value (Orca 43 drops a focused control's new name).
  Q_PROPERTY(SpokenNote *note READ note CONSTANT)
public:
  explicit MediaPlayerSheetState(QObject *parent = nullptr);
  // Tests hand their own player state.
  void setPlayer(MediaProviderAudioplayers *player);

  qint64 positionMs() const { return m_positionMs; }
  bool isDragging() const { return m_isDragging; }
  bool isVolumeOpen() const { return m_isVolumeOpen; }

  Q_INVOKABLE void dragStart();
  Q_INVOKABLE void dragChange(double seconds);
  // One seek per release, to the value's whole seconds.
  Q_INVOKABLE void dragEnd(double seconds);
  Q_INVOKABLE void toggleVolume();
  Q_INVOKABLE void syncFromPlayer();
  // The action row's Loop and Speed: the next value, said once.
  Q_INVOKABLE void cycleLoop();
  Q_INVOKABLE void cycleSpeed();
  SpokenNote *note() { return &m_note; }

signals:
  void changed();

private:
  MediaProviderAudioplayers *m_player = nullptr;
  QMetaObject::Connection m_connection;
  qint64 m_positionMs = 0;
  bool m_isDragging = false;
  bool m_isVolumeOpen = false;
  SpokenNote m_note;
};

// The time texts of the bar and the sheet as properties that notify only
// when they change: the labels bound to them then tell a screen reader of
// a new text once a second, not at every note of the player's.
class PlayerTimeTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The sheet's shown position (frozen at the finger while dragging) when
  // set, else the player's.
  Q_PROPERTY(MediaPlayerSheetState *sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
  Q_PROPERTY(QString positionText READ positionText NOTIFY positionTextChanged)
  Q_PROPERTY(QString positionName READ positionName NOTIFY positionNameChanged)
  Q_PROPERTY(QString remainingText READ remainingText NOTIFY remainingTextChanged)
  Q_PROPERTY(QString remainingName READ remainingName NOTIFY remainingNameChanged)
  Q_PROPERTY(QString seekName READ seekName NOTIFY seekNameChanged)
  Q_PROPERTY(int seekMax READ seekMax NOTIFY seekMaxChanged)
  Q_PROPERTY(double seekValue READ seekValue NOTIFY seekValueChanged)
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
public:
  explicit PlayerTimeTexts(QObject *parent = nullptr);
  // Tests hand their own player state.
  void setPlayer(MediaProviderAudioplayers *player);
  MediaPlayerSheetState *sheet() const { return m_sheet; }
  void setSheet(MediaPlayerSheetState *sheet);

  QString positionText() const { return m_positionText; }
  QString positionName() const { return m_positionName; }
  QString remainingText() const { return m_remainingText; }
  QString remainingName() const { return m_remainingName; }
  QString seekName() const { return m_seekName; }
  int seekMax() const { return m_seekMax; }
  double seekValue() const { return m_seekValue; }
  double progress() const { return m_progress; }

signals:
  void sheetChanged();
  void positionTextChanged();
  void positionNameChanged();
  void remainingTextChanged();
  void remainingNameChanged();
  void seekNameChanged();
  void seekMaxChanged();
  void seekValueChanged();
  void progressChanged();

private:
  void refresh();
  MediaProviderAudioplayers *m_player = nullptr;
  QPointer<MediaPlayerSheetState> m_sheet;
  QMetaObject::Connection m_playerConnection;
  QMetaObject::Connection m_sheetConnection;
  QString m_positionText;
  QString m_positionName;
  QString m_remainingText;
  QString m_remainingName;
  QString m_seekName;
  int m_seekMax = 0;
  double m_seekValue = 0;
  double m_progress = 0;
};

// The sleep-timer picker: every opening starts at 20 minutes.
class SleepTimerPickerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int minMinutes READ minMinutes CONSTANT)
  Q_PROPERTY(int maxMinutes READ maxMinutes CONSTANT)
  Q_PROPERTY(int selectedMinutes READ selectedMinutes NOTIFY changed)
public:
  static constexpr int kMinMinutes = 1;
  static constexpr int kMaxMinutes = 60;
  static constexpr int kDefaultMinutes = 20;
  using QObject::QObject;
  int minMinutes() const { return kMinMinutes; }
  int maxMinutes() const { return kMaxMinutes; }
  int selectedMinutes() const { return m_selectedMinutes; }

  Q_INVOKABLE void opened();
  Q_INVOKABLE void select(double minutes);
  // "Set" and "Reset"; the view closes itself after either.
  Q_INVOKABLE void apply();
  Q_INVOKABLE void reset();

signals:
  void changed();

private:
  int m_selectedMinutes = kDefaultMinutes;
};
