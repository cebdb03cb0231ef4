#pragma once

#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class Post;

// What a notification about a post carries.
struct NotificationPayload {
  QString site;
  qint64 postID = 0;
  QString title;
  QString body; // the excerpt without tags
  std::optional<QString> thumbnailUrl;

  static NotificationPayload fromPost(const Post &post);
  // "site", "postID", "title", "body"; the thumbnail is not part of it.
  nlohmann::ordered_json toJson() const;
  friend bool operator==(const NotificationPayload &, const NotificationPayload &) = default;
};

// The desktop's notification service as far as this application uses it.
// This build posts nothing, so the default one has nothing to cancel; a real
// notifier (e.g. over the desktop's notification bus) replaces it.
class DesktopNotifier {
public:
  virtual ~DesktopNotifier() = default;
  virtual QCoro::Task<> cancelAll();
};

// The single entry to desktop notifications.
class AppNotification {
public:
  static AppNotification &shared();
  static void resetForTest();

  void setNotifier(std::unique_ptr<DesktopNotifier> notifier);
  DesktopNotifier &notifier() { return *m_notifier; }

  QCoro::Task<> initialize(bool requestPermission);
  QCoro::Task<> checkLaunch();
  // None: the permission is not confirmed (callers treat it as refused).
  QCoro::Task<std::optional<bool>> checkNotificationPermission();
  QCoro::Task<> cancelAllNotifications();
  // Builds the payload and schedules nothing; gives the payload.
  QCoro::Task<NotificationPayload> scheduleTestNotification(Post post);

private:
  AppNotification();
  std::unique_ptr<DesktopNotifier> m_notifier;
};
