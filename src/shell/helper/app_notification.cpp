/*
 * Builds notification payloads from posts and routes notification calls through one shared object.
 * In this build, initialize and checkLaunch only log, and the permission check answers none.
 * Cancelling is handed to a replaceable DesktopNotifier, whose default only logs.
 */
#include "shell/helper/app_notification.h"

#include "store/helper/logger.h"
#include "store/model/post.h"

NotificationPayload NotificationPayload::fromPost(const Post &post) {
  NotificationPayload payload;
  payload.site = post.site;
  payload.postID = post.id;
  payload.title = post.postTitle;
  payload.body = Post::removeHtmlTags(post.getExcerpt());
  // An empty thumbnail address leaves thumbnailUrl as none rather than an empty string.
  if (!post.thumbnailUrl.isEmpty()) payload.thumbnailUrl = post.thumbnailUrl;
  return payload;
}

nlohmann::ordered_json NotificationPayload::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["site"] = site.toStdString();
  json["postID"] = postID;
  json["title"] = title.toStdString();
  json["body"] = body.toStdString();
  return json;
}

QCoro::Task<> DesktopNotifier::cancelAll() {
  logs(QStringLiteral("AppNotification: no desktop notifications were posted, nothing to cancel"));
  co_return;
}

AppNotification::AppNotification() : m_notifier(std::make_unique<DesktopNotifier>()) {}

AppNotification &AppNotification::shared() {
  static AppNotification *instance = new AppNotification; // lives until the process ends
  return *instance;
}

// Puts back a default notifier, dropping any notifier a test installed.
void AppNotification::resetForTest() { shared().m_notifier = std::make_unique<DesktopNotifier>(); }

void AppNotification::setNotifier(std::unique_ptr<DesktopNotifier> notifier) {
  // A null notifier falls back to the default. Every path that sets m_notifier leaves it non-null,
  // so notifier() can dereference it.
  m_notifier = notifier ? std::move(notifier) : std::make_unique<DesktopNotifier>();
}

QCoro::Task<> AppNotification::initialize(bool requestPermission) {
  logs(QStringLiteral("AppNotification initialize"));
  logs(QStringLiteral("notification is disabled in linux"));
  co_return;
}

QCoro::Task<> AppNotification::checkLaunch() {
  logs(QStringLiteral("notification is not available"));
  co_return;
}

QCoro::Task<std::optional<bool>> AppNotification::checkNotificationPermission() { co_return std::nullopt; }

// Awaits whichever notifier is installed when the call is made.
QCoro::Task<> AppNotification::cancelAllNotifications() { co_await m_notifier->cancelAll(); }

QCoro::Task<NotificationPayload> AppNotification::scheduleTestNotification(Post post) {
  co_return NotificationPayload::fromPost(post);
}
