#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One line of a content list: a post's title, ID and author name.
class ContentData {
  Q_GADGET
  Q_PROPERTY(QString postTitle MEMBER postTitle)
  Q_PROPERTY(qint64 id MEMBER id)
  Q_PROPERTY(QString authorName MEMBER authorName)

public:
  QString postTitle;
  qint64 id = 0;
  QString authorName; // "" when the post has no author row

  bool operator==(const ContentData &) const = default;
};

// A site's posts of one type as plain lines.
class Content {
  Q_GADGET
  Q_PROPERTY(int count MEMBER count)
  Q_PROPERTY(QList<ContentData> items MEMBER items)

public:
  int count = 0; // the number of lines
  QList<ContentData> items;

  bool operator==(const Content &) const = default;
};
