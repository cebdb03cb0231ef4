// The yardstick for the application's start: a bare Qt Quick Controls
// (Material) window showing one Bengali line, measured the same way
// (VELISTO_EXIT_AFTER_FIRST_FRAME, see first_frame_probe.h).
#include "shell/helper/first_frame_probe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[]) {
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlApplicationEngine engine;
  engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    width: 1100
    height: 760
    visible: true
    Label {
        anchors.centerIn: parent
        text: "আসসালামু 'আলাইকুম"
        font.pixelSize: 20
    }
}
)"));
  if (engine.rootObjects().isEmpty()) return 1;
  FirstFrameProbe::watch(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));
  return app.exec();
}
