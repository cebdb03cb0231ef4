#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>

// Answers every GET on loopback with one picture (a landscape of stripes),
// and 404 for paths holding "missing", so the views never reach another host.
class PictureServer : public QObject {
public:
  PictureServer() {
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < 6; ++i) painter.fillRect(0, i * 60, 640, 60, QColor::fromHsv(i * 50, 120, 220));
    painter.end();
    QBuffer buffer(&m_png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          const bool missing = request.left(request.indexOf('\n')).contains("missing");
          const QByteArray body = missing ? QByteArray("no") : m_png;
          socket->write((missing ? QByteArray("HTTP/1.1 404 Not Found\r\n") : QByteArray("HTTP/1.1 200 OK\r\n")) +
                        "Content-Type: " + (missing ? "text/plain" : "image/png") +
                        "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                        body);
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
  }
  QString origin() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()); }

private:
  QTcpServer m_server;
  QByteArray m_png;
};

// The visible items of that name below root in the visual tree (delegates
// are no QObject children of their view).
inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name) {
  QList<QQuickItem *> found;
  QList<QQuickItem *> pending{root};
  while (!pending.isEmpty()) {
    QQuickItem *item = pending.takeFirst();
    if (!item->isVisible()) continue;
    if (item->objectName() == name) found << item;
    pending << item->childItems();
  }
  return found;
}
